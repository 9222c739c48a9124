// The search driver: book move or iterative deepening, ended by the stop
// rules of time_control, and the progress lines.
#include "engine/search_driver.h"

#include <algorithm>
#include <cstdio>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/io.h"
#include "engine/make_move.h"
#include "engine/move_ordering.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/own_book.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/strength.h"
#include "engine/threads.h"
#include "engine/time_control.h"

namespace engine {

namespace {

constexpr int EASY_MOVE_MARGIN = 149; // the first root move must lead the second by more
constexpr int SCORE_FALL = 49;        // a fall by more is "worse"
constexpr int ONLY_MOVE_DEPTH = 4;    // iteration depth for 0 or 1 legal moves
constexpr int ROOT_KEY_MASK = 0x3FFF;
// Room for the longest variation: "e7e8q " per move.
constexpr int PV_TEXT_SIZE = PV_CAPACITY * 6 + 1;
constexpr int MAX_LINES = 256; // the most the MultiPV option gives
// Nodes between periodic checks at least, so that a small node budget of a
// strength level is kept closely.
constexpr int MIN_CHECK_INTERVAL = 100;

MoveList root_list;
EngineBoard search_board;
// The game position of the running search: every iteration restarts from it.
const EngineBoard* running_game = nullptr;

// One root move of a search of several lines: its last value, its bound
// kind and its variation (starting with the move).
struct RootLine {
    uint16_t move;
    int16_t key; // its place in the order: the value, or -MATE_VALUE below the lines' floor
    int value;
    int bound;
    uint16_t pv[PV_CAPACITY];
};

// Root lines searched with exact values, and the number of them shown
// ("MultiPV"); a strength level searches more lines than it shows.
int search_lines = 1;
int shown_lines = 1;
RootLine root_lines[MOVE_LIST_CAPACITY];
int line_order[MOVE_LIST_CAPACITY];
StrengthPlan strength;
// The best lines of the last completed iteration, for the strength level's choice.
constexpr int PICK_ROOM = 8;
RootLine completed_lines[PICK_ROOM];
int completed_count = 0;
int completed_depth = 0;
// The level's budget was used up: deeper iterations (of a ponder or
// infinite search that goes on) no longer change the lines chosen from.
bool completed_frozen = false;

void status_reset() {
    SearchStatus& s = search_status;
    s.can_stop = false;
    s.stop_requested = false;
    s.check_countdown = CHECK_INTERVAL;
    s.check_interval = CHECK_INTERVAL;
    s.last_report_time = 0.0;
    s.best_move = MOVE_NONE;
    s.best_value = NO_SCORE;
    s.best_bound = 0;
    s.best_depth = 0;
    s.principal_variation[0] = 0;
    s.root_depth = 0;
    s.root_move = MOVE_NONE;
    s.root_move_index = 0;
    s.root_move_count = 0;
    s.last_value = NO_SCORE;
    s.worse_now = false;
    s.worse_before = false;
    s.best_changed = false;
    s.easy_move = false;
    s.stop_wanted = false;
    s.max_height = 0;
    s.nodes = 0;
    s.elapsed = 0.0;
    s.nps = 0.0;
    s.cpu_load = 0.0;
    s.helper = false;
    s.helper_nodes_seen = 0;
    s.nodes_published = 0;
    s.table_used_published = 0;
}

void send_iteration_end(int depth) {
    update_search_clock();
    send_line("info depth %d seldepth %d time %.0f nodes %lld nps %.0f", depth,
              search_status.max_height, search_status.elapsed * 1000.0,
              static_cast<long long>(search_status.nodes), search_status.nps);
}

void copy_pv(uint16_t* destination, uint16_t move, const uint16_t* child) {
    destination[0] = move;
    int i = 0;
    while (child[i] != 0 && i + 2 < PV_CAPACITY) {
        destination[i + 1] = child[i];
        i++;
    }
    destination[i + 1] = 0;
}

// Whether the score of the new best move fell from the previous
// iteration's, which asks for more time.
void note_score_fall() {
    SearchStatus& s = search_status;
    if (s.best_depth > 1) {
        if (s.best_value < s.last_value - SCORE_FALL) {
            s.worse_now = true;
            s.easy_move = false;
            s.stop_wanted = false;
        } else {
            s.worse_now = false;
        }
    }
}

// "info depth ... multipv n score ... pv ..." of one line.
void send_line_info(int depth, int number, const RootLine& line) {
    SearchStatus& s = search_status;
    update_search_clock();
    char pv_text[PV_TEXT_SIZE];
    pv_to_text(line.pv, pv_text, sizeof pv_text);
    const char* bound = line.bound == BOUND_LOWER   ? " lowerbound"
                        : line.bound == BOUND_UPPER ? " upperbound"
                                                    : "";
    const int value = line.value;
    char score[32];
    if (value > MATE_BOUND || value < -MATE_BOUND) {
        const int mate = value > 0 ? (MATE_VALUE - value + 1) / 2 : -((MATE_VALUE + value) / 2);
        std::snprintf(score, sizeof score, "mate %d", mate);
    } else {
        std::snprintf(score, sizeof score, "cp %d", value);
    }
    send_line("info depth %d seldepth %d multipv %d score %s%s time %.0f nodes %lld pv %s", depth,
              s.max_height, number, score, bound, s.elapsed * 1000.0,
              static_cast<long long>(s.nodes), pv_text);
}

// The new best move of an iteration of several lines.
void report_best_line(const RootLine& line, int depth) {
    SearchStatus& s = search_status;
    s.best_move = line.move;
    s.best_value = line.value;
    s.best_bound = line.bound;
    s.best_depth = depth;
    copy_pv(s.principal_variation, line.pv[0], line.pv + 1);
    if (shown_lines == 1) {
        send_pv_info();
    } else {
        send_line_info(depth, 1, line);
        note_score_fall();
    }
}

// What both root loops do first: the root counts as a node, every move's
// score is cleared; true when the only legal move answers a check (it gets
// the single-reply extension).
bool begin_root_iteration(MoveList& list, EngineBoard& board) {
    SearchStatus& s = search_status;
    s.nodes++;
    s.check_countdown--;
    for (int i = 0; i < list.count; i++)
        list.scores[i] = NO_SCORE;
    CheckerSet checkers;
    find_checkers(checkers, board);
    return checkers.count > 0 && list.count == 1;
}

// The root move about to be searched, as "currmove" reports it.
void enter_root_move(const MoveList& list, int index, int depth) {
    SearchStatus& s = search_status;
    s.root_move = list.moves[index];
    s.root_move_index = index;
    s.root_move_count = list.count;
    s.root_depth = depth;
    send_currmove();
}

// One iteration over the root moves keeping search_lines of them exact: a
// move is searched against the value of the last of the best lines so far
// (a full window while there are fewer). Leaves list best first, and
// root_lines in the order searched, ranked first through line_order;
// returns the best value (NO_SCORE with no move).
int search_root_lines(MoveList& list, EngineBoard& board, int depth, bool full_width) {
    SearchStatus& s = search_status;
    const bool single_reply = begin_root_iteration(list, board);
    int top[MAX_LINES]; // values of the best lines so far, best first
    int top_count = 0;
    int best = NO_SCORE;
    uint16_t child_pv[PV_CAPACITY];

    for (int i = 0; i < list.count; i++) {
        const uint16_t move = list.moves[i];
        enter_root_move(list, i, depth);
        const int alpha =
            full_width || top_count < search_lines ? -MATE_VALUE : top[search_lines - 1];
        const int new_depth = child_depth(depth, move, board, single_reply, true);
        UndoRecord undo;
        make_move(board, move, undo);
        child_pv[0] = 0;
        int value;
        if (alpha == -MATE_VALUE) {
            value = -search_node(board, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
        } else {
            value = -search_node(board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT);
            if (value > alpha) {
                if (value > best) {
                    s.easy_move = false;
                    s.stop_wanted = false;
                }
                send_currmove();
                child_pv[0] = 0;
                value = -search_node(board, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
            }
        }
        unmake_move(board, move, undo);

        RootLine& line = root_lines[i];
        line.move = move;
        line.value = value;
        line.bound = value <= alpha ? BOUND_UPPER : value >= MATE_VALUE ? BOUND_LOWER : BOUND_EXACT;
        line.key = static_cast<int16_t>(value <= alpha ? -MATE_VALUE
                                                       : (value < MATE_VALUE ? value : MATE_VALUE));
        list.scores[i] = line.key;
        copy_pv(line.pv, move, child_pv);
        if (value > alpha) {
            int j = std::min(top_count, search_lines - 1);
            while (j > 0 && top[j - 1] < value) {
                top[j] = top[j - 1];
                j--;
            }
            top[j] = value;
            if (top_count < search_lines) top_count++;
        }
        if (value > best) {
            if (i > 0) s.best_changed = true;
            best = value;
            report_best_line(line, depth);
        }
    }

    // Best first, in a stable order (ties keep their previous order).
    for (int i = 0; i < list.count; i++) {
        int j = i;
        while (j > 0 && root_lines[line_order[j - 1]].key < root_lines[i].key) {
            line_order[j] = line_order[j - 1];
            j--;
        }
        line_order[j] = i;
    }
    for (int i = 0; i < list.count; i++) {
        list.moves[i] = root_lines[line_order[i]].move;
        list.scores[i] = root_lines[line_order[i]].key;
    }
    if (hash_enabled && best >= -(MATE_VALUE - 1) && best <= MATE_VALUE - 1) {
        store_pv_in_table(s.principal_variation, board);
    }
    return best;
}

// After a completed iteration of several lines: the shown lines, and the
// best ones kept for a strength level's choice.
void end_lines_iteration(int depth) {
    if (shown_lines > 1) {
        for (int n = 0; n < shown_lines; n++)
            send_line_info(depth, n + 1, root_lines[line_order[n]]);
    }
    if (completed_frozen) return;
    completed_count = std::min(search_lines, PICK_ROOM);
    completed_depth = depth;
    for (int n = 0; n < completed_count; n++)
        completed_lines[n] = root_lines[line_order[n]];
}

// A strength level's move among the lines of the last iteration completed
// within its budget (an iteration given up later may have seen more; the
// level does not).
void apply_strength_choice() {
    SearchStatus& s = search_status;
    if (completed_count < 2) return;
    int values[PICK_ROOM];
    for (int n = 0; n < completed_count; n++)
        values[n] = completed_lines[n].value;
    const int pick = strength_pick(strength, values, completed_count, strength_random());
    const RootLine& line = completed_lines[pick];
    if (line.move == s.best_move && s.best_depth == completed_depth) return;
    s.best_move = line.move;
    s.best_value = line.value;
    s.best_bound = line.bound;
    s.best_depth = completed_depth;
    copy_pv(s.principal_variation, line.pv[0], line.pv + 1);
    if (shown_lines == 1) send_pv_info();
}

void iterate() {
    SearchStatus& s = search_status;
    MoveList& list = root_list;
    for (int depth = 1; depth <= MAX_ITERATION_DEPTH; depth++) {
        send_line("info depth %d", depth);
        s.worse_now = false;
        s.best_changed = false;
        board_duplicate(search_board, *running_game);
        if (search_lines > 1) {
            search_root_lines(list, search_board, depth, depth == 1);
            end_lines_iteration(depth);
            send_iteration_end(depth);
            s.can_stop = true;
            if (depth == 1 && list.count >= 2 && list.scores[0] - list.scores[1] > EASY_MOVE_MARGIN)
                s.easy_move = true;
            if (depth > 1) {
                s.worse_before = s.worse_now;
                s.worse_now = false;
            }
        } else if (depth == 1) {
            search_root_moves(list, search_board, depth, true);
            send_iteration_end(depth);
            s.can_stop = true;
            if (list.count >= 2 && list.scores[0] - list.scores[1] > EASY_MOVE_MARGIN)
                s.easy_move = true;
        } else {
            search_root_moves(list, search_board, depth, false);
            send_iteration_end(depth);
            s.can_stop = true;
            s.worse_before = s.worse_now;
            s.worse_now = false;
        }
        s.last_value = s.best_value;
        apply_iteration_stop_rules(depth);
        if (strength.active && s.nodes >= strength.soft_nodes) {
            s.stop_wanted = true;
            completed_frozen = true;
        }
        if (search_should_leave()) return;
    }
}

} // namespace

void reset_search_state() {
    search_limits.infinite = false;
    search_limits.has_depth_limit = false;
    search_limits.depth_limit = 0;
    search_limits.has_time_limit = false;
    search_limits.soft_time = 0.0;
    search_limits.hard_time = 0.0;
    search_limits.has_node_limit = false;
    search_limits.node_limit = 0;
    status_reset();
    helper_nodes.store(0, std::memory_order_relaxed);
    platform::stop_watch_clear(search_timer);
}

void run_search(const EngineBoard& game) {
    SearchStatus& s = search_status;
    running_game = &game;

    shown_lines = std::clamp(option_spin(OPTION_MULTI_PV), 1, MAX_LINES);
    // Several lines are asked for in analysis, which a book move cannot give.
    if (option_check(OPTION_OWN_BOOK) && !search_limits.infinite && shown_lines == 1) {
        const int move = book_choose_move(game);
        if (move != MOVE_NONE) {
            s.best_move = move;
            s.best_value = 1;
            s.best_bound = BOUND_EXACT;
            s.best_depth = 1;
            s.principal_variation[0] = static_cast<uint16_t>(move);
            s.principal_variation[1] = 0;
            send_pv_info();
            return;
        }
    }

    board_duplicate(search_board, game);
    gen_legal_move_list(root_list, search_board);
    if (root_list.count <= 1) {
        search_limits.has_depth_limit = true;
        search_limits.depth_limit = ONLY_MOVE_DEPTH;
    }
    search_lines = shown_lines;
    strength = option_check(OPTION_LIMIT_STRENGTH) ? strength_plan_for(option_spin(OPTION_ELO))
                                                   : StrengthPlan{};
    completed_count = 0;
    completed_frozen = false;
    if (strength.active) {
        search_lines = std::max(search_lines, strength.lines);
        if (!search_limits.has_node_limit || search_limits.node_limit > strength.hard_nodes) {
            search_limits.has_node_limit = true;
            search_limits.node_limit = strength.hard_nodes;
        }
        const long long interval = std::max<long long>(strength.soft_nodes / 4, MIN_CHECK_INTERVAL);
        if (interval < s.check_interval) {
            s.check_interval = int(interval);
            s.check_countdown = int(interval);
        }
    }
    search_lines = std::min(search_lines, root_list.count);
    shown_lines = std::min(shown_lines, std::max(search_lines, 1));

    try {
        platform::stop_watch_clear(search_timer);
        platform::stop_watch_start(search_timer);
        table_new_generation();
        reset_ordering_tables();
        read_search_options(root_list, search_board);
        // A level is measured at one thread: helpers would make it stronger.
        helpers_start(game, root_list, strength.active ? 1 : option_spin(OPTION_THREADS));
        iterate();
    } catch (const SearchAbandoned&) {
        update_search_clock();
    }
    helpers_finish();
    if (strength.active) apply_strength_choice();
}

int search_root_moves(MoveList& list, EngineBoard& board, int depth, bool full_width) {
    SearchStatus& s = search_status;
    const bool single_reply = begin_root_iteration(list, board);
    int alpha = -MATE_VALUE;
    int best = NO_SCORE;
    uint16_t child_pv[PV_CAPACITY];

    for (int i = 0; i < list.count; i++) {
        const uint16_t move = list.moves[i];
        enter_root_move(list, i, depth);
        const int new_depth = child_depth(depth, move, board, single_reply, true);
        UndoRecord undo;
        make_move(board, move, undo);
        child_pv[0] = 0;
        int value;
        if (best == NO_SCORE || full_width) {
            value = -search_node(board, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
        } else {
            value = -search_node(board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT);
            if (value > alpha) {
                s.best_changed = true;
                s.easy_move = false;
                s.stop_wanted = false;
                send_currmove();
                child_pv[0] = 0;
                value = -search_node(board, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
            }
        }
        unmake_move(board, move, undo);
        list.scores[i] = static_cast<int16_t>(
            value <= alpha ? -MATE_VALUE : (value < MATE_VALUE ? value : MATE_VALUE));

        if (value > best && (value > alpha || i == 0)) {
            s.best_move = move;
            s.best_value = value;
            s.best_bound = (alpha < value && value < MATE_VALUE) ? BOUND_EXACT
                           : value >= MATE_VALUE                 ? BOUND_LOWER
                                                                 : BOUND_UPPER;
            s.best_depth = depth;
            copy_pv(s.principal_variation, move, child_pv);
            send_pv_info();
            if (value > alpha) {
                if (!full_width) alpha = value;
                if (value >= MATE_VALUE) {
                    best = value;
                    break;
                }
            }
        }
        if (value > best) best = value;
    }

    sort_by_score(list);
    if (hash_enabled && best >= -(MATE_VALUE - 1) && best <= MATE_VALUE - 1) {
        store_pv_in_table(s.principal_variation, board);
    }
    return best;
}

void read_search_options(MoveList& list, EngineBoard& board) {
    load_search_options();
    for (int i = 0; i < list.count; i++) {
        const int move = list.moves[i];
        const int key = ((move * 4) & ROOT_KEY_MASK) + ((move >> 12) & 3);
        list.scores[i] = static_cast<int16_t>(-key);
    }
    sort_by_score(list);
    int hash_move = 0;
    if (hash_enabled) {
        int move, min_depth, max_depth, min_value, max_value;
        if (table_probe(board.hash_key, &move, &min_depth, &max_depth, &min_value, &max_value))
            hash_move = move;
    }
    score_root_or_evasions(list, board, 0, hash_move);
    sort_by_score(list);
}

int pv_to_text(const uint16_t* pv, char* buffer, int size) {
    if (size <= 0) return 0;
    buffer[0] = '\0';
    int length = 0;
    int written = 0;
    for (int i = 0; i < PV_CAPACITY && pv[i] != 0; i++) {
        char move_text[8];
        if (!move_to_text(pv[i], search_board, move_text, sizeof move_text)) break;
        int move_length = 0;
        while (move_text[move_length] != '\0')
            move_length++;
        const int needed = move_length + (written > 0 ? 1 : 0);
        if (length + needed + 1 > size) break;
        if (written > 0) buffer[length++] = ' ';
        for (int j = 0; j < move_length; j++)
            buffer[length++] = move_text[j];
        buffer[length] = '\0';
        written++;
    }
    return written;
}

void send_pv_info() {
    SearchStatus& s = search_status;
    update_search_clock();
    char pv_text[PV_TEXT_SIZE];
    pv_to_text(s.principal_variation, pv_text, sizeof pv_text);
    const char* bound = s.best_bound == BOUND_LOWER   ? " lowerbound"
                        : s.best_bound == BOUND_UPPER ? " upperbound"
                                                      : "";
    const int value = s.best_value;
    if (value > MATE_BOUND || value < -MATE_BOUND) {
        const int mate = value > 0 ? (MATE_VALUE - value + 1) / 2 : -((MATE_VALUE + value) / 2);
        send_line("info depth %d seldepth %d score mate %d%s time %.0f nodes %lld pv %s",
                  s.best_depth, s.max_height, mate, bound, s.elapsed * 1000.0,
                  static_cast<long long>(s.nodes), pv_text);
    } else {
        send_line("info depth %d seldepth %d score cp %d%s time %.0f nodes %lld pv %s",
                  s.best_depth, s.max_height, value, bound, s.elapsed * 1000.0,
                  static_cast<long long>(s.nodes), pv_text);
    }
    note_score_fall();
}

void send_currmove() {
    SearchStatus& s = search_status;
    update_search_clock();
    if (s.elapsed < 1.0) return;
    char move_text[8];
    move_to_text(static_cast<uint16_t>(s.root_move), search_board, move_text, sizeof move_text);
    send_line("info currmove %s currmovenumber %d", move_text, s.root_move_index + 1);
}

} // namespace engine
