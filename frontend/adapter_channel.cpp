#include "frontend/adapter_channel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/line_buffer.h"
#include "frontend/line_editor.h"
#include "frontend/move_input.h"
#include "frontend/text.h"

namespace frontend {

namespace {

PendingBuffer PendingAdapterOutput{};

int ToEngine = -1;
int FromEngine = -1;

const char* (*EngineCommandPattern)(int index) = nullptr;

// When the console has ended and its last line has been handled, the
// program asks the engine for a pong, which comes only after everything
// sent before it has been dealt with. If the engine is then thinking on a
// move, that move is awaited and a second pong asked for after it, so that
// a result reported with the move is shown too. The pongs are not shown.
// Whether the engine is thinking is judged from the front end's own view
// (EngineThinks); a result line for an earlier position that arrives after
// later commands were sent can end the wait early, never make it endless.
const char* const END_PING = "ping console-ended";
const char* const END_PONG = "pong console-ended\n";
enum class EndStage { CONSOLE_OPEN, PONG_AWAITED, MOVE_AWAITED };
EndStage Ending = EndStage::CONSOLE_OPEN;

// In engine mode a line that ends the engine's game ("new", "result") or
// takes it out of its hands ("force") is followed by a ping of the front
// end's own. Until its pong the engine's lines of the old game (moves,
// results, resignations, thinking output) are dropped, and the console waits,
// so that nothing of the old game reaches the interface after the lines that
// follow, a ping among them, have been answered. A move that crossed "force"
// was played on the engine's side only and is taken back there.
const char* const FENCE_PING = "ping game-closed";
const char* const FENCE_PONG = "pong game-closed\n";
bool FenceAwaited = false;
bool FenceUndoes = false;
int DroppedMoves = 0;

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
                length +=
                    std::snprintf(undo + length, sizeof undo - length, i == 0 ? "undo" : "\nundo");
            SendToEngine(undo);
        }
        DroppedMoves = 0;
        return true;
    }
    if (!IsOldGameLine(line)) return false;
    if (StartsWith(line, "move")) ++DroppedMoves;
    return true;
}

// Engine lines after which it plays on no further until the game changes.
void NoteGameOver(const char* line) {
    const char* const prefixes[] = {"1-0 ", "0-1 ", "1/2-1/2 ", "Illegal move"};
    for (const char* prefix : prefixes)
        if (StartsWith(line, prefix)) EngineIdle = true;
}

void PlayEngineMove(const char* line) {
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
    EngineIdle = false;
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

void SetEngineCommandPatterns(const char* (*pattern)(int index)) {
    EngineCommandPattern = pattern;
}

bool EngineTakesCommand(const char* line) {
    if (EngineCommandPattern == nullptr) return false;
    const char* end = SkipWord(line);
    const std::size_t length = static_cast<std::size_t>(end - line);
    if (length == 0) return false;
    for (int i = 0;; ++i) {
        const char* pattern = EngineCommandPattern(i);
        if (pattern == nullptr) return false;
        // A pattern's word ends at its first blank.
        if (std::strncmp(pattern, line, length) == 0 &&
            (pattern[length] == '\0' || pattern[length] == ' '))
            return true;
    }
}

void SetEngineChannel(int toEngine, int fromEngine) {
    ToEngine = toEngine;
    FromEngine = fromEngine;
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
    const ssize_t written = write(ToEngine, message, length + 1);
    if (written != static_cast<ssize_t>(length + 1)) {
        std::printf("Error sending message to engine.\n");
        std::fflush(nullptr);
        std::abort();
    }
    return true;
}

void PollAdapter() {
    PollDescriptor(FromEngine, PendingAdapterOutput, "Error reading engine input.",
                   "Adapter line too long: discarded.");
}

bool EngineLineWaiting() {
    return HasCompleteLine(PendingAdapterOutput);
}

int EngineDescriptor() {
    return FromEngine >= 0 && !PendingAdapterOutput.ended ? FromEngine : -1;
}

void HandleAdapterLine() {
    char line[BUF_SIZE];
    if (!TakeLine(PendingAdapterOutput, line)) return;
    HideEditedLine();
    if (FenceAwaited && FenceTakesLine(line)) return;
    if (Ending == EndStage::PONG_AWAITED && std::strcmp(line, END_PONG) == 0) {
        if (EngineThinks())
            Ending = EndStage::MOVE_AWAITED;
        else
            FrontFlags |= QuitRequested;
        return;
    }
    NoteGameOver(line);
    const bool moveLine = StartsWith(line, "move");
    if (moveLine) {
        PlayEngineMove(line);
    } else {
        std::fputs(line, stdout);
        if (FlagSet(XboardMode)) std::fflush(stdout);
    }
    // A move line ends the wait even when the board could not take it.
    if (Ending == EndStage::MOVE_AWAITED && (moveLine || !EngineThinks())) AwaitEngineBeforeEnd();
}

bool PeekEngineLine(char* out, int size) {
    return PeekLine(PendingAdapterOutput, out, size);
}

void DropEngineLine() {
    char line[BUF_SIZE];
    TakeLine(PendingAdapterOutput, line);
}

void FenceOldGame(bool undoMoves) {
    SendToEngine(FENCE_PING);
    FenceAwaited = true;
    FenceUndoes = undoMoves;
    DroppedMoves = 0;
}

bool EngineFenceAwaited() {
    return FenceAwaited;
}

void AwaitEngineBeforeEnd() {
    SendToEngine(END_PING);
    Ending = EndStage::PONG_AWAITED;
}

bool EndingStarted() {
    return Ending != EndStage::CONSOLE_OPEN;
}

} // namespace frontend
