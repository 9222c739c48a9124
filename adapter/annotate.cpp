// Annotation of PGN games: a first pass over the file counts the games that
// read without error, a second one reads them again one at a time, searches
// every position and writes each game as soon as it is done.

#include "adapter/annotate.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/board.h"
#include "adapter/game.h"
#include "adapter/game_control.h"
#include "adapter/io.h"
#include "adapter/log.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/pgn_reader.h"
#include "adapter/shutdown.h"
#include "adapter/uci_client.h"
#include "adapter/util.h"
#include "platform/safe_file.h"

namespace adapter {

namespace {

// The grading curve and its thresholds, on the drop of the mover's winning
// chances (-1..1): the constant fits the curve to human games at club level;
// a drop of 0.1 is an inaccuracy, 0.2 a mistake, 0.35 a blunder (from an
// even position: about 55, 110 and 200 centipawns). At 0.3 the engine's own
// misjudgements at a second a move made too many blunders of small losses.
constexpr double WIN_CURVE = 0.00368208;
constexpr double INACCURACY_DROP = 0.1;
constexpr double MISTAKE_DROP = 0.2;
constexpr double BLUNDER_DROP = 0.35;
// Scores are held to this bound for grading and average losses, a mate
// counts as the bound: beyond it a position is won whatever the count.
constexpr int SCORE_BOUND = 1000;
// A move that gives away this much of the held score is at least a mistake
// however decided the position: the curve alone lets a side already lost
// (or won) throw pieces away unmarked, and between weak players such a
// position is still played out. Less than three pawns, as the engine's
// scores run larger than a strong engine's and the bound cuts them.
constexpr int MISTAKE_LOSS = 250;

constexpr int NAG_INACCURACY = 6;
constexpr int NAG_MISTAKE = 2;
constexpr int NAG_BLUNDER = 4;

// Moves of the engine's line shown after a mistake.
constexpr int LINE_PLIES = 6;
// Moves given with a position: enough to see every repetition that matters,
// few enough for one line to the engine in the longest game.
constexpr int HISTORY_PLIES = 400;
// Output lines are broken before this column.
constexpr int LINE_WIDTH = 80;

// Grows a heap array to hold at least needed items; false when out of memory
// (the array is then unchanged).
template <typename T> bool reserve(T*& items, int& capacity, int needed) {
    if (needed <= capacity) return true;
    int grown = capacity < 64 ? 64 : capacity;
    while (grown < needed)
        grown *= 2;
    T* bigger = static_cast<T*>(std::realloc(items, std::size_t(grown) * sizeof(T)));
    if (bigger == nullptr) return false;
    items = bigger;
    capacity = grown;
    return true;
}

struct TagEntry {
    int name; // offsets of 0-terminated texts in the game's text store
    int value;
};

struct CommentEntry {
    int moves_before; // 0: before the first move
    int text;
};

// One game as read: what is written back around the annotations.
struct GameRecord {
    char* text; // tag names and values, comments, each 0-terminated
    int text_size;
    int text_capacity;
    TagEntry* tags;
    int tag_count;
    int tag_capacity;
    CommentEntry* comments; // in order of the file
    int comment_count;
    int comment_capacity;
    bool out_of_memory; // a listener could not store what it was given
    const PgnReader* reader;
    int first_line; // of the game's first tag, for messages
    AdapterBoard start;
    int move_count;
    AdapterMove moves[GAME_MAX_MOVES];
    char result[PGN_STRING_SIZE];
};

constexpr int EVAL_SCORE = 0;     // score in centipawns
constexpr int EVAL_MATE = 1;      // mate in moves, negative when the side to move is mated
constexpr int EVAL_MATED = 2;     // no legal move, in check
constexpr int EVAL_STALEMATE = 3; // no legal move

// What the search of one position found, for its side to move.
struct PositionEval {
    int kind;
    int score;
    int mate;
    AdapterMove line[LINE_PLIES + 1]; // best line, 0-terminated; empty without a search
};

// Module state: the game being annotated and its positions' evaluations
// (too large for the thread's stack).
GameRecord record;
PositionEval evals[GAME_MAX_MOVES + 1];

// ---------------------------------------------------------------------------
// Reading

int store_text(GameRecord& g, const char* text, int length) {
    if (!reserve(g.text, g.text_capacity, g.text_size + length + 1)) {
        g.out_of_memory = true;
        return -1;
    }
    const int at = g.text_size;
    std::memcpy(g.text + at, text, std::size_t(length));
    g.text[at + length] = '\0';
    g.text_size += length + 1;
    return at;
}

void on_tag(void* context, const char* name, const char* value) {
    GameRecord& g = *static_cast<GameRecord*>(context);
    if (g.tag_count == 0) g.first_line = g.reader->token_line;
    if (!reserve(g.tags, g.tag_capacity, g.tag_count + 1)) {
        g.out_of_memory = true;
        return;
    }
    const int n = store_text(g, name, int(std::strlen(name)));
    const int v = store_text(g, value, int(std::strlen(value)));
    if (n < 0 || v < 0) return;
    g.tags[g.tag_count++] = TagEntry{n, v};
}

void on_comment(void* context, int moves_before, const char* text, int length, bool first_piece) {
    GameRecord& g = *static_cast<GameRecord*>(context);
    if (g.out_of_memory) return;
    if (first_piece) {
        if (!reserve(g.comments, g.comment_capacity, g.comment_count + 1)) {
            g.out_of_memory = true;
            return;
        }
        const int at = store_text(g, text, length);
        if (at >= 0) g.comments[g.comment_count++] = CommentEntry{moves_before, at};
        return;
    }
    // A later piece continues the last text stored, over its terminator.
    g.text_size--;
    store_text(g, text, length);
}

void record_clear(GameRecord& g) {
    g.text_size = 0;
    g.tag_count = 0;
    g.comment_count = 0;
    g.out_of_memory = false;
    g.first_line = 0;
    g.move_count = 0;
    g.result[0] = '\0';
}

void record_free(GameRecord& g) {
    std::free(g.text);
    std::free(g.tags);
    std::free(g.comments);
    g.text = nullptr;
    g.tags = nullptr;
    g.comments = nullptr;
    g.text_capacity = g.tag_capacity = g.comment_capacity = 0;
    record_clear(g);
}

// Reads the next game into the record, every move checked: PGN_ITEM,
// PGN_END at the end of the file, PGN_ERROR with the message in failure.
int read_game(PgnReader& reader, GameRecord& g, PgnFailure& failure) {
    record_clear(g);
    g.reader = &reader;
    reader.listeners = PgnListeners{&g, on_tag, on_comment};
    int step = pgn_next_game(reader);
    if (step == PGN_ERROR) {
        pgn_fail(failure, "%s", reader.error);
        return PGN_ERROR;
    }
    if (step == PGN_END) return PGN_END;
    if (g.tag_count == 0) g.first_line = reader.token_line;
    if (reader.fen[0] == '\0') {
        board_from_fen(g.start, StartPositionFen);
    } else if (!board_from_fen_checked(g.start, reader.fen)) {
        pgn_fail(failure, "annotate(): bad FEN \"%s\" in the game at line %d\n", reader.fen,
                 g.first_line);
        return PGN_ERROR;
    }
    AdapterBoard board;
    board_assign(board, g.start);
    char text[PGN_STRING_SIZE];
    for (;;) {
        step = pgn_next_move(reader, text, sizeof text);
        if (step == PGN_ERROR) {
            pgn_fail(failure, "%s", reader.error);
            return PGN_ERROR;
        }
        if (step == PGN_END) break;
        if (g.move_count == GAME_MAX_MOVES) {
            pgn_fail(failure, "annotate(): too many moves at line %d, column %d\n",
                     reader.move_line, reader.move_column);
            return PGN_ERROR;
        }
        const AdapterMove move = san_to_move(text, board);
        if (move == NO_MOVE || !move_legal(move, board)) {
            pgn_fail(failure, "annotate(): illegal move \"%s\" at line %d, column %d\n", text,
                     reader.move_line, reader.move_column);
            return PGN_ERROR;
        }
        g.moves[g.move_count++] = move;
        play_move(board, move);
    }
    text_copy(g.result, sizeof g.result, reader.token_text);
    if (g.out_of_memory) {
        pgn_fail(failure, "my_realloc(): realloc(): %s\n", std::strerror(ENOMEM));
        return PGN_ERROR;
    }
    return PGN_ITEM;
}

// The games that read without error, and the message of the error that
// ended the reading ("" when the file was read to its end).
bool count_games(PgnReader& reader, const char* path, int* games, PgnFailure& error,
                 PgnFailure& failure) {
    *games = 0;
    error.message[0] = '\0';
    if (!pgn_open(reader, path)) return pgn_fail(failure, "%s", reader.error);
    for (;;) {
        const int step = read_game(reader, record, error);
        if (step != PGN_ITEM) break;
        ++*games;
    }
    pgn_finish(reader);
    return true;
}

// ---------------------------------------------------------------------------
// Searching

bool text_is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Sends the position after ply moves of the game, with the moves before it
// that its repetitions need.
void send_position(const GameRecord& g, int ply) {
    static AdapterBoard board;
    board_assign(board, g.start);
    const int first = ply > HISTORY_PLIES ? ply - HISTORY_PLIES : 0;
    for (int i = 0; i < first; i++)
        play_move(board, g.moves[i]);
    char fen[256];
    if (!fen_of_board(board, fen, sizeof fen)) fatal_error("annotate(): fen_of_board() failed\n");
    if (text_is(fen, StartPositionFen)) {
        to_engine_queue("position startpos");
    } else {
        to_engine_queue("position fen %s", fen);
    }
    if (ply > first) to_engine_queue(" moves");
    char text[16];
    for (int i = first; i < ply; i++) {
        if (!move_to_can(g.moves[i], board, text, sizeof text))
            fatal_error("annotate(): move_to_can() failed\n");
        to_engine_queue(" %s", text);
        play_move(board, g.moves[i]);
    }
    to_engine("%s", "");
}

void send_go() {
    const XboardState& xs = xboard_state;
    to_engine_queue("go");
    if (xs.depth_limit) to_engine_queue(" depth %d", xs.depth_max);
    if (xs.time_limit || !xs.depth_limit)
        to_engine_queue(" movetime %.0f", xs.time_per_move * 1000.0);
    to_engine("%s", "");
}

// Searches the position after ply moves (board) into eval; a position
// without a legal move is judged without the engine.
void evaluate_position(const GameRecord& g, int ply, const AdapterBoard& board,
                       PositionEval& eval) {
    eval.line[0] = NO_MOVE;
    eval.score = 0;
    eval.mate = 0;
    if (!any_legal_move(board)) {
        eval.kind = side_mated(board) ? EVAL_MATED : EVAL_STALEMATE;
        return;
    }
    UciEngine& u = uci_engine;
    board_assign(u.board, board);
    send_position(g, ply);
    send_go();
    uci_reset_search();
    uci_go_sent();
    char line[IO_LINE_SIZE];
    for (;;) {
        from_engine_line(line, sizeof line);
        if ((uci_read_line(line) & UCI_EVENT_MOVE) != 0) break;
    }
    eval.kind = u.best_mate != 0 ? EVAL_MATE : EVAL_SCORE;
    eval.score = u.best_score;
    eval.mate = u.best_mate;
    // The line must begin with the move the engine chose; without a line
    // that does, the move alone.
    int n = 0;
    if (u.best_move != NO_MOVE) {
        if (u.best_pv[0] == u.best_move) {
            while (n < LINE_PLIES && u.best_pv[n] != NO_MOVE) {
                eval.line[n] = u.best_pv[n];
                n++;
            }
        } else {
            eval.line[n++] = u.best_move;
        }
    }
    eval.line[n] = NO_MOVE;
}

// ---------------------------------------------------------------------------
// Judging

int held_score(int centipawns) {
    if (centipawns > SCORE_BOUND) return SCORE_BOUND;
    if (centipawns < -SCORE_BOUND) return -SCORE_BOUND;
    return centipawns;
}

// The position's value for its side to move, held to the bound.
int side_value(const PositionEval& eval) {
    switch (eval.kind) {
    case EVAL_MATE: return eval.mate > 0 ? SCORE_BOUND : -SCORE_BOUND;
    case EVAL_MATED: return -SCORE_BOUND;
    case EVAL_STALEMATE: return 0;
    default: return held_score(eval.score);
    }
}

struct MoveJudgement {
    int loss; // centipawns, 0 or more
    int nag;
};

// The move played from position ply (its side to move's move).
MoveJudgement judge_move(const GameRecord& g, int ply) {
    const PositionEval& before = evals[ply];
    if (g.moves[ply] == before.line[0]) return MoveJudgement{0, 0};
    const int from = side_value(before);
    const int to = -side_value(evals[ply + 1]);
    return MoveJudgement{from > to ? from - to : 0, move_nag(from, to)};
}

// "[%eval ...]" of the position in White's view.
void eval_text(const PositionEval& eval, int turn, char* buffer, int size) {
    const int sign = turn == WHITE ? 1 : -1;
    switch (eval.kind) {
    case EVAL_MATE:
        std::snprintf(buffer, std::size_t(size), "[%%eval #%d]", sign * eval.mate);
        return;
    case EVAL_MATED: std::snprintf(buffer, std::size_t(size), "[%%eval #0]"); return;
    case EVAL_STALEMATE: std::snprintf(buffer, std::size_t(size), "[%%eval 0.00]"); return;
    default: break;
    }
    const int white = sign * eval.score;
    const int magnitude = white < 0 ? -white : white;
    std::snprintf(buffer, std::size_t(size), "[%%eval %s%d.%02d]", white < 0 ? "-" : "",
                  magnitude / 100, magnitude % 100);
}

// ---------------------------------------------------------------------------
// Writing

struct PgnWriter {
    FILE* file;
    int column;
};

// A word, after a blank or at the start of a new line when it would pass
// the line's width.
void put_word(PgnWriter& w, const char* word, int length) {
    if (length <= 0) return;
    if (w.column > 0) {
        if (w.column + 1 + length >= LINE_WIDTH) {
            std::fputc('\n', w.file);
            w.column = 0;
        } else {
            std::fputc(' ', w.file);
            w.column++;
        }
    }
    std::fwrite(word, 1, std::size_t(length), w.file);
    w.column += length;
}

void put(PgnWriter& w, const char* word) {
    put_word(w, word, int(std::strlen(word)));
}

void end_line(PgnWriter& w) {
    if (w.column > 0) std::fputc('\n', w.file);
    w.column = 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool at_old_eval(const char* p) {
    return std::strncmp(p, "[%eval", 6) == 0 && std::strchr(p, ']') != nullptr;
}

// A comment's words in braces; an old evaluation is left out (this one
// replaces it), as is a closing brace a ";" comment may hold. Nothing is
// written for a comment left empty.
void put_comment(PgnWriter& w, const char* text) {
    char word[PGN_STRING_SIZE];
    bool open = false;
    for (const char* p = text;;) {
        while (is_blank(*p))
            p++;
        if (*p == '\0') break;
        if (at_old_eval(p)) {
            p = std::strchr(p, ']') + 1;
            continue;
        }
        // A word longer than the buffer goes out in pieces.
        int n = 0;
        for (;;) {
            if (*p != '}') word[n++] = *p;
            p++;
            const bool end = *p == '\0' || is_blank(*p) || at_old_eval(p);
            if (n > 0 && (end || n == int(sizeof word))) {
                if (!open) put(w, "{");
                open = true;
                put_word(w, word, n);
                n = 0;
            }
            if (end) break;
        }
    }
    if (open) put(w, "}");
}

// The evaluation comment, kept on one line.
void put_eval(PgnWriter& w, const PositionEval& eval, int turn) {
    char text[64];
    char comment[80];
    eval_text(eval, turn, text, sizeof text);
    std::snprintf(comment, sizeof comment, "{ %s }", text);
    put(w, comment);
}

void put_tag(FILE* file, const char* name, const char* value) {
    std::fprintf(file, "[%s \"", name);
    for (const char* p = value; *p != '\0'; p++) {
        if (*p == '\\' || *p == '"') std::fputc('\\', file);
        std::fputc(*p, file);
    }
    std::fputs("\"]\n", file);
}

// The move with its number, kept on one line: the number always before
// White's move, before Black's after anything else than White's move.
void put_move(PgnWriter& w, AdapterMove move, const AdapterBoard& board, bool numbered) {
    char san[32];
    if (!move_to_san(move, board, san, sizeof san))
        fatal_error("annotate(): move_to_san() failed\n");
    char text[64];
    if (board.turn == WHITE) {
        std::snprintf(text, sizeof text, "%d. %s", board.full_move_count + 1, san);
    } else if (numbered) {
        std::snprintf(text, sizeof text, "%d... %s", board.full_move_count + 1, san);
    } else {
        text_copy(text, sizeof text, san);
    }
    put(w, text);
}

// The engine's line from the position before a mistake, with its
// evaluation after the line's first move.
void put_line(PgnWriter& w, const PositionEval& eval, const AdapterBoard& before) {
    static AdapterBoard board;
    board_assign(board, before);
    put(w, "(");
    for (int i = 0; i < LINE_PLIES && eval.line[i] != NO_MOVE; i++) {
        put_move(w, eval.line[i], board, i <= 1);
        if (i == 0) put_eval(w, eval, before.turn);
        play_move(board, eval.line[i]);
    }
    put(w, ")");
}

struct SideSummary {
    int moves;
    long loss;    // centipawns
    int count[3]; // inaccuracies, mistakes, blunders
};

const char* plural(int n, const char* one, const char* more) {
    return n == 1 ? one : more;
}

void summary_text(const SideSummary& s, const char* side, char* buffer, int size) {
    const long average = s.moves > 0 ? (s.loss + s.moves / 2) / s.moves : 0;
    std::snprintf(buffer, std::size_t(size), "%s: average centipawn loss %ld, %d %s, %d %s, %d %s.",
                  side, average, s.count[0], plural(s.count[0], "inaccuracy", "inaccuracies"),
                  s.count[1], plural(s.count[1], "mistake", "mistakes"), s.count[2],
                  plural(s.count[2], "blunder", "blunders"));
}

void search_text(char* buffer, int size) {
    const XboardState& xs = xboard_state;
    if (xs.depth_limit && xs.time_limit) {
        std::snprintf(buffer, std::size_t(size), "%g s per move, depth %d", xs.time_per_move,
                      xs.depth_max);
    } else if (xs.depth_limit) {
        std::snprintf(buffer, std::size_t(size), "depth %d", xs.depth_max);
    } else {
        std::snprintf(buffer, std::size_t(size), "%g s per move", xs.time_per_move);
    }
}

// Writes the annotated game; its evaluations are complete.
void write_game(FILE* file, const GameRecord& g) {
    const char* annotator = option_get("EngineName");
    for (int i = 0; i < g.tag_count; i++) {
        const char* name = g.text + g.tags[i].name;
        if (!text_is(name, "Annotator")) put_tag(file, name, g.text + g.tags[i].value);
    }
    put_tag(file, "Annotator", annotator);
    std::fputc('\n', file);

    static MoveJudgement judged[GAME_MAX_MOVES];
    SideSummary sides[3] = {};
    static AdapterBoard board;
    board_assign(board, g.start);
    for (int ply = 0; ply < g.move_count; ply++) {
        judged[ply] = judge_move(g, ply);
        SideSummary& s = sides[board.turn];
        s.moves++;
        s.loss += judged[ply].loss;
        if (judged[ply].nag == NAG_INACCURACY) s.count[0]++;
        if (judged[ply].nag == NAG_MISTAKE) s.count[1]++;
        if (judged[ply].nag == NAG_BLUNDER) s.count[2]++;
        play_move(board, g.moves[ply]);
    }

    PgnWriter w{file, 0};
    int next_comment = 0;
    while (next_comment < g.comment_count && g.comments[next_comment].moves_before == 0)
        put_comment(w, g.text + g.comments[next_comment++].text);
    char search[64];
    search_text(search, sizeof search);
    char white[256];
    char black[256];
    summary_text(sides[WHITE], "White", white, sizeof white);
    summary_text(sides[BLACK], "Black", black, sizeof black);
    char summary[700];
    std::snprintf(summary, sizeof summary, "%s, %s. %s %s", annotator, search, white, black);
    put_comment(w, summary);

    board_assign(board, g.start);
    for (int ply = 0; ply < g.move_count; ply++) {
        const AdapterMove move = g.moves[ply];
        static AdapterBoard before;
        board_assign(before, board);
        put_move(w, move, board, true);
        char nag[8];
        if (judged[ply].nag != 0) {
            std::snprintf(nag, sizeof nag, "$%d", judged[ply].nag);
            put(w, nag);
        }
        while (next_comment < g.comment_count && g.comments[next_comment].moves_before == ply + 1)
            put_comment(w, g.text + g.comments[next_comment++].text);
        play_move(board, move);
        put_eval(w, evals[ply + 1], board.turn);
        const bool mistake = judged[ply].nag == NAG_MISTAKE || judged[ply].nag == NAG_BLUNDER;
        if (mistake && evals[ply].line[0] != NO_MOVE) put_line(w, evals[ply], before);
    }
    put(w, g.result);
    end_line(w);
    std::fputc('\n', file);
}

// ---------------------------------------------------------------------------
// The run

// The output's temporary file beside it, open for writing.
FILE* open_temporary(platform::SafeFile& output, const char* out_path, PgnFailure& failure) {
    if (!platform::safe_file_open(output, out_path)) {
        pgn_fail(failure, "annotate(): can't open file \"%s\" for writing: %s\n", out_path,
                 std::strerror(output.error));
        return nullptr;
    }
    FILE* file = platform::safe_file_stream(output);
    if (file == nullptr)
        pgn_fail(failure, "annotate(): fdopen(): %s\n", std::strerror(output.error));
    return file;
}

// Renames the temporary file over the output when all went well; removes
// it otherwise.
bool finish_output(platform::SafeFile& output, bool ok, PgnFailure& failure) {
    if (!ok) {
        platform::safe_file_discard(output);
        return false;
    }
    if (platform::safe_file_commit(output)) return true;
    return pgn_fail(failure, "annotate(): %s(): %s\n", platform::safe_file_call(output.failed_step),
                    std::strerror(output.error));
}

// The front end's line for a failure: the message without its line feed.
void report_failure(const PgnFailure& failure) {
    log_line("%s", failure.message);
    char text[PGN_ERROR_SIZE];
    text_copy(text, sizeof text, failure.message);
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
    to_front_end("annotate error %s", text);
}

// Searches every position of the game, telling the front end how far it is.
void annotate_game(const GameRecord& g, int number, int games) {
    static AdapterBoard board;
    board_assign(board, g.start);
    for (int ply = 0; ply <= g.move_count; ply++) {
        to_front_end("annotate progress %d %d %d", number, games, board.full_move_count + 1);
        evaluate_position(g, ply, board, evals[ply]);
        if (ply < g.move_count) play_move(board, g.moves[ply]);
    }
}

// The number of the game's last move.
int last_move_number(const GameRecord& g) {
    static AdapterBoard board;
    board_assign(board, g.start);
    int number = board.full_move_count + 1;
    for (int ply = 0; ply < g.move_count; ply++) {
        number = board.full_move_count + 1;
        play_move(board, g.moves[ply]);
    }
    return number;
}

// The engine's own book would answer the first moves without a search.
constexpr const char* OWN_BOOK = "OwnBook";

void own_book_value(char* value, int size) {
    value[0] = '\0';
    for (int i = 0; i < uci_engine.option_count; i++) {
        if (text_equal_nocase(uci_engine.options[i].name, OWN_BOOK))
            text_copy(value, std::size_t(size), uci_engine.options[i].value);
    }
}

// Annotates the first games of the file into the open output; the number
// written.
int annotate_file(PgnReader& reader, const char* in_path, int games, FILE* file,
                  PgnFailure& failure) {
    if (!pgn_open(reader, in_path)) {
        pgn_fail(failure, "%s", reader.error);
        return 0;
    }
    int written = 0;
    for (int number = 1; number <= games; number++) {
        // The file was read without error a moment ago; it may have changed.
        if (read_game(reader, record, failure) != PGN_ITEM) {
            if (failure.message[0] == '\0')
                pgn_fail(failure, "annotate(): \"%s\" has changed while it was read\n", in_path);
            break;
        }
        annotate_game(record, number, games);
        write_game(file, record);
        if (std::ferror(file) != 0) {
            pgn_fail(failure, "annotate(): write(): %s\n", std::strerror(errno));
            break;
        }
        written++;
        to_front_end("annotate game %d %d %d", number, games, last_move_number(record));
    }
    pgn_finish(reader);
    return written;
}

} // namespace

double winning_chances(int centipawns) {
    return 2.0 / (1.0 + std::exp(-WIN_CURVE * double(centipawns))) - 1.0;
}

int move_nag(int before, int after) {
    const int from = held_score(before);
    const int to = held_score(after);
    const double drop = winning_chances(from) - winning_chances(to);
    if (drop >= BLUNDER_DROP) return NAG_BLUNDER;
    if (drop >= MISTAKE_DROP || from - to >= MISTAKE_LOSS) return NAG_MISTAKE;
    if (drop >= INACCURACY_DROP) return NAG_INACCURACY;
    return 0;
}

void annotate_games(const char* in_path, const char* out_path) {
    log_line("VARLOCK ANNOTATE \"%s\" INTO \"%s\"\n", in_path, out_path);
    // The reader holds its own file buffer: too large for the thread's stack.
    PgnReader* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    PgnFailure failure{};
    PgnFailure error{}; // the PGN error that ends the games, reported after them
    int games = 0;
    if (reader == nullptr) {
        pgn_fail(failure, "my_malloc(): malloc(): %s\n", std::strerror(errno));
    } else if (count_games(*reader, in_path, &games, error, failure) && games == 0 &&
               error.message[0] == '\0') {
        pgn_fail(failure, "annotate(): no game in \"%s\"\n", in_path);
    }
    platform::SafeFile output;
    FILE* file = nullptr;
    if (failure.message[0] == '\0' && games > 0) file = open_temporary(output, out_path, failure);
    if (file == nullptr) {
        std::free(reader);
        record_free(record);
        if (failure.message[0] != '\0') report_failure(failure);
        if (error.message[0] != '\0') report_failure(error);
        to_front_end("annotate failed");
        return;
    }

    // The game's search, if one runs, waits; so does the engine's book.
    const bool resume = game_state.state != STATE_WAIT;
    if (uci_engine.go_count > 0) uci_stop_wait();
    char own_book[UCI_VALUE_SIZE];
    own_book_value(own_book, sizeof own_book);
    if (own_book[0] != '\0') uci_setoption(OWN_BOOK, "%s", "false");

    const int written = annotate_file(*reader, in_path, games, file, failure);
    std::free(reader);
    record_free(record);
    const bool complete = written == games;

    if (own_book[0] != '\0') uci_setoption(OWN_BOOK, "%s", own_book);
    if (resume) state_update();

    const bool saved = finish_output(output, written > 0, failure);
    if (!complete || !saved) report_failure(failure);
    if (error.message[0] != '\0') report_failure(error);
    if (saved) {
        to_front_end("annotate done %d %s", written, out_path);
    } else {
        to_front_end("annotate failed");
    }
}

} // namespace adapter
