#include "frontend/commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frontend/adapter_channel.h"
#include "frontend/annotate.h"
#include "frontend/board.h"
#include "frontend/console_line.h"
#include "frontend/display.h"
#include "frontend/epd.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/line_editor.h"
#include "frontend/move_input.h"
#include "frontend/pgn.h"
#include "frontend/players.h"
#include "frontend/position.h"
#include "frontend/solve.h"
#include "frontend/text.h"

namespace frontend {

namespace {

const char* ProgramName = "quarnchess";

const char* const USAGE_LINES[] = {
    "",
    "Usage: %s [OPTION]...",
    "",
    "Play the game of chess",
    "",
    "Options:",
    " -h, --help         display this help and exit",
    " -v, --version      display version information and exit",
    " -q, --quiet        make the program silent on startup",
    "     --silent       same as -q",
    "",
    " -x, --xboard       start in engine mode",
    " -p, --post         start up showing thinking",
    " -e, --easy         disable thinking in opponents time",
    " -m, --manual       enable manual mode",
    " -u, --uci          enable UCI protocol (externally behave as UCI engine)",
    " -M size, --memory=size   specify memory usage in MB for hashtable",
    " -a filename, --addbook=filename   compile book.bin from pgn book 'filename'",
    "",
    " Options xboard and post are accepted without leading dashes",
    " for backward compatibility.",
    "",
    " Moves are accepted either in standard algebraic notation (SAN) or",
    " in coordinate algebraic notation.",
    "",
    " viduruveda.ini allows setting config options. See info for details.",
    " The file will be looked up in the current directory and, if not found",
    " there, in the directory pointed to by environment variable",
    " DIDEVIDADI_RIRERADIDO.",
    "",
};

// Engine mode: a command of the engine's that the console has no use of
// its own for goes on as typed.
LineResult PassOn(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    NotePassedOnCommand(line.text);
    return result;
}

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

    const int number = HistoryIndex / 2 + 1;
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
    FrontChess960 = false;
    ResetFrontBoard();
    ResetGameState();
    ClearGameHistory();
    if (!FlagSet(AnalysisMode)) FrontFlags &= ~ForceMode;
    FrontFlags &= ~EngineToMove;
    ComputerRating = OpponentRating = 0;
    EngineIdle = false;
    EngineHolds = FlagSet(AnalysisMode);
    result.breaksGame = GameBreak::ENDED;
    return result;
}

// An interface's variant sets the board's castling rules until the next
// "new" and goes on to the adapter, which keeps the same rule; at the
// console the word does nothing.
LineResult CmdVariant(const ConsoleLine& line) {
    if (!FlagSet(XboardMode)) return LineResult{};
    FrontChess960 = WordMatches(line.arg, "fischerandom");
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

LineResult CmdXboard(const ConsoleLine& line) {
    LineResult result = Sends("xboard");
    if (WordMatches(line.arg, "off"))
        FrontFlags &= ~XboardMode;
    else
        FrontFlags |= XboardMode;
    return result;
}

struct BookChoice {
    const char* word;
    const char* sends;
    const char* prints;
};

const BookChoice BOOK_CHOICES[] = {
    {"on", "book on", "book now on."},          {"prefer", "book on", "book now on."},
    {"off", "book off", "book now off."},       {"best", "book best", "book now best."},
    {"worst", "book worst", "book now worst."}, {"random", "book random", "book now random."},
};

LineResult CmdBook(const ConsoleLine& line) {
    LineResult result;
    if (WordMatches(line.arg, "add")) {
        if (line.arg2[0] != '\0' && access(line.arg2, F_OK) == 0) {
            std::snprintf(result.send, sizeof result.send, "book add %s", line.arg2);
        } else {
            SetSend(result, "book ");
            std::printf("The syntax to add a new book is:\n\n\tbook add file.pgn\n");
        }
        return result;
    }
    for (const BookChoice& choice : BOOK_CHOICES) {
        if (WordMatches(line.arg, choice.word)) {
            SetSend(result, choice.sends);
            std::printf("%s\n", choice.prints);
            return result;
        }
    }
    std::printf("Incorrect book option\n");
    return result;
}

LineResult CmdBk(const ConsoleLine&) {
    return Sends("bk");
}

LineResult Switch(const ConsoleLine& line, std::uint32_t bit, const char* onText,
                  const char* offText, const char* label) {
    LineResult result;
    if (WordMatches(line.arg, "off")) {
        FrontFlags &= ~bit;
        SetSend(result, offText);
    } else if (WordMatches(line.arg, "on")) {
        FrontFlags |= bit;
        SetSend(result, onText);
    }
    std::printf("%s %s\n", label, FlagSet(bit) ? "on" : "off");
    return result;
}

LineResult CmdHash(const ConsoleLine& line) {
    return Switch(line, HashEnabled, "hashon", "hashoff", "Hashing");
}

LineResult CmdNull(const ConsoleLine& line) {
    return Switch(line, NullMoveEnabled, "nullon", "nulloff", "Null moves");
}

LineResult CmdMemory(const ConsoleLine& line) {
    LineResult result;
    if (line.arg[0] == '\0') {
        SetSend(result, "memory");
        result.replyExpected = true;
        return result;
    }
    long checked = 0;
    if (CheckArguments() &&
        !WholeNumber(line.arg, MEMORY_MIN_MEGABYTES, MEMORY_MAX_MEGABYTES, &checked)) {
        char form[96];
        std::snprintf(form, sizeof form, "memory N: N MB, %d to %d, what the engine can allocate",
                      MEMORY_MIN_MEGABYTES, MEMORY_MAX_MEGABYTES);
        BadArgument(line, "hash size", form);
        return result;
    }
    bool found = false;
    const int megabytes = IntegerValue(line.arg, &found);
    if (found) std::snprintf(result.send, sizeof result.send, "memory %d\nmemory", megabytes);
    return result;
}

// "strength off", or a rating in Elo that the adapter holds to the range the
// engine offers and confirms.
LineResult CmdStrength(const ConsoleLine& line) {
    if (WordMatches(line.arg, "off")) return Sends("strength off");
    long rating = 0;
    if (!WholeNumber(line.arg, 1, 99999, &rating) || *SkipWhiteSpace(SkipWord(line.arg)) != '\0') {
        std::printf("Invalid strength: give a rating in Elo, or off\n");
        return LineResult{};
    }
    LineResult result;
    std::snprintf(result.send, sizeof result.send, "strength %ld", rating);
    return result;
}

LineResult CmdPost(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    result.replyExpected = true;
    return result;
}

LineResult CmdDepth(const ConsoleLine& line) {
    long checked = 0;
    if (CheckArguments() && !WholeNumber(line.arg, 1, INT_MAX, &checked)) {
        BadArgument(line, "depth", "depth N: N ply, 1 or more");
        return LineResult{};
    }
    const int depth = IntegerValue(line.arg);
    LineResult result;
    std::snprintf(result.send, sizeof result.send, "sd %d", depth);
    std::printf("Search to a depth of %d\n", depth);
    return result;
}

// Reads "%d %f %d" into the time-control values; the scan stops at the first
// field that does not fit and the rest keep their values.
void ReadLevelFields(const char* text) {
    const char* p = text;
    char* end = nullptr;
    errno = 0;
    long moves = std::strtol(p, &end, 10);
    if (end == p) return;
    TCMove = moves > INT_MAX ? INT_MAX : moves < INT_MIN ? INT_MIN : static_cast<int>(moves);
    p = end;
    const float minutes = std::strtof(p, &end);
    if (end == p) return;
    ControlMinutes = minutes;
    p = end;
    long increment = std::strtol(p, &end, 10);
    if (end == p) return;
    ControlIncrement = increment > INT_MAX   ? INT_MAX
                       : increment < INT_MIN ? INT_MIN
                                             : static_cast<int>(increment);
}

// A time control the console takes: a whole number of moves, then minutes
// (a number, "MIN:SEC" read as its minutes, as before) and a whole increment
// in seconds, none of them below 0; the later fields may be left out.
bool LevelFieldsValid(const char* text) {
    long moves = 0;
    if (!WholeNumber(text, 0, INT_MAX, &moves)) return false;
    const char* minutes = SkipWhiteSpace(SkipWord(text));
    if (minutes[0] == '\0') return true;
    char* end = nullptr;
    const float value = std::strtof(minutes, &end);
    if (end == minutes || !(value >= 0.0f) || value > 1.0e6f) return false;
    if (*end != '\0' && !IsWhiteSpace(*end) && *end != ':') return false;
    const char* increment = SkipWhiteSpace(SkipWord(minutes));
    long seconds = 0;
    return increment[0] == '\0' || WholeNumber(increment, 0, INT_MAX, &seconds);
}

LineResult CmdLevel(const ConsoleLine& line) {
    if (CheckArguments() && !LevelFieldsValid(line.arg)) {
        BadArgument(line, "time control",
                    "level MOVES MINUTES INCREMENT: whole moves, minutes and "
                    "seconds, none below 0");
        return LineResult{};
    }
    LineResult result = SendsLine(line);
    ReadLevelFields(line.arg);
    if (TCMove == 0) {
        TCMove = 35;
        std::printf("TCMove = %d\n", TCMove);
    }
    if (ControlMinutes != 0.0f) {
        const float seconds = ControlMinutes * 60.0f;
        long long moves = static_cast<long long>(TCMove) - (HistoryIndex + 1) / 2;
        if (moves < INT_MIN) moves = INT_MIN;
        TimeLimit[0] = TimeLimit[1] = seconds;
        if (!FlagSet(XboardMode)) {
            std::printf("Time Control: %d moves in %.2f secs\n", static_cast<int>(moves),
                        static_cast<double>(seconds));
            std::printf("Fischer increment of %d seconds\n", ControlIncrement);
        }
    } else {
        SearchSeconds = static_cast<float>(ControlIncrement) * 0.5f;
        std::printf("Fischer increment of %d seconds\n", ControlIncrement);
    }
    return result;
}

LineResult CmdSt(const ConsoleLine& line) {
    long checked = 0;
    if (CheckArguments() && !WholeNumber(line.arg, 0, INT_MAX, &checked)) {
        BadArgument(line, "search time", "st N: N whole seconds, 0 or more");
        return LineResult{};
    }
    bool found = false;
    const int value = IntegerValue(line.arg, &found);
    if (found) ControlIncrement = value;
    SearchSeconds = static_cast<float>(ControlIncrement) * 0.9f;
    LineResult result;
    std::snprintf(result.send, sizeof result.send, "st %d", value);
    return result;
}

LineResult CmdTime(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    const int s = 1 - Board.sideToMove;
    std::printf("Old TimeLimit = %g\n", static_cast<double>(TimeLimit[s]));
    TimeLimit[s] = static_cast<float>(IntegerValue(line.arg) / 100.0);
    std::printf("New TimeLimit = %g\n", static_cast<double>(TimeLimit[s]));
    return result;
}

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
    std::printf("%d. %s\n", HistoryIndex / 2 + 1, GameHistory[HistoryIndex].san);
    if (!FlagSet(XboardMode)) DisplayBoard();
    return result;
}

LineResult CmdPgnsave(const ConsoleLine& line) {
    if (line.arg[0] == '\0') {
        std::printf("Invalid filename.\n");
        return LineResult{};
    }
    SavePgn(line.arg, "");
    return LineResult{};
}

// The engine is given the loaded position, built from the board itself; the
// game's moves stay in the front end's history for saving.
LineResult CmdPgnload(const ConsoleLine& line) {
    // The board has no impossible rights to drop: the FEN reader drops them
    // and the moves played make none.
    const PositionTry tried = TryPosition(LoadPgn, line.arg);
    LineResult result;
    if (tried == PositionTry::UNPLAYABLE) {
        // The engine still holds the earlier game: so does the console.
        std::printf("Board is wrong!\n");
        return result;
    }
    if (tried != PositionTry::TAKEN) return result;
    TakeBackLimit = HistoryIndex;
    ForgetUndone();
    char setboard[SETBOARD_LINE_ROOM];
    SetboardLine(setboard, sizeof setboard, " bm 1; id 1;");
    SetSend(result, setboard);
    FrontFlags &= ~PositionRejected;
    // The prompt names the loaded position's side and move.
    result.promptResync = true;
    result.autoGo = AutoGoChange::SET;
    EngineHolds = true;
    EngineIdle = false;
    return result;
}

// The typed counters (see CountersText) become the game's start counters.
void SetStartCounters(const char* counters) {
    int halfmoves = 0;
    int number = 1;
    const int read = std::sscanf(counters, "%d %d", &halfmoves, &number);
    StartHalfmoveClock = read >= 1 ? halfmoves : 0;
    StartMoveNumber = read >= 2 && number >= 1 ? number : 1;
}

// The move counters of a typed position, as the engine reads them after the
// four position fields: the fifth and sixth words, when they are numbers,
// each after a blank; "" when there are none.
void CountersText(const char* typed, char* out, int size) {
    int n = 0;
    auto put = [&](char c) {
        if (n < size - 1) out[n++] = c;
    };
    const char* p = SkipWhiteSpace(typed);
    for (int word = 0; word < 4 && *p != '\0'; ++word)
        p = SkipWhiteSpace(SkipWord(p));
    for (int counter = 0; counter < 2; ++counter) {
        const char* end = SkipWord(p);
        if (end == p || end - p > 9) break;
        bool digits = true;
        for (const char* q = p; q < end; ++q)
            if (*q < '0' || *q > '9') digits = false;
        if (!digits) break;
        put(' ');
        for (const char* q = p; q < end; ++q)
            put(*q);
        p = SkipWhiteSpace(end);
    }
    out[n] = '\0';
}

// The engine is given the position the console now shows, with the move
// counters typed, if any.
LineResult SendPosition(const char* typed) {
    char counters[32];
    CountersText(typed, counters, sizeof counters);
    SetStartCounters(counters);
    char setboard[SETBOARD_LINE_ROOM];
    SetboardLine(setboard, sizeof setboard, counters);
    LineResult result = Sends(setboard);
    EngineIdle = false;
    EngineHolds = true;
    // The prompt names the side to move of the new position.
    result.promptResync = true;
    return result;
}

// A typed position loses the rights it cannot have before it is tested.
bool ParsedLine(const char* text) {
    if (text[0] == '\0' || ParseEpdLine(text) != EpdParse::OK) return false;
    DropImpossibleRights();
    return true;
}

LineResult CmdSetboard(const ConsoleLine& line) {
    if (TryPosition(ParsedLine, line.arg) != PositionTry::TAKEN) {
        std::printf(FlagSet(XboardMode) ? "tellusererror Illegal position\n"
                                        : "Illegal position\n");
        std::fflush(stdout);
        return LineResult{};
    }
    ClearGameHistory();
    ForgetUndone();
    LineResult result = SendPosition(line.arg);
    // At the console the next move gets its answer as after a take-back;
    // an interface says "go" itself.
    if (!FlagSet(XboardMode)) result.autoGo = AutoGoChange::SET;
    return result;
}

// The engine gets the position loaded, built from the board, not a line
// of the file: the file's first line need not be that position, nor in a
// form the engine reads.
LineResult CmdEpdload(const ConsoleLine& line) {
    const PositionTry tried = TryPosition(LoadEpdPosition, line.arg);
    if (tried == PositionTry::UNPLAYABLE) {
        // The game before it goes on, on both sides of the channel.
        std::printf("Board is wrong!\n");
        return LineResult{};
    }
    if (tried != PositionTry::TAKEN) return LineResult{};
    // The test refused impossible castling rights; what it leaves open, an
    // en-passant square no double step can have left, is dropped.
    DropImpossibleRights();
    ForgetUndone();
    LineResult result = SendPosition(LastEpdLine);
    result.autoGo = AutoGoChange::SET;
    return result;
}

LineResult CmdEpdsave(const ConsoleLine& line) {
    if (line.arg[0] == '\0') {
        std::printf("Invalid filename.\n");
        return LineResult{};
    }
    SaveEpd(line.arg);
    return LineResult{};
}

LineResult CmdSolve(const ConsoleLine& line) {
    LineResult result;
    result.promptResync = true;
    const int side = SolveEpdFile(line.arg);
    if (side < 0) return result;
    // The engine was last told "go": it plays the side it moved for.
    ComputerSide = side;
    EngineHolds = false;
    FrontFlags &= ~(ForceMode | PositionRejected);
    return result;
}

// The input is the first word, the output the rest of the line.
LineResult CmdAnnotate(const ConsoleLine& line) {
    if (line.arg2[0] == '\0') {
        std::printf("The syntax to annotate games is:\n\n\tannotate in.pgn out.pgn\n");
        return LineResult{};
    }
    char input[BUF_SIZE];
    std::snprintf(input, sizeof input, "%.*s", static_cast<int>(SkipWord(line.arg) - line.arg),
                  line.arg);
    AnnotateGames(input, line.arg2);
    return LineResult{};
}

LineResult CmdShow(const ConsoleLine& line) {
    ShowCommand(line.arg, ComputerRating, OpponentRating);
    return LineResult{};
}

struct StyleChoice {
    const char* word;
    BoardStyle style;
};

const StyleChoice STYLE_CHOICES[] = {
    {"plain", BoardStyle::PLAIN},
    {"coords", BoardStyle::COORDINATES},
    {"figures", BoardStyle::FIGURES},
};

LineResult CmdBoard(const ConsoleLine& line) {
    for (const StyleChoice& choice : STYLE_CHOICES) {
        if (WordMatches(line.arg, choice.word)) {
            SetBoardStyle(choice.style);
            std::printf("Board style %s\n", choice.word);
            return LineResult{};
        }
    }
    BadArgument(line, "board style", "board plain|coords|figures");
    return LineResult{};
}

LineResult CmdFlip(const ConsoleLine&) {
    std::printf(FlipBoard() ? "Black at the bottom\n" : "White at the bottom\n");
    if (!FlagSet(XboardMode)) DisplayBoard();
    return LineResult{};
}

LineResult CmdName(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    SetOpponentName(line.arg);
    OpenGameLog();
    return result;
}

// The game is over: the engine learns from the result when so configured,
// and a game against a named opponent is logged and counted.
LineResult CmdResult(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    result.breaksGame = GameBreak::ENDED;
    FinishGame(line.arg);
    return result;
}

LineResult CmdList(const ConsoleLine& line) {
    if (line.arg[0] == '?')
        PrintListHelp();
    else
        ListPlayers(line.arg[0] == '\0' ? "rscore" : line.arg);
    return LineResult{};
}

LineResult CmdRating(const ConsoleLine& line) {
    ComputerRating = IntegerValue(line.arg);
    OpponentRating = IntegerValue(line.arg2);
    std::fprintf(LogStream, "my rating = %d, opponent rating = %d\n", ComputerRating,
                 OpponentRating);
    return LineResult{};
}

LineResult CmdHelp(const ConsoleLine& line) {
    PrintHelp(line.arg);
    return LineResult{};
}

LineResult CmdUsage(const ConsoleLine&) {
    PrintUsage();
    return LineResult{};
}

LineResult CmdVersion(const ConsoleLine&) {
    PrintVersion();
    return LineResult{};
}

// The rows of words the console takes only to say it does not support them.
LineResult Unsupported(const ConsoleLine& line) {
    char word[BUF_SIZE];
    std::snprintf(word, sizeof word, "%.*s", static_cast<int>(SkipWord(line.text) - line.text),
                  line.text);
    NotSupported(word);
    return LineResult{};
}

LineResult Nothing(const ConsoleLine&) {
    return LineResult{};
}

// The help texts two commands share.
const char FORCE_HELP[] = " Makes the program stop moving. You may now enter moves\n"
                          " to reach some position in the future.\n"
                          " \n";
const char EPDLOAD_HELP[] = " Loads a position in EPD format from disk into memory.\n";
const char EPDSAVE_HELP[] = " Saves game position into EPD format from memory to disk.\n";
const char SOLVE_HELP[] = " Solves the positions in FILENAME\n";

// One row per command. Help lists the words in row order and finds the first
// row whose header (the word, then its arguments) begins with the topic, so a
// new command goes after the rows before it and its prefix finds them first.
// The help text is lines that each begin with a blank and end with a line
// feed. Completion offers the words; after the word (and after the word
// argumentsAfter, when given) the rest of the line completes as arguments says.
struct CommandRow {
    const char* word;
    LineResult (*handler)(const ConsoleLine& line);
    const char* arguments; // as the help header shows them; "" for none
    const char* help;
    ArgumentKind argumentKind = ArgumentKind::NONE;
    const char* argumentsAfter = nullptr;
};

const CommandRow COMMAND_TABLE[] = {
    {"quit", CmdQuit, "", " quit the program.\n"},
    {"exit", CmdExit, "",
     " In analysis mode this stops analysis, otherwise it quits the program.\n"},
    {"help", CmdHelp, "", " Produces a help blurb corresponding to this list of commands.\n",
     ArgumentKind::COMMAND_WORD},
    {"book", CmdBook, "",
     " add - compiles book.bin from a pgn book file\n"
     " on - enables use of book\n"
     " off - disables use of book\n"
     " worst - play worst move from book\n"
     " best - play best move from book\n"
     " prefer - default, same as 'book on'\n"
     " random - play any move from book\n",
     ArgumentKind::FILE_NAME, "add"},
    {"version", CmdVersion, "", " prints out the version of this program\n"},
    {"pgnsave", CmdPgnsave, "FILENAME", " saves the game so far to the file from memory\n",
     ArgumentKind::FILE_NAME},
    {"pgnload", CmdPgnload, "FILENAME", " loads the game in the file into memory\n",
     ArgumentKind::FILE_NAME},
    {"force", CmdForce, "", FORCE_HELP},
    {"manual", CmdManual, "", FORCE_HELP},
    {"white", CmdWhite, "", " Program plays white\n"},
    {"black", CmdBlack, "", " Program plays black\n"},
    {"go", CmdGo, "",
     " Computer takes whichever side is on move and begins its\n"
     " thinking immediately\n"},
    {"post", CmdPost, "",
     " Arranges for verbose thinking output showing variation, score,\n"
     " time, depth, etc.\n"},
    {"nopost", SendsLine, "", " Turns off verbose thinking output\n"},
    {"name", CmdName, "NAME",
     " Lets you input your name. Also writes the log.nnn and a\n"
     " corresponding game.nnn file. For details please see\n"
     " auxillary file format sections.\n"},
    {"result", CmdResult, "", " Mostly used by Internet Chess server.\n"},
    {"activate", Unsupported, "",
     " This command reactivates a game that has been terminated automatically\n"
     " due to checkmate or no more time on the clock. However, it does not\n"
     " alter those conditions. You would have to undo a move or two or\n"
     " add time to the clock with level or time in that case.\n"},
    {"rating", CmdRating, "COMPUTERRATING OPPONENTRATING",
     " Inputs the estimated rating for computer and for its opponent\n"},
    {"new", CmdNew, "", " Sets up new game (i.e. positions in original positions)\n"},
    {"time", CmdTime, "",
     " Inputs time left in game for computer in hundredths of a second.\n"
     " Mostly used by Internet Chess server.\n"},
    {"hash", CmdHash, "",
     " on - enables using the memory hash table to speed search\n"
     " off - disables the memory hash table\n"},
    {"memory", CmdMemory, "N", " Sets the hash table to permit storage of N MB\n"},
    {"null", CmdNull, "",
     " on - enables using the null move heuristic to speed search\n"
     " off - disables using the null move heuristic\n"},
    {"xboard", CmdXboard, "",
     " on - enables use of xboard/winboard\n"
     " off - disables use of xboard/winboard\n"},
    {"depth", CmdDepth, "N",
     " Sets the program to look N ply (half-moves) deep for every\n"
     " search it performs. If there is a checkmate or other condition\n"
     " that does not allow that depth, then it will not be \n"},
    {"level", CmdLevel, "MOVES MINUTES INCREMENT",
     " Sets time control to be MOVES in MINUTES with each move giving\n"
     " an INCREMENT (in seconds, i.e. Fischer-style clock).\n"},
    {"load", CmdEpdload, "", EPDLOAD_HELP, ArgumentKind::FILE_NAME},
    {"epdload", CmdEpdload, "", EPDLOAD_HELP, ArgumentKind::FILE_NAME},
    {"save", CmdEpdsave, "", EPDSAVE_HELP, ArgumentKind::FILE_NAME},
    {"epdsave", CmdEpdsave, "", EPDSAVE_HELP, ArgumentKind::FILE_NAME},
    {"switch", Unsupported, "", " Switches side to move\n"},
    {"solve", CmdSolve, "FILENAME", SOLVE_HELP, ArgumentKind::FILE_NAME},
    {"solveepd", CmdSolve, "FILENAME", SOLVE_HELP, ArgumentKind::FILE_NAME},
    {"remove", CmdRemove, "", " Backs up two moves in game history\n"},
    {"undo", CmdUndo, "", " Backs up one move in game history\n"},
    {"usage", CmdUsage, "", " Display command line syntax\n"},
    {"show", CmdShow, "",
     " board - displays the current board\n"
     " time - displays the time settings\n"
     " moves - shows all moves using one call to routine\n"
     " escape - shows moves that escape from check using one call to routine\n"
     " noncapture - shows non-capture moves\n"
     " capture - shows capture moves\n"
     " eval [or score] - shows the evaluation per piece and overall\n"
     " game - shows moves in game history\n"
     " pin - shows pinned pieces\n"
     " fen - shows the position as a FEN line\n"},
    {"test", Unsupported, "",
     " movelist - reads in an epd file and shows legal moves for its entries\n"
     " capture - reads in an epd file and shows legal captures for its entries\n"
     " movegenspeed - tests speed of move generator\n"
     " capturespeed - tests speed of capture move generator\n"
     " eval - reads in an epd file and shows evaluation for its entries\n"
     " evalspeed tests speed of the evaluator\n"},
    {"bk", CmdBk, "", " show moves from opening book.\n"},
    {"hint", SendsLine, "", " Asks the program for a suggested move\n"},
    {"st", CmdSt, "N", " Sets the time to think for every move to N seconds\n"},
    {"setboard", CmdSetboard, "FEN", " Sets up the position given in FEN notation\n"},
    {"list", CmdList, "[name|score|reverse|?]",
     " Lists the players met so far with their results against the program,\n"
     " by default best result for the program first. ? shows the orders.\n"},
    {"analyze", CmdAnalyze, "",
     " Makes the program analyse the position, showing its thinking,\n"
     " until exit.\n"},
    {"?", CmdQuestion, "", " Makes the program move now\n"},
    {"easy", SendsLine, "", " Turns off thinking in the opponent's time\n"},
    {"hard", SendsLine, "", " Turns on thinking in the opponent's time\n"},
    {"ping", CmdPing, "N", " Answers pong N once everything before it has been dealt with\n"},
    {"usermove", CmdUsermove, "MOVE", " Plays MOVE, as the move alone does\n"},
    {"random", CmdRandom, "", " Not currently supported\n"},
    {"edit", CmdEdit, "", " Mostly used by xboard/winboard; not implemented.\n"},
    {"otim", SendsLine, "",
     " Inputs time left in game for the opponent in hundredths of a second.\n"
     " Mostly used by Internet Chess server.\n"},
    {"ics", SendsLine, "", " Mostly used by Internet Chess server.\n"},
    {"protover", SendsLine, "N", " Mostly used by xboard/winboard: its protocol version.\n"},
    {"accepted", SendsLine, "", " Mostly used by xboard/winboard: a feature it takes.\n"},
    {"rejected", Nothing, "", " Mostly used by xboard/winboard: a feature it does not take.\n"},
    {"variant", CmdVariant, "", " Mostly used by xboard/winboard; only normal chess is played.\n"},
    {"both", CmdBoth, "",
     " The program plays both sides, move after move, until a line is\n"
     " typed (Enter will do) or the game ends; st or depth keeps it quick.\n"},
    {"redo", CmdRedo, "",
     " Plays again the last move taken back by undo or remove, until\n"
     " a new move is played\n"},
    {"board", CmdBoard, "plain|coords|figures",
     " plain - the board alone (the default)\n"
     " coords - with rank numbers and file letters\n"
     " figures - Unicode chess figures with them, coloured at a terminal\n"},
    {"flip", CmdFlip, "", " Turns the board round (Black at the bottom), or back\n"},
    {"strength", CmdStrength, "N|off",
     " Plays at a strength of N Elo, making the errors of a player of that\n"
     " rating; off plays at full strength.\n"},
    {"cores", SendsLine, "N", " Mostly used by xboard/winboard: the cores the engine may use.\n"},
    {"option", SendsLine, "NAME=VALUE",
     " Mostly used by xboard/winboard: sets one of the engine's options,\n"
     " as listed in its features.\n"},
    {"annotate", CmdAnnotate, "IN.pgn OUT.pgn",
     " Writes the games of IN.pgn to OUT.pgn with the program's evaluation\n"
     " of every move, its mistakes marked and better moves shown; each\n"
     " position is searched for the time set by st, or to the depth set\n"
     " by depth.\n",
     ArgumentKind::FILE_NAME},
};

constexpr int COMMAND_ROWS = static_cast<int>(sizeof COMMAND_TABLE / sizeof COMMAND_TABLE[0]);

// The help header of the row: its word, then its arguments.
void HelpHeader(const CommandRow& row, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%s%s%s", row.word,
                  row.arguments[0] != '\0' ? " " : "", row.arguments);
}

// The handler of the first row whose word the line's first word is; a line
// that names no command is passed on when the adapter takes it (engine
// mode), else tried as a move.
LineResult Interpret(const ConsoleLine& line) {
    for (const CommandRow& row : COMMAND_TABLE)
        if (WordMatches(line.text, row.word)) return row.handler(line);
    if (FlagSet(XboardMode) && EngineTakesCommand(line.text)) return PassOn(line);
    return CmdMove(line);
}

} // namespace

void SetProgramName(const char* name) {
    if (name != nullptr) ProgramName = name;
}

void PrintVersion() {
    if (FlagSet(XboardMode))
        std::printf("Chess\n");
    else
        std::printf("Quarn Chess " QUARN_VERSION "\n");
}

void PrintUsage() {
    for (const char* line : USAGE_LINES) {
        const char* mark = std::strstr(line, "%s");
        if (mark == nullptr) {
            std::printf("%s\n", line);
        } else {
            std::printf("%.*s%s%s\n", static_cast<int>(mark - line), line, ProgramName, mark + 2);
        }
    }
}

CompletionRow CommandCompletion(int index) {
    if (index < 0 || index >= COMMAND_ROWS) return CompletionRow{};
    const CommandRow& row = COMMAND_TABLE[index];
    return CompletionRow{row.word, row.argumentKind, row.argumentsAfter};
}

void PrintHelp(const char* topic) {
    char header[BUF_SIZE];
    if (topic[0] != '\0') {
        const std::size_t length = std::strlen(topic);
        for (const CommandRow& row : COMMAND_TABLE) {
            HelpHeader(row, header, sizeof header);
            if (std::strncmp(header, topic, length) != 0) continue;
            std::printf("%s\n%s", header, row.help);
            return;
        }
        std::printf("Help for command %s not found\n\n", topic);
    }
    std::printf("List of commands: (help COMMAND to get more help)\n");
    int count = 0;
    for (const CommandRow& row : COMMAND_TABLE) {
        count += std::printf("%s  ", row.word);
        if (count > 60) {
            std::putchar('\n');
            count = 0;
        }
    }
    std::putchar('\n');
}

LineResult parse_input(const char* typed) {
    PromptResync = false;
    char text[BUF_SIZE];
    std::snprintf(text, sizeof text, "%s", typed);
    char* start = text;
    while (*start != '\0' && IsWhiteSpace(*start))
        ++start;
    const char* arg = SkipWhiteSpace(SkipWord(start));
    const char* arg2 = SkipWhiteSpace(SkipWord(arg));
    char* end = text + std::strlen(text);
    while (end > text && IsWhiteSpace(end[-1]))
        --end;
    *end = '\0';
    // A view that began in the trailing blanks now starts at the end.
    const ConsoleLine line{start < end ? start : end, arg < end ? arg : end,
                           arg2 < end ? arg2 : end};
    if (line.text[0] == '\0') return LineResult{}; // a blank line asks nothing

    LineResult result = Interpret(line);
    PromptResync = result.promptResync;
    if (result.autoGo != AutoGoChange::KEEP) AutoGoPending = result.autoGo == AutoGoChange::SET;
    return result;
}

} // namespace frontend
