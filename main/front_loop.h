// Front-end mode: the start-up commands the options ask for, and the main
// loop that joins the console and the engine (the adapter thread).
#pragma once

namespace wiring {

struct FrontStartCommands {
    const char* book_file = ""; // empty: no book to compile
    bool easy = false;
    int memory = 0; // megabytes; sent only when positive
    bool post = false;
    bool manual = false;
    bool quiet_book = false; // -a with -q: only what book making prints, no prompt
};

// Sets up the front end, starts the adapter (which starts the engine), sends
// the start-up commands and runs the main loop; ends the process with status
// 0 when the user quits.
// FrontFlags already holds the mode bits the command line asked for.
[[noreturn]] void RunFrontEnd(const FrontStartCommands& commands, int argc, char** argv);

} // namespace wiring
