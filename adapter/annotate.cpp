// Annotation of PGN games: a first pass over the file counts the games that
// read without error, a second one reads them again one at a time, searches
// every position and writes each game as soon as it is done.

#include "adapter/annotate.h"

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "adapter/board.h"
#include "adapter/engine_process.h"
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
#include "platform/child_process.h"
#include "platform/safe_file.h"

namespace adapter {

namespace {

// The grading curve and its thresholds, on the drop of the mover's winning
// chances (-1..1): the constant fits the curve to human games at club level;
// a drop of 0.1 is an inaccuracy, 0.15 a mistake, 0.35 a blunder (from an
// even position: about 55, 80 and 200 centipawns). The engine at a second a
// position sees less of a loss than it is, so that a mistake starts lower
// than the 0.2 a strong engine's scores would need; at 0.3 for a blunder
// its own misjudgements made too many blunders of small losses.
constexpr double WIN_CURVE = 0.00368208;
constexpr double INACCURACY_DROP = 0.1;
constexpr double MISTAKE_DROP = 0.15;
constexpr double BLUNDER_DROP = 0.35;
// The built-in engine's centipawns run about three quarters of a strong
// engine's (measured against one at depth 20); its scores are graded, and
// the accuracy and the losses counted, on that engine's scale, which the
// curve was fitted to. The evaluations written are the engine's own.
constexpr double OWN_ENGINE_SCALE = 1.3;
// Scores are held to this bound for grading and average losses, a mate
// counts as the bound: beyond it a position is won whatever the count.
constexpr int SCORE_BOUND = 1000;
// A move that gives away this much of the held score is at least a mistake
// however decided the position: the curve alone lets a side already lost
// (or won) throw pieces away unmarked, and between weak players such a
// position is still played out. Less than three pawns, as the engine's
// scores run larger than a strong engine's and the bound cuts them.
constexpr int MISTAKE_LOSS = 250;

// The bounds of the run's words.
constexpr int MAX_ENGINES = 64;
// Games a run on several engines can take: one past the last game number.
constexpr int GAME_MAX_WORKER_GAMES = 100000;
constexpr double MAX_SECONDS = 86400.0;

constexpr int NAG_INACCURACY = 6;
constexpr int NAG_MISTAKE = 2;
constexpr int NAG_BLUNDER = 4;

// Moves of the engine's line shown after a mistake, and after an
// inaccuracy.
constexpr int LINE_PLIES = 6;
constexpr int SHORT_LINE_PLIES = 4;
// A mark of a mistake or a blunder stands only when a search of this many
// times the time (or two plies deeper) still finds the move that bad.
constexpr int CONFIRM_FACTOR = 2;
constexpr int BLUNDER_FACTOR = 4;
// A move whose side's winning chances (per cent) fell by this much in the
// first searches is searched again even when they leave it unmarked.
constexpr double CANDIDATE_DROP = 2.5;
// A lost mate shorter than this is named with its length.
constexpr int NAMED_MATE_MOVES = 4;
// Where the game was lost: the loser's chances (per cent) never came back
// above this after that move.
constexpr double LOST_WIN_PERCENT = 20.0;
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
    bool chess960; // read and searched in Chess960 mode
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

// The run's settings, from the words after the output's name.
struct RunSettings {
    double seconds; // per position; 0: "st" and "sd" decide
    int engines;    // games searched at once, one engine each
    int first_game; // of the file's games, the ones this run annotates (1-based)
    int last_game;  // 0: to the end
};

// Module state: the run's settings, the game being annotated and its
// positions' evaluations (too large for the thread's stack), and the better
// line shown for each marked move.
RunSettings run;
GameRecord record;
PositionEval evals[GAME_MAX_MOVES + 1];
PositionEval better[GAME_MAX_MOVES];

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

// A game of a variant the program does not play: read to its end and
// refused with a message, the games after it annotated.
constexpr int GAME_REFUSED = -10;

const char* tag_value(const GameRecord& g, const char* name) {
    for (int i = 0; i < g.tag_count; i++)
        if (text_equal_nocase(g.text + g.tags[i].name, name)) return g.text + g.tags[i].value;
    return nullptr;
}

bool contains_nocase(const char* text, const char* part) {
    const std::size_t length = std::strlen(part);
    for (; *text != '\0'; text++) {
        std::size_t i = 0;
        while (i < length && text[i] != '\0' && (text[i] | 0x20) == (part[i] | 0x20))
            i++;
        if (i == length) return true;
    }
    return false;
}

// The game's variant from its "Variant" tag: 0 standard chess, 1 Chess960,
// -1 another game.
int game_variant(const GameRecord& g) {
    const char* variant = tag_value(g, "Variant");
    if (variant == nullptr || variant[0] == '\0' || text_equal_nocase(variant, "standard") ||
        text_equal_nocase(variant, "normal"))
        return 0;
    if (contains_nocase(variant, "960") || contains_nocase(variant, "fischer")) return 1;
    return -1;
}

// Skips the rest of a refused game's moves.
int skip_moves(PgnReader& reader, PgnFailure& failure) {
    char text[PGN_STRING_SIZE];
    for (;;) {
        const int step = pgn_next_move(reader, text, sizeof text);
        if (step == PGN_END) return GAME_REFUSED;
        if (step == PGN_ERROR) {
            pgn_fail(failure, "%s", reader.error);
            return PGN_ERROR;
        }
    }
}

// Reads the next game into the record, every move checked: PGN_ITEM,
// PGN_END at the end of the file, PGN_ERROR with the message in failure,
// GAME_REFUSED with the message in failure for a variant not played. The
// adapter's Chess960 option is left as the game needs it.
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
    const int variant = game_variant(g);
    if (variant < 0) {
        pgn_fail(failure,
                 "annotate(): the game at line %d is of the variant \"%s\": not annotated\n",
                 g.first_line, tag_value(g, "Variant"));
        return skip_moves(reader, failure);
    }
    g.chess960 = variant == 1;
    option_store("Chess960", g.chess960 ? "true" : "false");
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
        char san[32];
        char can[16];
        if (move == NO_MOVE || !move_legal(move, board)) {
            pgn_fail(failure, "annotate(): illegal move \"%s\" at line %d, column %d\n", text,
                     reader.move_line, reader.move_column);
            return PGN_ERROR;
        }
        // Every move is written back and sent to the engine.
        if (!move_to_san(move, board, san, sizeof san) ||
            !move_to_can(move, board, can, sizeof can)) {
            pgn_fail(failure, "annotate(): can't follow the move \"%s\" at line %d, column %d\n",
                     text, reader.move_line, reader.move_column);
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

void report_failure(const PgnFailure& failure);

// The games that read without error, and the message of the error that
// ended the reading ("" when the file was read to its end); a refused game
// is reported at once and not counted.
bool count_games(PgnReader& reader, const char* path, int* games, PgnFailure& error,
                 PgnFailure& failure) {
    *games = 0;
    error.message[0] = '\0';
    if (!pgn_open(reader, path)) return pgn_fail(failure, "%s", reader.error);
    for (;;) {
        const int step = read_game(reader, record, error);
        if (step == GAME_REFUSED) {
            report_failure(error);
            error.message[0] = '\0';
            continue;
        }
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

// The board after ply moves of the game.
void board_at(const GameRecord& g, int ply, AdapterBoard& board) {
    board_assign(board, g.start);
    for (int i = 0; i < ply; i++)
        play_move(board, g.moves[i]);
}

// Sends the position after ply moves of the game, with the moves before it
// that its repetitions need.
void send_position(const GameRecord& g, int ply) {
    static AdapterBoard board;
    const int first = ply > HISTORY_PLIES ? ply - HISTORY_PLIES : 0;
    board_at(g, first, board);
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

// The run's limits per position: seconds (0 for none) and depth (0 for
// none); the run's seconds replace "st".
void search_limits(double* seconds, int* depth) {
    const XboardState& xs = xboard_state;
    *depth = xs.depth_limit ? xs.depth_max : 0;
    *seconds = run.seconds > 0.0                  ? run.seconds
               : xs.time_limit || !xs.depth_limit ? xs.time_per_move
                                                  : 0.0;
}

// The search of a position; a confirmation (factor 2 or 4) gets that many
// times the time, or two plies more per doubling of a depth alone. moves,
// when not null, follows "searchmoves".
void send_go(int factor, const char* moves) {
    double seconds = 0.0;
    int depth = 0;
    search_limits(&seconds, &depth);
    to_engine_queue("go");
    // Two plies more stand for each doubling of the time.
    int extra = 0;
    for (int f = factor; f > 1 && seconds <= 0.0; f /= 2)
        extra += 2;
    if (depth > 0) to_engine_queue(" depth %d", depth + extra);
    if (seconds > 0.0) to_engine_queue(" movetime %.0f", seconds * 1000.0 * factor);
    if (moves != nullptr) to_engine_queue(" searchmoves %s", moves);
    to_engine("%s", "");
}

// Starts the search of the position after ply moves (board) for factor
// times the time, of the moves given alone when they are not null.
void start_search(const GameRecord& g, int ply, const AdapterBoard& board, int factor,
                  const char* moves) {
    board_assign(uci_engine.board, board);
    send_position(g, ply);
    send_go(factor, moves);
    uci_reset_search();
    uci_go_sent();
}

// Copies the moves (ended by NO_MOVE) into the evaluation's line, as many
// as it keeps; the number copied.
int copy_line(PositionEval& eval, const AdapterMove* moves) {
    int n = 0;
    while (n < LINE_PLIES && moves[n] != NO_MOVE) {
        eval.line[n] = moves[n];
        n++;
    }
    eval.line[n] = NO_MOVE;
    return n;
}

// Searches the position after ply moves (board) into eval, for factor times
// the time; a position without a legal move is judged without the engine.
void evaluate_position(const GameRecord& g, int ply, const AdapterBoard& board, PositionEval& eval,
                       int factor) {
    eval.line[0] = NO_MOVE;
    eval.score = 0;
    eval.mate = 0;
    if (!any_legal_move(board)) {
        eval.kind = side_mated(board) ? EVAL_MATED : EVAL_STALEMATE;
        return;
    }
    start_search(g, ply, board, factor, nullptr);
    const UciEngine& u = uci_engine;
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
    if (u.best_move != NO_MOVE && u.best_pv[0] == u.best_move) {
        copy_line(eval, u.best_pv);
    } else {
        eval.line[0] = u.best_move;
        eval.line[1] = NO_MOVE;
    }
}

// One line of a search of several ("info ... multipv N ... pv ..."): its
// evaluation for the side to move, as PositionEval has it.
bool read_line_eval(const char* text, const AdapterBoard& board, PositionEval& eval) {
    if (std::strncmp(text, "info ", 5) != 0 || std::strstr(text, " lowerbound") != nullptr ||
        std::strstr(text, " upperbound") != nullptr)
        return false;
    const char* multipv = std::strstr(text, " multipv ");
    const char* score = std::strstr(text, " score ");
    const char* pv = std::strstr(text, " pv ");
    if (multipv == nullptr || score == nullptr || pv == nullptr) return false;
    int value = 0;
    if (std::sscanf(score, " score cp %d", &value) == 1) {
        eval.kind = EVAL_SCORE;
        eval.score = value;
        eval.mate = 0;
    } else if (std::sscanf(score, " score mate %d", &value) == 1 && value != 0) {
        eval.kind = EVAL_MATE;
        eval.mate = value;
        eval.score = uci_mate_score(value);
    } else {
        return false;
    }
    static AdapterMove moves[UCI_LINE_MAX];
    text_to_line(moves, board, pv + 4, UCI_LINE_MAX);
    return copy_line(eval, moves) > 0;
}

// The position after a move, for its other side, from the mover's line of
// the position before.
void after_move(const PositionEval& mover, PositionEval& after) {
    after = PositionEval{EVAL_SCORE, -mover.score, 0, {NO_MOVE}};
    if (mover.kind != EVAL_MATE) return;
    after.kind = EVAL_MATE;
    // The mover's mate is a move nearer; a mate against it as far.
    after.mate = mover.mate > 0 ? -(mover.mate - 1) : -mover.mate;
    if (after.mate == 0) after.kind = EVAL_MATED;
}

// One search of the position before move ply (board) for factor times the
// time, of the best move and the played move alone, each a line of its own:
// the best move's evaluation into best (its line too), the played move's
// into played. False when the engine does not give both lines.
bool search_pair(const GameRecord& g, int ply, const AdapterBoard& board, AdapterMove best_move,
                 PositionEval& best, PositionEval& played, int factor) {
    const UciOption* lines = uci_find_option("MultiPV");
    if (lines == nullptr || best_move == NO_MOVE) return false;
    char kept[UCI_VALUE_SIZE];
    text_copy(kept, sizeof kept, lines->value);
    char moves[32];
    char second[16];
    if (!move_to_can(best_move, board, moves, sizeof moves) ||
        !move_to_can(g.moves[ply], board, second, sizeof second))
        return false;
    std::strcat(moves, " ");
    std::strcat(moves, second);
    uci_setoption("MultiPV", "%s", "2");
    start_search(g, ply, board, factor, moves);
    bool found[2] = {false, false};
    char line[IO_LINE_SIZE];
    static PositionEval seen;
    for (;;) {
        from_engine_line(line, sizeof line);
        if (read_line_eval(line, board, seen)) {
            if (seen.line[0] == best_move) {
                best = seen;
                found[0] = true;
            } else if (seen.line[0] == g.moves[ply]) {
                played = seen;
                found[1] = true;
            }
        }
        if ((uci_read_line(line) & UCI_EVENT_MOVE) != 0) break;
    }
    uci_setoption("MultiPV", "%s", kept);
    return found[0] && found[1];
}

// ---------------------------------------------------------------------------
// Judging

int held_score(int centipawns) {
    if (centipawns > SCORE_BOUND) return SCORE_BOUND;
    if (centipawns < -SCORE_BOUND) return -SCORE_BOUND;
    return centipawns;
}

// The scale of the run's engine's scores, set when the run starts.
double score_scale = 1.0;

// The position's value for its side to move, on the common scale, held to
// the bound.
int side_value(const PositionEval& eval) {
    switch (eval.kind) {
    case EVAL_MATE: return eval.mate > 0 ? SCORE_BOUND : -SCORE_BOUND;
    case EVAL_MATED: return -SCORE_BOUND;
    case EVAL_STALEMATE: return 0;
    default: return held_score(int(std::lround(eval.score * score_scale)));
    }
}

// What the words on a marked move say.
constexpr int SAY_GRADE = 0;      // "Blunder.", "Mistake.", "Inaccuracy."
constexpr int SAY_MATE_GIVEN = 1; // the opponent now mates by force
constexpr int SAY_MATE_LOST = 2;  // the mover's own forced mate is gone

struct MoveJudgement {
    int loss; // centipawns, 0 or more
    int nag;
    int say;
    int missed_mate; // the mate in moves the mover had, for SAY_MATE_LOST
    double win_drop; // of the mover's winning chances, per cent, 0 or more
};

// The mover's winning chances in per cent (0 lost, 50 even, 100 won).
double win_percent(int centipawns) {
    return 50.0 + 50.0 * winning_chances(held_score(centipawns));
}

// The side to move's forced mate in moves (negative: it is mated), 0 for none.
int side_mate(const PositionEval& eval) {
    if (eval.kind == EVAL_MATED) return -1;
    return eval.kind == EVAL_MATE ? eval.mate : 0;
}

// The move played from the position judged by before (its side to move's
// view) into the one judged by after (the opponent's view).
MoveJudgement judge(AdapterMove move, const PositionEval& before, const PositionEval& after) {
    MoveJudgement j{0, 0, SAY_GRADE, 0, 0.0};
    if (move == before.line[0]) return j;
    const int from = side_value(before);
    const int to = -side_value(after);
    j.loss = from > to ? from - to : 0;
    const double drop = win_percent(from) - win_percent(to);
    j.win_drop = drop > 0.0 ? drop : 0.0;
    j.nag = move_nag(from, to);
    // A mate given or lost is graded by the curve as any other move (a mate
    // lost for a decided score is no mistake); only its words differ.
    const int mate_before = side_mate(before);
    const int mate_after = -side_mate(after); // the mover's
    if (mate_before >= 0 && mate_after < 0) {
        j.say = SAY_MATE_GIVEN;
    } else if (mate_before > 0 && mate_after <= 0) {
        j.say = SAY_MATE_LOST;
        j.missed_mate = mate_before;
    }
    return j;
}

// Marks from the worst down.
int nag_weight(int nag) {
    return nag == NAG_BLUNDER ? 3 : nag == NAG_MISTAKE ? 2 : nag == NAG_INACCURACY ? 1 : 0;
}

bool is_mistake(int nag) {
    return nag == NAG_MISTAKE || nag == NAG_BLUNDER;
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

// The engine's line from the position before a marked move (plies of it),
// with its evaluation after the line's first move: a mate one move nearer
// for the side that gives it.
void put_line(PgnWriter& w, const PositionEval& eval, const AdapterBoard& before, int plies) {
    static AdapterBoard board;
    board_assign(board, before);
    static PositionEval after_first;
    after_move(eval, after_first);
    put(w, "(");
    for (int i = 0; i < plies && eval.line[i] != NO_MOVE; i++) {
        put_move(w, eval.line[i], board, i <= 1);
        if (i == 0) put_eval(w, after_first, other_colour(before.turn));
        play_move(board, eval.line[i]);
    }
    put(w, ")");
}

// The words on a marked move, as a player reads them: what it was and the
// move that was better.
void put_words(PgnWriter& w, const MoveJudgement& j, const PositionEval& best,
               const AdapterBoard& before) {
    char what[64];
    if (j.say == SAY_MATE_GIVEN) {
        text_copy(what, sizeof what, "Checkmate is now unavoidable.");
    } else if (j.say == SAY_MATE_LOST && j.missed_mate < NAMED_MATE_MOVES) {
        std::snprintf(what, sizeof what, "Missed a mate in %d.", j.missed_mate);
    } else if (j.say == SAY_MATE_LOST) {
        text_copy(what, sizeof what, "Lost forced checkmate sequence.");
    } else {
        text_copy(what, sizeof what,
                  j.nag == NAG_BLUNDER   ? "Blunder."
                  : j.nag == NAG_MISTAKE ? "Mistake."
                                         : "Inaccuracy.");
    }
    char san[32];
    char comment[160];
    if (best.line[0] != NO_MOVE && move_to_san(best.line[0], before, san, sizeof san)) {
        std::snprintf(comment, sizeof comment, "%s %s was best.", what, san);
    } else {
        text_copy(comment, sizeof comment, what);
    }
    put_comment(w, comment);
}

struct SideSummary {
    int moves;
    long loss;    // centipawns
    int count[3]; // inaccuracies, mistakes, blunders
    double worst_drop;
    int worst_ply; // -1: no move lost anything
    // Accuracy: the moves' accuracies weighted by how sharp the game was
    // around them, and the sum of their reciprocals.
    double weighted;
    double weights;
    double reciprocals;
};

const char* plural(int n, const char* one, const char* more) {
    return n == 1 ? one : more;
}

// The move's number and SAN ("23. Qxf7", "12... Nf6").
void move_name(const GameRecord& g, int ply, char* buffer, int size) {
    static AdapterBoard board;
    board_at(g, ply, board);
    char san[32];
    if (!move_to_san(g.moves[ply], board, san, sizeof san)) text_copy(san, sizeof san, "?");
    std::snprintf(buffer, std::size_t(size), "%d%s %s", board.full_move_count + 1,
                  board.turn == WHITE ? "." : "...", san);
}

void summary_text(const GameRecord& g, const SideSummary& s, const char* side, char* buffer,
                  int size) {
    const long average = s.moves > 0 ? (s.loss + s.moves / 2) / s.moves : 0;
    int used = std::snprintf(buffer, std::size_t(size),
                             "%s: average centipawn loss %ld, %d %s, %d %s, %d %s", side, average,
                             s.count[0], plural(s.count[0], "inaccuracy", "inaccuracies"),
                             s.count[1], plural(s.count[1], "mistake", "mistakes"), s.count[2],
                             plural(s.count[2], "blunder", "blunders"));
    if (s.moves > 0 && used < size) {
        const double weighted = s.weights > 0.0 ? s.weighted / s.weights : 100.0;
        const double harmonic = s.reciprocals > 0.0 ? s.moves / s.reciprocals : 100.0;
        used += std::snprintf(buffer + used, std::size_t(size - used), ", accuracy %.0f %%",
                              (weighted + harmonic) / 2.0);
    }
    if (s.worst_ply >= 0 && used < size) {
        char name[64];
        move_name(g, s.worst_ply, name, sizeof name);
        used += std::snprintf(buffer + used, std::size_t(size - used), ", worst move %s", name);
    }
    if (used < size) std::snprintf(buffer + used, std::size_t(size - used), ".");
}

void search_text(char* buffer, int size) {
    double seconds = 0.0;
    int depth = 0;
    search_limits(&seconds, &depth);
    if (depth > 0 && seconds > 0.0) {
        std::snprintf(buffer, std::size_t(size), "%g s per move, depth %d", seconds, depth);
    } else if (depth > 0) {
        std::snprintf(buffer, std::size_t(size), "depth %d", depth);
    } else {
        std::snprintf(buffer, std::size_t(size), "%g s per move", seconds);
    }
}

// White's winning chances (per cent) after each ply of the game.
double white_win_after(const GameRecord& g, int ply) {
    const int white_to_move = (g.start.turn == WHITE) == (ply % 2 == 0);
    const int value = side_value(evals[ply]);
    return win_percent(white_to_move ? value : -value);
}

// Accuracy per side as lichess computes it: each move's accuracy, weighted
// by the spread of the winning chances in a window around it, and the mean
// of the weighted and the harmonic means.
void add_accuracies(const GameRecord& g, SideSummary* sides) {
    const int n = g.move_count;
    int window = n / 10;
    window = window < 2 ? 2 : window > 8 ? 8 : window;
    for (int ply = 0; ply < n; ply++) {
        // The window of positions (0..n) whose spread weighs this move.
        int first = ply + 1 - window + 1;
        if (first < 0) first = 0;
        int last = first + window - 1;
        if (last > n) {
            last = n;
            first = last - window + 1 < 0 ? 0 : last - window + 1;
        }
        double sum = 0.0;
        double squares = 0.0;
        for (int i = first; i <= last; i++) {
            const double x = white_win_after(g, i);
            sum += x;
            squares += x * x;
        }
        const int count = last - first + 1;
        const double mean = sum / count;
        double spread = std::sqrt(std::max(0.0, squares / count - mean * mean));
        spread = spread < 0.5 ? 0.5 : spread > 12.0 ? 12.0 : spread;
        const bool white = (g.start.turn == WHITE) == (ply % 2 == 0);
        const double before = white_win_after(g, ply);
        const double after = white_win_after(g, ply + 1);
        const double accuracy =
            white ? move_accuracy(before, after) : move_accuracy(100.0 - before, 100.0 - after);
        SideSummary& s = sides[white ? WHITE : BLACK];
        s.weighted += accuracy * spread;
        s.weights += spread;
        s.reciprocals += 1.0 / (accuracy < 0.01 ? 0.01 : accuracy);
    }
}

// The ply of the loser's move after which its winning chances never came
// back above the bound, -1 when the game was not lost or lost from the
// start.
int losing_ply(const GameRecord& g, int loser) {
    int ply = g.move_count;
    while (ply > 0) {
        const double white = white_win_after(g, ply);
        const double chances = loser == WHITE ? white : 100.0 - white;
        if (chances > LOST_WIN_PERCENT) break;
        ply--;
    }
    // Position ply is the last one above the bound: the move from it lost.
    if (ply == g.move_count) return -1;
    if (ply == 0 && (loser == WHITE ? white_win_after(g, 0) : 100.0 - white_win_after(g, 0)) <=
                        LOST_WIN_PERCENT)
        return -1;
    // The loser's move that let it happen, when the winner's move crossed it.
    const bool white_moved = (g.start.turn == WHITE) == (ply % 2 == 0);
    if ((white_moved ? WHITE : BLACK) != loser) ply--;
    return ply;
}

// Judges every move into judged (evals and better complete); fills the
// sides' summaries.
void summarise(const GameRecord& g, const MoveJudgement* judged, SideSummary* sides) {
    for (int colour : {WHITE, BLACK})
        sides[colour].worst_ply = -1;
    for (int ply = 0; ply < g.move_count; ply++) {
        const bool white = (g.start.turn == WHITE) == (ply % 2 == 0);
        SideSummary& s = sides[white ? WHITE : BLACK];
        s.moves++;
        s.loss += judged[ply].loss;
        if (judged[ply].nag == NAG_INACCURACY) s.count[0]++;
        if (judged[ply].nag == NAG_MISTAKE) s.count[1]++;
        if (judged[ply].nag == NAG_BLUNDER) s.count[2]++;
        if (judged[ply].nag != 0 && judged[ply].win_drop > s.worst_drop) {
            s.worst_drop = judged[ply].win_drop;
            s.worst_ply = ply;
        }
    }
    add_accuracies(g, sides);
}

// Writes the annotated game; its evaluations and judgements are complete.
void write_game(FILE* file, const GameRecord& g, const MoveJudgement* judged) {
    // Another engine behind the program is named beside it: its judgement
    // is that engine's.
    const char* own = option_get("EngineName");
    char annotator[UCI_NAME_SIZE + 96];
    if (engine_is_external()) {
        std::snprintf(annotator, sizeof annotator, "%s (%s)", own, uci_engine.name);
    } else {
        text_copy(annotator, sizeof annotator, own);
    }
    for (int i = 0; i < g.tag_count; i++) {
        const char* name = g.text + g.tags[i].name;
        if (!text_is(name, "Annotator")) put_tag(file, name, g.text + g.tags[i].value);
    }
    put_tag(file, "Annotator", annotator);
    std::fputc('\n', file);

    SideSummary sides[3] = {};
    summarise(g, judged, sides);

    PgnWriter w{file, 0};
    int next_comment = 0;
    while (next_comment < g.comment_count && g.comments[next_comment].moves_before == 0)
        put_comment(w, g.text + g.comments[next_comment++].text);
    char search[64];
    search_text(search, sizeof search);
    char white[320];
    char black[320];
    summary_text(g, sides[WHITE], "White", white, sizeof white);
    summary_text(g, sides[BLACK], "Black", black, sizeof black);
    char lost[96] = "";
    const int loser = text_is(g.result, "1-0") ? BLACK : text_is(g.result, "0-1") ? WHITE : -1;
    const int lost_at = loser < 0 ? -1 : losing_ply(g, loser);
    if (lost_at >= 0) {
        char name[64];
        move_name(g, lost_at, name, sizeof name);
        std::snprintf(lost, sizeof lost, " %s lost the game with %s.",
                      loser == WHITE ? "White" : "Black", name);
    }
    char summary[1200];
    std::snprintf(summary, sizeof summary, "%s, %s. %s %s%s", annotator, search, white, black,
                  lost);
    put_comment(w, summary);

    static AdapterBoard board;
    board_assign(board, g.start);
    for (int ply = 0; ply < g.move_count; ply++) {
        const AdapterMove move = g.moves[ply];
        static AdapterBoard before;
        board_assign(before, board);
        put_move(w, move, board, true);
        const MoveJudgement& j = judged[ply];
        char nag[8];
        if (j.nag != 0) {
            std::snprintf(nag, sizeof nag, "$%d", j.nag);
            put(w, nag);
        }
        while (next_comment < g.comment_count && g.comments[next_comment].moves_before == ply + 1)
            put_comment(w, g.text + g.comments[next_comment++].text);
        play_move(board, move);
        put_eval(w, evals[ply + 1], board.turn);
        if (j.nag != 0) {
            put_words(w, j, better[ply], before);
            if (better[ply].line[0] != NO_MOVE)
                put_line(w, better[ply], before, is_mistake(j.nag) ? LINE_PLIES : SHORT_LINE_PLIES);
        }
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

// The judgement of move ply by a second search of factor times the time:
// the best move and the played one in the same search (two lines of it);
// two searches of the positions before and after the move where the engine
// cannot search them so. The better line found goes to line.
MoveJudgement second_look(const GameRecord& g, int ply, int factor, PositionEval& line) {
    static AdapterBoard board;
    static PositionEval before;
    static PositionEval after;
    static PositionEval played;
    const AdapterMove move = g.moves[ply];
    board_at(g, ply, board);
    if (search_pair(g, ply, board, evals[ply].line[0], before, played, factor)) {
        after_move(played, after);
    } else {
        evaluate_position(g, ply, board, before, factor);
        play_move(board, move);
        evaluate_position(g, ply + 1, board, after, factor);
    }
    if (before.line[0] != NO_MOVE && before.line[0] != move) line = before;
    return judge(move, before, after);
}

// The worker's parent, while this process annotates a share of another's
// games: when it has gone, so has the run.
pid_t worker_parent = 0;

bool orphaned() {
    return worker_parent != 0 && getppid() != worker_parent;
}

// Searches every position of the game, telling the front end how far it is,
// and judges every move into judged: a move the first searches mark is
// searched again from the position before it, the best move and the move
// played side by side (for twice the time before a mistake or a blunder),
// and keeps the lesser mark. False when the run must end (the parent of a
// worker has gone).
bool annotate_game(const GameRecord& g, int number, int games, MoveJudgement* judged) {
    // The same game gives the same annotation whatever was searched before.
    to_engine("ucinewgame");
    uci_setoption("UCI_Chess960", "%s", g.chess960 ? "true" : "false");
    uci_isready_wait();
    static AdapterBoard board;
    board_assign(board, g.start);
    for (int ply = 0; ply <= g.move_count; ply++) {
        if (orphaned()) return false;
        to_front_end("annotate progress %d %d %d", number, games, board.full_move_count + 1);
        evaluate_position(g, ply, board, evals[ply], 1);
        if (ply < g.move_count) play_move(board, g.moves[ply]);
    }

    for (int ply = 0; ply < g.move_count; ply++) {
        const AdapterMove move = g.moves[ply];
        MoveJudgement j = judge(move, evals[ply], evals[ply + 1]);
        better[ply] = evals[ply];
        if (j.nag != 0 || j.win_drop >= CANDIDATE_DROP) {
            if (orphaned()) return false;
            board_at(g, ply, board);
            to_front_end("annotate progress %d %d %d", number, games, board.full_move_count + 1);
            // A mistake or a blunder of the first searches is searched again
            // for longer, and stands only as far as that search holds it; a
            // smaller loss is searched again for the same time and takes
            // that search's mark, a mistake or a blunder only when a longer
            // one confirms it.
            const auto confirm = [&](int factor) {
                if (orphaned()) return false;
                const MoveJudgement confirmed = second_look(g, ply, factor, better[ply]);
                if (nag_weight(confirmed.nag) < nag_weight(j.nag)) j = confirmed;
                return true;
            };
            if (!is_mistake(j.nag)) j = second_look(g, ply, 1, better[ply]);
            if (is_mistake(j.nag) && !confirm(CONFIRM_FACTOR)) return false;
            // A blunder is the strongest word: few moves earn it, and each
            // gets a longer search still.
            if (j.nag == NAG_BLUNDER && !confirm(BLUNDER_FACTOR)) return false;
        }
        judged[ply] = j;
    }
    return true;
}

// The number of the game's last move.
int last_move_number(const GameRecord& g) {
    static AdapterBoard board;
    board_at(g, g.move_count > 0 ? g.move_count - 1 : 0, board);
    return board.full_move_count + 1;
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

// A line "annotate stop" from the front end (Ctrl-C at the console) is
// waiting: it is taken. Any other line is left for the event loop.
bool stop_asked() {
    IoStream* stream = &xboard_stream;
    pollfd ready{stream->in_fd, POLLIN, 0};
    if (!io_has_line(stream) && !stream->in_eof && poll(&ready, 1, 0) == 1) io_get_update(stream);
    constexpr const char* STOP = "annotate stop\n";
    if (stream->in_size < int(std::strlen(STOP)) ||
        std::strncmp(stream->in_buffer, STOP, std::strlen(STOP)) != 0)
        return false;
    char line[IO_LINE_SIZE];
    io_get_line(stream, line, sizeof line);
    return true;
}

// Why a run ended early, for its message.
constexpr int ENDED_NOT = 0;
constexpr int ENDED_STOPPED = 1;
constexpr int ENDED_ORPHANED = 2;

// Annotates the run's share of the file's games into the open output; the
// number written. *ended says why it stopped before the last.
int annotate_file(PgnReader& reader, const char* in_path, int games, FILE* file,
                  PgnFailure& failure, int* ended) {
    *ended = ENDED_NOT;
    if (!pgn_open(reader, in_path)) {
        pgn_fail(failure, "%s", reader.error);
        return 0;
    }
    static MoveJudgement judged[GAME_MAX_MOVES];
    const int first = run.first_game > 0 ? run.first_game : 1;
    const int last = run.last_game > 0 && run.last_game < games ? run.last_game : games;
    const int share = last - first + 1;
    int written = 0;
    PgnFailure refused{};
    for (int number = 1; number <= last; number++) {
        // The file was read without error a moment ago; it may have changed.
        int step;
        while ((step = read_game(reader, record, refused)) == GAME_REFUSED) {
        }
        if (step != PGN_ITEM) {
            if (step == PGN_ERROR) failure = refused;
            if (failure.message[0] == '\0')
                pgn_fail(failure, "annotate(): \"%s\" has changed while it was read\n", in_path);
            break;
        }
        if (number < first) continue;
        const int shown = number - first + 1;
        if (!annotate_game(record, shown, share, judged)) {
            *ended = ENDED_ORPHANED;
            break;
        }
        write_game(file, record, judged);
        if (std::ferror(file) != 0) {
            pgn_fail(failure, "annotate(): write(): %s\n", std::strerror(errno));
            break;
        }
        written++;
        to_front_end("annotate game %d %d %d", shown, share, last_move_number(record));
        if (number < last && stop_asked()) {
            *ended = ENDED_STOPPED;
            break;
        }
    }
    pgn_finish(reader);
    return written;
}

// ---------------------------------------------------------------------------
// The run's words and files

bool is_number(const char* word, int length, bool fraction) {
    bool digits = false;
    bool point = false;
    for (int i = 0; i < length; i++) {
        if (word[i] >= '0' && word[i] <= '9') {
            digits = true;
        } else if (word[i] == '.' && fraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Reads "OUT [SECONDS [ENGINES]] [game G]" into the output's name and the
// run's settings; false when a number is out of range. The name is the
// text before the trailing numbers, blanks and all.
bool read_run_words(const char* text, char* out_path, int size) {
    run = RunSettings{0.0, 1, 0, 0};
    // The spans of the last words, from the end.
    constexpr int MAX_WORDS = 5;
    int begin[MAX_WORDS];
    int length[MAX_WORDS];
    int words = 0;
    int end = int(std::strlen(text));
    while (words < MAX_WORDS) {
        while (end > 0 && is_blank(text[end - 1]))
            end--;
        int at = end;
        while (at > 0 && !is_blank(text[at - 1]))
            at--;
        if (at == end) break;
        begin[words] = at;
        length[words] = end - at;
        words++;
        end = at;
    }
    // The first word is always the output's name.
    const int options = words > 0 && begin[words - 1] == 0 ? words - 1 : words;
    int used = 0;
    if (used + 2 <= options && is_number(text + begin[used], length[used], false) &&
        length[used + 1] == 4 && std::strncmp(text + begin[used + 1], "game", 4) == 0) {
        run.first_game = run.last_game = std::atoi(text + begin[used]);
        if (run.first_game < 1) return false;
        used += 2;
    }
    int numbers = 0;
    while (numbers < 2 && used + numbers < options &&
           is_number(text + begin[used + numbers], length[used + numbers], true))
        numbers++;
    if (numbers == 2) {
        if (!is_number(text + begin[used], length[used], false)) return false;
        run.engines = std::atoi(text + begin[used]);
        if (run.engines < 1 || run.engines > MAX_ENGINES) return false;
    }
    if (numbers >= 1) {
        run.seconds = std::atof(text + begin[used + numbers - 1]);
        if (!(run.seconds >= 0.0) || run.seconds > MAX_SECONDS) return false;
    }
    used += numbers;
    int name_end = used > 0 ? begin[used - 1] : int(std::strlen(text));
    while (name_end > 0 && is_blank(text[name_end - 1]))
        name_end--;
    if (name_end == 0) return false;
    std::snprintf(out_path, std::size_t(size), "%.*s", name_end, text);
    return true;
}
// ---------------------------------------------------------------------------
// Workers: other processes of this program, each with its own engine,
// annotating one game at a time into a file of its own beside the output,
// merged in the file's order.

struct Worker {
    platform::ChildProcess child;
    int game;       // being annotated, 0 when idle
    bool annotated; // the worker said its game was written
    int last_move;  // of the game, from the worker's line
    char input[IO_LINE_SIZE];
    int used;
};

// A job's file is named as a temporary file of this process beside the
// output, past the numbers safe_file_open tries, so that a run killed
// before it merged the file leaves it to the next run's clean-up.
constexpr int JOB_NAME_BASE = 100;

void job_path(const char* out_path, int game, char* buffer, int size) {
    std::snprintf(buffer, std::size_t(size), "%s.tmp-%ld-%d", out_path, long(getpid()),
                  JOB_NAME_BASE + game);
}

void worker_send(Worker& w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void worker_send(Worker& w, const char* format, ...) {
    char line[IO_LINE_SIZE + 64];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length <= 0 || length >= int(sizeof line)) return;
    for (int done = 0; done < length;) {
        const ssize_t n = write(w.child.to_child, line + done, std::size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += int(n);
    }
}

bool start_worker(Worker& w, const char* hash, int threads) {
    w = Worker{};
    w.child = platform::ChildProcess{-1, -1, -1};
    char exe[1024];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    platform::CommandWords words{};
    words.count = 0;
    std::size_t used = 0;
    const auto add_word = [&](const char* first, const char* rest) {
        const int length =
            std::snprintf(words.text + used, sizeof words.text - used, "%s%s", first, rest);
        if (length < 0 || used + std::size_t(length) + 1 > sizeof words.text) return false;
        words.argv[words.count++] = words.text + used;
        words.argv[words.count] = nullptr;
        used += std::size_t(length) + 1;
        return true;
    };
    if (!add_word(exe, "") || !add_word("-q", "")) return false;
    // A worker plays with the engine this run was given, however it was named.
    const char* command = option_get("EngineCommand");
    if (command != nullptr && std::strcmp(command, "<empty>") != 0 &&
        (!add_word("--engine=", command) || !add_word("--engine-dir=", option_get("EngineDir"))))
        return false;
    int error = 0;
    // SIGTERM when this process ends: the worker removes its temporary file.
    if (!platform::child_start(w.child, words, nullptr, -1, &error, SIGTERM)) return false;
    const XboardState& xs = xboard_state;
    if (xs.depth_limit) worker_send(w, "depth %d\n", xs.depth_max);
    if (hash != nullptr) worker_send(w, "memory %s\n", hash);
    if (threads > 0) worker_send(w, "cores %d\n", threads);
    return true;
}

// Reads what the worker wrote; true when its game is over (its "pong").
bool worker_read(Worker& w) {
    const ssize_t n =
        read(w.child.from_child, w.input + w.used, sizeof w.input - 1 - std::size_t(w.used));
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return false;
        w.annotated = false;
        return true; // the worker has ended
    }
    w.used += int(n);
    w.input[w.used] = '\0';
    bool over = false;
    char* line = w.input;
    for (char* end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
        *end = '\0';
        int game = 0;
        int games = 0;
        int move = 0;
        // The console may put its prompt before a line, and answer a ping twice.
        const char* progress = std::strstr(line, "game ");
        if (progress != nullptr &&
            std::sscanf(progress, "game %d of %d, move %d", &game, &games, &move) == 3)
            w.last_move = move;
        if (std::strstr(line, " annotated into ") != nullptr) w.annotated = true;
        const char* pong = std::strstr(line, "pong ");
        if (pong != nullptr && std::atoi(pong + 5) == w.game) over = true;
    }
    const int rest = w.used - int(line - w.input);
    std::memmove(w.input, line, std::size_t(rest) + 1);
    w.used = rest;
    if (w.used == int(sizeof w.input) - 1) w.used = 0; // a line too long for anything
    return over;
}

// Appends the job's file to the output and removes it.
bool merge_job(const char* path, FILE* file) {
    FILE* job = std::fopen(path, "rb");
    if (job == nullptr) return false;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, job)) > 0)
        std::fwrite(buffer, 1, n, file);
    const bool ok = std::ferror(job) == 0 && std::ferror(file) == 0;
    std::fclose(job);
    unlink(path);
    return ok;
}

// Annotates the file's games with run.engines workers into the open output;
// the number written, in order.
int annotate_with_workers(const char* in_path, const char* out_path, int games, FILE* file,
                          PgnFailure& failure, int* ended) {
    *ended = ENDED_NOT;
    const int count = run.engines < games ? run.engines : games;
    static Worker workers[MAX_ENGINES];
    static bool finished[GAME_MAX_WORKER_GAMES];
    static int last_moves[GAME_MAX_WORKER_GAMES];
    const UciOption* hash = uci_find_option("Hash");
    // The engines share the threads one engine would use (an external
    // engine may take every core by default), one each at least.
    const UciOption* threads = uci_find_option("Threads");
    const int share = threads != nullptr ? std::max(1, std::atoi(threads->value) / count) : 0;
    int started = 0;
    for (; started < count; started++)
        if (!start_worker(workers[started], hash != nullptr ? hash->value : nullptr, share)) break;
    if (started == 0) {
        pgn_fail(failure, "annotate(): can't start a worker: %s\n", std::strerror(errno));
        return 0;
    }
    // Seconds per position as the worker is to search them (its depth is set).
    double seconds = 0.0;
    int depth = 0;
    search_limits(&seconds, &depth);
    int next = 1;
    int merged = 0;
    bool stopping = false;
    bool failed = false;
    char path[platform::SAFE_FILE_PATH_SIZE + 32];
    for (;;) {
        int busy = 0;
        for (int i = 0; i < started; i++) {
            Worker& w = workers[i];
            if (w.game == 0 && !stopping && !failed && next <= games &&
                next < GAME_MAX_WORKER_GAMES) {
                w.game = next++;
                w.annotated = false;
                job_path(out_path, w.game, path, sizeof path);
                // The name cannot hold a line break: the output's came as one line.
                // The seconds as plain digits: "%g" writes an exponent below
                // 0.0001, which the worker would take for a part of the name.
                worker_send(w, "annotate %s %s %.9f 1 game %d\nping %d\n", in_path, path, seconds,
                            w.game, w.game);
                to_front_end("annotate progress %d %d %d", w.game, games, 1);
            }
            if (w.game != 0) busy++;
        }
        if (busy == 0) break;
        pollfd ready[MAX_ENGINES];
        for (int i = 0; i < started; i++)
            ready[i] = pollfd{workers[i].game != 0 ? workers[i].child.from_child : -1, POLLIN, 0};
        if (poll(ready, nfds_t(started), 200) < 0 && errno != EINTR) break;
        for (int i = 0; i < started; i++) {
            Worker& w = workers[i];
            if (w.game == 0 || (ready[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            if (!worker_read(w)) continue;
            if (w.annotated) {
                finished[w.game] = true;
                last_moves[w.game] = w.last_move;
            } else if (!failed) {
                failed = true;
                pgn_fail(failure, "annotate(): a worker could not annotate game %d\n", w.game);
            }
            w.game = 0;
        }
        while (merged + 1 < next && finished[merged + 1]) {
            job_path(out_path, merged + 1, path, sizeof path);
            finished[merged + 1] = false;
            if (!merge_job(path, file)) {
                if (!failed) pgn_fail(failure, "annotate(): write(): %s\n", std::strerror(errno));
                failed = true;
                break;
            }
            merged++;
            to_front_end("annotate game %d %d %d", merged, games, last_moves[merged]);
        }
        if (!stopping && stop_asked()) {
            stopping = true;
            *ended = ENDED_STOPPED;
        }
    }
    for (int i = 0; i < started; i++)
        platform::child_stop(workers[i].child, 2000);
    // Games annotated after a gap are not kept.
    for (int game = merged + 1; game < next; game++) {
        job_path(out_path, game, path, sizeof path);
        unlink(path);
        finished[game] = false;
    }
    if (merged < games && !failed && *ended == ENDED_NOT && next > GAME_MAX_WORKER_GAMES - 1)
        pgn_fail(failure, "annotate(): more than %d games for the workers\n",
                 GAME_MAX_WORKER_GAMES - 1);
    return merged;
}

// The input as a regular file the reader can read twice: a FIFO or a
// device is read once into a temporary file beside the output.
bool regular_input(const char* in_path, const char* out_path, platform::SafeFile& copy,
                   bool* copied, PgnFailure& failure) {
    *copied = false;
    struct stat info;
    if (stat(in_path, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return true;
    FILE* from = std::fopen(in_path, "rb");
    if (from == nullptr) return true; // the reader says why
    FILE* to = open_temporary(copy, out_path, failure);
    if (to == nullptr) {
        std::fclose(from);
        return false;
    }
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        std::fwrite(buffer, 1, n, to);
    const bool ok = std::ferror(from) == 0 && std::fflush(to) == 0 && std::ferror(to) == 0;
    std::fclose(from);
    if (!ok) {
        pgn_fail(failure, "annotate(): can't read \"%s\": %s\n", in_path, std::strerror(errno));
        platform::safe_file_discard(copy);
        return false;
    }
    *copied = true;
    return true;
}

// An output that exists and is not a regular file is refused: it is never
// renamed over, and a FIFO or a device is not written into either.
bool output_refused(const char* out_path, PgnFailure& failure) {
    struct stat info;
    if (lstat(out_path, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return false;
    return !pgn_fail(failure, "annotate(): \"%s\" is not a regular file: not replaced\n", out_path);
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

double move_accuracy(double before, double after) {
    if (after >= before) return 100.0;
    const double accuracy = 103.1668 * std::exp(-0.04354 * (before - after)) - 3.1669;
    return accuracy < 0.0 ? 0.0 : accuracy > 100.0 ? 100.0 : accuracy;
}

void annotate_games(const char* in_path, const char* out_text) {
    log_line("VARLOCK ANNOTATE \"%s\" INTO \"%s\"\n", in_path, out_text);
    PgnFailure failure{};
    PgnFailure error{}; // the PGN error that ends the games, reported after them
    static char out_path[platform::SAFE_FILE_PATH_SIZE];
    if (!read_run_words(out_text, out_path, sizeof out_path)) {
        pgn_fail(failure, "annotate(): bad seconds, engines or game after \"%s\"\n", in_path);
        report_failure(failure);
        to_front_end("annotate failed");
        return;
    }
    const bool worker = run.first_game > 0;
    // A worker leads a process group of its own: a Ctrl-C at the parent's
    // terminal reaches the parent alone, which decides what it stops.
    if (worker) worker_parent = getppid();
    platform::safe_file_remove_stale(out_path);
    const bool chess960 = option_bool("Chess960");
    // The reader holds its own file buffer: too large for the thread's stack.
    PgnReader* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    platform::SafeFile input_copy;
    bool copied = false;
    static char input[platform::SAFE_FILE_PATH_SIZE];
    text_copy(input, sizeof input, in_path);
    int games = 0;
    if (reader == nullptr) {
        pgn_fail(failure, "my_malloc(): malloc(): %s\n", std::strerror(errno));
    } else if (output_refused(out_path, failure)) {
    } else if (!regular_input(in_path, out_path, input_copy, &copied, failure)) {
    } else {
        if (copied) text_copy(input, sizeof input, input_copy.temporary);
        if (count_games(*reader, input, &games, error, failure) && games == 0 &&
            error.message[0] == '\0')
            pgn_fail(failure, "annotate(): no game in \"%s\"\n", in_path);
    }
    platform::SafeFile output;
    FILE* file = nullptr;
    if (failure.message[0] == '\0' && games > 0) file = open_temporary(output, out_path, failure);
    if (file == nullptr) {
        std::free(reader);
        record_free(record);
        if (copied) platform::safe_file_discard(input_copy);
        option_store("Chess960", chess960 ? "true" : "false");
        if (failure.message[0] != '\0') report_failure(failure);
        if (error.message[0] != '\0') report_failure(error);
        to_front_end("annotate failed");
        return;
    }

    // The game's search, if one runs, waits; so does the engine's book. The
    // engine analyses.
    const bool resume = game_state.state != STATE_WAIT;
    if (uci_engine.go_count > 0) uci_stop_wait();
    char own_book[UCI_VALUE_SIZE];
    own_book_value(own_book, sizeof own_book);
    if (own_book[0] != '\0') uci_setoption(OWN_BOOK, "%s", "false");
    uci_setoption("UCI_AnalyseMode", "%s", "true");
    score_scale = engine_is_external() ? 1.0 : OWN_ENGINE_SCALE;

    int ended = ENDED_NOT;
    int written;
    int share = games;
    if (run.engines > 1 && games > 1 && !worker) {
        written = annotate_with_workers(input, out_path, games, file, failure, &ended);
    } else {
        written = annotate_file(*reader, input, games, file, failure, &ended);
        if (run.first_game > 0)
            share = (run.last_game > 0 && run.last_game < games ? run.last_game : games) -
                    run.first_game + 1;
    }
    std::free(reader);
    record_free(record);
    if (copied) platform::safe_file_discard(input_copy);
    const bool complete = written == share;

    uci_setoption("UCI_AnalyseMode", "%s", "false");
    option_store("Chess960", chess960 ? "true" : "false");
    uci_setoption("UCI_Chess960", "%s", chess960 ? "true" : "false");
    if (own_book[0] != '\0') uci_setoption(OWN_BOOK, "%s", own_book);
    if (resume) state_update();

    if (ended == ENDED_STOPPED)
        pgn_fail(failure, "annotate(): stopped after %d of %d games\n", written, share);
    else
        stop_asked(); // a Ctrl-C that came too late for the run
    const bool saved =
        ended != ENDED_ORPHANED && !orphaned() && finish_output(output, written > 0, failure);
    if (ended == ENDED_ORPHANED) platform::safe_file_discard(output);
    if (!complete || !saved) report_failure(failure);
    if (error.message[0] != '\0') report_failure(error);
    if (saved) {
        to_front_end("annotate done %d %s", written, out_path);
    } else {
        to_front_end("annotate failed");
    }
}

} // namespace adapter
