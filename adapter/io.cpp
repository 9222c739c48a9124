// Line I/O with the front end and the engine.

#include "adapter/io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "adapter/log.h"
#include "adapter/shutdown.h"

namespace adapter {

IoStream engine_stream;
IoStream xboard_stream;

namespace {

// A write into a pipe whose reader has gone leaves SIGPIPE pending on this
// thread (it is blocked); take it so it cannot fire if the mask ever changes.
void discard_pending_broken_pipe() {
    sigset_t pending;
    if (sigpending(&pending) != 0 || !sigismember(&pending, SIGPIPE)) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    struct timespec zero = {0, 0};
    sigtimedwait(&set, nullptr, &zero);
}

int my_read(int fd, char* buffer, int size) {
    for (;;) {
        ssize_t count = read(fd, buffer, std::size_t(size));
        if (count >= 0) return int(count);
        if (errno != EINTR) fatal_error("my_read(): read(): %s\n", std::strerror(errno));
    }
}

void my_write(int fd, const char* buffer, int size) {
    while (size > 0) {
        ssize_t count = write(fd, buffer, std::size_t(size));
        if (count < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) { // the reader is gone: the line is dropped
                discard_pending_broken_pipe();
                return;
            }
            fatal_error("my_write(): write(): %s\n", std::strerror(errno));
        }
        buffer += count;
        size -= int(count);
    }
}

// Formats into the free part of the output buffer, bounded by what a line may
// hold. On overflow the queued text is dropped first, so that the shutdown
// the fatal error starts can still send "quit".
void io_format(IoStream* stream, const char* who, const char* format, va_list args) {
    int room = IO_BUFFER_SIZE - stream->out_size;
    int length =
        std::vsnprintf(stream->out_buffer + stream->out_size, std::size_t(room), format, args);
    if (length < 0 || stream->out_size + length > IO_SEND_MAX) {
        stream->out_size = 0;
        stream->out_buffer[0] = '\0';
        fatal_error("%s(): buffer overflow\n", who);
    }
    stream->out_size += length;
}

void io_send_formatted(IoStream* stream, const char* format, va_list args) {
    io_format(stream, "io_send", format, args);
    log_line("> %s %s\n", stream->name, stream->out_buffer);
    stream->out_buffer[stream->out_size++] = '\n';
    int size = stream->out_size;
    stream->out_size = 0;
    my_write(stream->out_fd, stream->out_buffer, size);
}

} // namespace

void io_init(IoStream* stream, const char* name, int in_fd, int out_fd) {
    // A vanished reader must cost only the line being written, never the
    // process: this thread keeps SIGPIPE blocked so that writes report EPIPE.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    stream->in_fd = in_fd;
    stream->out_fd = out_fd;
    stream->name = name;
    stream->in_eof = false;
    stream->in_size = 0;
    stream->out_size = 0;
    stream->in_buffer[0] = '\0';
    stream->out_buffer[0] = '\0';
}

void io_get_update(IoStream* stream) {
    if (stream->in_size >= IO_BUFFER_SIZE) {
        // Drop the unfinished text so that the shutdown can still read the stream.
        stream->in_size = 0;
        fatal_error("io_get_update(): buffer overflow\n");
    }
    int count = my_read(stream->in_fd, stream->in_buffer + stream->in_size,
                        IO_BUFFER_SIZE - stream->in_size);
    if (count == 0) {
        stream->in_eof = true;
    } else {
        stream->in_size += count;
    }
}

bool io_has_line(const IoStream* stream) {
    return stream->in_eof ||
           std::memchr(stream->in_buffer, '\n', std::size_t(stream->in_size)) != nullptr;
}

bool io_get_line(IoStream* stream, char* line, int size) {
    const char* end = static_cast<const char*>(
        std::memchr(stream->in_buffer, '\n', std::size_t(stream->in_size)));
    if (end == nullptr) {
        if (stream->in_eof) {
            log_line("< %s EOF\n", stream->name);
            return false; // a last line without its line feed is never returned
        }
        fatal_error("io_get_line(): no EOL in buffer\n");
    }
    int taken = int(end - stream->in_buffer) + 1; // the line feed included
    int length = 0;
    for (int i = 0; i < taken - 1; i++) {
        char c = stream->in_buffer[i];
        if (c == '\r') continue;
        if (length >= size - 1) {
            // Remove the offending line so that a shutdown can still read on.
            std::memmove(stream->in_buffer, stream->in_buffer + taken,
                         std::size_t(stream->in_size - taken));
            stream->in_size -= taken;
            fatal_error("io_get_line(): buffer overflow\n");
        }
        line[length++] = c;
    }
    line[length] = '\0';
    std::memmove(stream->in_buffer, stream->in_buffer + taken,
                 std::size_t(stream->in_size - taken));
    stream->in_size -= taken;
    log_line("< %s %s\n", stream->name, line);
    return true;
}

void io_send(IoStream* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    io_send_formatted(stream, format, args);
    va_end(args);
}

void io_send_queue(IoStream* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    io_format(stream, "io_send_queue", format, args);
    va_end(args);
}

void to_engine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    io_send_formatted(&engine_stream, format, args);
    va_end(args);
}

void to_engine_queue(const char* format, ...) {
    va_list args;
    va_start(args, format);
    io_format(&engine_stream, "io_send_queue", format, args);
    va_end(args);
}

void to_front_end(const char* format, ...) {
    va_list args;
    va_start(args, format);
    io_send_formatted(&xboard_stream, format, args);
    va_end(args);
}

void from_engine_line(char* line, int size) {
    for (;;) {
        while (!io_has_line(&engine_stream))
            io_get_update(&engine_stream);
        if (io_get_line(&engine_stream, line, size)) return;
        engine_output_ended();
    }
}

} // namespace adapter
