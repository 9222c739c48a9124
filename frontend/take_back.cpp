#include "frontend/take_back.h"

#include <cstdio>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "frontend/pgn.h"

namespace frontend {

LineResult CmdUndo(const ConsoleLine&) {
    LineResult result = Sends("force\nundo");
    result.promptResync = true;
    // At the console the next move gets its answer; an interface says "go"
    // itself, and in manual mode nobody wants one.
    result.autoGo =
        !(FrontFlags & (XboardMode | ForceMode)) ? AutoGoChange::SET : AutoGoChange::CLEAR;
    EngineHolds = true;
    EngineIdle = false;
    if (MovesToTakeBack() == 0)
        std::printf("No moves to undo! ");
    else
        TakeBackLastMove();
    if (!FlagSet(XboardMode)) DisplayBoard();
    return result;
}

LineResult CmdRemove(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    // Past a loaded game's position the engine takes back two moves or none.
    if (MovesToTakeBack() == 0 || (TakeBackLimit >= 0 && MovesToTakeBack() < 2)) {
        std::printf("No moves to undo! ");
        return result;
    }
    FrontFlags &= ~PositionRejected;
    EngineIdle = false;
    result.promptResync = true;
    TakeBackLastMove();
    if (MovesToTakeBack() > 0) {
        TakeBackLastMove();
        if (!FlagSet(XboardMode)) DisplayBoard();
    }
    SavePgn("game.log", "");
    return result;
}

// The last move taken back is played again; the engine gets it as after
// "force", and the next move gets its answer as after a take-back.
LineResult CmdRedo(const ConsoleLine&) {
    LineResult result;
    FrontMove undone = 0;
    if (!TakeRedoMove(undone)) {
        std::printf("No moves to redo!\n");
        return result;
    }
    const int promotion = MovePromotion(undone);
    char text[8];
    std::snprintf(text, sizeof text, "%s%s%c", SquareNames[MoveFrom(undone)],
                  SquareNames[MoveTo(undone)],
                  promotion != 0 ? PieceLettersLower[promotion] : '\0');
    FrontMove* found = ParseMove(text);
    if (found == nullptr) {
        ForgetUndone();
        std::printf("No moves to redo!\n");
        return result;
    }
    FrontMove move = *found;
    if (!ApplyRecordedMove(move, SanText(move, 1))) {
        std::printf("%s\n", HISTORY_FULL_MESSAGE);
        return result;
    }
    std::snprintf(result.send, sizeof result.send, "force\n%s", text);
    result.promptResync = true;
    result.autoGo =
        !(FrontFlags & (XboardMode | ForceMode)) ? AutoGoChange::SET : AutoGoChange::CLEAR;
    EngineHolds = true;
    EngineIdle = false;
    FrontFlags &= ~PositionRejected;
    std::printf("%d. %s\n", MoveNumberAfter(HistoryIndex), GameHistory[HistoryIndex].san);
    if (!FlagSet(XboardMode)) DisplayBoard();
    return result;
}

} // namespace frontend
