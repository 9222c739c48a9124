#include "frontend/engine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/move_input.h"

namespace frontend {

bool PromptWanted = true;
int PromptPly = -1;
int PromptSide = WHITE;

namespace {

// Text read but not yet taken out as lines. A line that cannot fit is
// dropped: the buffer is emptied and the rest of that line, up to its line
// feed, is skipped as it arrives.
struct PendingBuffer {
    char text[BUF_SIZE];
    int length;
    bool discarding;
    bool ended; // the descriptor reported its end
};

PendingBuffer PendingUserInput{};
PendingBuffer PendingAdapterOutput{};

int ToAdapter = -1;
int FromAdapter = -1;

// When the console has ended and its last line has been handled, the
// program asks the adapter for a pong, which comes only after everything
// sent before it has been dealt with. If the adapter is then thinking on a
// move, that move is awaited and a second pong asked for after it, so that
// a result reported with the move is shown too. The pongs are not shown.
// Whether the adapter is thinking is judged from the front end's own view
// (AdapterThinks); a result line for an earlier position that arrives after
// later commands were sent can end the wait early, never make it endless.
const char* const END_PING = "ping console-ended";
const char* const END_PONG = "pong console-ended\n";
enum class EndStage { CONSOLE_OPEN, PONG_AWAITED, MOVE_AWAITED };
EndStage Ending = EndStage::CONSOLE_OPEN;

bool HasCompleteLine(const PendingBuffer& buffer) {
    return std::memchr(buffer.text, '\n', static_cast<std::size_t>(buffer.length)) != nullptr;
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Readiness with a zero time-out: 1 ready, 0 not, -1 failed.
int ReadyNow(int fd) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval zero{0, 0};
    const int n = select(fd + 1, &readable, nullptr, nullptr, &zero);
    if (n < 0) return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}

void Append(PendingBuffer& buffer, const char* data, int count, const char* tooLongMessage) {
    if (buffer.discarding) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(count)));
        if (lineEnd == nullptr) return;
        buffer.discarding = false;
        count -= static_cast<int>(lineEnd + 1 - data);
        data = lineEnd + 1;
    }
    std::memcpy(buffer.text + buffer.length, data, static_cast<std::size_t>(count));
    buffer.length += count;
    buffer.text[buffer.length] = '\0';
    if (buffer.length == BUF_SIZE - 1 && !HasCompleteLine(buffer)) {
        std::printf("%s\n", tooLongMessage);
        std::fflush(stdout);
        buffer.length = 0;
        buffer.text[0] = '\0';
        buffer.discarding = true;
    }
}

void Poll(int fd, PendingBuffer& buffer, const char* errorMessage, const char* tooLongMessage) {
    if (fd < 0 || buffer.ended) return;
    const int ready = ReadyNow(fd);
    if (ready < 0) {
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
    Append(buffer, chunk, static_cast<int>(n), tooLongMessage);
}

// Moves the first line, line feed included, into out (BUF_SIZE bytes).
bool TakeLine(PendingBuffer& buffer, char* out) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(buffer.text, '\n', static_cast<std::size_t>(buffer.length)));
    if (lineEnd == nullptr) return false;
    const int lineLength = static_cast<int>(lineEnd + 1 - buffer.text);
    std::memcpy(out, buffer.text, static_cast<std::size_t>(lineLength));
    out[lineLength] = '\0';
    buffer.length -= lineLength;
    std::memmove(buffer.text, buffer.text + lineLength, static_cast<std::size_t>(buffer.length));
    buffer.text[buffer.length] = '\0';
    return true;
}

void AskForEndPong() {
    SendToEngine(END_PING);
    Ending = EndStage::PONG_AWAITED;
}

// Adapter lines after which it plays on no further until the game changes.
void NoteGameOver(const char* line) {
    const char* const prefixes[] = {"1-0 ", "0-1 ", "1/2-1/2 ", "Illegal move"};
    for (const char* prefix : prefixes)
        if (StartsWith(line, prefix)) AdapterIdle = true;
}

void PlayAdapterMove(const char* line) {
    char moveText[64];
    if (std::sscanf(line, "move %63s", moveText) != 1) return;
    FrontMove* found = ParseMove(moveText);
    if (found == nullptr) return;
    FrontMove move = *found;
    SanText(move, 1);
    char san[sizeof SanBuffer];
    std::memcpy(san, SanBuffer, sizeof san);
    if (!ApplyMove(Board.sideToMove, move)) {
        std::printf("%s\n", HISTORY_FULL_MESSAGE);
        std::fflush(stdout);
        return;
    }
    GameRecord& record = GameHistory[HistoryIndex];
    std::memcpy(record.san, san, sizeof record.san);
    record.san[sizeof record.san - 1] = '\0';
    AdapterIdle = false;
    if (FlagSet(XboardMode)) {
        std::printf("%d. ... %s\n", HistoryIndex / 2 + 1, moveText);
        std::fflush(stdout);
        std::printf("My move is : %s\n", moveText);
    } else {
        DisplayBoard();
        std::fflush(LogStream);
        std::printf("\nMy move is : %s\n", san);
    }
    std::fflush(stdout);
    PromptWanted = true;
    PromptPly = HistoryIndex;
    if (PromptResync) PromptSide = Board.sideToMove;
}

} // namespace

void SetAdapterChannel(int toAdapter, int fromAdapter) {
    ToAdapter = toAdapter;
    FromAdapter = fromAdapter;
}

bool SendToEngine(const char* text) {
    char message[BUF_SIZE + 1];
    const std::size_t length = std::strlen(text);
    if (length + 1 > sizeof message - 1) {
        std::printf("Command too long: not sent.\n");
        return false;
    }
    std::memcpy(message, text, length);
    message[length] = '\n';
    const ssize_t written = write(ToAdapter, message, length + 1);
    if (written != static_cast<ssize_t>(length + 1)) {
        std::printf("Error sending message to engine.\n");
        std::fflush(nullptr);
        std::abort();
    }
    return true;
}

void PollConsole() {
    Poll(0, PendingUserInput, "Error reading user input.", "Input line too long: discarded.");
    PendingBuffer& input = PendingUserInput;
    if (!input.ended) return;
    // A last line without its line feed still counts; a line being
    // discarded ends here.
    input.discarding = false;
    if (input.length > 0 && input.text[input.length - 1] != '\n' && input.length < BUF_SIZE - 1) {
        input.text[input.length++] = '\n';
        input.text[input.length] = '\0';
    }
}

void PollAdapter() {
    Poll(FromAdapter, PendingAdapterOutput, "Error reading engine input.", "Adapter line too long: discarded.");
}

void PrintPrompt() {
    if (!PromptWanted || FlagSet(XboardMode)) return;
    std::printf("%s (%d) : ", PromptSide == WHITE ? "White" : "Black", (PromptPly + 1) / 2 + 1);
    std::fflush(stdout);
    PromptWanted = false;
}

void HandleUserLine() {
    if (!HasCompleteLine(PendingUserInput)) {
        if (PendingUserInput.ended && Ending == EndStage::CONSOLE_OPEN) AskForEndPong();
        return;
    }
    std::printf("TimeLimit[0] = %g\n", static_cast<double>(TimeLimit[0]));
    std::printf("TimeLimit[1] = %g\n", static_cast<double>(TimeLimit[1]));
    if (FlagSet(XboardMode)) std::fflush(stdout);
    TakeLine(PendingUserInput, inputstr);
    parse_input();
    if (OutgoingCommand[0] != '\0') {
        SendToEngine(OutgoingCommand);
        if (AutoGoPending && UserMoveMade) {
            std::snprintf(PendingUserInput.text, sizeof PendingUserInput.text, "go\n");
            PendingUserInput.length = 3;
            AutoGoPending = false;
        }
    }
    PromptWanted = !ReplyExpected;
    if (FlagSet(ForceMode) && UserMoveMade) {
        PromptWanted = true;
        PromptPly = HistoryIndex;
        PromptSide = Board.sideToMove;
    }
    if (PromptResync) {
        PromptPly = HistoryIndex;
        PromptSide = Board.sideToMove;
    }
}

void HandleAdapterLine() {
    char line[BUF_SIZE];
    if (!TakeLine(PendingAdapterOutput, line)) return;
    if (Ending == EndStage::PONG_AWAITED && std::strcmp(line, END_PONG) == 0) {
        if (AdapterThinks())
            Ending = EndStage::MOVE_AWAITED;
        else
            FrontFlags |= QuitRequested;
        return;
    }
    NoteGameOver(line);
    const bool moveLine = StartsWith(line, "move");
    if (moveLine) {
        PlayAdapterMove(line);
    } else {
        std::fputs(line, stdout);
        if (FlagSet(XboardMode)) std::fflush(stdout);
    }
    // A move line ends the wait even when the board could not take it.
    if (Ending == EndStage::MOVE_AWAITED && (moveLine || !AdapterThinks())) AskForEndPong();
}

void WaitForInput() {
    if (FlagSet(QuitRequested)) return;
    if (HasCompleteLine(PendingUserInput) || HasCompleteLine(PendingAdapterOutput)) return;
    if (PromptWanted && !FlagSet(XboardMode)) return;
    if (FlagSet(EngineToMove) && !(FrontFlags & (ForceMode | PositionRejected))) return;
    if (PendingUserInput.ended && Ending == EndStage::CONSOLE_OPEN) return;

    fd_set readable;
    FD_ZERO(&readable);
    int top = -1;
    if (!PendingUserInput.ended) {
        FD_SET(0, &readable);
        top = 0;
    }
    if (FromAdapter >= 0 && !PendingAdapterOutput.ended) {
        FD_SET(FromAdapter, &readable);
        if (FromAdapter > top) top = FromAdapter;
    }
    if (top < 0) {
        // Neither side can say anything more.
        FrontFlags |= QuitRequested;
        return;
    }
    select(top + 1, &readable, nullptr, nullptr, nullptr);
}

int TakeConsoleCharacter() {
    PendingBuffer& input = PendingUserInput;
    if (input.length > 0) {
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
        if (n < 0 && errno == EINTR) continue;
        input.ended = true;
        return -1;
    }
}

void ClearGameHistory() {
    FrontFlags &= ~PositionRejected;
    ClearHistoryRecords();
    PromptPly = -1;
}

void ResetGameState() {
    PromptSide = WHITE;
    PromptPly = -1;
    ComputerSide = BLACK;
    SearchSeconds = 5.0f;
}

} // namespace frontend
