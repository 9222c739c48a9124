/*
 * Turns a typed line into a call of the handler that deals with it, and prints the help, usage and
 * version texts. One table drives dispatch, help and completion, so a row added there reaches all
 * three. parse_input copies and trims the line, Interpret picks the handler, and the LineResult
 * that comes back is then written to the global prompt and auto-go flags. Lines that match no row
 * go to the engine adapter in engine mode if it takes them, and otherwise are tried as moves.
 */
#include "frontend/commands.h"

#include <cstdio>
#include <cstring>

#include "frontend/adapter_channel.h"
#include "frontend/annotate.h"
#include "frontend/console_line.h"
#include "frontend/display.h"
#include "frontend/engine_settings.h"
#include "frontend/epd.h"
#include "frontend/flags.h"
#include "frontend/game_flow.h"
#include "frontend/game_state.h"
#include "frontend/pgn.h"
#include "frontend/players.h"
#include "frontend/solve.h"
#include "frontend/take_back.h"
#include "frontend/text.h"
#include "frontend/time_control.h"

namespace frontend {

namespace {

// Printed in the usage text; this default stands until SetProgramName is given a name.
const char* ProgramName = "quarnchess";

// These lines are data, not printf formats: PrintUsage replaces the first %s of a line with the
// program name and prints any other character as it stands.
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
    "     --engine=CMD   play with the UCI engine CMD instead of the built-in one",
    "     --engine-dir=DIR   start that engine in directory DIR (default: .)",
    " -j threads, --jobs=threads   threads of a book compile (default 1, 0: all)",
    "     --book-memory=MB   memory in MB for a book compile's counts",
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

LineResult CmdHelp(const ConsoleLine& line) {
    // The argument is the whole rest of the line, so a topic may hold several words; with none it
    // is empty and the full list is printed.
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
    // Only the command word is reported, not its arguments. The precision given to snprintf ends
    // the copy at the end of the word, and a word longer than the buffer is cut.
    char word[BUF_SIZE];
    std::snprintf(word, sizeof word, "%.*s", static_cast<int>(SkipWord(line.text) - line.text),
                  line.text);
    NotSupported(word);
    return LineResult{};
}

// Accepts a line without any reply. The row that uses it is needed all the same: without one the
// line would be passed on or tried as a move.
LineResult Nothing(const ConsoleLine&) {
    return LineResult{};
}

// The help texts two commands share.
const char FORCE_HELP[] = " Makes the program stop moving. You may now enter moves\n"
                          " to reach some position in the future.\n"
                          " \n";
// Shared by load and epdload, two words for one handler, so their help cannot drift apart.
const char EPDLOAD_HELP[] = " Loads a position in EPD format from disk into memory.\n";
const char EPDSAVE_HELP[] = " Saves game position into EPD format from memory to disk.\n";
// Shared by solve and solveepd.
const char SOLVE_HELP[] = " Solves the positions in FILENAME\n";

// One row per command. Help lists the words in row order and finds the first
// row whose header (the word, then its arguments) begins with the topic, so a
// new command goes after the rows before it and its prefix finds them first.
// The help text is lines that each begin with a blank and end with a line
// feed. Completion offers the words; after the word (and after the word
// argumentsAfter, when given) the rest of the line completes as arguments says.
struct CommandRow {
    // Serves three purposes: Interpret matches it against the first word of a line, help lists it,
    // and completion offers it.
    const char* word;
    // Called without a test for null, so a row for an unsupported command still needs a handler,
    // such as Unsupported or Nothing.
    LineResult (*handler)(const ConsoleLine& line);
    // Must not be null even when there are no arguments, because HelpHeader reads its first
    // character.
    const char* arguments; // as the help header shows them; "" for none
    const char* help;
    // Rows that end after the help text get this default and the one below, which means nothing is
    // completed after the word.
    ArgumentKind argumentKind = ArgumentKind::NONE;
    // For book this is "add", so file names are offered after "book add" but not straight after
    // "book".
    const char* argumentsAfter = nullptr;
};

// Order matters to help as well as to dispatch: the topic "s" shows save, the first row that
// starts with it, although show, solve and others follow. Moving a row can therefore change what a
// short topic finds.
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
    {"nopost", CmdNopost, "", " Turns off verbose thinking output\n"},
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
    {"annotate", CmdAnnotate, "IN.pgn OUT.pgn [SECONDS [ENGINES]]",
     " Writes the games of IN.pgn to OUT.pgn with the program's evaluation\n"
     " of every move, its mistakes marked and better moves shown; each\n"
     " position is searched for the time set by st, or to the depth set\n"
     " by depth. SECONDS (0.3, say) replaces st for the run, 0 keeps it;\n"
     " ENGINES games are annotated at once, one engine each (1 by default).\n"
     " Ctrl-C stops after the game in hand and keeps the games done.\n",
     ArgumentKind::FILE_NAME},
};

// Derived from the table, so adding a row needs no count to be changed.
constexpr int COMMAND_ROWS = static_cast<int>(sizeof COMMAND_TABLE / sizeof COMMAND_TABLE[0]);

// The help header of the row: its word, then its arguments.
void HelpHeader(const CommandRow& row, char* out, int size) {
    // The blank is written only when arguments follow, giving "pgnsave FILENAME" but plain "quit".
    // A header too long for out is cut and still terminated.
    std::snprintf(out, static_cast<std::size_t>(size), "%s%s%s", row.word,
                  row.arguments[0] != '\0' ? " " : "", row.arguments);
}

// The handler of the first row whose word the line's first word is; a line
// that names no command is passed on when the adapter takes it (engine
// mode), else tried as a move.
LineResult Interpret(const ConsoleLine& line) {
    // The table is searched before anything else, so a command word wins over a move or an engine
    // command of the same spelling.
    for (const CommandRow& row : COMMAND_TABLE)
        if (WordMatches(line.text, row.word)) return row.handler(line);
    // Outside engine mode this is skipped, and an unknown word goes straight to CmdMove, which has
    // the last say on the line.
    if (FlagSet(XboardMode) && EngineTakesCommand(line.text)) return PassOn(line);
    return CmdMove(line);
}

} // namespace

void SetProgramName(const char* name) {
    // Only the pointer is kept, so the string must last as long as usage may be printed. A null
    // name leaves the present one in place.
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
        // For "Usage: %s [OPTION]..." the mark is at offset 7: the seven characters before it are
        // printed, then the name, then the text two characters further on.
        const char* mark = std::strstr(line, "%s");
        if (mark == nullptr) {
            std::printf("%s\n", line);
        } else {
            std::printf("%.*s%s%s\n", static_cast<int>(mark - line), line, ProgramName, mark + 2);
        }
    }
}

CompletionRow CommandCompletion(int index) {
    // An index outside the table, negative ones included, gives a default-built row instead of
    // reading past the end.
    if (index < 0 || index >= COMMAND_ROWS) return CompletionRow{};
    const CommandRow& row = COMMAND_TABLE[index];
    // The row's pointers refer to the static table and its literals, so they stay valid after the
    // call.
    return CompletionRow{row.word, row.argumentKind, row.argumentsAfter};
}

void PrintHelp(const char* topic) {
    char header[BUF_SIZE];
    if (topic[0] != '\0') {
        // Only as many characters as the topic has are compared, and case counts. "bo" finds book,
        // and "pgnsave FILE" finds pgnsave, but "book add" finds nothing because the header of
        // book has no arguments.
        const std::size_t length = std::strlen(topic);
        for (const CommandRow& row : COMMAND_TABLE) {
            HelpHeader(row, header, sizeof header);
            if (std::strncmp(header, topic, length) != 0) continue;
            // No line feed is added after the help text, since each one brings its own.
            std::printf("%s\n%s", header, row.help);
            return;
        }
        // There is no return here: after an unknown topic the list of commands follows, so the
        // user sees what can be asked for.
        std::printf("Help for command %s not found\n\n", topic);
    }
    std::printf("List of commands: (help COMMAND to get more help)\n");
    int count = 0;
    for (const CommandRow& row : COMMAND_TABLE) {
        // printf returns the number of characters written, which adds up the width of the row, the
        // two blanks after each word included.
        count += std::printf("%s  ", row.word);
        // Tested after the word is out, so a row ends with the word that takes it past 60: at 58,
        // "quit" and its blanks make 64 and the row is closed.
        if (count > 60) {
            std::putchar('\n');
            count = 0;
        }
    }
    std::putchar('\n');
}

LineResult parse_input(const char* typed) {
    // Cleared before the handler runs, so a request left by the line before does not survive a
    // blank line, which returns early.
    PromptResync = false;
    char text[BUF_SIZE];
    // A line longer than the buffer is cut. The handlers' views point into this local copy, so a
    // handler that keeps any of the text after returning must copy it.
    std::snprintf(text, sizeof text, "%s", typed);
    char* start = text;
    while (*start != '\0' && IsWhiteSpace(*start))
        ++start;
    // Each argument view runs to the end of the line: for "annotate in.pgn out.pgn 0.3" arg is
    // "in.pgn out.pgn 0.3" and arg2 is "out.pgn 0.3".
    const char* arg = SkipWhiteSpace(SkipWord(start));
    const char* arg2 = SkipWhiteSpace(SkipWord(arg));
    // Trailing blanks, a line feed among them, are cut off once here, so handlers can use the end
    // of the string as the end of the last argument. The test against text stops the walk on a
    // line of blanks only.
    char* end = text + std::strlen(text);
    while (end > text && IsWhiteSpace(end[-1]))
        --end;
    *end = '\0';
    // A view that began in the trailing blanks now starts at the end.
    const ConsoleLine line{start < end ? start : end, arg < end ? arg : end,
                           arg2 < end ? arg2 : end};
    // Returning here keeps an empty line from being tried as a move, and leaves AutoGoPending as
    // it was.
    if (line.text[0] == '\0') return LineResult{}; // a blank line asks nothing

    LineResult result = Interpret(line);
    // Written after the handler has returned, so the result decides: a value the handler itself
    // stored in PromptResync would be overwritten.
    PromptResync = result.promptResync;
    // KEEP leaves the pending flag alone; SET turns it on and any other value turns it off. A
    // handler therefore changes the flag through its result.
    if (result.autoGo != AutoGoChange::KEEP) AutoGoPending = result.autoGo == AutoGoChange::SET;
    return result;
}

} // namespace frontend
