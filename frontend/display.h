// Text pictures of the front end's game: the board diagram, generated move
// lists with exchange values, the game listing and the "show" command, and
// the move reader that shows the board when a move text is ambiguous.
#pragma once

#include "frontend/board_tables.h"

namespace frontend {

// Writes the board diagram (status line, eight rows from rank 8) to LogStream.
void DisplayBoard();
// Prints the list of ply with SAN texts and exchange values, five a line,
// to standard output.
void DisplayMoveList(int ply);
// Prints the game history in two columns to standard output; nothing when
// no move has been played.
void DisplayGame();
// Runs the "show" sub-command named by the first word of argText; the
// ratings are those the "rating" command keeps.
void ShowCommand(const char* argText, int computerRating, int opponentRating);

// Reads a move text (ReadMoveText) and returns the ply-1 entry it names, or
// null when it names none. An ambiguous text first writes "Ambiguous move:"
// with the text and its cleaned form, and the board.
FrontMove* ParseMove(const char* text);

} // namespace frontend
