// An external engine as a child process: start, relay of its output, loss
// and stop.

#include "adapter/engine_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "adapter/io.h"
#include "adapter/log.h"
#include "adapter/options.h"
#include "platform/child_process.h"

namespace adapter {

namespace {

enum class EngineState { BUILT_IN, RUNNING, LOST, STOPPED };

EngineState state = EngineState::BUILT_IN;
bool report_to_interface = false;
platform::ChildProcess child{-1, -1, -1};
int null_input = -1; // write end of the null engine's output, kept open for good

// The longest line, without its line feed, that the adapter's line buffers
// take; a longer engine line is dropped by the relay.
constexpr int RELAY_LINE_LIMIT = IO_LINE_SIZE - 2;

struct RelayEnds {
    int from_engine; // the child's standard output
    int to_adapter;  // write end of the pipe the ENGINE stream reads
};
RelayEnds relay_ends{-1, -1};

bool write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the engine's output to the adapter line by line until it ends; a
// line longer than the adapter takes becomes an "info string" saying so. The
// end of the engine's output becomes the end of the adapter's input.
void* relay_entry(void*) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr); // a closed adapter end reports EPIPE
    static char chunk[4096];
    static char line[RELAY_LINE_LIMIT + 1];
    size_t length = 0;
    long long dropped = 0; // bytes of the line being dropped, 0 when none
    bool open = true;
    while (open) {
        ssize_t n = read(relay_ends.from_engine, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && open; i++) {
            char c = chunk[i];
            if (c == '\n') {
                if (dropped > 0) {
                    char note[128];
                    int size =
                        std::snprintf(note, sizeof note,
                                      "info string engine line of %lld bytes dropped\n", dropped);
                    open = write_all(relay_ends.to_adapter, note, size_t(size));
                } else {
                    line[length++] = '\n';
                    open = write_all(relay_ends.to_adapter, line, length);
                }
                length = 0;
                dropped = 0;
            } else if (dropped > 0) {
                dropped++;
            } else if (length == size_t(RELAY_LINE_LIMIT)) {
                dropped = static_cast<long long>(length) + 1;
                length = 0;
            } else {
                line[length++] = c;
            }
        }
    }
    close(relay_ends.from_engine);
    close(relay_ends.to_adapter);
    return nullptr;
}

void describe_status(int status, char* how, int how_size) {
    if (status == -1) {
        std::snprintf(how, size_t(how_size), "its end was not seen");
    } else if (WIFEXITED(status)) {
        std::snprintf(how, size_t(how_size), "exit status %d", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        std::snprintf(how, size_t(how_size), "killed by signal %d, %s", WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
    } else {
        std::snprintf(how, size_t(how_size), "wait status %d", status);
    }
}

} // namespace

bool engine_process_start(const char* command, const char* dir, int stderr_fd, bool interface_mode,
                          int* engine_in, int* engine_out, char* error, int error_size) {
    static platform::CommandWords words;
    if (!platform::split_command(command, words, error, error_size)) return false;
    int relay[2];
    if (pipe2(relay, O_CLOEXEC) != 0) {
        std::snprintf(error, size_t(error_size), "%s", std::strerror(errno));
        return false;
    }
    int start_error = 0;
    if (!platform::child_start(child, words, dir, stderr_fd, &start_error)) {
        std::snprintf(error, size_t(error_size), "%s", std::strerror(start_error));
        close(relay[0]);
        close(relay[1]);
        return false;
    }
    relay_ends = RelayEnds{child.from_child, relay[1]};
    child.from_child = -1; // the relay thread reads and closes it
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int created = pthread_create(&thread, &attributes, relay_entry, nullptr);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::snprintf(error, size_t(error_size), "%s", std::strerror(created));
        close(relay_ends.from_engine);
        close(relay[0]);
        close(relay[1]);
        platform::child_stop(child, 0);
        return false;
    }
    state = EngineState::RUNNING;
    report_to_interface = interface_mode;
    *engine_in = relay[0];
    *engine_out = child.to_child;
    return true;
}

bool engine_is_external() {
    return state != EngineState::BUILT_IN;
}

bool engine_is_lost() {
    return state == EngineState::LOST || state == EngineState::STOPPED;
}

void engine_process_stop(int grace_ms, char* how, int how_size) {
    if (child.pid < 0) {
        std::snprintf(how, size_t(how_size), "no process");
        return;
    }
    describe_status(platform::child_stop(child, grace_ms), how, how_size);
    if (state == EngineState::RUNNING) state = EngineState::STOPPED;
}

void engine_process_lose(const char* why) {
    if (state != EngineState::RUNNING) return;
    char how[160];
    // Whatever it still had to say is of no use now; it has had its chance.
    engine_process_stop(ENGINE_QUIT_GRACE_MS, how, sizeof how);
    state = EngineState::LOST;
    const char* command = option_get("EngineCommand");
    log_line("VARLOCK *** ENGINE LOST *** \"%s\" %s (%s)\n", command, why, how);
    if (report_to_interface) {
        to_front_end("tellusererror Engine \"%s\" %s (%s); the game is kept", command, why, how);
    } else {
        to_front_end("Engine \"%s\" %s (%s); the game so far is kept", command, why, how);
    }

    close(engine_stream.in_fd); // the relay's end: it stops at its next write
    int null_pipe[2];
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (pipe2(null_pipe, O_CLOEXEC) != 0 || nowhere < 0) {
        std::fprintf(stderr, "engine_process_lose(): %s\n", std::strerror(errno));
        std::fflush(stderr);
        _exit(1);
    }
    null_input = null_pipe[1];
    io_init(&engine_stream, "ENGINE", null_pipe[0], nowhere);
    // A waiting caller always has a line to read.
    engine_null_answer("info string the engine has ended");
}

void engine_null_answer(const char* answer) {
    if (state != EngineState::LOST) return;
    char line[64];
    int size = std::snprintf(line, sizeof line, "%s\n", answer);
    if (size > 0 && size < int(sizeof line)) write_all(null_input, line, size_t(size));
}

} // namespace adapter
