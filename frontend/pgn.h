// PGN games of the front end: the game in GameHistory written as one PGN
// game, and the first game of a file read back through a table-driven
// scanner. What a load reads besides the moves (header values, other tags,
// comments) is kept and written back by the next save.
//
// Comments are stored with their own delimiters ("{...}", "; ...\n", a
// variation's "(...)", an annotation glyph), so the writer puts them back
// into the move text unchanged.
#pragma once

#include "frontend/console_line.h"
#include "frontend/pgn_tags.h"

namespace frontend {

// Appends the game as one PGN game to the file; result is written after the
// moves as it stands (it may carry a comment, "1-0 {mate}") and, cut before
// its first blank or "{", as the Result header unless one was loaded. An
// empty result stands for the loaded game's result when it is one; else for
// the result of a game the board has ended (see BoardResult; it then
// replaces a loaded Result header of "*" too), or "*" (not ended). A game that did not start from
// the standard position gets SetUp and FEN headers with its start position
// (a loaded game keeps its own FEN header), and its moves are numbered from
// there.
// False, after "Cannot write to file %s", when the file cannot be opened or
// written. Without followLinks a symbolic link of that name is not opened.
bool SavePgn(const char* fileName, const char* result, bool followLinks = true);

// Resets the board and game and plays the first game of the file, keeping
// what was read when the scanner stops early (its message says why); shows
// the board. False, with nothing changed, when the file cannot be read.
bool LoadPgn(const char* fileName);

// "pgnsave FILE": appends the game to the file (SavePgn).
LineResult CmdPgnsave(const ConsoleLine& line);
// "pgnload FILE": the file's first game; its position goes to the adapter.
LineResult CmdPgnload(const ConsoleLine& line);

} // namespace frontend
