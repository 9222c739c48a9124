// How the adapter ends: at once (adapter_exit), in order (adapter_quit, for
// "quit" and the end of the front end's input) or after a fatal error. Every
// unit may end the adapter from here; the orderly shutdown still goes
// through the engine (stop a search, "quit", drain its output) by way of a
// hook that start-up sets once the engine conversation has begun, because
// that conversation sits above every unit that can fail.
#pragma once

namespace adapter {

// Sets the wiring's last word before the process ends (the console's
// terminal modes), nullptr for none; called with the exit status.
void set_exit_hook(void (*hook)(int status));

// Sets the engine's part of the orderly shutdown: it stops a running search,
// sends "quit" and returns when the engine's output has ended. nullptr (the
// start value) while no engine has been addressed: a shutdown then ends at once.
void set_engine_shutdown(void (*shutdown)());

// Sets what the end of the engine's output does: nullptr (the start value)
// ends the process with status 0; a handler either ends it or returns once
// the ENGINE stream has a line to read again (an external engine's loss).
void set_engine_end(void (*handler)());

// The engine's output has ended: runs the handler set by set_engine_end.
void engine_output_ended();

// Flushes the adapter's streams (standard output and error, the log) and
// ends the process at once with status.
[[noreturn]] void adapter_exit(int status);

// Prints the message to standard error and the log, then shuts down through
// adapter_quit, which ends with status 1; so does a fatal error during that
// shutdown.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Orderly shutdown: the engine's part (see set_engine_shutdown), then the
// end of the process with status 0, or 1 after a fatal error.
[[noreturn]] void adapter_quit();

#ifdef QUARN_FUZZ
// Fuzz builds only: when set, adapter_quit and adapter_exit call it instead of
// ending the process, so that a harness survives a fatal error or "quit" and
// runs its next input. It must not return (the harness jumps back).
extern void (*fuzz_exit_hook)(int status);
#endif

} // namespace adapter
