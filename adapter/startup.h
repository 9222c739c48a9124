// The adapter's start and stop: the entry the process wiring calls, the
// reading of the ini file "viduruveda.ini" with the engine handshake, and the
// engine's part of the shutdown (a hook the shutdown unit calls).
#pragma once

namespace adapter {

// Descriptors and the start-up signal handed over by the process wiring.
struct AdapterWiring {
    int xboard_in;          // read end of the to-adapter pipe (front end -> adapter)
    int xboard_out;         // write end of the from-adapter pipe (adapter -> front end)
    int engine_in;          // read end of the from-engine pipe (engine -> adapter)
    int engine_out;         // write end of the to-engine pipe (adapter -> engine)
    void (*signal_ready)(); // called exactly once when start-up is complete (handshake, ini
                            // options, book open)
    bool interface_mode;    // a graphical interface reads the program's output (engine mode)
    bool book_only; // started to compile a book and end (-a): a failed compile ends with status 1
    void (*on_exit)(int status); // called, when set, just before the adapter ends the process
    const char* engine_command;  // when set, overrides the ini's EngineCommand (one run's choice)
    const char* engine_dir;      // when set, overrides the ini's EngineDir
    // When set, starts the built-in engine and gives its two descriptors
    // (used instead of engine_in and engine_out); not called when
    // EngineCommand names another engine.
    void (*start_engine)(int* engine_in, int* engine_out);
};

// The adapter thread's entry: options, ini file, engine handshake, book, then
// the event loop. Never returns; the process ends inside it.
[[noreturn]] void adapter_main(int argc, char** argv, const AdapterWiring& wiring);

// Reads the ini file's adapter part, opens the log, sets up the ENGINE stream
// on the two descriptors (or on a child process when EngineCommand names an
// engine), runs the UCI handshake, passes on the ini file's engine options
// and sends "isready". From the handshake on, a shutdown stops the engine's
// search, tells it to quit and drains its output (a child engine that does
// not end is ended after a grace period).
void parse_option(int engine_in, int engine_out);

} // namespace adapter
