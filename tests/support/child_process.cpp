/*
 * Starts a program with pipes on its standard input and output and lets a test exchange lines with
 * it under time-outs. Received bytes gather in the child's pending text, from which lines are cut.
 * Reaping or killing the child closes both pipes and resets the process id, so the record can then
 * be used for another start. The one-shot command runner is built from the same steps: start,
 * write, close the input, drain the output, wait.
 */
#include "tests/support/child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/pipe_io.h"

namespace test_support {

bool start_child(ChildProcess& child, const std::vector<std::string>& argv, bool merge_stderr,
                 const std::vector<std::string>& extra_env, const std::string& cwd) {
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (merge_stderr) dup2(out[1], 2);
        // The pipes now live on as descriptors 0, 1 and perhaps 2. A leftover copy of in[1] would
        // keep the child's own input from ever ending.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // start_child has already returned true in the parent by then, so a bad directory shows up
        // as exit status 126 and a program that cannot be run as 127.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& e : extra_env)
            putenv(strdup(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Children started later must not inherit these ends: a copy of in[1] in one of them would
    // hold this child's input open after close_input.
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    // Clears pending text and the end-of-output flag of an earlier run. Descriptors still held in
    // the record are overwritten, not closed.
    child = ChildProcess{};
    child.pid = pid;
    child.to_child = in[1];
    child.from_child = out[0];
    return true;
}

bool send_line(ChildProcess& child, const std::string& line) {
    return write_all(child.to_child, line + "\n");
}

bool read_line(ChildProcess& child, std::string& line, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (take_line(child.pending, line)) return true;
        if (!read_more(child.from_child, child.pending, child.eof, deadline)) {
            // At end of output, a last line without a line feed is still delivered once; the next
            // call returns false.
            if (child.eof && !child.pending.empty()) {
                line = child.pending;
                child.pending.clear();
                return true;
            }
            return false;
        }
    }
}

bool wait_for_line(ChildProcess& child, const std::function<bool(const std::string&)>& pred,
                   int timeout_ms, std::vector<std::string>* seen, std::string* matched) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    while (read_line(child, line, ms_left(deadline))) {
        if (seen) seen->push_back(line);
        if (pred(line)) {
            if (matched) *matched = line;
            return true;
        }
    }
    return false;
}

std::vector<std::string> read_all_lines(ChildProcess& child, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<std::string> lines;
    std::string line;
    while (read_line(child, line, ms_left(deadline)))
        lines.push_back(line);
    return lines;
}

void close_input(ChildProcess& child) {
    if (child.to_child >= 0) close(child.to_child);
    child.to_child = -1;
}

int wait_exit(ChildProcess& child, int timeout_ms) {
    if (child.pid <= 0) return -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            // A second call finds no process id and returns -1, so the status has to be kept by
            // the caller.
            child.pid = -1;
            close_input(child);
            if (child.from_child >= 0) close(child.from_child);
            child.from_child = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (ms_left(deadline) == 0) {
            kill_child(child);
            return -1;
        }
        usleep(2000);
    }
}

void kill_child(ChildProcess& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        // Reaps the killed child so that it does not remain as a zombie.
        waitpid(child.pid, nullptr, 0);
        child.pid = -1;
    }
    close_input(child);
    if (child.from_child >= 0) close(child.from_child);
    child.from_child = -1;
}

int run_command(const std::vector<std::string>& argv, const std::string& input, std::string& output,
                int timeout_ms, const std::vector<std::string>& extra_env, const std::string& cwd) {
    ChildProcess child;
    output.clear();
    if (!start_child(child, argv, true, extra_env, cwd)) return -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    write_all(child.to_child, input);
    close_input(child);
    // Collects the raw bytes, line feeds included, until the output ends or the time is up.
    while (read_more(child.from_child, child.pending, child.eof, deadline)) {
    }
    output = child.pending;
    child.pending.clear();
    // The extra second lets a child that has just closed its output finish exiting. With 5000 ms
    // allowed and 4800 used, the wait is up to 1200 ms.
    return wait_exit(child, ms_left(deadline) + 1000);
}

} // namespace test_support
