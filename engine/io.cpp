#include "engine/io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

#include "engine/search_state.h"
#include "engine/util.h"

namespace engine {

namespace {

constexpr int SEND_SIZE = 4096;

FILE* engine_in = nullptr;
FILE* engine_out = nullptr;

// The lines that arrive during a search are served by the UCI loop, which
// sits above the search that polls for them. The loop hands its step over as
// a plain function pointer, so that neither this unit nor the search depends
// on the loop.
void (*line_server)() = nullptr;

} // namespace

void uci_open_streams(int in_fd, int out_fd) {
    engine_in = fdopen(in_fd, "r");
    if (engine_in == nullptr)
        engine_fatal("uci_open_streams(): fdopen(): %s\n", std::strerror(errno));
    engine_out = fdopen(out_fd, "w");
    if (engine_out == nullptr)
        engine_fatal("uci_open_streams(): fdopen(): %s\n", std::strerror(errno));
    // Unbuffered: every line reaches the peer at once, and input_available()
    // never misses text already pulled into a stream buffer.
    std::setvbuf(engine_in, nullptr, _IONBF, 0);
    std::setvbuf(engine_out, nullptr, _IONBF, 0);
}

void send_line(const char* format, ...) {
    char buffer[SEND_SIZE];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
    va_end(args);
    if (length < 0) engine_fatal("send_line(): vsnprintf(): %s\n", std::strerror(errno));
    if (length < SEND_SIZE - 1) {
        buffer[length] = '\n';
        std::fwrite(buffer, 1, std::size_t(length) + 1, engine_out);
        return;
    }
    // An option line may carry a value of any length set by "setoption": such
    // a line is formatted again into a buffer of its own size.
    char* large = static_cast<char*>(my_malloc(std::size_t(length) + 2));
    va_start(args, format);
    std::vsnprintf(large, std::size_t(length) + 1, format, args);
    va_end(args);
    large[length] = '\n';
    std::fwrite(large, 1, std::size_t(length) + 1, engine_out);
    std::free(large);
}

bool input_available() {
    // poll() rather than select(): it has no limit on the descriptor's number.
    struct pollfd entry;
    entry.fd = fileno(engine_in);
    entry.events = POLLIN;
    entry.revents = 0;
    int ready = poll(&entry, 1, 0);
    if (ready == -1) {
        if (errno == EINTR) return false;
        engine_fatal("input_available(): select(): %s\n", std::strerror(errno));
    }
    // End of input and errors count as readable, so the next read sees them.
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void read_line_or_exit(char* buffer, int size) {
    if (!my_file_read_line(engine_in, buffer, size)) engine_exit(0);
}

void set_line_server(void (*serve_line)()) {
    line_server = serve_line;
}

void poll_input() {
    while (!search_status.stop_requested && input_available())
        line_server();
}

} // namespace engine
