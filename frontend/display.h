// Text pictures of the front end's game: the board diagram, generated move
// lists with exchange values, the game listing and the "show" command, and
// the move reader that shows the board when a move text is ambiguous.
#pragma once

#include "frontend/board_tables.h"
#include "frontend/console_line.h"

namespace frontend {

// How DisplayBoard draws the board. PLAIN is the diagram alone; COORDINATES
// adds rank numbers and file letters; FIGURES draws Unicode chess figures
// with them, in colour when the board goes to a terminal (never escape codes
// into a pipe or a file). PLAIN until "board" says otherwise.
enum class BoardStyle { PLAIN, COORDINATES, FIGURES };
void SetBoardStyle(BoardStyle style);
// Turns the board round (Black at the bottom) or back; true when turned.
// A turned board has its labels in every style.
bool FlipBoard();

// Writes the board diagram (status line, eight rows from rank 8, or from
// rank 1 when turned) to LogStream.
void DisplayBoard();
// The position as a FEN line: the board's four fields, the half-moves since
// the last capture or pawn move and the move number, both counted on from
// the game's start counters. False, with out empty, when out is too small.
bool PositionFen(char* out, int size);
// Prints the list of ply with SAN texts and exchange values, five a line,
// to standard output.
void DisplayMoveList(int ply);
// Prints the game history in two columns to standard output; nothing when
// no move has been played.
void DisplayGame();
// Runs the "show" sub-command named by the first word of argText; the
// ratings are those the "rating" command keeps. An unknown one is named as
// such.
void ShowCommand(const char* argText, int computerRating, int opponentRating);

// Reads a move text (ReadMoveText) and returns the ply-1 entry it names, or
// null when it names none. An ambiguous text first writes "Ambiguous move:"
// with the text and its cleaned form, and the board.
FrontMove* ParseMove(const char* text);

// "show WHAT": runs ShowCommand with the ratings "rating" keeps.
LineResult CmdShow(const ConsoleLine& line);
// "board plain|coords|figures": the style DisplayBoard draws in.
LineResult CmdBoard(const ConsoleLine& line);
// "flip": turns the board round, or back, and shows it at the console.
LineResult CmdFlip(const ConsoleLine& line);

} // namespace frontend
