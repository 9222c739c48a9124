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
#include "frontend/line_editor.h"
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

// In engine mode a line that ends the adapter's game ("new", "result") or
// takes it out of its hands ("force") is followed by a ping of the front
// end's own. Until its pong the adapter's lines of the old game (moves,
// results, resignations, thinking output) are dropped, and the console waits,
// so that nothing of the old game reaches the interface after the lines that
// follow, a ping among them, have been answered. A move that crossed "force"
// was played on the adapter's side only and is taken back there.
const char* const FENCE_PING = "ping game-closed";
const char* const FENCE_PONG = "pong game-closed\n";
bool FenceAwaited = false;
bool FenceUndoes = false;
int DroppedMoves = 0;

// A console "go" owed before the rest of the pending console input: the
// automatic answer to a user move after a take-back or a position load.
bool AutoGoQueued = false;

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
        HideEditedLine();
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
    Append(buffer, chunk, static_cast<int>(n), tooLongMessage);
}

// The console read through the line editor: only whole accepted lines come.
void PollEditedConsole(PendingBuffer& buffer) {
    if (buffer.ended) return;
    const int room = BUF_SIZE - 1 - buffer.length;
    if (room <= 0) return;
    char chunk[BUF_SIZE];
    const int n = ReadEditedInput(chunk, room);
    if (n == 0) buffer.ended = true;
    if (n > 0) Append(buffer, chunk, n, "Input line too long: discarded.");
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

bool IsOldGameLine(const char* line) {
    if (line[0] >= '0' && line[0] <= '9') return true; // thinking output and results
    const char* const prefixes[] = {"move", "resign", "Illegal move"};
    for (const char* prefix : prefixes)
        if (StartsWith(line, prefix)) return true;
    return false;
}

// Acts on a line that arrives while a fence is awaited; false when the line
// is to be handled as usual.
bool FenceTakesLine(const char* line) {
    if (std::strcmp(line, FENCE_PONG) == 0) {
        FenceAwaited = false;
        if (FenceUndoes && DroppedMoves > 0) {
            char undo[BUF_SIZE];
            int length = 0;
            for (int i = 0; i < DroppedMoves && length + 6 < BUF_SIZE; ++i)
                length += std::snprintf(undo + length, sizeof undo - length, i == 0 ? "undo" : "\nundo");
            SendToEngine(undo);
        }
        DroppedMoves = 0;
        return true;
    }
    if (!IsOldGameLine(line)) return false;
    if (StartsWith(line, "move")) ++DroppedMoves;
    return true;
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
    if (!ApplyRecordedMove(move, SanText(move, 1))) {
        std::printf("%s\n", HISTORY_FULL_MESSAGE);
        std::fflush(stdout);
        return;
    }
    const char* san = GameHistory[HistoryIndex].san;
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
    if (LineEditorActive())
        PollEditedConsole(PendingUserInput);
    else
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
    char prompt[32];
    std::snprintf(prompt, sizeof prompt, "%s (%d) : ", PromptSide == WHITE ? "White" : "Black",
                  (PromptPly + 1) / 2 + 1);
    if (!SetEditorPrompt(prompt)) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
    }
    PromptWanted = false;
}

void HandleUserLine() {
    if (FenceAwaited) return;
    if (!AutoGoQueued && !HasCompleteLine(PendingUserInput)) {
        if (PendingUserInput.ended && Ending == EndStage::CONSOLE_OPEN) AskForEndPong();
        return;
    }
    HideEditedLine();
    std::printf("TimeLimit[0] = %g\n", static_cast<double>(TimeLimit[0]));
    std::printf("TimeLimit[1] = %g\n", static_cast<double>(TimeLimit[1]));
    if (FlagSet(XboardMode)) std::fflush(stdout);
    if (AutoGoQueued) {
        std::snprintf(inputstr, sizeof inputstr, "go\n");
        AutoGoQueued = false;
    } else {
        TakeLine(PendingUserInput, inputstr);
    }
    parse_input();
    if (OutgoingCommand[0] != '\0') {
        SendToEngine(OutgoingCommand);
        // The move has gone to the adapter; "go" is interpreted on the next
        // pass as if typed, ahead of whatever else is pending.
        if (AutoGoPending && UserMoveMade) {
            AutoGoQueued = !(FrontFlags & (XboardMode | ForceMode));
            AutoGoPending = false;
        }
        if (LineBreaksGame != GameBreak::NONE && FlagSet(XboardMode)) {
            SendToEngine(FENCE_PING);
            FenceAwaited = true;
            FenceUndoes = LineBreaksGame == GameBreak::FORCED;
            DroppedMoves = 0;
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
    HideEditedLine();
    if (FenceAwaited && FenceTakesLine(line)) return;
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

bool PeekAdapterLine(char* out, int size) {
    if (out == nullptr || size < 1) return false;
    const PendingBuffer& buffer = PendingAdapterOutput;
    const char* lineEnd =
        static_cast<const char*>(std::memchr(buffer.text, '\n', static_cast<std::size_t>(buffer.length)));
    if (lineEnd == nullptr) return false;
    int length = static_cast<int>(lineEnd + 1 - buffer.text);
    if (length > size - 1) length = size - 1;
    std::memcpy(out, buffer.text, static_cast<std::size_t>(length));
    out[length] = '\0';
    return true;
}

void DropAdapterLine() {
    char line[BUF_SIZE];
    TakeLine(PendingAdapterOutput, line);
}

void WaitForInput() {
    if (FlagSet(QuitRequested)) return;
    if (HasCompleteLine(PendingAdapterOutput)) return;
    if (!FenceAwaited && (AutoGoQueued || HasCompleteLine(PendingUserInput))) return;
    if (EditedInputWaiting()) return;
    if (PromptWanted && !FlagSet(XboardMode)) return;
    if (FlagSet(EngineToMove) && !(FrontFlags & (ForceMode | PositionRejected))) return;
    if (PendingUserInput.ended && Ending == EndStage::CONSOLE_OPEN && !FenceAwaited) return;

    fd_set readable;
    FD_ZERO(&readable);
    int top = -1;
    // While a fence is awaited only the adapter can move things on; the
    // console is read again once its pong has come.
    if (!PendingUserInput.ended && !FenceAwaited) {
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
    ShowEditedLine();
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
