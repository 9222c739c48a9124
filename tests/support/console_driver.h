// The built program driven at its console over pipes: started in a scratch
// directory (also its data directory) with an ini file, its output kept as
// one transcript searched from a cursor, and the adapter's log read to see
// what reached the adapter from the front end.
#pragma once

#include "tests/support/child_process.h"

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// An ini file that turns the adapter's log "adapter.log" on.
extern const char* const LOGGING_INI;

struct ConsoleDriver {
    ChildProcess child;
    std::string dir;        // the program's working and data directory
    std::string transcript; // every complete line read so far
    std::size_t cursor = 0; // where the next search starts
    int reply_ms;           // the time Expect, Until and AdapterGot allow by default
    bool own_dir = false;   // a scratch directory, removed with the driver

    explicit ConsoleDriver(int default_reply_ms = 30000) : reply_ms(default_reply_ms) {}
    ConsoleDriver(const ConsoleDriver&) = delete;
    ConsoleDriver& operator=(const ConsoleDriver&) = delete;
    ~ConsoleDriver(); // kills a program still running, then removes a scratch directory

    // Writes the ini text as "viduruveda.ini" and starts the program with
    // the arguments, in dir when given (which is kept), else in a fresh
    // scratch directory; false when either fails.
    bool Start(const std::vector<std::string>& args = {"-q"}, const std::string& ini = LOGGING_INI,
               const std::string& in_dir = "");

    // Sends the line; a failed write fails the test.
    void Send(const std::string& line);

    // Waits until text appears after the cursor (a prompt has no line feed,
    // so the partial last line counts too) and moves the cursor past it;
    // timeout_ms below 0 means reply_ms.
    bool Expect(const std::string& text, int timeout_ms = -1);

    // Everything shown from the cursor up to the next occurrence of text
    // (which is not included; "<text not seen>" when it does not come); the
    // cursor moves past it.
    std::string Until(const std::string& text, int timeout_ms = -1);

    // Lines the adapter logged as received from the front end, in order.
    std::vector<std::string> AdapterReceived() const;

    // Waits until the adapter has logged the given line from the front end.
    bool AdapterGot(const std::string& line, int timeout_ms = -1) const;

    // Sends "quit"; returns the exit status as wait_exit does.
    int Quit(int timeout_ms = 10000);
};

// Position of the first of the lines, from index from on, that equals line; -1 when none does.
int index_of(const std::vector<std::string>& lines, const std::string& line, int from = 0);

} // namespace test_support
