// The adapter and the engine as in the program, driven over the front end's
// channel by a test: a forked child process creates both channels and starts
// the engine thread and the adapter thread on them, in a fresh working
// directory that holds its ini file, its log and any files the test puts
// there. The test waits for the adapter's start-up signal, then writes CECP
// lines and reads the adapter's replies line by line with time-outs.
//
// The child's standard output and error go to the files "stdout.txt" and
// "stderr.txt" of that directory. "quit", a fatal error or the end of the
// test's input end the child, never the test process, so one test may run
// several sessions one after another and inspect how each one ended.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace test_support {

// An ini file that logs to "adapter.log" and passes nothing to the engine.
extern const char* const DEFAULT_ADAPTER_INI;

struct AdapterSessionOptions {
    std::string ini = DEFAULT_ADAPTER_INI;                  // "viduruveda.ini"; empty: no ini file
    std::vector<std::pair<std::string, std::string>> files; // further files: name, contents
    std::string external_engine;  // a UCI engine program to run instead of the engine thread
    int ready_timeout_ms = 30000; // time allowed for the start-up handshake
};

struct AdapterSession {
    pid_t pid = -1;
    int to_adapter = -1;   // the adapter's front-end input
    int from_adapter = -1; // the adapter's replies
    std::string dir;       // the child's working directory
    std::string pending;   // read but not yet returned as a line
    bool eof = false;
    int status = -1; // exit status once reaped (128 + signal when killed)

    AdapterSession() = default;
    AdapterSession(const AdapterSession&) = delete;
    AdapterSession& operator=(const AdapterSession&) = delete;
    ~AdapterSession(); // kills a child still running and removes the directory
};

// Starts a session and waits until the adapter has signalled the end of its
// start-up; false (with the reason in error) when it does not come in time.
bool start_session(AdapterSession& session, const AdapterSessionOptions& options = {},
                   std::string* error = nullptr);

// Writes the text and one line feed to the adapter.
bool send_line(AdapterSession& session, const std::string& line);

// Next reply line without its line feed; false on time-out or end of output.
bool read_line(AdapterSession& session, std::string& line, int timeout_ms);

// Reads replies until one satisfies the predicate (returned in matched);
// every line read, the matching one included, is appended to seen.
bool wait_for_line(AdapterSession& session, const std::function<bool(const std::string&)>& pred,
                   int timeout_ms, std::vector<std::string>* seen = nullptr,
                   std::string* matched = nullptr);

// Every reply that arrives within the given time (reading stops early at end of output).
std::vector<std::string> read_lines_for(AdapterSession& session, int ms);

// Contents of a file in the session directory ("" when missing).
std::string session_file(const AdapterSession& session, const std::string& name);

// Lines of the adapter log.
std::vector<std::string> log_lines(const AdapterSession& session);

// Polls the log until one of its lines from index from on satisfies the
// predicate; returns that line's index, or -1 on time-out.
int wait_for_log(const AdapterSession& session, const std::function<bool(const std::string&)>& pred,
                 int timeout_ms, int from = 0);

// Closes the adapter's input (which makes it shut down).
void close_input(AdapterSession& session);

// Exit status of the child (128 + signal); -1 when it had not ended within
// the time-out, in which case it is killed.
int wait_exit(AdapterSession& session, int timeout_ms);

} // namespace test_support
