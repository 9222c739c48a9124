/*
 * Collects bytes from a descriptor in a fixed buffer and hands them out as whole lines.
 * PollDescriptor reads no more than the free room and passes it to AppendPending, which keeps the
 * text terminated and drops a line too long to fit. TakeLine then removes the oldest line, which
 * makes room for the next read. WaitForReadable looks only at descriptors, so lines already
 * buffered do not end its wait.
 */
#include "frontend/line_buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sys/select.h>
#include <unistd.h>

#include "frontend/line_editor.h"

namespace frontend {

namespace {

// Readiness with a zero time-out: 1 ready, 0 not, -1 failed.
int ReadyNow(int fd) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval zero{0, 0};
    const int n = select(fd + 1, &readable, nullptr, nullptr, &zero);
    // A signal during select counts as not ready, so it prints no error.
    if (n < 0) return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}

const char* FirstLineEnd(const PendingBuffer& buffer) {
    // The search goes by length, so a zero byte in the input does not hide a later line feed.
    return static_cast<const char*>(
        std::memchr(buffer.text, '\n', static_cast<std::size_t>(buffer.length)));
}

} // namespace

bool HasCompleteLine(const PendingBuffer& buffer) {
    return FirstLineEnd(buffer) != nullptr;
}

void AppendPending(PendingBuffer& buffer, const char* data, int count, const char* tooLongMessage) {
    if (buffer.discarding) {
        const char* lineEnd =
            static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(count)));
        if (lineEnd == nullptr) return;
        buffer.discarding = false;
        count -= static_cast<int>(lineEnd + 1 - data);
        data = lineEnd + 1;
    }
    // There is no bounds check: count must not exceed BUF_SIZE - 1 - length, which PollDescriptor
    // ensures by limiting its read.
    std::memcpy(buffer.text + buffer.length, data, static_cast<std::size_t>(count));
    buffer.length += count;
    buffer.text[buffer.length] = '\0';
    // Full without a line feed means no line could ever be taken and no room would ever come free,
    // hence the drop.
    if (buffer.length == BUF_SIZE - 1 && !HasCompleteLine(buffer)) {
        HideEditedLine();
        std::printf("%s\n", tooLongMessage);
        std::fflush(stdout);
        buffer.length = 0;
        buffer.text[0] = '\0';
        buffer.discarding = true;
    }
}

void PollDescriptor(int fd, PendingBuffer& buffer, const char* errorMessage,
                    const char* tooLongMessage) {
    if (fd < 0 || buffer.ended) return;
    const int ready = ReadyNow(fd);
    if (ready < 0) {
        HideEditedLine();
        std::printf("%s\n", errorMessage);
        return;
    }
    if (ready == 0) return;
    const int room = BUF_SIZE - 1 - buffer.length;
    if (room <= 0) return; // full of complete lines: reading waits
    char chunk[BUF_SIZE];
    const ssize_t n = read(fd, chunk, static_cast<std::size_t>(room));
    if (n == 0) {
        buffer.ended = true;
        return;
    }
    if (n < 0) return;
    AppendPending(buffer, chunk, static_cast<int>(n), tooLongMessage);
}

bool TakeLine(PendingBuffer& buffer, char* out) {
    const char* lineEnd = FirstLineEnd(buffer);
    if (lineEnd == nullptr) return false;
    const int lineLength = static_cast<int>(lineEnd + 1 - buffer.text);
    std::memcpy(out, buffer.text, static_cast<std::size_t>(lineLength));
    out[lineLength] = '\0';
    buffer.length -= lineLength;
    // The ranges can overlap, so memmove is needed: "go\nqu" loses 3 bytes and leaves "qu" with
    // length 2.
    std::memmove(buffer.text, buffer.text + lineLength, static_cast<std::size_t>(buffer.length));
    buffer.text[buffer.length] = '\0';
    return true;
}

bool PeekLine(const PendingBuffer& buffer, char* out, int size) {
    if (out == nullptr || size < 1) return false;
    const char* lineEnd = FirstLineEnd(buffer);
    if (lineEnd == nullptr) return false;
    int length = static_cast<int>(lineEnd + 1 - buffer.text);
    // With size 4, "quit\n" is cut to "qui" and loses its line feed.
    if (length > size - 1) length = size - 1;
    std::memcpy(out, buffer.text, static_cast<std::size_t>(length));
    out[length] = '\0';
    return true;
}

void WaitForReadable(int first, int second) {
    fd_set readable;
    FD_ZERO(&readable);
    int top = -1;
    for (int fd : {first, second}) {
        if (fd < 0) continue;
        FD_SET(fd, &readable);
        if (fd > top) top = fd;
    }
    // The result is ignored, so a signal also ends the wait and the caller must poll to learn what
    // is ready. With both descriptors -1, top + 1 is 0 and the set is empty.
    select(top + 1, &readable, nullptr, nullptr, nullptr);
}

} // namespace frontend
