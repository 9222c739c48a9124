// Ctrl-C at a person's console: while the program thinks it makes it move
// now, at the prompt it clears the line being edited. Only when standard
// input is a terminal and the program is at the console (not -x, not -u):
// a GUI's or a script's interrupt ends the program as it always did, and so
// does one the program was started with ignored (it stays ignored).
#pragma once

namespace frontend {

// Catches SIGINT as above. Called once, on the main thread, before the line
// editor starts; the other threads keep SIGINT blocked, so that it wakes the
// main thread's wait.
void CatchConsoleInterrupt();
// True once for every Ctrl-C not yet taken.
bool TakeConsoleInterrupt();
// True while a Ctrl-C waits to be taken.
bool ConsoleInterruptPending();

} // namespace frontend
