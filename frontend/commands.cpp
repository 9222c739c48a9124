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

char inputstr[BUF_SIZE];
char OutgoingCommand[BUF_SIZE];

bool ReplyExpected = false;
bool UserMoveMade = false;
bool AutoGoPending = false;
GameBreak LineBreaksGame = GameBreak::NONE;

namespace {

const char* ProgramName = "quarnchess";

// The three views into inputstr, recomputed for every line.
const char* CommandText = "";
const char* ArgText = "";
const char* ArgText2 = "";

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

// The standard decimal reading (leading blanks, a sign, digits; 0 when there
// are none), held to the range of the type instead of overflowing.
long ReadLong(const char* text, bool* found) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (found != nullptr) *found = end != text;
    return value;
}

int IntegerValue(const char* text, bool* found = nullptr) {
    const long value = ReadLong(text, found);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void SetOutgoing(const char* text) {
    std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "%s", text);
}

void SendLine() {
    SetOutgoing(CommandText);
}

// Engine mode: a command of the engine's that the console has no use of
// its own for goes on as typed.
void PassOn() {
    SendLine();
    NotePassedOnCommand(CommandText);
}

void NotSupported(const char* word) {
    std::printf("'%s' not currently supported\n", word);
}

// At the console a bad argument is answered; from an interface the lines are
// taken as they always were.
bool CheckArguments() {
    return !FlagSet(XboardMode);
}

// The first word of text, when it is wholly a number in [low, high].
bool WholeNumber(const char* text, long low, long high, long* value) {
    errno = 0;
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || (*end != '\0' && !IsWhiteSpace(*end))) return false;
    if (read < low || read > high) return false;
    *value = read;
    return true;
}

// What a command says of an argument it cannot take: what was wanted, then
// the command's form and the values it takes.
void BadArgument(const char* what, const char* form) {
    if (ArgText[0] == '\0')
        std::printf("Missing %s (%s)\n", what, form);
    else
        std::printf("Invalid %s: %s (%s)\n", what, ArgText, form);
}

// The typed counters (see CountersText) become the game's start counters.
void SetStartCounters(const char* counters) {
    int halfmoves = 0;
    int number = 1;
    const int read = std::sscanf(counters, "%d %d", &halfmoves, &number);
    StartHalfmoveClock = read >= 1 ? halfmoves : 0;
    StartMoveNumber = read >= 2 && number >= 1 ? number : 1;
}

// The move in coordinate text, as every reader of moves takes it: what the
// user typed may carry annotations ("e4!", "fxg6 e.p.") that the move reader
// passes over and the engine would not.
void SetOutgoingMove(FrontMove move, const char* prefix) {
    const int promotion = MovePromotion(move);
    char letter[2] = {promotion != 0 ? PieceLettersLower[promotion] : '\0', '\0'};
    std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "%s%s%s%s", prefix,
                  SquareNames[MoveFrom(move)], SquareNames[TextDestination(move)], letter);
}

// Steps shared by a bare move line and "usermove" (prefix "usermove "): the
// move is played on the board, echoed as typed with its move number and sent
// as the move found.
void PlayUserMove(FrontMove move, const char* moveText, const char* prefix) {
    if (!ApplyRecordedMove(move, SanText(move, 1))) {
        std::printf("%s\n", HISTORY_FULL_MESSAGE);
        std::fflush(stdout);
        return;
    }
    ForgetUndone();
    UserMoveMade = true;
    SetOutgoingMove(move, prefix);
    ReplyExpected = true;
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
}

void TryMove(const char* moveText, const char* prefix) {
    char move[BUF_SIZE];
    DropAnnotation(moveText, move, sizeof move);
    FrontMove* found = ParseMove(move);
    if (found == nullptr) {
        std::printf("Invalid move: %s\n", moveText);
        std::fflush(stdout);
        return;
    }
    PlayUserMove(*found, moveText, prefix);
}

void CmdQuestion() {
    SetOutgoing("?");
}

void CmdActivate() {
    NotSupported("activate");
}

void CmdAnalyze() {
    SetOutgoing("hard\npost\nanalyze");
    SavedFlags = FrontFlags;
    FrontFlags |= AnalysisMode;
    EngineHolds = true;
}

void CmdBk() {
    SetOutgoing("bk");
}

// The input is the first word, the output the rest of the line.
void CmdAnnotate() {
    if (ArgText2[0] == '\0') {
        std::printf("The syntax to annotate games is:\n\n\tannotate in.pgn out.pgn\n");
        return;
    }
    char input[BUF_SIZE];
    std::snprintf(input, sizeof input, "%.*s", static_cast<int>(SkipWord(ArgText) - ArgText),
                  ArgText);
    AnnotateGames(input, ArgText2);
}

void CmdBlack() {
    if (FlagSet(XboardMode))
        PassOn();
    else
        NotSupported("black");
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

void CmdBook() {
    if (WordMatches(ArgText, "add")) {
        if (ArgText2[0] != '\0' && access(ArgText2, F_OK) == 0) {
            std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "book add %s", ArgText2);
        } else {
            SetOutgoing("book ");
            std::printf("The syntax to add a new book is:\n\n\tbook add file.pgn\n");
        }
        return;
    }
    for (const BookChoice& choice : BOOK_CHOICES) {
        if (WordMatches(ArgText, choice.word)) {
            SetOutgoing(choice.sends);
            std::printf("%s\n", choice.prints);
            return;
        }
    }
    std::printf("Incorrect book option\n");
}

void CmdDepth() {
    long checked = 0;
    if (CheckArguments() && !WholeNumber(ArgText, 1, INT_MAX, &checked)) {
        BadArgument("depth", "depth N: N ply, 1 or more");
        return;
    }
    const int depth = IntegerValue(ArgText);
    std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "sd %d", depth);
    std::printf("Search to a depth of %d\n", depth);
}

void CmdEdit() {
    if (!FlagSet(XboardMode)) return;
    std::printf("tellusererror command 'edit' not implemented\n");
    std::fflush(stdout);
}

void CmdExit() {
    if (FlagSet(AnalysisMode)) {
        FrontFlags = SavedFlags;
        SendLine();
        EngineHolds = true;
    } else {
        FrontFlags |= QuitRequested;
    }
}

// Manual mode: the user enters moves for both sides, so a reply owed after a
// take-back or a position load is owed no more.
void CmdForce() {
    SendLine();
    FrontFlags |= ForceMode;
    EngineHolds = true;
    AutoGoPending = false;
    LineBreaksGame = GameBreak::FORCED;
}

void CmdGo() {
    SendLine();
    FrontFlags |= EngineToMove;
    FrontFlags &= ~(ForceMode | PositionRejected);
    ComputerSide = Board.sideToMove;
    ReplyExpected = true;
    PromptResync = true;
    EngineHolds = false;
}

void Switch(std::uint32_t bit, const char* onText, const char* offText, const char* label) {
    if (WordMatches(ArgText, "off")) {
        FrontFlags &= ~bit;
        SetOutgoing(offText);
    } else if (WordMatches(ArgText, "on")) {
        FrontFlags |= bit;
        SetOutgoing(onText);
    }
    std::printf("%s %s\n", label, FlagSet(bit) ? "on" : "off");
}

void CmdHash() {
    Switch(HashEnabled, "hashon", "hashoff", "Hashing");
}

void CmdNull() {
    Switch(NullMoveEnabled, "nullon", "nulloff", "Null moves");
}

void CmdHelp() {
    PrintHelp(ArgText);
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

void CmdLevel() {
    if (CheckArguments() && !LevelFieldsValid(ArgText)) {
        BadArgument("time control", "level MOVES MINUTES INCREMENT: whole moves, minutes and "
                                    "seconds, none below 0");
        return;
    }
    SendLine();
    ReadLevelFields(ArgText);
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
}

void CmdList() {
    if (ArgText[0] == '?')
        PrintListHelp();
    else
        ListPlayers(ArgText[0] == '\0' ? "rscore" : ArgText);
}

void CmdManual() {
    SetOutgoing("force");
    FrontFlags |= ForceMode;
    EngineHolds = true;
    AutoGoPending = false;
    LineBreaksGame = GameBreak::FORCED;
}

void CmdMemory() {
    if (ArgText[0] == '\0') {
        SetOutgoing("memory");
        ReplyExpected = true;
        return;
    }
    long checked = 0;
    if (CheckArguments() &&
        !WholeNumber(ArgText, MEMORY_MIN_MEGABYTES, MEMORY_MAX_MEGABYTES, &checked)) {
        char form[96];
        std::snprintf(form, sizeof form, "memory N: N MB, %d to %d, what the engine can allocate",
                      MEMORY_MIN_MEGABYTES, MEMORY_MAX_MEGABYTES);
        BadArgument("hash size", form);
        return;
    }
    bool found = false;
    const int megabytes = IntegerValue(ArgText, &found);
    if (found)
        std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "memory %d\nmemory", megabytes);
}

void CmdName() {
    SendLine();
    SetOpponentName(ArgText);
    OpenGameLog();
}

void CmdNew() {
    SendLine();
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
    LineBreaksGame = GameBreak::ENDED;
}

void CmdPgnsave() {
    if (ArgText[0] == '\0') {
        std::printf("Invalid filename.\n");
        return;
    }
    SavePgn(ArgText, "");
}

// At the console the pong is printed at once and the engine's follows. An
// interface uses ping to learn that what it sent before has been dealt with,
// which only the engine's answer tells, so in engine mode that is the one.
void CmdPing() {
    SendLine();
    if (FlagSet(XboardMode)) return;
    std::printf("pong %s\n", ArgText);
    std::fflush(stdout);
}

void CmdPost() {
    SendLine();
    ReplyExpected = true;
}

void CmdQuit() {
    FrontFlags |= QuitRequested;
}

void CmdRandom() {
    NotSupported("random");
    SendLine();
}

void CmdRating() {
    ComputerRating = IntegerValue(ArgText);
    OpponentRating = IntegerValue(ArgText2);
    std::fprintf(LogStream, "my rating = %d, opponent rating = %d\n", ComputerRating,
                 OpponentRating);
}

void CmdNothing() {}

// An interface's variant sets the board's castling rules until the next
// "new" and goes on to the adapter, which keeps the same rule; at the
// console the word does nothing.
void CmdVariant() {
    if (!FlagSet(XboardMode)) return;
    FrontChess960 = WordMatches(ArgText, "fischerandom");
    SendLine();
}

// The game is over: the engine learns from the result when so configured,
// and a game against a named opponent is logged and counted.
void CmdResult() {
    SendLine();
    LineBreaksGame = GameBreak::ENDED;
    FinishGame(ArgText);
}

void CmdRemove() {
    SendLine();
    // Past a loaded game's position the engine takes back two moves or none.
    if (MovesToTakeBack() == 0 || (TakeBackLimit >= 0 && MovesToTakeBack() < 2)) {
        std::printf("No moves to undo! ");
        return;
    }
    FrontFlags &= ~PositionRejected;
    EngineIdle = false;
    TakeBackLastMove();
    if (MovesToTakeBack() > 0) {
        TakeBackLastMove();
        if (!FlagSet(XboardMode)) DisplayBoard();
    }
    SavePgn("game.log", "");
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

// The engine is given the loaded position, built from the board itself; the
// game's moves stay in the front end's history for saving.
void CmdPgnload() {
    // The board has no impossible rights to drop: the FEN reader drops them
    // and the moves played make none.
    const PositionTry tried = TryPosition(LoadPgn, ArgText);
    if (tried == PositionTry::UNPLAYABLE) {
        // The engine still holds the earlier game: so does the console.
        std::printf("Board is wrong!\n");
        return;
    }
    if (tried != PositionTry::TAKEN) return;
    TakeBackLimit = HistoryIndex;
    ForgetUndone();
    char line[SETBOARD_LINE_ROOM];
    SetboardLine(line, sizeof line, " bm 1; id 1;");
    SetOutgoing(line);
    FrontFlags &= ~PositionRejected;
    // The prompt names the loaded position's side and move.
    PromptResync = true;
    AutoGoPending = true;
    EngineHolds = true;
    EngineIdle = false;
}

// The engine is given the position the console now shows, with the move
// counters typed, if any.
void SendPosition(const char* typed) {
    char counters[32];
    CountersText(typed, counters, sizeof counters);
    SetStartCounters(counters);
    char line[SETBOARD_LINE_ROOM];
    SetboardLine(line, sizeof line, counters);
    SetOutgoing(line);
    EngineIdle = false;
    EngineHolds = true;
    // The prompt names the side to move of the new position.
    PromptResync = true;
}

// A typed position loses the rights it cannot have before it is tested.
bool ParsedLine(const char* text) {
    if (text[0] == '\0' || ParseEpdLine(text) != EpdParse::OK) return false;
    DropImpossibleRights();
    return true;
}

void CmdSetboard() {
    if (TryPosition(ParsedLine, ArgText) != PositionTry::TAKEN) {
        std::printf(FlagSet(XboardMode) ? "tellusererror Illegal position\n"
                                        : "Illegal position\n");
        std::fflush(stdout);
        return;
    }
    ClearGameHistory();
    ForgetUndone();
    SendPosition(ArgText);
    // At the console the next move gets its answer as after a take-back;
    // an interface says "go" itself.
    if (!FlagSet(XboardMode)) AutoGoPending = true;
}

// The engine gets the position loaded, built from the board, not a line
// of the file: the file's first line need not be that position, nor in a
// form the engine reads.
void CmdEpdload() {
    const PositionTry tried = TryPosition(LoadEpdPosition, ArgText);
    if (tried == PositionTry::UNPLAYABLE) {
        // The game before it goes on, on both sides of the channel.
        std::printf("Board is wrong!\n");
        return;
    }
    if (tried != PositionTry::TAKEN) return;
    // The test refused impossible castling rights; what it leaves open, an
    // en-passant square no double step can have left, is dropped.
    DropImpossibleRights();
    ForgetUndone();
    SendPosition(LastEpdLine);
    AutoGoPending = true;
}

void CmdEpdsave() {
    if (ArgText[0] == '\0') {
        std::printf("Invalid filename.\n");
        return;
    }
    SaveEpd(ArgText);
}

void CmdSolve() {
    PromptResync = true;
    const int side = SolveEpdFile(ArgText);
    if (side < 0) return;
    // The engine was last told "go": it plays the side it moved for.
    ComputerSide = side;
    EngineHolds = false;
    FrontFlags &= ~(ForceMode | PositionRejected);
}

void CmdShow() {
    ShowCommand(ArgText, ComputerRating, OpponentRating);
}

void CmdSt() {
    long checked = 0;
    if (CheckArguments() && !WholeNumber(ArgText, 0, INT_MAX, &checked)) {
        BadArgument("search time", "st N: N whole seconds, 0 or more");
        return;
    }
    bool found = false;
    const int value = IntegerValue(ArgText, &found);
    if (found) ControlIncrement = value;
    SearchSeconds = static_cast<float>(ControlIncrement) * 0.9f;
    std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "st %d", value);
}

// "strength off", or a rating in Elo that the adapter holds to the range the
// engine offers and confirms.
void CmdStrength() {
    if (WordMatches(ArgText, "off")) {
        SetOutgoing("strength off");
        return;
    }
    long rating = 0;
    if (!WholeNumber(ArgText, 1, 99999, &rating) || *SkipWhiteSpace(SkipWord(ArgText)) != '\0') {
        std::printf("Invalid strength: give a rating in Elo, or off\n");
        return;
    }
    std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "strength %ld", rating);
}

void CmdSwitch() {
    NotSupported("switch");
}

void CmdTest() {
    NotSupported("test");
}

void CmdTime() {
    SendLine();
    const int s = 1 - Board.sideToMove;
    std::printf("Old TimeLimit = %g\n", static_cast<double>(TimeLimit[s]));
    TimeLimit[s] = static_cast<float>(IntegerValue(ArgText) / 100.0);
    std::printf("New TimeLimit = %g\n", static_cast<double>(TimeLimit[s]));
}

void CmdUndo() {
    SetOutgoing("force\nundo");
    PromptResync = true;
    // At the console the next move gets its answer; an interface says "go"
    // itself, and in manual mode nobody wants one.
    AutoGoPending = !(FrontFlags & (XboardMode | ForceMode));
    EngineHolds = true;
    EngineIdle = false;
    if (MovesToTakeBack() == 0)
        std::printf("No moves to undo! ");
    else
        TakeBackLastMove();
    if (!FlagSet(XboardMode)) DisplayBoard();
}

void CmdUsage() {
    PrintUsage();
}

void CmdUsermove() {
    TryMove(ArgText, "usermove ");
}

void CmdVersion() {
    PrintVersion();
}

void CmdWhite() {
    if (FlagSet(XboardMode))
        PassOn();
    else
        NotSupported("white");
}

void CmdXboard() {
    SetOutgoing("xboard");
    if (WordMatches(ArgText, "off"))
        FrontFlags &= ~XboardMode;
    else
        FrontFlags |= XboardMode;
}

// The program plays the side to move now and, move after move, the other
// one too; the turn loop says "go" for it until a console line comes or the
// game is over.
void CmdBoth() {
    CmdGo();
    SetOutgoing("go");
    PlaysBothSides = true;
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

void CmdBoard() {
    for (const StyleChoice& choice : STYLE_CHOICES) {
        if (WordMatches(ArgText, choice.word)) {
            SetBoardStyle(choice.style);
            std::printf("Board style %s\n", choice.word);
            return;
        }
    }
    BadArgument("board style", "board plain|coords|figures");
}

void CmdFlip() {
    std::printf(FlipBoard() ? "Black at the bottom\n" : "White at the bottom\n");
    if (!FlagSet(XboardMode)) DisplayBoard();
}

// The last move taken back is played again; the engine gets it as after
// "force", and the next move gets its answer as after a take-back.
void CmdRedo() {
    FrontMove undone = 0;
    if (!TakeRedoMove(undone)) {
        std::printf("No moves to redo!\n");
        return;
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
        return;
    }
    FrontMove move = *found;
    if (!ApplyRecordedMove(move, SanText(move, 1))) {
        std::printf("%s\n", HISTORY_FULL_MESSAGE);
        return;
    }
    char line[32];
    std::snprintf(line, sizeof line, "force\n%s", text);
    SetOutgoing(line);
    PromptResync = true;
    AutoGoPending = !(FrontFlags & (XboardMode | ForceMode));
    EngineHolds = true;
    EngineIdle = false;
    FrontFlags &= ~PositionRejected;
    std::printf("%d. %s\n", HistoryIndex / 2 + 1, GameHistory[HistoryIndex].san);
    if (!FlagSet(XboardMode)) DisplayBoard();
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
    void (*handler)();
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
    {"nopost", SendLine, "", " Turns off verbose thinking output\n"},
    {"name", CmdName, "NAME",
     " Lets you input your name. Also writes the log.nnn and a\n"
     " corresponding game.nnn file. For details please see\n"
     " auxillary file format sections.\n"},
    {"result", CmdResult, "", " Mostly used by Internet Chess server.\n"},
    {"activate", CmdActivate, "",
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
    {"switch", CmdSwitch, "", " Switches side to move\n"},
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
    {"test", CmdTest, "",
     " movelist - reads in an epd file and shows legal moves for its entries\n"
     " capture - reads in an epd file and shows legal captures for its entries\n"
     " movegenspeed - tests speed of move generator\n"
     " capturespeed - tests speed of capture move generator\n"
     " eval - reads in an epd file and shows evaluation for its entries\n"
     " evalspeed tests speed of the evaluator\n"},
    {"bk", CmdBk, "", " show moves from opening book.\n"},
    {"hint", SendLine, "", " Asks the program for a suggested move\n"},
    {"st", CmdSt, "N", " Sets the time to think for every move to N seconds\n"},
    {"setboard", CmdSetboard, "FEN", " Sets up the position given in FEN notation\n"},
    {"list", CmdList, "[name|score|reverse|?]",
     " Lists the players met so far with their results against the program,\n"
     " by default best result for the program first. ? shows the orders.\n"},
    {"analyze", CmdAnalyze, "",
     " Makes the program analyse the position, showing its thinking,\n"
     " until exit.\n"},
    {"?", CmdQuestion, "", " Makes the program move now\n"},
    {"easy", SendLine, "", " Turns off thinking in the opponent's time\n"},
    {"hard", SendLine, "", " Turns on thinking in the opponent's time\n"},
    {"ping", CmdPing, "N", " Answers pong N once everything before it has been dealt with\n"},
    {"usermove", CmdUsermove, "MOVE", " Plays MOVE, as the move alone does\n"},
    {"random", CmdRandom, "", " Not currently supported\n"},
    {"edit", CmdEdit, "", " Mostly used by xboard/winboard; not implemented.\n"},
    {"otim", SendLine, "",
     " Inputs time left in game for the opponent in hundredths of a second.\n"
     " Mostly used by Internet Chess server.\n"},
    {"ics", SendLine, "", " Mostly used by Internet Chess server.\n"},
    {"protover", SendLine, "N", " Mostly used by xboard/winboard: its protocol version.\n"},
    {"accepted", SendLine, "", " Mostly used by xboard/winboard: a feature it takes.\n"},
    {"rejected", CmdNothing, "", " Mostly used by xboard/winboard: a feature it does not take.\n"},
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
    {"cores", SendLine, "N", " Mostly used by xboard/winboard: the cores the engine may use.\n"},
    {"option", SendLine, "NAME=VALUE",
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

void parse_input() {
    OutgoingCommand[0] = '\0';
    ReplyExpected = false;
    UserMoveMade = false;
    PromptResync = false;
    LineBreaksGame = GameBreak::NONE;

    inputstr[BUF_SIZE - 1] = '\0';
    char* start = inputstr;
    while (*start != '\0' && IsWhiteSpace(*start))
        ++start;
    char* afterWord = const_cast<char*>(SkipWord(start));
    char* arg = const_cast<char*>(SkipWhiteSpace(afterWord));
    char* arg2 = const_cast<char*>(SkipWhiteSpace(SkipWord(arg)));
    char* end = inputstr + std::strlen(inputstr);
    while (end > inputstr && IsWhiteSpace(end[-1]))
        --end;
    *end = '\0';
    // A view that began in the trailing blanks now starts at the end.
    CommandText = start < end ? start : end;
    ArgText = arg < end ? arg : end;
    ArgText2 = arg2 < end ? arg2 : end;
    if (CommandText[0] == '\0') return; // a blank line asks nothing

    for (const CommandRow& row : COMMAND_TABLE) {
        if (WordMatches(CommandText, row.word)) {
            row.handler();
            return;
        }
    }
    if (FlagSet(XboardMode) && EngineTakesCommand(CommandText)) {
        PassOn();
        return;
    }
    TryMove(CommandText, "");
}

} // namespace frontend
