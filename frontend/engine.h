// The front end's side of the channel to the adapter and the turn-taking
// around it: console and adapter input gathered into pending buffers and
// taken out a line at a time, commands sent, the adapter's moves checked and
// played on the front end's board, and the move prompt.
#pragma once

namespace frontend {

// Whether the move prompt is due, and the history index and side it names.
extern bool PromptWanted;
extern int PromptPly;
extern int PromptSide;

// Descriptors of the channel: the to-adapter write end and the
// from-adapter read end. Set once before the main loop starts.
void SetAdapterChannel(int toAdapter, int fromAdapter);

// Writes text and a line feed to the adapter in one call; a failed or
// short write prints "Error sending message to engine." and aborts.
bool SendToEngine(const char* text);

// Appends what standard input has ready (zero wait) to the pending console
// input; the end of the console is remembered.
void PollConsole();
// Appends what the adapter has ready (zero wait) to its pending output.
void PollAdapter();
// Prints the move prompt when it is due (never in engine mode).
void PrintPrompt();
// Interprets one complete pending console line and sends its command.
void HandleUserLine();
// Acts on one complete pending adapter line: plays and announces a move,
// shows any other line as it came.
void HandleAdapterLine();
// Copies the first complete pending adapter line, line feed included and
// cut to size, without taking it out; false when no line is complete.
bool PeekAdapterLine(char* out, int size);
// Takes the first complete pending adapter line out unseen.
void DropAdapterLine();
// Takes one character of console input: the first pending one, otherwise
// one read from standard input, waiting for it; -1 at the end of the console.
int TakeConsoleCharacter();
// Blocks until the console or the adapter has input, unless a complete line
// is already pending or a prompt or report is due.
void WaitForInput();

// Empties the game history and clears PositionRejected; the board stays.
void ClearGameHistory();
// The game state a new game starts from, besides the board: prompt side and
// ply, the computer's side and the search time.
void ResetGameState();

} // namespace frontend
