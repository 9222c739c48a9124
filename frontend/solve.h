// Position solving: each record of an EPD file is set up, searched by the
// engine for the fixed time per move, and the engine's move is scored
// against the record's "bm" moves, with a running score and a final total.
//
// A move is a solution when it is one of the bm moves as a move (same
// origin, destination and promotion), so O-O never solves "bm O-O-O" while
// Nf3 solves "bm Nf3+". A position the engine plays no move in (its move
// is not legal on the front end's board, or the game is already over
// there) scores as incorrect with an empty result. A position that is not
// plausible is reported and left out of the count.
#pragma once

#include "frontend/board.h"
#include "frontend/console_line.h"

namespace frontend {

// Runs the file: prints the records, the engine's answers, the running
// "Correct=%d Total=%d" lines and the total of the nodes searched. The side the engine was last
// told to move for, or -1 when no position was sent.
int SolveEpdFile(const char* name);

// Gives the engine the board (one PlayablePosition accepts) and the search
// time, shows its output until its move, plays and announces that move,
// shows what the engine says after it of the position, writes the move's
// SAN text into result and adds the search's node count (from its thinking
// output) to nodes. False, with result empty, when no move was played.
bool SolvePosition(char* result, int size, const char* line, long long* nodes);

// The moves of the side to move named by the words of a bm text (check,
// mate and annotation marks ignored); up to capacity of them, their count.
int ReadBestMoves(const char* text, FrontMove* moves, int capacity);

// "solve FILE" and "solveepd FILE": SolveEpdFile; the engine plays on the last side it moved for.
LineResult CmdSolve(const ConsoleLine& line);

} // namespace frontend
