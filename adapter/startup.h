// The adapter's entry and everything its other units rely on: the option
// table, the ini file "viduruveda.ini", the log, fatal errors and the orderly
// shutdown through the engine.
#pragma once

namespace adapter {

// Descriptors and the start-up signal handed over by the process wiring.
struct AdapterWiring {
    int xboard_in;          // read end of the to-adapter pipe (front end -> adapter)
    int xboard_out;         // write end of the from-adapter pipe (adapter -> front end)
    int engine_in;          // read end of the from-engine pipe (engine -> adapter)
    int engine_out;         // write end of the to-engine pipe (adapter -> engine)
    void (*signal_ready)(); // called exactly once when start-up is complete (handshake, ini options, book open)
    bool interface_mode;    // a graphical interface reads the program's output (engine mode)
    bool book_only;         // started to compile a book and end (-a): a failed compile ends with status 1
    void (*on_exit)(int status); // called, when set, just before the adapter ends the process
};

// The hash size in megabytes the adapter last saw or set (ini "Hash" line,
// the engine's "Hash" default, the "memory" command).
extern int hash_size;

// The program runs only to compile a book (-a), from the wiring.
extern bool book_only;

// The adapter thread's entry: options, ini file, engine handshake, book, then
// the event loop. Never returns; the process ends inside it.
[[noreturn]] void adapter_main(int argc, char** argv, const AdapterWiring& wiring);

// Sets every option to its default (OptionFile: the ini path found now).
void options_defaults();

// Stores a copy of value in the row named name (any case); false, changing nothing, for an unknown name.
bool option_store(const char* name, const char* value);

// The value text of the row named name (any case); an unknown name is fatal.
const char* option_get(const char* name);

// True for "true" or "yes" in any case and for exactly "1"; false otherwise.
bool option_bool(const char* name);

// The value's leading decimal integer, 0 when there is none.
int option_int(const char* name);

// The value read as a floating-point number.
double option_double(const char* name);

// Same as option_get.
const char* option_text(const char* name);

// Splits an ini line into name and value (comments cut, blanks trimmed); false
// when it is not an option line. line is modified; name and value point into it.
bool ini_split_line(char* line, char** name, char** value);

// Reads the ini file's adapter part, opens the log, sets up the ENGINE stream
// on the two descriptors, runs the UCI handshake, passes on the ini file's
// engine options and sends "isready".
void parse_option(int engine_in, int engine_out);

// Writes the formatted text to the log when it is open; callers supply the
// "VARLOCK " prefix and the line feed.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes the adapter's streams (standard output and error, the log) and
// ends the process at once with status.
[[noreturn]] void adapter_exit(int status);

// Prints the message to standard error and the log, then shuts down through
// adapter_quit, which ends with status 1; so does a fatal error during that
// shutdown.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Orderly shutdown: stops a running search, sends "quit" and drains the
// engine's output until it ends; status 0, or 1 after a fatal error. Never returns.
[[noreturn]] void adapter_quit();

#ifdef QUARN_FUZZ
// Fuzz builds only: when set, adapter_quit and adapter_exit call it instead of
// ending the process, so that a harness survives a fatal error or "quit" and
// runs its next input. It must not return (the harness jumps back).
extern void (*fuzz_exit_hook)(int status);
#endif

} // namespace adapter
