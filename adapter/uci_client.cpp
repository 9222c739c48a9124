// The UCI engine client: commands to the engine and the parsing of its lines.

#include "adapter/uci_client.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>

#include "adapter/engine_process.h"
#include "adapter/game.h"
#include "adapter/log.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "adapter/util.h"

namespace adapter {

// Holds the engine side of the UCI conversation: commands go out through io_send, and each reply
// passes through uci_read_line, which splits it into words, hands it to the parser for its first
// word, updates the one shared uci_engine record and returns event bits. The waiting functions are
// loops around that call, ending at the event they need. uci_init must come first, since it sets
// the stream and clears the counters. After that, go_count and isready_count must match what was
// really sent, because they alone decide whether an answer is current, old or the last one due.
UciEngine uci_engine;

namespace {

// A line split into words at spaces; the words are kept as offsets so that
// an argument can be cut out with the line's own spacing.
constexpr int MAX_WORDS = IO_BUFFER_SIZE / 2 + 1;

// Only offsets are stored, so text must stay alive and unchanged for as long as the words are
// used. Words are at least one space apart, so a text of n characters has at most (n + 1) / 2 of
// them, which is where MAX_WORDS comes from.
struct Words {
    const char* text;
    int count;
    int start[MAX_WORDS];
    int end[MAX_WORDS]; // one past the last character
};

// Only the space separates words, and runs of spaces count as one. For " id  name X" the offsets
// are 1-3, 5-9 and 10-11. A text of spaces alone gives count 0.
void split_words(Words& words, const char* text) {
    words.text = text;
    words.count = 0;
    int i = 0;
    for (;;) {
        while (text[i] == ' ')
            i++;
        if (text[i] == '\0' || words.count == MAX_WORDS) return;
        words.start[words.count] = i;
        while (text[i] != ' ' && text[i] != '\0')
            i++;
        words.end[words.count] = i;
        words.count++;
    }
}

bool word_is(const Words& words, int index, const char* text) {
    int length = words.end[index] - words.start[index];
    // The lengths are compared first, so a keyword does not match a longer word that starts with
    // it: "currmove" is not taken for "currmovenumber". The match is case-sensitive.
    return int(std::strlen(text)) == length &&
           std::memcmp(words.text + words.start[index], text, std::size_t(length)) == 0;
}

int keyword_of(const Words& words, int index, const char* const* keywords) {
    for (int k = 0; keywords[k] != nullptr; k++) {
        if (word_is(words, index, keywords[k])) return k;
    }
    return -1;
}

// Copies words [first, last) with the spacing between them into buffer.
void words_text(const Words& words, int first, int last, char* buffer, int size) {
    if (first >= last) {
        buffer[0] = '\0';
        return;
    }
    int begin = words.start[first];
    int length = words.end[last - 1] - begin;
    // A text too long for the buffer is cut to size - 1 characters, leaving room for the
    // terminator.
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, words.text + begin, std::size_t(length));
    buffer[length] = '\0';
}

// One keyword of a command and the words of its argument.
struct Field {
    int keyword; // index in the command's keyword list
    int first;   // argument words [first, last)
    int last;
};

// Splits words [from, count) into the own argument (returned through
// own_last) and the keyword fields, in order of appearance. A keyword named
// rest_keyword takes the rest of the line as its argument.
int split_fields(const Words& words, int from, const char* const* keywords,
                 const char* rest_keyword, Field* fields, int* own_last) {
    int field_count = 0;
    *own_last = words.count;
    // For "info depth 12 score cp 34 pv e2e4" with from = 1, depth gets words [2, 3), score gets
    // [4, 6) and pv gets [7, 8). "cp" is not in the info list, so it stays inside the score
    // argument for parse_score to split again.
    for (int i = from; i < words.count; i++) {
        int k = keyword_of(words, i, keywords);
        if (k < 0) continue;
        if (field_count == 0) {
            *own_last = i;
        } else {
            // A field is first opened with the rest of the line as its argument, and the next
            // keyword closes it here. The last field therefore keeps everything up to the end.
            fields[field_count - 1].last = i;
        }
        fields[field_count].keyword = k;
        fields[field_count].first = i + 1;
        fields[field_count].last = words.count;
        field_count++;
        // Stopping here keeps free text from being read as data: in "info string depth 40 reached"
        // the word "depth" must not open a field.
        if (rest_keyword != nullptr && std::strcmp(keywords[k], rest_keyword) == 0) break;
    }
    return field_count;
}

// A decimal integer that must be the whole word list's text; false otherwise.
bool read_number(const char* text, long long* value) {
    if (text[0] == '\0') return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would otherwise reject a good number.
    errno = 0;
    long long number = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    *value = number;
    return true;
}

// The monotonic clock is used because a change of the system time must not stretch or shorten a
// running deadline.
long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void log_unknown(const char* keyword, const char* command) {
    log_line("VARLOCK unknown option \"%s\" for command \"%s\"\n", keyword, command);
}

// Logs the first word of text that stands where no keyword was expected.
void log_stray_text(const Words& words, int first, int last, const char* command) {
    if (first >= last) return;
    char word[UCI_NAME_SIZE];
    words_text(words, first, first + 1, word, sizeof word);
    log_unknown(word, command);
}

// Storage reused by every parse (the adapter runs on one thread).
Words line_words;
// Scores need their own words and fields: parse_score runs inside the loop of parse_info, which is
// still walking line_words and line_fields.
Words score_words;
Field line_fields[MAX_WORDS];
Field score_fields[MAX_WORDS];
// Holds one argument at a time; the next words_text into it overwrites the last, so a parser must
// use or copy the text before it moves on.
char argument[IO_BUFFER_SIZE];

const char* const BESTMOVE_KEYWORDS[] = {"ponder", nullptr};
// The order matters here: parse_id tests for index 0 to recognise "author" and takes the other
// index as "name".
const char* const ID_KEYWORDS[] = {"author", "name", nullptr};
const char* const INFO_KEYWORDS[] = {
    "cpuload", "currline", "currmove", "currmovenumber", "depth", "hashfull", "multipv",
    "nodes",   "nps",      "pv",       "refutation",     "score", "seldepth", "string",
    "tbhits",  "time",     nullptr};
const char* const SCORE_KEYWORDS[] = {"cp", "lowerbound", "mate", "upperbound", nullptr};
const char* const OPTION_KEYWORDS[] = {"default", "max", "min", "name", "type", "var", nullptr};

// Decides first whose answer this is. With two "go" outstanding, the first "bestmove" belongs to
// the stopped search: it lowers go_count to 1 and returns no event, and the second one is then
// read as the current move. With one outstanding and searching off, the count reaches 0 and the
// stop event is returned. With none outstanding the line is ignored.
int parse_bestmove() {
    UciEngine& uci = uci_engine;
    if (!(uci.searching && uci.go_count == 1)) {
        if (uci.go_count > 0) {
            uci.go_count--;
            return uci.go_count == 0 ? UCI_EVENT_STOP : 0;
        }
        return 0;
    }
    uci.searching = false;
    // Cleared before the error paths below, because uci_engine_lost supplies one null "bestmove"
    // for each "go" still counted, and this one has already been answered.
    uci.go_count = 0;

    int own_last = 0;
    int count = split_fields(line_words, 1, BESTMOVE_KEYWORDS, nullptr, line_fields, &own_last);
    uci.ponder_move = NO_MOVE;
    // No word stands between "bestmove" and the end of the line or "ponder". An external engine is
    // given up, and the caller still gets a move event, with NO_MOVE as the move, so that its
    // search ends.
    if (own_last <= 1) {
        if (!engine_is_external()) fatal_error("parse_bestmove(): missing argument\n");
        uci.best_move = NO_MOVE;
        uci_engine_lost("sent \"bestmove\" without a move and was stopped");
        return UCI_EVENT_MOVE;
    }
    words_text(line_words, 1, own_last, argument, sizeof argument);
    // The protocol's null move: the engine has no legal move to give.
    if (std::strcmp(argument, "0000") == 0) {
        uci.best_move = NO_MOVE;
        return UCI_EVENT_MOVE;
    }
    uci.best_move = can_to_move(argument, uci.board);
    if (uci.best_move == NO_MOVE) {
        if (!engine_is_external()) fatal_error("parse_bestmove(): not a move \"%s\"\n", argument);
        uci_engine_lost("sent a \"bestmove\" that is not a move and was stopped");
        return UCI_EVENT_MOVE;
    }

    for (int f = 0; f < count; f++) {
        const Field& field = line_fields[f];
        words_text(line_words, field.first, field.last, argument, sizeof argument);
        if (argument[0] == '\0') continue;
        // The ponder move is read in the position after the best move; a best
        // move that is not legal cannot be played, so it has no ponder move.
        if (!move_legal(uci.best_move, uci.board)) continue;
        // The best move is played on a copy, since uci.board has to remain the position the search
        // started from.
        AdapterBoard after;
        board_assign(after, uci.board);
        play_move(after, uci.best_move);
        uci.ponder_move = can_to_move(argument, after);
    }
    return UCI_EVENT_MOVE;
}

void parse_id() {
    int own_last = 0;
    int count = split_fields(line_words, 1, ID_KEYWORDS, nullptr, line_fields, &own_last);
    log_stray_text(line_words, 1, own_last, "id");
    for (int f = 0; f < count; f++) {
        const Field& field = line_fields[f];
        words_text(line_words, field.first, field.last, argument, sizeof argument);
        if (field.keyword == 0) {
            text_copy(uci_engine.author, sizeof uci_engine.author, argument);
        } else {
            text_copy(uci_engine.name, sizeof uci_engine.name, argument);
        }
    }
}

// Reads the argument of "score", such as "cp 34 lowerbound". The text lies in the shared argument
// buffer and score_words points into it, so the numbers are cut out into number_text instead. A
// number that is missing or out of range leaves the previous score and mate as they were.
void parse_score(const char* text) {
    UciEngine& uci = uci_engine;
    split_words(score_words, text);
    int own_last = 0;
    int count = split_fields(score_words, 0, SCORE_KEYWORDS, nullptr, score_fields, &own_last);
    log_stray_text(score_words, 0, own_last, "score");
    char number_text[IO_LINE_SIZE];
    for (int f = 0; f < count; f++) {
        const Field& field = score_fields[f];
        const char* keyword = SCORE_KEYWORDS[field.keyword];
        words_text(score_words, field.first, field.last, number_text, sizeof number_text);
        long long n = 0;
        if (std::strcmp(keyword, "cp") == 0) {
            if (read_number(number_text, &n) && n >= -1000000 && n <= 1000000) {
                uci.score = int(n);
                // A centipawn score ends any earlier mate report; without this the old mate count
                // would stay beside the new score.
                uci.mate = 0;
            }
        } else if (std::strcmp(keyword, "mate") == 0) {
            // The limit keeps the number within int and the doubling in uci_mate_score small.
            if (read_number(number_text, &n) && n >= -100000 && n <= 100000) {
                uci.score = uci_mate_score(int(n));
                uci.mate = int(n);
            }
        }
        // "lowerbound" and "upperbound" do not change the score shown.
    }
}

int parse_info() {
    UciEngine& uci = uci_engine;
    if (!(uci.searching && uci.go_count == 1)) return 0; // an older search's report

    int own_last = 0;
    int count = split_fields(line_words, 1, INFO_KEYWORDS, "string", line_fields, &own_last);
    log_stray_text(line_words, 1, own_last, "info");
    int events = 0;
    for (int f = 0; f < count; f++) {
        const Field& field = line_fields[f];
        const char* keyword = INFO_KEYWORDS[field.keyword];
        words_text(line_words, field.first, field.last, argument, sizeof argument);
        long long n = 0;
        // Negative numbers count as unusable here, so the numeric fields below keep their old
        // value. Scores may be negative and are read by parse_score.
        bool number = read_number(argument, &n) && n >= 0;
        if (std::strcmp(keyword, "cpuload") == 0) {
            // The protocol gives the load in thousandths: 750 is stored as 0.75. "hashfull" is
            // converted the same way.
            if (number) uci.cpu = double(n) / 1000.0;
        } else if (std::strcmp(keyword, "currline") == 0) {
            text_to_line(uci.current_line, uci.board, argument, UCI_LINE_MAX);
        } else if (std::strcmp(keyword, "currmove") == 0) {
            uci.current_move = can_to_move(argument, uci.board);
        } else if (std::strcmp(keyword, "currmovenumber") == 0) {
            // The engine counts root moves from 1 and the record from 0. The upper limit is the
            // count that uci_reset_search took from the same board.
            if (number && n >= 1 && n <= uci.legal_move_count) uci.current_move_index = int(n) - 1;
        } else if (std::strcmp(keyword, "depth") == 0) {
            if (number && n <= 1000000) {
                // The event marks a new greatest depth only, while the field follows each report,
                // so a repeated or smaller depth is stored without an event.
                if (n > uci.depth) events |= UCI_EVENT_DEPTH;
                uci.depth = int(n);
            }
        } else if (std::strcmp(keyword, "hashfull") == 0) {
            if (number) uci.hash = double(n) / 1000.0;
        } else if (std::strcmp(keyword, "multipv") == 0) {
            // one line only is followed
        } else if (std::strcmp(keyword, "nodes") == 0) {
            if (number) uci.node_count = n;
        } else if (std::strcmp(keyword, "nps") == 0) {
            if (number) uci.speed = double(n);
        } else if (std::strcmp(keyword, "pv") == 0) {
            text_to_line(uci.pv, uci.board, argument, UCI_LINE_MAX);
            events |= UCI_EVENT_PV;
        } else if (std::strcmp(keyword, "refutation") == 0) {
            // Shares the pv field but raises no event, so on its own it does not reach best_pv.
            text_to_line(uci.pv, uci.board, argument, UCI_LINE_MAX);
        } else if (std::strcmp(keyword, "score") == 0) {
            parse_score(argument);
        } else if (std::strcmp(keyword, "seldepth") == 0) {
            if (number && n <= 1000000) uci.sel_depth = int(n);
        } else if (std::strcmp(keyword, "string") == 0 || std::strcmp(keyword, "tbhits") == 0) {
            // not used
        } else if (std::strcmp(keyword, "time") == 0) {
            if (number) uci.time = double(n) / 1000.0;
        }
    }
    // The copy waits until the whole line is read because the fields may come in any order: in
    // "info pv e2e4 score cp 20" the score follows the line it belongs to. If the line gives no
    // score or depth, the values of earlier reports are used.
    if ((events & UCI_EVENT_PV) != 0) {
        uci.best_score = uci.score;
        uci.best_mate = uci.mate;
        uci.best_depth = uci.depth;
        uci.best_sel_depth = uci.sel_depth;
        std::memcpy(uci.best_pv, uci.pv, sizeof uci.best_pv);
    }
    return events;
}

// Builds the declaration in a local row first, so that it can either be appended or merged into a
// row already held. When the table is full, the line is dropped before it is parsed.
void parse_option_line() {
    UciEngine& uci = uci_engine;
    if (uci.option_count >= UCI_OPTION_MAX) return;
    UciOption declared{};
    text_copy(declared.name, sizeof declared.name, "<empty>");
    text_copy(declared.value, sizeof declared.value, "<empty>");

    int own_last = 0;
    int count = split_fields(line_words, 1, OPTION_KEYWORDS, nullptr, line_fields, &own_last);
    log_stray_text(line_words, 1, own_last, "option");
    std::size_t choices_used = 0;
    bool has_default = false;
    for (int f = 0; f < count; f++) {
        const Field& field = line_fields[f];
        const char* keyword = OPTION_KEYWORDS[field.keyword];
        words_text(line_words, field.first, field.last, argument, sizeof argument);
        long long number = 0;
        if (std::strcmp(keyword, "name") == 0) {
            if (argument[0] != '\0') text_copy(declared.name, sizeof declared.name, argument);
        } else if (std::strcmp(keyword, "default") == 0) {
            if (argument[0] != '\0') text_copy(declared.value, sizeof declared.value, argument);
            has_default = true;
        } else if (std::strcmp(keyword, "type") == 0) {
            text_copy(declared.type, sizeof declared.type, argument);
        } else if (std::strcmp(keyword, "min") == 0) {
            if (read_number(argument, &number)) declared.min = number;
        } else if (std::strcmp(keyword, "max") == 0) {
            if (read_number(argument, &number)) declared.max = number;
        } else if (std::strcmp(keyword, "var") == 0) {
            // A choice that does not fit whole is left out rather than cut.
            std::size_t length = std::strlen(argument);
            // The 2 covers the newline after the choice and the terminator. "var Solid var Risky"
            // gives "Solid\nRisky\n".
            if (choices_used + length + 2 <= sizeof declared.choices) {
                std::memcpy(declared.choices + choices_used, argument, length);
                choices_used += length;
                declared.choices[choices_used++] = '\n';
                declared.choices[choices_used] = '\0';
            }
        }
    }
    // hash_size takes the default only at the first declaration. The lookup must come before the
    // row is appended, or it would find this very option; on a later declaration it succeeds, and
    // the size in use is left alone.
    if (has_default && std::strcmp(declared.name, "Hash") == 0 &&
        uci_find_option(declared.name) == nullptr)
        hash_size = text_to_int(declared.value);

    // A second "uci" (the memory command sends one) declares every option
    // again: the row already held keeps the value last sent, which is the
    // one in use, and takes the declaration's type and bounds.
    for (int i = 0; i < uci.option_count; i++) {
        UciOption& held = uci.options[i];
        if (!text_equal_nocase(held.name, declared.name)) continue;
        // The held value is moved into the new row before the whole row is overwritten. Otherwise
        // the declared default would replace it, and uci_setoption would compare against a value
        // the engine is not using.
        text_copy(declared.value, sizeof declared.value, held.value);
        held = declared;
        return;
    }
    uci.options[uci.option_count++] = declared;
}

} // namespace

void uci_init(IoStream* stream) {
    UciEngine& uci = uci_engine;
    uci.stream = stream;
    text_copy(uci.name, sizeof uci.name, "<empty>");
    text_copy(uci.author, sizeof uci.author, "<empty>");
    uci.option_count = 0;
    uci.ready = false;
    uci.isready_count = 0;
    uci.searching = false;
    uci.go_count = 0;
    // The board must be set before uci_reset_search, which counts the legal moves in it.
    board_from_fen(uci.board, StartPositionFen);
    uci_reset_search();
}

// Waits without a time limit. The "id" and "option" lines that come before "uciok" are stored by
// uci_read_line on the way.
void uci_start(IoStream* stream) {
    uci_init(stream);
    io_send(stream, "uci");
    char line[IO_LINE_SIZE];
    for (;;) {
        from_engine_line(line, sizeof line);
        if ((uci_read_line(line) & UCI_EVENT_UCI) != 0) return;
    }
}

bool uci_start_within(IoStream* stream, int timeout_ms) {
    uci_init(stream);
    io_send(stream, "uci");
    const long long deadline = monotonic_ms() + timeout_ms;
    char line[IO_LINE_SIZE];
    for (;;) {
        // Lines already buffered are used before polling, because poll sees only the descriptor
        // and would wait for data that has already been read. The loop repeats because one read
        // may bring just part of a line.
        while (!io_has_line(stream)) {
            long long left = deadline - monotonic_ms();
            pollfd wanted{stream->in_fd, POLLIN, 0};
            if (left <= 0) return false;
            // The wait is only for the time left, so many short reads cannot add up to more than
            // the timeout. A negative result, such as an interrupted call, goes round again and is
            // bounded by the same deadline.
            int ready = poll(&wanted, 1, int(left));
            if (ready == 0) return false;
            if (ready > 0) io_get_update(stream);
        }
        from_engine_line(line, sizeof line);
        if ((uci_read_line(line) & UCI_EVENT_UCI) != 0) return true;
        // An engine that talks on and on without "uciok" is no quicker.
        if (monotonic_ms() >= deadline) return false;
    }
}

void uci_isready() {
    io_send(uci_engine.stream, "isready");
    uci_engine.isready_count++;
    engine_null_answer("readyok");
}

// With two "isready" outstanding, the first "readyok" only lowers the count and the second ends
// the wait. Other lines read meanwhile still update the record, but their events are not passed on
// to the caller.
void uci_isready_wait() {
    uci_isready();
    char line[IO_LINE_SIZE];
    for (;;) {
        from_engine_line(line, sizeof line);
        if ((uci_read_line(line) & UCI_EVENT_READY) != 0) return;
    }
}

// Sends each time and does not look at the option table: a button has no value that could be
// compared or stored.
void uci_press_button(const char* name) {
    io_send(uci_engine.stream, "setoption name %s", name);
}

void uci_stop() {
    io_send(uci_engine.stream, "stop");
    // go_count stays as it is, since the engine still owes a "bestmove" for the stopped search.
    // With searching off, parse_bestmove discards that answer and does not take it as a move.
    uci_engine.searching = false;
}

void uci_stop_wait() {
    uci_stop();
    // Nothing outstanding: no answer will come.
    if (uci_engine.go_count == 0) return;
    char line[IO_LINE_SIZE];
    for (;;) {
        from_engine_line(line, sizeof line);
        if ((uci_read_line(line) & UCI_EVENT_STOP) != 0) return;
    }
}

void uci_newgame() {
    if (option_int("UCIVersion") >= 2) io_send(uci_engine.stream, "ucinewgame");
}

// Sends nothing itself; the caller sends the "go" and calls this once for each. A missed call
// would make the engine's answer look like one nobody asked for.
void uci_go_sent() {
    uci_engine.go_count++;
    uci_engine.searching = true;
    engine_null_answer("bestmove 0000");
}

void uci_engine_lost(const char* why) {
    // A second report of the loss must do nothing, or the owed answers would be supplied twice.
    // The counters are not lowered here; they fall as uci_read_line parses those answers.
    if (engine_is_lost()) return;
    engine_process_lose(why);
    // What the engine owed, the null engine answers.
    for (int i = 0; i < uci_engine.go_count; i++)
        engine_null_answer("bestmove 0000");
    for (int i = 0; i < uci_engine.isready_count; i++)
        engine_null_answer("readyok");
}

// The pointer leads into the record's own table. Rows are not moved or removed, but a new
// declaration of the same option overwrites the row in place.
const UciOption* uci_find_option(const char* name) {
    for (int i = 0; i < uci_engine.option_count; i++) {
        if (text_equal_nocase(uci_engine.options[i].name, name)) return &uci_engine.options[i];
    }
    return nullptr;
}

bool uci_has_option(const char* name) {
    return uci_find_option(name) != nullptr;
}

// An option the engine did not declare is skipped silently, and so is a value equal to the stored
// one, which at first is the declared default. The comparison is by exact text, so "True" against
// "true" is sent. A value longer than the buffer is cut.
void uci_setoption(const char* name, const char* format, ...) {
    char value[UCI_VALUE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(value, sizeof value, format, args);
    va_end(args);
    UciOption* option = const_cast<UciOption*>(uci_find_option(name));
    if (option == nullptr || std::strcmp(option->value, value) == 0) return;
    io_send(uci_engine.stream, "setoption name %s value %s", name, value);
    text_copy(option->value, sizeof option->value, value);
}

// Expects uci.board to hold the new position already, since the legal move count is taken from it.
// The lines are emptied by putting the terminator first. searching, go_count and the options are
// left alone, as they belong to the conversation and not to one search.
void uci_reset_search() {
    UciEngine& uci = uci_engine;
    uci.best_move = NO_MOVE;
    uci.ponder_move = NO_MOVE;
    uci.score = 0;
    uci.mate = 0;
    uci.depth = 0;
    uci.sel_depth = 0;
    uci.pv[0] = NO_MOVE;
    uci.best_score = 0;
    uci.best_mate = 0;
    uci.best_depth = 0;
    uci.best_sel_depth = 0;
    uci.best_pv[0] = NO_MOVE;
    uci.node_count = 0;
    uci.time = 0.0;
    uci.speed = 0.0;
    uci.cpu = 0.0;
    uci.hash = 0.0;
    uci.current_line[0] = NO_MOVE;
    uci.current_move = NO_MOVE;
    uci.current_move_index = 0;
    uci.legal_move_count = legal_move_count(uci.board);
}

// Moves are turned into plies so that a quicker mate scores higher. If MateScore were 30000, mate
// in 1 would give 29999, mate in 3 would give 29995, and being mated in 2 would give -29996.
int uci_mate_score(int mate) {
    int mate_score = option_int("MateScore");
    if (mate > 0) return mate_score + 1 - 2 * mate;
    if (mate < 0) return -mate_score - 2 * mate;
    return 0;
}

// The words point into line, so the caller's buffer must stay unchanged during the call. An empty
// line or an unknown first word is ignored and gives 0.
int uci_read_line(const char* line) {
    split_words(line_words, line);
    if (line_words.count == 0) return 0;
    if (word_is(line_words, 0, "bestmove")) return parse_bestmove();
    if (word_is(line_words, 0, "id")) {
        parse_id();
        return 0;
    }
    if (word_is(line_words, 0, "info")) return parse_info();
    if (word_is(line_words, 0, "option")) {
        parse_option_line();
        return 0;
    }
    if (word_is(line_words, 0, "readyok")) {
        // A "readyok" that nobody asked for is ignored, which keeps the count from going below
        // zero and upsetting the next wait.
        if (uci_engine.isready_count > 0) {
            uci_engine.isready_count--;
            if (uci_engine.isready_count == 0) return UCI_EVENT_READY;
        }
        return 0;
    }
    if (word_is(line_words, 0, "uciok")) return UCI_EVENT_UCI;
    return 0;
}

} // namespace adapter
