// The console command language: one trimmed line is split into its command
// word and arguments, looked up in the command table and run; a line that
// names no command is tried as a chess move. A handler leaves what the line
// sends to the engine in OutgoingCommand and its per-line switches for the
// turn loop to act on; the game state it changes is game_state's.
#pragma once

#include "frontend/line_editor.h"
#include "frontend/text.h"

namespace frontend {

// The line being interpreted (its line feed is cut off by parse_input).
extern char inputstr[BUF_SIZE];
// What the current line sends to the engine; empty sends nothing. Lines
// inside are separated by line feeds; the final one is added on sending.
extern char OutgoingCommand[BUF_SIZE];

// Per-line switches. The first two are cleared by every parse_input (as is
// game_state's PromptResync).
extern bool ReplyExpected; // the engine will answer: no prompt until then
extern bool UserMoveMade;  // the line was a move applied to the board
extern bool AutoGoPending; // the next accepted user move is followed by "go"

// What the line did to the game the engine has been playing. In engine mode
// the engine's late lines of that game are then no longer shown: "new" and
// "result" end it; "force" takes it out of the engine's hands, so that a
// move of its own that crossed the command is taken back on its side too.
// Cleared by every parse_input.
enum class GameBreak { NONE, ENDED, FORCED };
extern GameBreak LineBreaksGame;

// The hash sizes the console's "memory" takes, in MB: the engine's Hash
// range (smaller values it would take as its default, larger ones it would
// cut down).
constexpr int MEMORY_MIN_MEGABYTES = 4;
constexpr int MEMORY_MAX_MEGABYTES = 1024;

// The program's own name as started, for the usage text.
void SetProgramName(const char* name);
// Prints the version line ("Chess" alone in engine mode).
void PrintVersion();
// Prints the usage text with the program's name.
void PrintUsage();

// Interprets inputstr: runs the command it names or plays the move it is.
void parse_input();

// Row index of the command table as completion needs it, in table order;
// a row with a null word past the last.
CompletionRow CommandCompletion(int index);

// Prints help for the first command whose header (its word and arguments)
// begins with topic, or the list of commands (after a not-found line when topic is not empty).
void PrintHelp(const char* topic);

} // namespace frontend
