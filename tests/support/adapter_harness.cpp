/*
 * Forks a child that hosts the adapter and an engine in a temporary directory, and lets the test
 * talk to it line by line. Starting a session comes first, since it fills in the process id, pipe
 * ends and directory that the other session calls use. Replies wait in the session's pending
 * buffer until returned as lines, while the log is read afresh from disk on each look. Waiting for
 * the exit records the status, which tells the destructor whether a process is left to kill.
 */
#include "tests/support/adapter_harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "adapter/startup.h"
#include "engine/uci_loop.h"
#include "engine/util.h"
#include "tests/support/pipe_io.h"

namespace test_support {

const char* const DEFAULT_ADAPTER_INI = "Log = true\nLogFile = adapter.log\n[Engine]\n";

namespace {

// As in the program: the engine's "quit" ends its output, and the adapter,
// draining it, ends the process with its own status.
int engine_out_fd = -1;

// A non-zero status ends the whole process at once. For 0 the engine's write end is closed, so the
// adapter reads the end of the engine's output, and the calling thread then sleeps because this
// function must not return.
[[noreturn]] void engine_exit_to_adapter(int status) {
    if (status != 0) _exit(status);
    close(engine_out_fd);
    for (;;)
        pause();
}

int ready_fd = -1; // the child's end of the start-up signal pipe

// Called through the wiring in the child. The parent checks only that one byte arrived, not its
// value.
void signal_ready() {
    char byte = 'R';
    ssize_t n;
    do {
        n = write(ready_fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    close(ready_fd);
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void remove_tree(const std::string& dir) {
    // FTW_DEPTH visits contents before their directory, which can only be removed once empty, and
    // FTW_PHYS keeps the walk from following links out of the tree.
    if (!dir.empty()) nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Runs in the child: never returns.
[[noreturn]] void run_child(const AdapterSessionOptions& options, int xboard_in, int xboard_out) {
    // The relative names land in the session directory because start_session has already changed
    // into it.
    int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);

    int to_engine[2];
    int from_engine[2];
    if (pipe(to_engine) != 0 || pipe(from_engine) != 0) {
        std::fprintf(stderr, "harness: pipe(): %s\n", std::strerror(errno));
        _exit(120);
    }
    if (!options.external_engine.empty()) {
        pid_t engine = fork();
        if (engine < 0) _exit(121);
        if (engine == 0) {
            dup2(to_engine[0], 0);
            dup2(from_engine[1], 1);
            // Copies of the pipe ends left open in the engine process could keep the adapter or
            // the test from seeing an end of file, and would hold the start-up pipe open too.
            for (int fd = 3; fd < 256; fd++)
                close(fd);
            execl(options.external_engine.c_str(), options.external_engine.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_engine[0]);
        close(from_engine[1]);
    } else {
        int in_fd = to_engine[0];
        int out_fd = from_engine[1];
        // Must be set before the engine thread starts, since the exit handler closes this
        // descriptor. Both ends of the pipe are in one process here, so the end of the engine
        // thread alone would not close it.
        engine_out_fd = out_fd;
        engine::set_exit_handler(engine_exit_to_adapter);
        std::thread([in_fd, out_fd] { engine::engine_thread_main(in_fd, out_fd); }).detach();
    }
    adapter::AdapterWiring wiring{xboard_in,    xboard_out, from_engine[0], to_engine[1],
                                  signal_ready, false,      false,          nullptr,
                                  nullptr,      nullptr,    nullptr};
    // The adapter gets a thread of its own, as in the program; the process
    // ends from the adapter or the engine thread.
    std::thread([wiring] { adapter::adapter_main(0, nullptr, wiring); }).detach();
    for (;;)
        pause();
}

} // namespace

AdapterSession::~AdapterSession() {
    // A status of 0 or more means wait_exit has reaped the child, whose process id may since have
    // been reused and must not be signalled. Otherwise the child is killed and reaped before its
    // directory is removed.
    if (pid > 0 && status < 0) {
        kill(pid, SIGKILL);
        int ignored;
        waitpid(pid, &ignored, 0);
    }
    if (to_adapter >= 0) close(to_adapter);
    if (from_adapter >= 0) close(from_adapter);
    remove_tree(dir);
}

bool start_session(AdapterSession& session, const AdapterSessionOptions& options,
                   std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // A reply pipe closed by a child that has ended must fail the write, not kill the test.
    std::signal(SIGPIPE, SIG_IGN);

    char dir_template[] = "/tmp/quarn_adapter_XXXXXX";
    if (mkdtemp(dir_template) == nullptr)
        return fail(std::string("mkdtemp: ") + std::strerror(errno));
    session.dir = dir_template;
    if (!options.ini.empty() && !write_file(session.dir + "/viduruveda.ini", options.ini)) {
        return fail("cannot write the ini file");
    }
    for (const auto& file : options.files) {
        if (!write_file(session.dir + "/" + file.first, file.second))
            return fail("cannot write " + file.first);
    }

    int to_adapter[2];
    int from_adapter[2];
    int ready[2];
    if (pipe(to_adapter) != 0 || pipe(from_adapter) != 0 || pipe(ready) != 0) {
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    // Text still buffered at the fork would be copied into the child and could be written a second
    // time from there.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        close(to_adapter[1]);
        close(from_adapter[0]);
        close(ready[0]);
        ready_fd = ready[1];
        // An ignored signal stays ignored across fork and exec, so the default is restored for the
        // child and any external engine.
        signal(SIGPIPE, SIG_DFL);
        if (chdir(session.dir.c_str()) != 0) _exit(122);
        // No ini file or book from the machine's data directory.
        setenv("DIDEVIDADI_RIRERADIDO", session.dir.c_str(), 1);
        run_child(options, to_adapter[0], from_adapter[1]);
    }
    close(to_adapter[0]);
    close(from_adapter[1]);
    // With this copy closed, a child that dies during start-up makes poll return with a hang-up
    // instead of using up the whole time-out.
    close(ready[1]);
    // Stored before the wait below, so that after a failed start the destructor can still kill the
    // child and close the pipes.
    session.pid = pid;
    session.to_adapter = to_adapter[1];
    session.from_adapter = from_adapter[0];

    pollfd p{ready[0], POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, options.ready_timeout_ms);
    } while (n < 0 && errno == EINTR);
    char byte = 0;
    // A hang-up also makes poll return 1, but read then gives 0 bytes, so only a byte really
    // received counts.
    bool signalled = n > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!signalled) {
        return fail("the adapter did not signal the end of its start-up; stderr: " +
                    session_file(session, "stderr.txt"));
    }
    return true;
}

bool send_line(AdapterSession& session, const std::string& line) {
    return write_all(session.to_adapter, line + "\n");
}

bool read_line(AdapterSession& session, std::string& line, int timeout_ms) {
    // One deadline covers all the reads needed for the line. The buffer is tried first, so a line
    // already received is returned even with a time-out of 0.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (take_line(session.pending, line)) return true;
        if (!read_more(session.from_adapter, session.pending, session.eof, deadline)) return false;
    }
}

bool wait_for_line(AdapterSession& session, const std::function<bool(const std::string&)>& pred,
                   int timeout_ms, std::vector<std::string>* seen, std::string* matched) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    // Each read gets only what is left of the total, so a stream of other lines cannot prolong the
    // wait. Lines that fail the predicate are consumed and survive only in seen.
    while (read_line(session, line, ms_left(deadline))) {
        if (seen != nullptr) seen->push_back(line);
        if (pred(line)) {
            if (matched != nullptr) *matched = line;
            return true;
        }
    }
    return false;
}

std::vector<std::string> read_lines_for(AdapterSession& session, int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::vector<std::string> lines;
    std::string line;
    while (read_line(session, line, ms_left(deadline)))
        lines.push_back(line);
    return lines;
}

std::string session_file(const AdapterSession& session, const std::string& name) {
    std::ifstream in(session.dir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> log_lines(const AdapterSession& session) {
    std::vector<std::string> lines;
    std::istringstream in(session_file(session, "adapter.log"));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

int wait_for_log(const AdapterSession& session, const std::function<bool(const std::string&)>& pred,
                 int timeout_ms, int from) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The whole log is read again in each round, so a line caught half written is tested again
        // later. Indexes count from the start of the log: after a match at 4, passing 5 as from
        // looks only at later lines.
        std::vector<std::string> lines = log_lines(session);
        for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); i++) {
            if (pred(lines[static_cast<size_t>(i)])) return i;
        }
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void close_input(AdapterSession& session) {
    if (session.to_adapter >= 0) close(session.to_adapter);
    // With -1 stored, neither a second call nor the destructor closes a descriptor number that may
    // have been reused.
    session.to_adapter = -1;
}

int wait_exit(AdapterSession& session, int timeout_ms) {
    if (session.status >= 0) return session.status;
    if (session.pid <= 0) return -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int raw = 0;
        pid_t r = waitpid(session.pid, &raw, WNOHANG);
        if (r == session.pid) {
            // An exit with 3 gives 3, and a death by SIGKILL, signal 9, gives 128 + 9 = 137. Later
            // calls return the stored value, as a reaped child cannot be waited for again.
            session.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return session.status;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            kill(session.pid, SIGKILL);
            waitpid(session.pid, &raw, 0);
            // This call returns -1 for the time-out, but the stored 137 marks the child as reaped
            // and is what later calls return.
            session.status = 128 + SIGKILL;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace test_support
