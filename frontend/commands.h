// The console command language: one line is split into its command word
// and arguments, looked up in the command table and handed to the row's
// handler; a line that names no command is tried as a chess move. The
// handlers live in the units of their topics and return what the line
// sends to the adapter and asks of the turn loop; the game state they
// change is game_state's.
#pragma once

#include "frontend/console_line.h"
#include "frontend/line_editor.h"
#include "frontend/text.h"

namespace frontend {

// The program's own name as started, for the usage text.
void SetProgramName(const char* name);
// Prints the version line ("Chess" alone in engine mode).
void PrintVersion();
// Prints the usage text with the program's name.
void PrintUsage();

// Interprets one console line, its line feed and the white space around it
// left out: runs the command it names or plays the move it is, and returns
// what the line sends and asks for. Sets PromptResync from the result and
// AutoGoPending as it says.
LineResult parse_input(const char* typed);

// Row index of the command table as completion needs it, in table order;
// a row with a null word past the last.
CompletionRow CommandCompletion(int index);

// Prints help for the first command whose header (its word and arguments)
// begins with topic, or the list of commands (after a not-found line when topic is not empty).
void PrintHelp(const char* topic);

} // namespace frontend
