// The turn-taking between the console and the engine: the move prompt, the
// handling of one console line (interpreted, then its command sent), and
// the wait for either side. The main loop runs these with the channel's
// PollAdapter and HandleAdapterLine and the console's PollConsole.
#pragma once

namespace frontend {

// Prints the move prompt when it is due (never in engine mode).
void PrintPrompt();
// Interprets one complete pending console line and sends its command.
void HandleUserLine();
// Blocks until the console or the engine has input, unless a complete line
// is already pending or a prompt or report is due.
void WaitForInput();

} // namespace frontend
