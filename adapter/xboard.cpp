// The CECP command handler. Each front-end line is tried against the command
// table in order; the first pattern that matches decides. A line that matches
// no pattern is read as a move.
#include "adapter/xboard.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/annotate.h"
#include "adapter/book.h"
#include "adapter/book_maker.h"
#include "adapter/game.h"
#include "adapter/game_control.h"
#include "adapter/io.h"
#include "adapter/log.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/engine_options.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "adapter/uci_client.h"
#include "adapter/util.h"

namespace adapter {

namespace {

// Turns front-end lines into changes of the session state and calls to game control, the book and
// the engine. xboard_step reads one line, xboard_handle_line keeps a copy and walks COMMANDS, and
// match_command cuts the captures out of the line for the chosen handler. Handlers that affect
// play first set the computer's sides and the flags in xs, and call state_update only afterwards.
// Text that fits no pattern goes through the same move path as "usermove". xboard_init has to fill
// xs before the first step.
XboardState& xs = xboard_state;

// ---------------------------------------------------------------------------
// Pattern matching

// Memo of failed (line index, pattern index) pairs for the running match, so
// that a pattern with several captures stays quadratic on a hostile line.
constexpr int MATCH_PATTERN_MAX = 32;
// The extra row and column hold the positions of the two terminators. The table is shared by all
// matches, so match_command clears the part it needs before each run and two matches must not
// overlap.
unsigned char match_failed[IO_LINE_SIZE + 1][MATCH_PATTERN_MAX + 1];

// starts and ends are offsets into line, with ends exclusive. They are written only while the
// recursion returns from a complete match, so abandoned attempts leave no traces in them.
struct MatchRun {
    const char* line;
    const char* pattern;
    int line_length;
    int starts[MATCH_CAPTURES];
    int ends[MATCH_CAPTURES];
};

// Literals and spaces are consumed in the loop; only a '*' recurses, once for each possible end of
// its capture. For "level * *:* *" and "level 40 5:30 0", the first star tries "4", fails because
// the pattern wants a space where the line has '0', then takes "40". The others settle on "5",
// "30" and "0" in the same way.
bool match_from(MatchRun& run, int li, int pi, int capture) {
    // The capture number need not be part of the key: the pattern index already fixes how many
    // stars have been passed.
    if (match_failed[li][pi]) return false;
    const char* line = run.line;
    int start_li = li;
    int start_pi = pi;
    for (;;) {
        char p = run.pattern[pi];
        if (p == '\0') {
            // Trailing spaces are ignored, but any other leftover text fails the match, so "memory
            // 64" does not match the pattern "memory".
            while (line[li] == ' ')
                li++;
            if (line[li] == '\0') return true;
            break;
        }
        if (p == ' ') {
            // A space in the pattern needs at least one space in the line and then swallows the
            // whole run, so doubled spaces between arguments do no harm.
            if (line[li] != ' ') break;
            while (line[li] == ' ')
                li++;
            pi++;
            continue;
        }
        if (p == '*') {
            // A pattern with more stars than MATCH_CAPTURES fails here, before starts and ends
            // could be written past their last element.
            if (capture >= MATCH_CAPTURES) break;
            // Skipping blanks here, together with an end of at least li + 1, keeps captures from
            // being empty or starting with a space. "ping " followed by nothing therefore does not
            // match "ping *".
            while (line[li] == ' ')
                li++;
            // The shortest capture first: it ends at a non-space character
            // and the rest of the pattern must match after it.
            for (int end = li + 1; end <= run.line_length; end++) {
                // A capture may contain spaces but not end with one. A star at the end of a
                // pattern thus takes the rest of the line up to its last non-space character, as
                // "setboard *" needs for a whole FEN.
                if (line[end - 1] == ' ') continue;
                if (match_from(run, end, pi + 1, capture + 1)) {
                    run.starts[capture] = li;
                    run.ends[capture] = end;
                    return true;
                }
            }
            break;
        }
        if (line[li] != p) break;
        li++;
        pi++;
    }
    // The pair recorded is the one this call started from, not where the loop stopped, because
    // callers look it up by their starting point.
    match_failed[start_li][start_pi] = 1;
    return false;
}

// ---------------------------------------------------------------------------
// Small readers for command arguments: the number at the start of the text
// ("2" of "protover 2.0"). A value without a number leaves the setting as it
// was (so does a negative number of moves per time control, which the clock
// arithmetic cannot use).

bool read_int(const char* text, int* value) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    // No digits were consumed; *value is left alone so the caller's earlier setting survives.
    if (end == text) return false;
    // On overflow strtol returns the limit of long with the matching sign, so the sign of n picks
    // the right end of the int range. The plain comparisons are for a long wider than int.
    if (errno == ERANGE || n > INT_MAX || n < INT_MIN) n = n < 0 ? INT_MIN : INT_MAX;
    *value = static_cast<int>(n);
    return true;
}

bool read_double(const char* text, double* value) {
    char* end = nullptr;
    double d = std::strtod(text, &end);
    if (end == text) return false;
    // strtod accepts the words "nan" and "inf". NaN is the one value unequal to itself and is
    // refused, since it would pass both clamps below; infinity is cut to 1e9.
    if (!(d == d)) return false; // NaN
    if (d > 1e9) d = 1e9;        // far beyond any clock; keeps later arithmetic finite
    if (d < -1e9) d = -1e9;
    *value = d;
    return true;
}

// Copies the n-th space-separated word of text (0-based) into word; false
// when there is none.
bool nth_word(const char* text, int n, char* word, int size) {
    const char* p = text;
    for (int i = 0;; i++) {
        while (*p == ' ')
            p++;
        if (*p == '\0') return false;
        const char* start = p;
        while (*p != '\0' && *p != ' ')
            p++;
        if (i == n) {
            int length = static_cast<int>(p - start);
            // A word that does not fit is cut, leaving room for the terminator, and still counts
            // as found.
            if (length >= size) length = size - 1;
            std::memcpy(word, start, static_cast<std::size_t>(length));
            word[length] = '\0';
            return true;
        }
    }
}

// ---------------------------------------------------------------------------
// Effects shared by several commands

void unknown_command(const char* line) {
    to_front_end("Error (unknown command): %s", line);
}

void computer_plays(bool white, bool black) {
    game_state.computer[WHITE] = white;
    game_state.computer[BLACK] = black;
}

bool book_usable() {
    return option_bool("Book") && book_is_open();
}

// Plays the move text for the opponent when it is a legal move.
void play_user_move(const char* text) {
    AdapterMove move = san_to_move(text, game.board);
    // NO_MOVE is tested first so that move_legal is never asked about it. On refusal the function
    // returns before hold, result or the game have changed.
    if (move == NO_MOVE || !move_legal(move, game.board)) {
        to_front_end("Illegal move: %s", text);
        return;
    }
    xs.hold = false;
    xs.result = false;
    move_step(move);
    state_after_move(move);
}

// done=0 makes the front end wait for further features until done=1 arrives. With an engine that
// is not ready yet, the list therefore stays open when this function returns.
void send_features() {
    to_front_end("feature done=0");
    to_front_end("feature analyze=1");
    to_front_end("feature colors=0");
    to_front_end("feature draw=1");
    to_front_end("feature ics=1");
    to_front_end("feature myname=\"%s\"", option_get("EngineName"));
    to_front_end("feature name=1");
    to_front_end("feature pause=0");
    to_front_end("feature ping=1");
    to_front_end("feature playother=1");
    to_front_end("feature reuse=1");
    to_front_end("feature san=0");
    to_front_end("feature setboard=1");
    to_front_end("feature sigint=0");
    to_front_end("feature sigterm=0");
    to_front_end("feature time=1");
    to_front_end("feature usermove=1");
    // Fischer random is offered only if the engine declared the matching option, so the engine's
    // option list should have been read before this runs.
    if (uci_has_option("UCI_Chess960")) {
        to_front_end("feature variants=\"normal,fischerandom\"");
    } else {
        to_front_end("feature variants=\"normal\"");
    }
    // Before the engine's first "readyok" these lines are owed and sent by
    // game control when the answer arrives.
    if (uci_engine.ready) {
        send_option_features();
        to_front_end("feature done=1");
    }
}

void analysis_status() {
    const UciEngine& u = uci_engine;
    AdapterMove current = u.current_move;
    char san[32];
    // The move is checked and written against the board the search started from, not game.board,
    // because it is a root move of that search.
    if (current != NO_MOVE && move_legal(current, u.board) &&
        move_to_san(current, u.board, san, sizeof san)) {
        // Time is sent in hundredths of a second, so 2.5 seconds becomes 250. The fourth number is
        // the root moves still to come: with 30 legal moves and the fifth being searched, the
        // index is 4 and 30 - 4 - 1 gives 25.
        to_front_end("stat01: %.0f %lld %d %d %d %s", u.time * 100.0,
                     static_cast<long long>(u.node_count), u.depth,
                     u.legal_move_count - u.current_move_index - 1, u.legal_move_count, san);
    } else {
        to_front_end("stat01: %.0f %lld %d %d %d", u.time * 100.0,
                     static_cast<long long>(u.node_count), u.depth, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Command handlers: c holds the captures, line the command as received.

using Handler = void (*)(char* const* c, const char* line);

void cmd_none(char* const*, const char*) {}

// Having these words in the table answers them with an error at once, without trying them as
// moves.
void cmd_unsupported(char* const*, const char* line) {
    unknown_command(line);
}

void cmd_analyze(char* const*, const char*) {
    computer_plays(false, false);
    xs.analyse = true;
    xs.hold = false;
    xs.result = false;
    state_update();
}

// The list goes to the front end like every other answer, in its order
// among them: at a terminal it is then written above the line being typed.
void cmd_bk(char* const*, const char*) {
    if (!book_usable()) return;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* list = open_memstream(&text, &size);
    if (list == nullptr) {
        book_list(game.board, stdout);
        return;
    }
    book_list(game.board, list);
    std::fclose(list);
    for (char* line = text; line != nullptr && *line != '\0';) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) *end = '\0';
        to_front_end("%s", line);
        line = end != nullptr ? end + 1 : nullptr;
    }
    std::free(text);
}

// Ignored unless Black is to move. The computer gets White, the side that is not on turn, and hold
// is raised; cmd_white is the mirror image.
void cmd_black(char* const*, const char*) {
    if (game_turn(game) != BLACK) return;
    computer_plays(true, false);
    xs.hold = true;
    xs.result = false;
    state_update();
}

void cmd_computer(char* const*, const char*) {
    xs.opponent_computer = true;
}

void cmd_easy(char* const*, const char*) {
    xs.hard = false;
    state_update();
}

// Does what cmd_force does and also ends analysis, which cmd_force leaves as it is.
void cmd_exit(char* const*, const char*) {
    computer_plays(false, false);
    xs.analyse = false;
    state_update();
}

void cmd_force(char* const*, const char*) {
    computer_plays(false, false);
    state_update();
}

// Gives the computer the side to move, while cmd_playother gives it the other one. With White to
// move, this sets White for the computer and cmd_playother sets Black.
void cmd_go(char* const*, const char*) {
    bool white = game_turn(game) == WHITE;
    computer_plays(white, !white);
    xs.hold = false;
    xs.result = false;
    state_update();
}

void cmd_hard(char* const*, const char*) {
    xs.hard = true;
    state_update();
}

// Hints come from the book alone. Without a usable book, or when it offers no legal move, nothing
// is sent.
void cmd_hint(char* const*, const char*) {
    if (!book_usable()) return;
    AdapterMove move = book_pick(game.board, false, false);
    char san[32];
    if (move != NO_MOVE && move_legal(move, game.board) &&
        move_to_san(move, game.board, san, sizeof san)) {
        to_front_end("Hint: %s", san);
    }
}

void cmd_ics(char* const*, const char*) {
    xs.ics = true;
}

// All four fields are read into locals first, so one bad field leaves the whole time control
// unchanged. "level 40 5:30 2" gives 40 moves, 5 * 60 + 30 = 330 seconds and an increment of 2.
void cmd_level_colon(char* const* c, const char*) {
    int moves = 0;
    double minutes = 0.0, seconds = 0.0, increment = 0.0;
    if (!read_int(c[0], &moves) || moves < 0 || !read_double(c[1], &minutes) ||
        !read_double(c[2], &seconds) || !read_double(c[3], &increment)) {
        return;
    }
    xs.moves_per_control = moves;
    xs.base_time = minutes * 60.0 + seconds;
    xs.increment = increment;
}

void cmd_level(char* const* c, const char*) {
    int moves = 0;
    double minutes = 0.0, increment = 0.0;
    if (!read_int(c[0], &moves) || moves < 0 || !read_double(c[1], &minutes) ||
        !read_double(c[2], &increment)) {
        return;
    }
    xs.moves_per_control = moves;
    xs.base_time = minutes * 60.0;
    xs.increment = increment;
}

void cmd_name(char* const* c, const char*) {
    text_copy(xs.opponent_name, sizeof xs.opponent_name, c[0]);
}

void cmd_new(char* const*, const char*) {
    log_line("VARLOCK NEW GAME\n");
    option_store("Chess960", "false");
    game_reset(game);
    game_state.own_side = 0;
    // The computer takes Black in a new game, but neither side while analysing, since analysis
    // continues across "new".
    computer_plays(false, !xs.analyse);
    xs.hold = true;
    xs.result = false;
    // Of the two search limits only the depth limit is lifted here; time_limit and the time
    // control are not touched.
    xs.depth_limit = false;
    xs.opponent_computer = false;
    text_copy(xs.opponent_name, sizeof xs.opponent_name, "<empty>");
    report_result();
    state_update();
    uci_newgame();
}

void cmd_nopost(char* const*, const char*) {
    xs.post = false;
}

void cmd_otim(char* const* c, const char*) {
    double centiseconds = 0.0;
    if (!read_double(c[0], &centiseconds)) return;
    // The front end sends hundredths of a second, so 1500 is stored as 15.0. A negative clock is
    // stored as zero; cmd_time treats the computer's own clock alike.
    xs.opponent_time = centiseconds / 100.0 < 0.0 ? 0.0 : centiseconds / 100.0;
}

void cmd_ping(char* const* c, const char*) {
    to_front_end("pong %s", c[0]);
}

void cmd_playother(char* const*, const char*) {
    bool white_to_move = game_turn(game) == WHITE;
    computer_plays(!white_to_move, white_to_move);
    xs.hold = false;
    xs.result = false;
    state_update();
}

void cmd_post(char* const*, const char*) {
    xs.post = true;
}

// The features are sent even when the version cannot be read; the stored version then stays as it
// was.
void cmd_protover(char* const* c, const char*) {
    int version = 0;
    if (read_int(c[0], &version)) xs.protocol_version = version;
    send_features();
}

void cmd_quit(char* const*, const char*) {
    log_line("VARLOCK *** \"quit\" from XBoard ***\n");
    adapter_quit();
}

// Steps back two positions so that the same side is on turn again, whereas cmd_undo steps back
// one. With fewer than two moves played nothing changes, not even hold or result.
void cmd_remove(char* const*, const char*) {
    if (game_pos(game) < 2) return;
    game_seek(game, game_pos(game) - 2);
    xs.hold = false;
    xs.result = false;
    report_result();
    state_update();
}

void cmd_result(char* const* c, const char*) {
    log_line("VARLOCK GAME END\n");
    xs.result = true;
    state_update();
    // Learning needs both options and an open book. The sign passed to learn is White's result: +1
    // for "1-0", -1 for "0-1" and 0 for a draw; an unfinished game, "*", teaches nothing.
    if (!option_bool("Book") || !option_bool("BookLearn") || !book_is_open()) return;
    if (std::strcmp(c[0], "1-0") == 0) {
        learn(+1);
    } else if (std::strcmp(c[0], "0-1") == 0) {
        learn(-1);
    } else if (std::strcmp(c[0], "1/2-1/2") == 0) {
        learn(0);
    }
}

// Interfaces and the console also send a result without its comment.
void cmd_result_alone(char* const* c, const char* line) {
    // The star of "result *" captures everything after the word, so the comparison must be exact:
    // a result followed by text without braces is reported as unknown.
    static const char* const RESULTS[] = {"1-0", "0-1", "1/2-1/2", "*"};
    for (const char* result : RESULTS) {
        if (std::strcmp(c[0], result) == 0) {
            cmd_result(c, line);
            return;
        }
    }
    unknown_command(line);
}

// Value and flag are set together, and only after the number was read. The limit then holds until
// cmd_new or xboard_init drops it.
void cmd_sd(char* const* c, const char*) {
    int depth = 0;
    if (!read_int(c[0], &depth)) return;
    xs.depth_limit = true;
    xs.depth_max = depth;
}

void cmd_setboard(char* const* c, const char*) {
    log_line("VARLOCK FEN %s\n", c[0]);
    // The library holds only positions with one king a side, no pawn on a
    // back rank and the side not to move out of check; anything else is
    // refused here rather than handed on.
    static AdapterBoard probe;
    if (!board_from_fen_checked(probe, c[0])) fatal_error("xboard_step(): bad FEN \"%s\"\n", c[0]);
    game_start(game, c[0]);
    game_state.own_side = 0;
    // After a set-up position the computer owns neither side; cmd_go or cmd_playother assigns one
    // and clears hold.
    computer_plays(false, false);
    xs.hold = true;
    xs.result = false;
    report_result();
    state_update();
}

void cmd_st(char* const* c, const char*) {
    double seconds = 0.0;
    if (!read_double(c[0], &seconds)) return;
    xs.time_limit = true;
    xs.time_per_move = seconds < 0.0 ? 0.0 : seconds; // no time left: answer at once
}

void cmd_time(char* const* c, const char*) {
    double centiseconds = 0.0;
    if (!read_double(c[0], &centiseconds)) return;
    xs.my_time = centiseconds / 100.0 < 0.0 ? 0.0 : centiseconds / 100.0;
}

void cmd_undo(char* const*, const char*) {
    if (game_pos(game) < 1) return;
    game_seek(game, game_pos(game) - 1);
    xs.hold = false;
    xs.result = false;
    report_result();
    state_update();
}

void cmd_usermove(char* const* c, const char*) {
    play_user_move(c[0]);
}

void cmd_variant(char* const* c, const char*) {
    // Any variant name other than "fischerandom" selects normal chess.
    option_store("Chess960", std::strcmp(c[0], "fischerandom") == 0 ? "true" : "false");
}

void cmd_white(char* const*, const char*) {
    if (game_turn(game) != WHITE) return;
    computer_plays(false, true);
    xs.hold = true;
    xs.result = false;
    state_update();
}

void cmd_status(char* const*, const char*) {
    if (game_state.state == STATE_ANALYSE) analysis_status();
}

void cmd_move_now(char* const*, const char*) {
    // The searching flag stays set, so the engine's answer to this stop is
    // taken as its move and played at once.
    if (game_state.state != STATE_THINK || !uci_engine.searching) return;
    log_line("VARLOCK STOP SEARCH\n");
    // Sent directly instead of through uci_stop, which would clear searching and so cause the
    // answering "bestmove" to be discarded.
    to_engine("stop");
}

void cmd_book(char* const* c, const char* line) {
    char word[IO_LINE_SIZE];
    if (!nth_word(c[0], 0, word, sizeof word)) return;
    if (std::strcmp(word, "add") == 0) {
        // Every word after "add" is a PGN file or a directory of them.
        std::vector<std::string> paths;
        for (char path[IO_LINE_SIZE]; nth_word(c[0], int(paths.size()) + 1, path, sizeof path);)
            paths.emplace_back(path);
        std::vector<const char*> names;
        for (const std::string& path : paths)
            names.push_back(path.c_str());
        const int count = int(names.size());
        if (count == 0) {
            unknown_command(line);
            return;
        }
        // A failed compile has been reported and leaves the old book; the
        // game goes on, unless the program was started only to compile.
        log_line("VARLOCK BOOK ADD \"%s\"\n", names[0]);
        if (!book_make_files(names.data(), count, BOOK_MAKE_FILE)) {
            if (book_only) adapter_exit(1);
            return;
        }
        book_reopen_replaced(BOOK_MAKE_FILE);
    } else if (std::strcmp(word, "on") == 0) {
        // A user's "book on" without a usable book must not end the program.
        if (!book_can_open(option_get("BookFile"), option_bool("BookLearn"))) {
            to_front_end("Error (book file not available): %s", option_get("BookFile"));
            return;
        }
        option_store("Book", "true");
        book_open(option_get("BookFile"), option_bool("BookLearn"));
    } else if (std::strcmp(word, "off") == 0) {
        option_store("Book", "false");
    } else if (std::strcmp(word, "best") == 0) {
        option_store("BookRandom", "false");
        option_store("BookWorst", "false");
    } else if (std::strcmp(word, "worst") == 0) {
        option_store("BookWorst", "true");
    }
}

void cmd_hashon(char* const*, const char*) {
    to_engine("hashon");
}

void cmd_hashoff(char* const*, const char*) {
    to_engine("hashoff");
}

void cmd_memory_show(char* const*, const char*) {
    to_front_end("Current HashSize is %d MB", hash_size);
}

void cmd_memory(char* const* c, const char*) {
    char word[IO_LINE_SIZE];
    int megabytes = 0;
    if (nth_word(c[0], 0, word, sizeof word) && read_int(word, &megabytes)) {
        cecp_memory(megabytes);
    }
    // The engine answers with its options again, the new Hash value among them.
    to_engine("uci");
}

void cmd_option(char* const* c, const char* line) {
    cecp_option(c[0], line);
}

void cmd_cores(char* const* c, const char* line) {
    cecp_cores(c[0], line);
}

void cmd_strength(char* const* c, const char* line) {
    set_strength(c[0], line, true);
}

// Has no effect with an engine that did not declare this option, because uci_setoption sends to
// declared options only.
void cmd_nullon(char* const*, const char*) {
    uci_setoption("NullMove Pruning", "%s", "Always");
}

void cmd_nulloff(char* const*, const char*) {
    uci_setoption("NullMove Pruning", "%s", "Never");
}

void cmd_annotate(char* const* c, const char*) {
    annotate_games(c[0], c[1]);
}

struct Command {
    const char* pattern;
    Handler handler;
};

// Order matters where patterns overlap. "level 40 5:30 0" would also match "level * * *", where
// "5:30" reads as 5 minutes and the seconds are lost. Likewise "result *" would capture a braced
// comment along with the result, and cmd_result_alone would reject it, so the narrower patterns
// stand first.
const Command COMMANDS[] = {
    {"accepted *", cmd_none},
    {"analyze", cmd_analyze},
    {"bk", cmd_bk},
    {"black", cmd_black},
    {"computer", cmd_computer},
    {"draw", cmd_none},
    {"easy", cmd_easy},
    {"edit", cmd_unsupported},
    {"exit", cmd_exit},
    {"force", cmd_force},
    {"go", cmd_go},
    {"hard", cmd_hard},
    {"hint", cmd_hint},
    {"ics *", cmd_ics},
    {"level * *:* *", cmd_level_colon},
    {"level * * *", cmd_level},
    {"name *", cmd_name},
    {"new", cmd_new},
    {"nopost", cmd_nopost},
    {"otim *", cmd_otim},
    {"pause", cmd_unsupported},
    {"ping *", cmd_ping},
    {"playother", cmd_playother},
    {"post", cmd_post},
    {"protover *", cmd_protover},
    {"quit", cmd_quit},
    {"random", cmd_none},
    {"rating * *", cmd_none},
    {"remove", cmd_remove},
    {"rejected *", cmd_none},
    {"reset", cmd_unsupported},
    {"result * {*}", cmd_result},
    {"result * {* }", cmd_result},
    {"result * { *}", cmd_result},
    {"result * { * }", cmd_result},
    {"result *", cmd_result_alone},
    {"resume", cmd_unsupported},
    {"sd *", cmd_sd},
    {"setboard *", cmd_setboard},
    {"st *", cmd_st},
    {"time *", cmd_time},
    {"undo", cmd_undo},
    {"usermove *", cmd_usermove},
    {"variant *", cmd_variant},
    {"white", cmd_white},
    {"xboard", cmd_none},
    {".", cmd_status},
    {"?", cmd_move_now},
    {"book *", cmd_book},
    {"hashon", cmd_hashon},
    {"hashoff", cmd_hashoff},
    {"memory", cmd_memory_show},
    {"memory *", cmd_memory},
    {"nullon", cmd_nullon},
    {"nulloff", cmd_nulloff},
    {"cores *", cmd_cores},
    {"option *", cmd_option},
    {"strength *", cmd_strength},
    {"annotate * *", cmd_annotate},
};

// Handles one command line (modified in place while it is matched).
void xboard_handle_line(char* line) {
    // A successful match writes terminators into line, so error messages and the move fallback
    // work from this copy.
    char original[IO_LINE_SIZE];
    text_copy(original, sizeof original, line);
    char* captures[MATCH_CAPTURES];
    for (const Command& command : COMMANDS) {
        // A failed match leaves line unmodified, which is why the same buffer can be offered to
        // one pattern after another.
        if (match_command(line, command.pattern, captures)) {
            command.handler(captures, original);
            return;
        }
    }
    // Not a command: a move without "usermove", or nothing this program knows.
    if (san_to_move(original, game.board) == NO_MOVE) {
        unknown_command(original);
        return;
    }
    play_user_move(original);
}

} // namespace

// Returns null for an index outside the table, negative ones included, so a caller can count up
// from 0 until null.
const char* xboard_command_pattern(int index) {
    const int rows = static_cast<int>(sizeof COMMANDS / sizeof COMMANDS[0]);
    return index >= 0 && index < rows ? COMMANDS[index].pattern : nullptr;
}

bool match_command(char* line, const char* pattern, char* captures[MATCH_CAPTURES]) {
    int line_length = static_cast<int>(std::strlen(line));
    int pattern_length = static_cast<int>(std::strlen(pattern));
    // These bounds keep the indices used by match_from inside match_failed. A longer line or
    // pattern counts as no match.
    if (line_length > IO_LINE_SIZE || pattern_length > MATCH_PATTERN_MAX) return false;
    // Only the rows and columns this line and pattern can reach are cleared, not the whole table.
    for (int i = 0; i <= line_length; i++)
        std::memset(match_failed[i], 0, static_cast<std::size_t>(pattern_length) + 1);

    MatchRun run{};
    run.line = line;
    run.pattern = pattern;
    run.line_length = line_length;
    if (!match_from(run, 0, 0, 0)) return false;

    // A full match has passed each star once, so the number of stars is the number of filled
    // captures; the remaining entries stay null.
    int count = 0;
    for (const char* p = pattern; *p != '\0'; p++) {
        if (*p == '*') count++;
    }
    for (int i = 0; i < MATCH_CAPTURES; i++)
        captures[i] = nullptr;
    // Terminating a capture overwrites the character after it, which the
    // pattern matched as a literal or a space, never part of another capture.
    for (int i = 0; i < count; i++) {
        // For "result 1-0 {White mates}" the captures span offsets 7 to 10 and 12 to 23, so the
        // terminators replace the space after "1-0" and the closing brace.
        captures[i] = line + run.starts[i];
        line[run.ends[i]] = '\0';
    }
    return true;
}

// Both clocks and the base time start at 300 seconds. time_per_move and depth_max get values while
// their limit flags are off; cmd_st and cmd_sd later set value and flag together.
// game_control_init comes last, when xs is complete.
void xboard_init() {
    xs.analyse = false;
    xs.opponent_computer = false;
    text_copy(xs.opponent_name, sizeof xs.opponent_name, "<empty>");
    xs.ics = false;
    xs.hold = true;
    xs.hard = true;
    xs.post = false;
    xs.protocol_version = 1;
    xs.result = false;
    xs.moves_per_control = 0;
    xs.base_time = 300.0;
    xs.increment = 0.0;
    xs.time_limit = false;
    xs.time_per_move = 5.0;
    xs.depth_limit = false;
    xs.depth_max = 127;
    xs.my_time = 300.0;
    xs.opponent_time = 300.0;
    game_control_init();
}

void xboard_step() {
    char line[IO_LINE_SIZE];
    if (!io_get_line(&xboard_stream, line, sizeof line)) {
        log_line("VARLOCK *** EOF from XBoard ***\n");
        // At end of input there is no new text in line, so adapter_quit must not return here: the
        // next statement would handle the buffer anyway.
        adapter_quit();
    }
    xboard_handle_line(line);
}

} // namespace adapter
