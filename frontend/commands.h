// The console command language: one trimmed line is split into its command
// word and arguments, looked up in the command table and run; a line that
// names no command is tried as a chess move. A handler leaves what the line
// sends to the adapter in OutgoingCommand and its per-line switches for the
// channel unit to act on.
#pragma once

#include <cstdint>

namespace frontend {

// Size of every console and channel line buffer, terminator included.
constexpr int BUF_SIZE = 4096;

// The line being interpreted (its line feed is cut off by parse_input).
extern char inputstr[BUF_SIZE];
// What the current line sends to the adapter; empty sends nothing. Lines
// inside are separated by line feeds; the final one is added on sending.
extern char OutgoingCommand[BUF_SIZE];

// Per-line switches. The first three are cleared by every parse_input.
extern bool ReplyExpected; // the adapter will answer: no prompt until then
extern bool UserMoveMade;  // the line was a move applied to the board
extern bool PromptResync;  // the prompt follows the board from now on
extern bool AutoGoPending; // the next accepted user move is followed by "go"

// What the line did to the game the adapter has been playing. In engine mode
// the adapter's late lines of that game are then no longer shown: "new" and
// "result" end it; "force" takes it out of the adapter's hands, so that a
// move of its own that crossed the command is taken back on its side too.
// Cleared by every parse_input.
enum class GameBreak { NONE, ENDED, FORCED };
extern GameBreak LineBreaksGame;

// Flags word kept by "analyze" and put back by "exit".
extern std::uint32_t SavedFlags;

// Game facts the commands keep.
extern int ComputerSide;
extern int ComputerRating;
extern int OpponentRating;
extern float TimeLimit[2];
extern int TCMove;
extern float ControlMinutes;
extern int ControlIncrement;
extern float SearchSeconds;

// Set by an adapter line after which the adapter plays on no further (a game
// result, a refused move); cleared by everything that changes the game: a
// move, a take-back, a new game or position.
extern bool AdapterIdle;

// The program's own name as started, for the usage text.
void SetProgramName(const char* name);
// Prints the version line ("Chess" alone in engine mode).
void PrintVersion();
// Prints the usage text with the program's name.
void PrintUsage();

// True when the first word of text is exactly keyword: case matters, and
// neither a shortened word nor one with letters appended matches.
bool WordMatches(const char* text, const char* keyword);

// True when the adapter is to be thinking on a move now: it plays the side to
// move, nothing holds it and it has not reported the game over.
bool AdapterThinks();

// Interprets inputstr: runs the command it names or plays the move it is.
void parse_input();

// The command word in row index of the command table, in table order;
// nullptr past the last row.
const char* CommandWord(int index);

// Prints help for the command whose header begins with topic, or the list
// of commands (after a not-found line when topic is not empty).
void PrintHelp(const char* topic);

} // namespace frontend
