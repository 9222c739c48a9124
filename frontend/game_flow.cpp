#include "frontend/game_flow.h"

#include <cstdio>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "frontend/text.h"

namespace frontend {

namespace {

// The move in coordinate text, as every reader of moves takes it: what the
// user typed may carry annotations ("e4!", "fxg6 e.p.") that the move reader
// passes over and the engine would not.
void SetSendMove(LineResult& result, FrontMove move, const char* prefix) {
    const int promotion = MovePromotion(move);
    char letter[2] = {promotion != 0 ? PieceLettersLower[promotion] : '\0', '\0'};
    std::snprintf(result.send, sizeof result.send, "%s%s%s%s", prefix, SquareNames[MoveFrom(move)],
                  SquareNames[TextDestination(move)], letter);
}

// Steps shared by a bare move line and "usermove" (prefix "usermove "): the
// move is played on the board, echoed as typed with its move number and sent
// as the move found.
LineResult PlayUserMove(FrontMove move, const char* moveText, const char* prefix) {
    LineResult result;
    if (!ApplyRecordedMove(move, SanText(move, 1))) {
        std::printf("%s\n", HISTORY_FULL_MESSAGE);
        std::fflush(stdout);
        return result;
    }
    ForgetUndone();
    result.userMoveMade = true;
    SetSendMove(result, move, prefix);
    result.replyExpected = true;
    EngineIdle = false;

    const int number = MoveNumberAfter(HistoryIndex);
    std::printf("%d. %s", number, moveText);
    if (LogStream != stdout) std::fprintf(LogStream, "%d. %s", number, moveText);
    std::putchar('\n');
    std::fflush(stdout);
    if (LogStream != stdout) {
        std::fputc('\n', LogStream);
        std::fflush(LogStream);
    }
    if (!FlagSet(XboardMode)) DisplayBoard();
    FrontFlags |= EngineToMove;
    return result;
}

LineResult TryMove(const char* moveText, const char* prefix) {
    char move[BUF_SIZE];
    DropAnnotation(moveText, move, sizeof move);
    FrontMove* found = ParseMove(move);
    if (found == nullptr) {
        std::printf("Invalid move: %s\n", moveText);
        std::fflush(stdout);
        return LineResult{};
    }
    return PlayUserMove(*found, moveText, prefix);
}

} // namespace

// Engine mode: a command of the engine's that the console has no use of
// its own for goes on as typed.
LineResult PassOn(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    NotePassedOnCommand(line.text);
    return result;
}

LineResult CmdMove(const ConsoleLine& line) {
    return TryMove(line.text, "");
}

LineResult CmdUsermove(const ConsoleLine& line) {
    return TryMove(line.arg, "usermove ");
}

LineResult CmdQuestion(const ConsoleLine&) {
    return Sends("?");
}

LineResult CmdAnalyze(const ConsoleLine&) {
    LineResult result = Sends("hard\npost\nanalyze");
    ThinkingShown = true;
    SavedFlags = FrontFlags;
    FrontFlags |= AnalysisMode;
    EngineHolds = true;
    return result;
}

LineResult CmdBlack(const ConsoleLine& line) {
    if (FlagSet(XboardMode)) return PassOn(line);
    NotSupported("black");
    return LineResult{};
}

LineResult CmdWhite(const ConsoleLine& line) {
    if (FlagSet(XboardMode)) return PassOn(line);
    NotSupported("white");
    return LineResult{};
}

LineResult CmdEdit(const ConsoleLine&) {
    if (!FlagSet(XboardMode)) return LineResult{};
    std::printf("tellusererror command 'edit' not implemented\n");
    std::fflush(stdout);
    return LineResult{};
}

LineResult CmdRandom(const ConsoleLine& line) {
    NotSupported("random");
    return SendsLine(line);
}

LineResult CmdExit(const ConsoleLine& line) {
    LineResult result;
    if (FlagSet(AnalysisMode)) {
        FrontFlags = SavedFlags;
        result = SendsLine(line);
        EngineHolds = true;
    } else {
        FrontFlags |= QuitRequested;
    }
    return result;
}

LineResult CmdQuit(const ConsoleLine&) {
    FrontFlags |= QuitRequested;
    return LineResult{};
}

// Manual mode: the user enters moves for both sides, so a reply owed after a
// take-back or a position load is owed no more.
LineResult CmdForce(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    FrontFlags |= ForceMode;
    EngineHolds = true;
    result.autoGo = AutoGoChange::CLEAR;
    result.breaksGame = GameBreak::FORCED;
    return result;
}

LineResult CmdManual(const ConsoleLine&) {
    LineResult result = Sends("force");
    FrontFlags |= ForceMode;
    EngineHolds = true;
    result.autoGo = AutoGoChange::CLEAR;
    result.breaksGame = GameBreak::FORCED;
    return result;
}

LineResult CmdGo(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    FrontFlags |= EngineToMove;
    FrontFlags &= ~(ForceMode | PositionRejected);
    ComputerSide = Board.sideToMove;
    result.replyExpected = true;
    result.promptResync = true;
    // The engine plays again of its own: a "go" after the next user move
    // would hand it the user's side too.
    result.autoGo = AutoGoChange::CLEAR;
    EngineHolds = false;
    return result;
}

// The program plays the side to move now and, move after move, the other
// one too; the turn loop says "go" for it until a console line comes or the
// game is over.
LineResult CmdBoth(const ConsoleLine& line) {
    LineResult result = CmdGo(line);
    SetSend(result, "go");
    PlaysBothSides = true;
    return result;
}

LineResult CmdNew(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    ForgetUndone();
    SetFrontChess960(false);
    ResetFrontBoard();
    ResetGameState();
    ClearGameHistory();
    if (!FlagSet(AnalysisMode)) FrontFlags &= ~ForceMode;
    FrontFlags &= ~EngineToMove;
    ComputerRating = OpponentRating = 0;
    EngineIdle = false;
    EngineHolds = FlagSet(AnalysisMode);
    // A new game is no longer held, whatever the old one left owed.
    result.autoGo = AutoGoChange::CLEAR;
    result.breaksGame = GameBreak::ENDED;
    return result;
}

// An interface's variant sets the board's castling rules until the next
// "new" and goes on to the adapter, which keeps the same rule; at the
// console the word does nothing.
LineResult CmdVariant(const ConsoleLine& line) {
    if (!FlagSet(XboardMode)) return LineResult{};
    SetFrontChess960(WordMatches(line.arg, "fischerandom"));
    return SendsLine(line);
}

// At the console the pong is printed at once and the engine's follows. An
// interface uses ping to learn that what it sent before has been dealt with,
// which only the engine's answer tells, so in engine mode that is the one.
LineResult CmdPing(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    if (FlagSet(XboardMode)) return result;
    std::printf("pong %s\n", line.arg);
    std::fflush(stdout);
    return result;
}

// At the console only the words of the help switch: a bare "xboard" or
// "on", and "off"; any other word is refused rather than taken as on.
LineResult CmdXboard(const ConsoleLine& line) {
    const bool off = WordMatches(line.arg, "off");
    if (CheckArguments() && !off && line.arg[0] != '\0' && !WordMatches(line.arg, "on")) {
        BadArgument(line, "mode", "xboard [on|off]");
        return LineResult{};
    }
    LineResult result = Sends("xboard");
    if (off)
        FrontFlags &= ~XboardMode;
    else
        FrontFlags |= XboardMode;
    return result;
}

} // namespace frontend
