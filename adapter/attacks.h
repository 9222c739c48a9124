// Attack tests driven by delta tables indexed by (target - origin) on the
// 16 x 12 board: the unit step of the line covering a delta, and the piece
// bits that can attack across it.
#pragma once

#include "adapter/board.h"

namespace adapter {

// The piece standing on from attacks to: its bits match the delta and, for
// a slider, every square strictly between is empty.
bool piece_reaches(const AdapterBoard& board, int piece, int from, int to);
// The same test on a square array laid out as AdapterBoard::square.
bool piece_reaches_on(const std::uint8_t* square, int piece, int from, int to);
// Some piece of colour attacks the square.
bool square_attacked(const AdapterBoard& board, int square, int colour);
// colour's king is attacked by the other colour.
bool king_attacked(const AdapterBoard& board, int colour);
// The piece on from stands between its own king (nothing else between) and
// an enemy slider moving along that line, and the move to to leaves the line.
bool leaves_pin_line(const AdapterBoard& board, int from, int to, int colour);

} // namespace adapter
