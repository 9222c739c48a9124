// Line I/O with the two peers.
//
// An IoStream reads a blocking descriptor only when it is known to be
// readable (or when the caller must wait for a particular answer) and keeps
// the unconsumed bytes at the front of its input buffer. Output is built in
// the output buffer (optionally from queued pieces) and written as one line.
#pragma once

namespace adapter {

constexpr int IO_BUFFER_SIZE = 16384;
// Longest text io_send accepts, queued part included (room for the line feed).
constexpr int IO_SEND_MAX = IO_BUFFER_SIZE - 2;
// Size of the line buffers callers use with both peers.
constexpr int IO_LINE_SIZE = 4096;

struct IoStream {
    int in_fd;        // read end of the peer's pipe towards the adapter
    int out_fd;       // write end of the adapter's pipe towards the peer
    const char* name; // "ENGINE" or "XBOARD", for the log
    bool in_eof;      // a read returned end of input (final)
    int in_size;      // bytes held in in_buffer
    int out_size;     // bytes queued in out_buffer
    char in_buffer[IO_BUFFER_SIZE];
    char out_buffer[IO_BUFFER_SIZE];
};

// The two streams: the engine conversation and the front end's (CECP).
extern IoStream engine_stream;
extern IoStream xboard_stream;

// Prepares a stream on two descriptors: counters 0, end flag clear.
void io_init(IoStream* stream, const char* name, int in_fd, int out_fd);

// One blocking read into the free part of the input buffer; sets the end flag
// on end of input. A full buffer or a read error is fatal.
void io_get_update(IoStream* stream);

// True when input has ended or a complete line is held.
bool io_has_line(const IoStream* stream);

// Takes one line out (without line feed and carriage returns) into a buffer
// of size bytes and logs it; false at end of input (a partial last line is
// dropped). A line of size or more characters is fatal.
bool io_get_line(IoStream* stream, char* line, int size);

// Formats a text, appends it to what was queued and writes all of it as one
// line. A reader that has gone away loses the line silently.
void io_send(IoStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats a text and appends it to the output buffer without writing.
void io_send_queue(IoStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// io_send / io_send_queue on the engine stream; io_send on the front end's.
void to_engine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_engine_queue(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_front_end(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Blocks until the engine sends a complete line and takes it out; the end of
// the engine's output is engine_output_ended's (by default the end of the
// process with status 0).
void from_engine_line(char* line, int size);

} // namespace adapter
