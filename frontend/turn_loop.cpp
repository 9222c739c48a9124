#include "frontend/turn_loop.h"

#include <cstdio>

#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/console.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/interrupt.h"
#include "frontend/line_buffer.h"
#include "frontend/line_editor.h"
#include "frontend/text.h"

namespace frontend {

namespace {

// A console "go" owed before the rest of the pending console input: the
// automatic answer to a user move after a take-back or a position load.
bool AutoGoQueued = false;

} // namespace

void PrintPrompt() {
    if (!PromptWanted || FlagSet(XboardMode)) return;
    char prompt[32];
    std::snprintf(prompt, sizeof prompt, "%s (%d) : ", PromptSide == WHITE ? "White" : "Black",
                  MoveNumberAfter(PromptPly + 1));
    if (!SetEditorPrompt(prompt)) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
    }
    PromptWanted = false;
}

namespace {

bool SideToMoveHasMoves() {
    PlyStart[2] = PlyStart[1];
    GenerateMoves(1);
    RemoveIllegalMoves(1);
    return PlyStart[2] > PlyStart[1];
}

// Playing both sides: once the engine's move (and whatever came with it) has
// been dealt with, "go" is owed for the other side; a result ends it.
void PlayOnForBothSides() {
    if (!PlaysBothSides || AutoGoQueued || ConsoleLineWaiting()) return;
    // The end of the console ends the program as ever, not the game first.
    if (EngineIdle || ConsoleEnded() ||
        (FrontFlags & (ForceMode | AnalysisMode | PositionRejected | XboardMode))) {
        PlaysBothSides = false;
        return;
    }
    if (EngineThinks() || EngineLineWaiting()) return;
    // Mate or stalemate on the board: the engine's result line is on its way.
    if (!SideToMoveHasMoves()) {
        PlaysBothSides = false;
        return;
    }
    AutoGoQueued = true;
}

// Ctrl-C: the engine moves now when it thinks; otherwise the line being
// typed goes (the terminal itself drops it when the editor is off).
void ActOnInterrupt() {
    if (!TakeConsoleInterrupt()) return;
    if (EngineThinks()) {
        SendToEngine("?");
    } else if (LineEditorActive()) {
        ClearEditedLine();
    } else {
        std::putchar('\n');
        PromptWanted = true;
    }
}

} // namespace

void HandleUserLine() {
    ActOnInterrupt();
    if (EngineFenceAwaited()) return;
    PlayOnForBothSides();
    if (!AutoGoQueued && !ConsoleLineWaiting()) {
        if (ConsoleEnded() && !EndingStarted()) AwaitEngineBeforeEnd();
        return;
    }
    HideEditedLine();
    bool stoppedBoth = false;
    if (!AutoGoQueued) {
        // Any line typed takes the program off the other side.
        stoppedBoth = PlaysBothSides;
        PlaysBothSides = false;
        if (ConsoleLineIsBlank()) {
            char blank[BUF_SIZE];
            TakeConsoleLine(blank);
            PromptWanted = true;
            return;
        }
    }
    std::printf("TimeLimit[0] = %g\n", static_cast<double>(TimeLimit[0]));
    std::printf("TimeLimit[1] = %g\n", static_cast<double>(TimeLimit[1]));
    if (FlagSet(XboardMode)) std::fflush(stdout);
    char line[BUF_SIZE];
    if (AutoGoQueued) {
        std::snprintf(line, sizeof line, "go\n");
        AutoGoQueued = false;
    } else {
        TakeConsoleLine(line);
    }
    // Whether a move of the engine's may be on its way as the line comes.
    const bool engineMoving = EngineThinks() || stoppedBoth;
    const LineResult result = parse_input(line);
    // The move the engine was thinking on when the line came still comes,
    // and the prompt after it names the side then to move.
    if (stoppedBoth) PromptResync = true;
    if (result.send[0] != '\0') {
        SendToEngine(result.send);
        // The move has gone to the engine; "go" is interpreted on the next
        // pass as if typed, ahead of whatever else is pending.
        if (AutoGoPending && result.userMoveMade) {
            AutoGoQueued = !(FrontFlags & (XboardMode | ForceMode));
            AutoGoPending = false;
        }
        if (result.breaksGame != GameBreak::NONE && FlagSet(XboardMode))
            FenceOldGame(result.breaksGame == GameBreak::FORCED);
        // At the console too a move that crossed the end of its game would
        // be played on the next game's board.
        else if (result.breaksGame == GameBreak::ENDED && engineMoving)
            FenceOldGame(false);
    }
    PromptWanted = !result.replyExpected;
    // At a terminal a reply that is no move ("memory", or none at all after
    // "post") is written above the line being edited, so the prompt need not
    // wait for it; while a move is awaited it still does.
    if (LineEditorActive() && !FlagSet(XboardMode) && !result.userMoveMade && !AutoGoQueued &&
        !EngineThinks())
        PromptWanted = true;
    if (FlagSet(ForceMode) && result.userMoveMade) {
        PromptWanted = true;
        PromptPly = HistoryIndex;
        PromptSide = Board.sideToMove;
    }
    if (PromptResync) {
        PromptPly = HistoryIndex;
        PromptSide = Board.sideToMove;
    }
}

void WaitForInput() {
    if (FlagSet(QuitRequested)) return;
    if (ConsoleInterruptPending()) return;
    if (EngineLineWaiting()) return;
    const bool fenced = EngineFenceAwaited();
    if (!fenced && (AutoGoQueued || ConsoleLineWaiting())) return;
    if (EditedInputWaiting()) return;
    if (PromptWanted && !FlagSet(XboardMode)) return;
    if (FlagSet(EngineToMove) && !(FrontFlags & (ForceMode | PositionRejected))) return;
    if (ConsoleEnded() && !EndingStarted() && !fenced) return;

    // While a fence is awaited only the engine can move things on; the
    // console is read again once its pong has come.
    const int console = fenced ? -1 : ConsoleDescriptor();
    const int engine = EngineDescriptor();
    if (console < 0 && engine < 0) {
        // Neither side can say anything more.
        FrontFlags |= QuitRequested;
        return;
    }
    ShowEditedLine();
    WaitForReadable(console, engine);
}

} // namespace frontend
