// Threads, channels and the start-up handshake between the components, and
// the relay loop of UCI mode.
#pragma once

namespace wiring {

// Front-end mode: creates the front channel, starts the adapter thread and
// returns once the adapter has finished its start-up (the engine answered
// its handshake and the book is open). interface_mode: a graphical interface
// drives the program (engine mode). book_only: the program runs only to
// compile a book (-a), so a failed compile ends it with status 1.
void StartAdapter(bool interface_mode, bool book_only = false);

// Front-end mode: the engine command (--engine) and its directory
// (--engine-dir) chosen for this run, each null to leave the ini file's; set
// before StartAdapter.
void SetEngineChoice(const char* command, const char* dir);

// Creates the engine channel and starts the engine thread; does not wait.
void StartEngine();

// UCI mode: starts the engine thread behind the relay.
void StartUciRelay();

// UCI mode: copies console input to the engine and engine output to the
// console until the process ends. Never returns.
[[noreturn]] void RunUciRelay();

// Ends the process with the given status once everything owed has been
// written: standard streams are flushed and no static destructor runs under
// the feet of the other threads.
[[noreturn]] void EndProcess(int status);

// Sets what runs just before the process ends, from whichever thread ends it
// (the console gives its terminal modes back).
void SetExitHook(void (*hook)(int status));

} // namespace wiring
