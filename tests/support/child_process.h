// A child process driven over pipes, for whole-program and dialogue tests.
// Output is read line by line with a time-out so that a hung peer fails the
// test instead of hanging the suite.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

// How many times longer a child may take to answer in a sanitized build.
#ifdef QUARN_SANITIZED
constexpr int SLOW = 4;
#else
constexpr int SLOW = 1;
#endif

struct ChildProcess {
    pid_t pid = -1;
    int to_child = -1;   // the child's standard input
    int from_child = -1; // the child's standard output (and error, when merged)
    std::string pending; // read but not yet returned as a line
    bool eof = false;
};

// Starts argv[0] (searched on PATH when it has no slash) with pipes on its
// standard input and output; extra_env entries are "NAME=value"; cwd may be empty.
bool start_child(ChildProcess& child, const std::vector<std::string>& argv,
                 bool merge_stderr = true, const std::vector<std::string>& extra_env = {},
                 const std::string& cwd = "");

// Writes the text followed by one line feed.
bool send_line(ChildProcess& child, const std::string& line);

// Next line without its line feed; false on time-out or end of output.
bool read_line(ChildProcess& child, std::string& line, int timeout_ms);

// Reads lines until one satisfies the predicate (returned in matched); every
// line read, the matching one included, is appended to seen. False on time-out or end.
bool wait_for_line(ChildProcess& child, const std::function<bool(const std::string&)>& pred,
                   int timeout_ms, std::vector<std::string>* seen = nullptr,
                   std::string* matched = nullptr);

// Everything the child writes until it ends its output or the time runs out.
std::vector<std::string> read_all_lines(ChildProcess& child, int timeout_ms);

void close_input(ChildProcess& child);

// Exit status (128 + signal number when killed by a signal); -1 when the child
// had not ended within the time-out, in which case it is killed.
int wait_exit(ChildProcess& child, int timeout_ms);

void kill_child(ChildProcess& child);

// Runs a command to its end with the given standard input; returns its exit
// status as wait_exit does and stores its merged output.
int run_command(const std::vector<std::string>& argv, const std::string& input, std::string& output,
                int timeout_ms, const std::vector<std::string>& extra_env = {},
                const std::string& cwd = "");

} // namespace test_support
