// Text read from a descriptor and not yet taken out as lines: the pending
// buffers of the console and the engine channel, filled with a zero wait and
// emptied a line at a time, and the one blocking wait on their descriptors.
#pragma once

#include "frontend/text.h"

namespace frontend {

// A line that cannot fit is dropped: the buffer is emptied and the rest of
// that line, up to its line feed, is skipped as it arrives.
struct PendingBuffer {
    char text[BUF_SIZE];
    int length;
    bool discarding;
    bool ended; // the descriptor reported its end
};

// True when the buffer holds a line feed.
bool HasCompleteLine(const PendingBuffer& buffer);
// Appends count bytes; a line that overflows the buffer is dropped after
// printing tooLongMessage.
void AppendPending(PendingBuffer& buffer, const char* data, int count, const char* tooLongMessage);
// Appends what fd has ready (zero wait) and at most the free room; notes
// the descriptor's end; a failed readiness test prints errorMessage.
void PollDescriptor(int fd, PendingBuffer& buffer, const char* errorMessage,
                    const char* tooLongMessage);
// Moves the first line, line feed included, into out (BUF_SIZE bytes);
// false when no line is complete.
bool TakeLine(PendingBuffer& buffer, char* out);
// Copies the first line, line feed included and cut to size, without
// taking it out; false when no line is complete.
bool PeekLine(const PendingBuffer& buffer, char* out, int size);

// Blocks until one of the two descriptors (-1 for none) has input; with
// both -1, until a signal comes.
void WaitForReadable(int first, int second);

} // namespace frontend
