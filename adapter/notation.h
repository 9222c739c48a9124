// Move and position text: coordinate moves, SAN, lines of moves and FEN.
// Every function takes the board on which the move is to be played. The
// parsers never check legality (callers follow with move_legal) and report
// failure by returning NO_MOVE. Writers never run past their buffer.
//
// The options Chess960 (castling written as king takes rook, FEN castling
// field as rook files) and PromoteWorkAround (a pawn reaching its last rank
// without a promotion letter promotes to a queen) are read from the adapter
// option table on each call.
#pragma once

#include "adapter/board.h"
#include "adapter/move.h"

namespace adapter {

// Coordinate text ("e2e4", "e7e8q"; standard castling as the king's
// two-square move unless Chess960). False when size is 5 or less, for
// NO_MOVE, or for a promotion code above 4.
bool move_to_can(AdapterMove move, const AdapterBoard& board, char* buffer, int size);
// Move of a coordinate text (a king move of two or more files along a rank
// becomes castling with the rook holding that right), or NO_MOVE. The text
// is the move alone: a fifth character must be a promotion letter; any after
// the fifth are ignored.
AdapterMove can_to_move(const char* text, const AdapterBoard& board);
// SAN with "+" or "#". False when size is 7 or less, for NO_MOVE, or when
// the origin is empty.
bool move_to_san(AdapterMove move, const AdapterBoard& board, char* buffer, int size);
// Move of a SAN or coordinate text, or NO_MOVE when it names no single move.
AdapterMove san_to_move(const char* text, const AdapterBoard& board);

// Space-separated coordinate moves played in turn on a copy of the board
// into line (0-terminated), stopping silently at the first word that does
// not parse or is not legal. False when more than capacity - 1 moves would
// be stored (line then holds the first capacity - 1, terminated).
bool text_to_line(AdapterMove* line, const AdapterBoard& board, const char* text, int capacity);
// The 0-terminated line as space-separated SAN played in turn on a copy of
// the board, stopping at the first illegal move. False when size is below
// 1024 or the text does not fit (buffer then holds the moves that fit).
bool line_to_text(const AdapterMove* line, const AdapterBoard& board, char* buffer, int size);

// Fills the board from FEN text; malformed text is fatal with the index of
// the offending character.
void board_from_fen(AdapterBoard& board, const char* text);
// Same reading for untrusted positions ("setboard", EPD): false, with the
// board untouched, when the text is malformed or the position is one the
// library or the engine cannot hold: not exactly one king per side, more
// than sixteen men or eight pawns of a side, a pawn on the first or eighth
// rank, or the side not to move in check.
bool board_from_fen_checked(AdapterBoard& board, const char* text);
// FEN of the board. False when size is below 92.
bool fen_of_board(const AdapterBoard& board, char* buffer, int size);

} // namespace adapter
