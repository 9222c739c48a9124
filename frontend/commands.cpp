#include "frontend/commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/epd.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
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

// Headers start in the first column; the indented lines after a run of
// headers describe all of them.
const char* const HELP_TABLE[] = {
    "quit",
    " quit the program.",
    "exit",
    " In analysis mode this stops analysis, otherwise it quits the program.",
    "help",
    " Produces a help blurb corresponding to this list of commands.",
    "book",
    " add - compiles book.bin from a pgn book file",
    " on - enables use of book",
    " off - disables use of book",
    " worst - play worst move from book",
    " best - play best move from book",
    " prefer - default, same as 'book on'",
    " random - play any move from book",
    "version",
    " prints out the version of this program",
    "pgnsave FILENAME",
    " saves the game so far to the file from memory",
    "pgnload FILENAME",
    " loads the game in the file into memory",
    "force",
    "manual",
    " Makes the program stop moving. You may now enter moves",
    " to reach some position in the future.",
    " ",
    "white",
    " Program plays white",
    "black",
    " Program plays black",
    "go",
    " Computer takes whichever side is on move and begins its",
    " thinking immediately",
    "post",
    " Arranges for verbose thinking output showing variation, score,",
    " time, depth, etc.",
    "nopost",
    " Turns off verbose thinking output",
    "name NAME",
    " Lets you input your name. Also writes the log.nnn and a",
    " corresponding game.nnn file. For details please see",
    " auxillary file format sections.",
    "result",
    " Mostly used by Internet Chess server.",
    "activate",
    " This command reactivates a game that has been terminated automatically",
    " due to checkmate or no more time on the clock. However, it does not",
    " alter those conditions. You would have to undo a move or two or",
    " add time to the clock with level or time in that case.",
    "rating COMPUTERRATING OPPONENTRATING",
    " Inputs the estimated rating for computer and for its opponent",
    "new",
    " Sets up new game (i.e. positions in original positions)",
    "time",
    " Inputs time left in game for computer in hundredths of a second.",
    " Mostly used by Internet Chess server.",
    "hash",
    " on - enables using the memory hash table to speed search",
    " off - disables the memory hash table",
    "memory N",
    " Sets the hash table to permit storage of N MB",
    "null",
    " on - enables using the null move heuristic to speed search",
    " off - disables using the null move heuristic",
    "xboard",
    " on - enables use of xboard/winboard",
    " off - disables use of xboard/winboard",
    "depth N",
    " Sets the program to look N ply (half-moves) deep for every",
    " search it performs. If there is a checkmate or other condition",
    " that does not allow that depth, then it will not be ",
    "level MOVES MINUTES INCREMENT",
    " Sets time control to be MOVES in MINUTES with each move giving",
    " an INCREMENT (in seconds, i.e. Fischer-style clock).",
    "load",
    "epdload",
    " Loads a position in EPD format from disk into memory.",
    "save",
    "epdsave",
    " Saves game position into EPD format from memory to disk.",
    "switch",
    " Switches side to move",
    "solve FILENAME",
    "solveepd FILENAME",
    " Solves the positions in FILENAME",
    "remove",
    " Backs up two moves in game history",
    "undo",
    " Backs up one move in game history",
    "usage",
    " Display command line syntax",
    "show",
    " board - displays the current board",
    " time - displays the time settings",
    " moves - shows all moves using one call to routine",
    " escape - shows moves that escape from check using one call to routine",
    " noncapture - shows non-capture moves",
    " capture - shows capture moves",
    " eval [or score] - shows the evaluation per piece and overall",
    " game - shows moves in game history",
    " pin - shows pinned pieces",
    "test",
    " movelist - reads in an epd file and shows legal moves for its entries",
    " capture - reads in an epd file and shows legal captures for its entries",
    " movegenspeed - tests speed of move generator",
    " capturespeed - tests speed of capture move generator",
    " eval - reads in an epd file and shows evaluation for its entries",
    " evalspeed tests speed of the evaluator",
    "bk",
    " show moves from opening book.",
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

void NotSupported(const char* word) {
    std::printf("'%s' not currently supported\n", word);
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
    FrontMove* found = ParseMove(moveText);
    if (found == nullptr) {
        std::printf("Invalid move: %s\n", moveText);
        std::fflush(stdout);
        return;
    }
    PlayUserMove(*found, moveText, prefix);
}

void TakeBackLast() {
    RetractMove(Board.sideToMove, GameHistory[HistoryIndex].move);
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

void CmdBlack() {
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

void CmdLevel() {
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
    if (HistoryIndex < 0) {
        std::printf("No moves to undo! ");
        return;
    }
    FrontFlags &= ~PositionRejected;
    EngineIdle = false;
    TakeBackLast();
    if (HistoryIndex >= 0) {
        TakeBackLast();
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
    bool found = false;
    const int value = IntegerValue(ArgText, &found);
    if (found) ControlIncrement = value;
    SearchSeconds = static_cast<float>(ControlIncrement) * 0.9f;
    std::snprintf(OutgoingCommand, sizeof OutgoingCommand, "st %d", value);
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
    if (HistoryIndex < 0)
        std::printf("No moves to undo! ");
    else
        TakeBackLast();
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
    NotSupported("white");
}

void CmdXboard() {
    SetOutgoing("xboard");
    if (WordMatches(ArgText, "off"))
        FrontFlags &= ~XboardMode;
    else
        FrontFlags |= XboardMode;
}

struct CommandRow {
    const char* word;
    void (*handler)();
};

const CommandRow COMMAND_TABLE[] = {
    {"?", CmdQuestion},
    {"accepted", SendLine},
    {"activate", CmdActivate},
    {"analyze", CmdAnalyze},
    {"bk", CmdBk},
    {"black", CmdBlack},
    {"book", CmdBook},
    {"depth", CmdDepth},
    {"easy", SendLine},
    {"edit", CmdEdit},
    {"epdload", CmdEpdload},
    {"epdsave", CmdEpdsave},
    {"exit", CmdExit},
    {"force", CmdForce},
    {"go", CmdGo},
    {"hard", SendLine},
    {"hash", CmdHash},
    {"help", CmdHelp},
    {"hint", SendLine},
    {"ics", SendLine},
    {"level", CmdLevel},
    {"list", CmdList},
    {"load", CmdEpdload},
    {"manual", CmdManual},
    {"memory", CmdMemory},
    {"name", CmdName},
    {"new", CmdNew},
    {"nopost", SendLine},
    {"null", CmdNull},
    {"otim", SendLine},
    {"pgnload", CmdPgnload},
    {"pgnsave", CmdPgnsave},
    {"ping", CmdPing},
    {"post", CmdPost},
    {"protover", SendLine},
    {"quit", CmdQuit},
    {"random", CmdRandom},
    {"rating", CmdRating},
    {"rejected", CmdNothing},
    {"remove", CmdRemove},
    {"result", CmdResult},
    {"save", CmdEpdsave},
    {"setboard", CmdSetboard},
    {"show", CmdShow},
    {"solve", CmdSolve},
    {"solveepd", CmdSolve},
    {"st", CmdSt},
    {"switch", CmdSwitch},
    {"test", CmdTest},
    {"time", CmdTime},
    {"undo", CmdUndo},
    {"usage", CmdUsage},
    {"usermove", CmdUsermove},
    {"variant", CmdVariant},
    {"version", CmdVersion},
    {"white", CmdWhite},
    {"xboard", CmdXboard},
};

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

const char* CommandWord(int index) {
    const int rows = static_cast<int>(sizeof COMMAND_TABLE / sizeof COMMAND_TABLE[0]);
    return index >= 0 && index < rows ? COMMAND_TABLE[index].word : nullptr;
}

void PrintHelp(const char* topic) {
    const int rows = static_cast<int>(sizeof HELP_TABLE / sizeof HELP_TABLE[0]);
    if (topic[0] != '\0') {
        const std::size_t length = std::strlen(topic);
        for (int i = 0; i < rows; ++i) {
            if (std::strncmp(HELP_TABLE[i], topic, length) != 0) continue;
            std::printf("%s\n", HELP_TABLE[i]);
            int j = i + 1;
            while (j < rows && HELP_TABLE[j][0] != ' ')
                ++j;
            for (; j < rows && HELP_TABLE[j][0] == ' '; ++j)
                std::printf("%s\n", HELP_TABLE[j]);
            return;
        }
        std::printf("Help for command %s not found\n\n", topic);
    }
    std::printf("List of commands: (help COMMAND to get more help)\n");
    int count = 0;
    for (int i = 0; i < rows; ++i) {
        const char* line = HELP_TABLE[i];
        const int word = static_cast<int>(std::strcspn(line, " "));
        if (word == 0) continue;
        count += std::printf("%.*s  ", word, line);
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

    for (const CommandRow& row : COMMAND_TABLE) {
        if (WordMatches(CommandText, row.word)) {
            row.handler();
            return;
        }
    }
    TryMove(CommandText, "");
}

} // namespace frontend
