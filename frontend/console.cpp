/*
 * Feeds one shared pending buffer from the line editor or from descriptor 0, and lets callers take
 * text out by line or by character. The line functions work on that buffer alone, so PollConsole
 * has to run before they can see new input. TakeConsoleCharacter also reads descriptor 0 itself,
 * but only once the buffer is empty.
 */
#include "frontend/console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "frontend/line_buffer.h"
#include "frontend/line_editor.h"
#include "frontend/text.h"

namespace frontend {

namespace {

PendingBuffer PendingUserInput{};

// The console read through the line editor: only whole accepted lines come.
void PollEditedConsole(PendingBuffer& buffer) {
    if (buffer.ended) return;
    const int room = BUF_SIZE - 1 - buffer.length;
    if (room <= 0) return;
    char chunk[BUF_SIZE];
    const int n = ReadEditedInput(chunk, room);
    // Zero is the editor's end of input; a negative count leaves the buffer untouched.
    if (n == 0) buffer.ended = true;
    if (n > 0) AppendPending(buffer, chunk, n, "Input line too long: discarded.");
}

} // namespace

void PollConsole() {
    if (LineEditorActive())
        PollEditedConsole(PendingUserInput);
    else
        PollDescriptor(0, PendingUserInput, "Error reading user input.",
                       "Input line too long: discarded.");
    PendingBuffer& input = PendingUserInput;
    if (!input.ended) return;
    // A last line without its line feed still counts; a line being
    // discarded ends here.
    input.discarding = false;
    // The length test leaves room for the line feed and the closing zero. Later polls add no
    // second line feed, since the text then ends in one.
    if (input.length > 0 && input.text[input.length - 1] != '\n' && input.length < BUF_SIZE - 1) {
        input.text[input.length++] = '\n';
        input.text[input.length] = '\0';
    }
}

bool ConsoleLineWaiting() {
    return HasCompleteLine(PendingUserInput);
}

bool ConsoleLineIsBlank() {
    char line[BUF_SIZE];
    if (!PeekLine(PendingUserInput, line, sizeof line)) return false;
    for (const char* c = line; *c != '\0'; ++c)
        if (*c != '\n' && !IsWhiteSpace(*c)) return false;
    return true;
}

bool TakeConsoleLine(char* out) {
    return TakeLine(PendingUserInput, out);
}

bool ConsoleEnded() {
    return PendingUserInput.ended;
}

int ConsoleDescriptor() {
    return PendingUserInput.ended ? -1 : 0;
}

int TakeConsoleCharacter() {
    PendingBuffer& input = PendingUserInput;
    if (input.length > 0) {
        // Unsigned, so that byte 255 cannot be mistaken for the -1 that means the end.
        const int c = static_cast<unsigned char>(input.text[0]);
        --input.length;
        std::memmove(input.text, input.text + 1, static_cast<std::size_t>(input.length));
        input.text[input.length] = '\0';
        return c;
    }
    if (input.ended) return -1;
    for (;;) {
        char c = 0;
        const ssize_t n = read(0, &c, 1);
        if (n == 1) return static_cast<unsigned char>(c);
        // An interrupted read is retried; any other error counts as the end.
        if (n < 0 && errno == EINTR) continue;
        input.ended = true;
        return -1;
    }
}

} // namespace frontend
