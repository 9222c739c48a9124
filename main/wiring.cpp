#include "main/wiring.h"

#include "adapter/startup.h"
#include "engine/uci_loop.h"
#include "engine/util.h"
#include "main/line_channel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

namespace wiring {

namespace {

constexpr int BUF_SIZE = 4096;

pthread_mutex_t startup_mutex;
pthread_cond_t startup_cond;
bool adapter_ready = false; // guards the wait against spurious wake-ups

pthread_t adapter_thread;
bool adapter_interface_mode = false;     // set before the adapter thread starts, read once by it
bool adapter_book_only = false;          // likewise
void (*exit_hook)(int status) = nullptr; // set before the other threads start, then only read
pthread_t engine_thread;
const char* engine_command = nullptr; // --engine, set before the adapter thread starts
const char* engine_dir = nullptr;     // --engine-dir, likewise

// The UCI relay runs its two directions in two threads, so that neither
// waits for the other: console to engine on the main thread, engine to
// console on this one. One loop for both would block writing a burst to the
// engine while the engine blocks writing its answers back.
pthread_t relay_output_thread;

// Console-to-engine state, touched only by the main thread: once the console
// input has ended, the end is passed on to the engine by closing our end of
// its input pipe, and the console is no longer read.
bool console_ended = false;

// Console input read but not yet handed on: the start of a line whose line
// feed has not arrived. As large as the engine's longest line.
constexpr size_t RELAY_LINE_SIZE = 65536;
char relay_pending[RELAY_LINE_SIZE];
size_t relay_count = 0;

// When the engine ends the process in UCI mode, text it wrote may still sit
// in its output pipe; the engine thread hands the exit status to the relay
// through this pipe and the relay delivers that text before the process ends.
int exit_pipe[2] = {-1, -1};

[[noreturn]] void hand_exit_to_relay(int status) {
    unsigned char code = static_cast<unsigned char>(status);
    if (write(exit_pipe[1], &code, 1) != 1) EndProcess(status);
    for (;;)
        pause();
}

void create_channel_or_exit(LineChannel& channel) {
    if (!open_line_channel(channel)) {
        printf("Error while creating pipes.\n");
        EndProcess(1);
    }
}

void* EngineThreadEntry(void*) {
    engine::engine_thread_main(EngineChannel.to_peer[0], EngineChannel.from_peer[1]);
    return nullptr;
}

void signal_adapter_ready() {
    pthread_mutex_lock(&startup_mutex);
    adapter_ready = true;
    pthread_cond_signal(&startup_cond);
    pthread_mutex_unlock(&startup_mutex);
}

// Front-end mode: the engine's "quit" and the end of its input end its
// output instead of the process, and the adapter, draining that output in
// its shutdown, ends the process with its own status (a fatal error of the
// adapter is reported by it). The engine's own fatal errors end it at once.
[[noreturn]] void hand_exit_to_adapter(int status) {
    if (status != 0) EndProcess(status);
    close(EngineChannel.from_peer[1]);
    for (;;)
        pause();
}

// The adapter starts the built-in engine only once it knows that no other
// engine was chosen (EngineCommand is read from its ini file).
void start_builtin_engine(int* engine_in, int* engine_out) {
    StartEngine();
    *engine_in = EngineChannel.from_peer[0];
    *engine_out = EngineChannel.to_peer[1];
}

void* AdapterThreadEntry(void*) {
    engine::set_exit_handler(hand_exit_to_adapter);
    adapter::AdapterWiring channels{};
    channels.xboard_in = FrontChannel.to_peer[0];
    channels.xboard_out = FrontChannel.from_peer[1];
    channels.engine_in = -1;
    channels.engine_out = -1;
    channels.start_engine = start_builtin_engine;
    channels.engine_command = engine_command;
    channels.engine_dir = engine_dir;
    channels.signal_ready = signal_adapter_ready;
    channels.interface_mode = adapter_interface_mode;
    channels.book_only = adapter_book_only;
    channels.on_exit = exit_hook;
    adapter::adapter_main(0, nullptr, channels);
    return nullptr;
}

// Writes all of the bytes to the engine; a failed write is fatal.
void send_to_engine_or_abort(const char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(EngineChannel.to_peer[1], bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            printf("Error sending message to engine.\n");
            fflush(stdout);
            abort();
        }
        done += static_cast<size_t>(n);
    }
}

// Readiness of one descriptor with a zero time-out: 1 ready, 0 not, -1 error.
int ready_now(int fd) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval zero{0, 0};
    int n = select(fd + 1, &readable, nullptr, nullptr, &zero);
    if (n < 0) return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}

// Console bytes reach the engine unchanged, but only up to the last line
// feed read so far: a search reads a whole line when it sees input, so a
// part line handed on early would stall the search until its rest arrived.
// Blocks until the console has something.
void ForwardUserInputToEngine() {
    if (console_ended) return;
    ssize_t nread = read(0, relay_pending + relay_count, sizeof relay_pending - relay_count);
    if (nread < 0 && errno == EINTR) return;
    if (nread <= 0) {
        // End of the console: a last line without its line feed still goes
        // on; the engine then sees the end of its input and ends the process
        // itself once it has answered what came before.
        send_to_engine_or_abort(relay_pending, relay_count);
        relay_count = 0;
        console_ended = true;
        close(EngineChannel.to_peer[1]);
        return;
    }
    relay_count += static_cast<size_t>(nread);
    size_t whole = relay_count;
    while (whole > 0 && relay_pending[whole - 1] != '\n')
        --whole;
    // A line longer than the buffer goes on in pieces; the engine's own line
    // reader handles such a line that way anyway.
    if (whole == 0 && relay_count == sizeof relay_pending) whole = relay_count;
    send_to_engine_or_abort(relay_pending, whole);
    memmove(relay_pending, relay_pending + whole, relay_count - whole);
    relay_count -= whole;
}

void ForwardEngineOutputToUser() {
    int ready = ready_now(EngineChannel.from_peer[0]);
    if (ready < 0) {
        printf("Error reading engine input.\n");
        return;
    }
    if (ready == 0) return;
    char buf[BUF_SIZE];
    ssize_t nread = read(EngineChannel.from_peer[0], buf, BUF_SIZE - 2);
    if (nread <= 0) return;
    fflush(stdout); // anything printed through stdio goes out before the engine's text
    ssize_t done = 0;
    while (done < nread) {
        ssize_t n = write(1, buf + done, static_cast<size_t>(nread - done));
        if (n <= 0) break;
        done += n;
    }
}

// Engine output goes to the console as it comes; when the engine ends the
// process, what it wrote before is delivered first.
void* RelayOutputEntry(void*) {
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(EngineChannel.from_peer[0], &readable);
        FD_SET(exit_pipe[0], &readable);
        int top =
            EngineChannel.from_peer[0] > exit_pipe[0] ? EngineChannel.from_peer[0] : exit_pipe[0];
        if (select(top + 1, &readable, nullptr, nullptr, nullptr) < 0) continue;
        if (FD_ISSET(exit_pipe[0], &readable)) {
            unsigned char status = 0;
            if (read(exit_pipe[0], &status, 1) != 1) status = 1;
            while (ready_now(EngineChannel.from_peer[0]) > 0)
                ForwardEngineOutputToUser();
            EndProcess(status);
        }
        ForwardEngineOutputToUser();
    }
}

} // namespace

void StartAdapter(bool interface_mode, bool book_only) {
    adapter_interface_mode = interface_mode;
    adapter_book_only = book_only;
    create_channel_or_exit(FrontChannel);
    pthread_mutex_init(&startup_mutex, nullptr);
    pthread_cond_init(&startup_cond, nullptr);
    pthread_mutex_lock(&startup_mutex);
    if (pthread_create(&adapter_thread, nullptr, AdapterThreadEntry, nullptr) != 0) {
        printf("Error while creating the adapter thread.\n");
        EndProcess(1);
    }
    while (!adapter_ready)
        pthread_cond_wait(&startup_cond, &startup_mutex);
    pthread_mutex_unlock(&startup_mutex);
}

void StartEngine() {
    create_channel_or_exit(EngineChannel);
    if (pthread_create(&engine_thread, nullptr, EngineThreadEntry, nullptr) != 0) {
        printf("Error while creating the engine thread.\n");
        EndProcess(1);
    }
}

void StartUciRelay() {
    if (pipe(exit_pipe) != 0) {
        printf("Error while creating pipes.\n");
        EndProcess(1);
    }
    engine::set_exit_handler(hand_exit_to_relay);
    StartEngine();
}

void RunUciRelay() {
    if (pthread_create(&relay_output_thread, nullptr, RelayOutputEntry, nullptr) != 0) {
        printf("Error while creating the relay thread.\n");
        EndProcess(1);
    }
    while (!console_ended)
        ForwardUserInputToEngine();
    // The engine has its end of input; the output side ends the process.
    for (;;)
        pause();
}

void SetEngineChoice(const char* command, const char* dir) {
    engine_command = command;
    engine_dir = dir;
}

void SetExitHook(void (*hook)(int status)) {
    exit_hook = hook;
}

void EndProcess(int status) {
    if (exit_hook != nullptr) exit_hook(status);
    // Only the streams this thread writes: flushing every stream would wait
    // for the lock of one that another thread is blocked reading.
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

} // namespace wiring
