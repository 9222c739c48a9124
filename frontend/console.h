// The console's input: what standard input (or the line editor) has ready,
// gathered into the pending console buffer and taken out a line or a
// character at a time.
#pragma once

namespace frontend {

// Appends what standard input has ready (zero wait) to the pending console
// input; the end of the console is remembered.
void PollConsole();
// True while a complete console line is pending.
bool ConsoleLineWaiting();
// True when the first complete pending line holds nothing but blanks.
bool ConsoleLineIsBlank();
// Moves the first complete pending line, line feed included, into out
// (BUF_SIZE bytes); false when none is complete.
bool TakeConsoleLine(char* out);
// True once standard input has reported its end.
bool ConsoleEnded();
// Standard input while it may still say something, else -1.
int ConsoleDescriptor();
// Takes one character of console input: the first pending one, otherwise
// one read from standard input, waiting for it; -1 at the end of the console.
int TakeConsoleCharacter();

} // namespace frontend
