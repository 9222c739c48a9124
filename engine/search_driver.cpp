// The search driver: book move or iterative deepening over the one root
// loop, ended by the stop rules of time_control, the periodic check, and the
// progress lines.
#include "engine/search_driver.h"

#include <algorithm>
#include <cstdio>
#include <memory>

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
// Nodes between a helper's checks of the stop signal.
constexpr int HELPER_CHECK_INTERVAL = 4096;
// Nodes between periodic checks at least, so that a small node budget of a
// strength level is kept closely.
constexpr int MIN_CHECK_INTERVAL = 100;

MoveList root_list;
EngineBoard search_board;
// The game position of the running search: every iteration restarts from it.
const EngineBoard* running_game = nullptr;

// One root move of an iteration: its last value, its bound kind and its
// variation (starting with the move).
struct RootLine {
    uint16_t move;
    int16_t key; // its place in the order: the value, or -MATE_VALUE below the lines' floor
    int value;
    int bound;
    uint16_t pv[PV_CAPACITY];
};

// The root moves of a thread's last iteration in the order searched, and
// their ranking, best first. Every search thread has its own.
struct RootLines {
    RootLine line[MOVE_LIST_CAPACITY];
    int order[MOVE_LIST_CAPACITY];
};

thread_local std::unique_ptr<RootLines> thread_lines;

RootLines& root_lines() {
    if (!thread_lines) thread_lines.reset(new RootLines);
    return *thread_lines;
}

// The root moves "go searchmoves" named (none: no restriction).
uint16_t allowed_moves[MOVE_LIST_CAPACITY];
int allowed_count = 0;

bool list_holds(const MoveList& list, uint16_t move) {
    for (int i = 0; i < list.count; i++)
        if (list.moves[i] == move) return true;
    return false;
}

// Keeps the legal moves the restriction names, in their generation order;
// when it names none of them, the search keeps every legal move.
void apply_search_moves(MoveList& list) {
    if (allowed_count == 0) return;
    MoveList kept;
    kept.count = 0;
    for (int i = 0; i < list.count; i++) {
        for (int j = 0; j < allowed_count; j++) {
            if (allowed_moves[j] != list.moves[i]) continue;
            kept.moves[kept.count++] = list.moves[i];
            break;
        }
    }
    if (kept.count == 0) return;
    list.count = kept.count;
    for (int i = 0; i < kept.count; i++)
        list.moves[i] = kept.moves[i];
}

// Root lines searched with exact values, and the number of them shown
// ("MultiPV"); a strength level searches more lines than it shows.
int search_lines = 1;
int shown_lines = 1;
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
    s.check = periodic_check;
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

// The score as "cp N", or "mate N" in moves (negative when mated).
void score_text(int value, char* buffer, int size) {
    if (value > MATE_BOUND || value < -MATE_BOUND) {
        const int mate = value > 0 ? (MATE_VALUE - value + 1) / 2 : -((MATE_VALUE + value) / 2);
        std::snprintf(buffer, size_t(size), "mate %d", mate);
    } else {
        std::snprintf(buffer, size_t(size), "cp %d", value);
    }
}

// "info depth ... score ... pv ..." of a variation; number is its place
// among several lines ("multipv"), 0 for the single line.
void send_variation(int depth, int number, int value, int bound, const uint16_t* pv) {
    SearchStatus& s = search_status;
    update_search_clock();
    char pv_text[PV_TEXT_SIZE];
    pv_to_text(pv, pv_text, sizeof pv_text);
    char place[24] = "";
    if (number > 0) std::snprintf(place, sizeof place, " multipv %d", number);
    char score[32];
    score_text(value, score, sizeof score);
    const char* bound_text = bound == BOUND_LOWER   ? " lowerbound"
                             : bound == BOUND_UPPER ? " upperbound"
                                                    : "";
    send_line("info depth %d seldepth %d%s score %s%s time %.0f nodes %lld pv %s", depth,
              s.max_height, place, score, bound_text, s.elapsed * 1000.0,
              static_cast<long long>(s.nodes), pv_text);
}

// The new best move of an iteration.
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
        send_variation(depth, 1, line.value, line.bound, line.pv);
        note_score_fall();
    }
}

// What an iteration does first: the root counts as a node, every move's
// score is cleared (a move left unsearched ranks last); true when the only
// legal move answers a check (it gets the single-reply extension).
bool begin_root_iteration(MoveList& list, EngineBoard& board, RootLines& lines) {
    SearchStatus& s = search_status;
    s.nodes++;
    s.check_countdown--;
    for (int i = 0; i < list.count; i++) {
        list.scores[i] = NO_SCORE;
        lines.line[i].move = list.moves[i];
        lines.line[i].key = NO_SCORE;
    }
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

// Ranks the lines best first, in a stable order (ties keep their previous
// order), and puts the list in that order.
void rank_lines(MoveList& list, RootLines& lines) {
    for (int i = 0; i < list.count; i++) {
        int j = i;
        while (j > 0 && lines.line[lines.order[j - 1]].key < lines.line[i].key) {
            lines.order[j] = lines.order[j - 1];
            j--;
        }
        lines.order[j] = i;
    }
    for (int i = 0; i < list.count; i++) {
        list.moves[i] = lines.line[lines.order[i]].move;
        list.scores[i] = lines.line[lines.order[i]].key;
    }
}

// After a completed iteration: the shown lines when there are several, and
// the best ones kept for a strength level's choice.
void end_lines_iteration(int depth) {
    const RootLines& lines = root_lines();
    if (shown_lines > 1) {
        for (int n = 0; n < shown_lines; n++) {
            const RootLine& line = lines.line[lines.order[n]];
            send_variation(depth, n + 1, line.value, line.bound, line.pv);
        }
    }
    if (completed_frozen) return;
    completed_count = std::min(search_lines, PICK_ROOM);
    completed_depth = depth;
    for (int n = 0; n < completed_count; n++)
        completed_lines[n] = lines.line[lines.order[n]];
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
        search_root(list, search_board, depth, search_lines, false);
        end_lines_iteration(depth);
        send_iteration_end(depth);
        s.can_stop = true;
        if (depth == 1) {
            if (list.count >= 2 && list.scores[0] - list.scores[1] > EASY_MOVE_MARGIN)
                s.easy_move = true;
        } else {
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

// Adds this helper thread's nodes and table use since its last report to
// the shared counts.
void publish_helper_progress() {
    SearchStatus& s = search_status;
    helper_nodes.fetch_add(s.nodes - s.nodes_published, std::memory_order_relaxed);
    s.nodes_published = s.nodes;
    helper_table_used.fetch_add(hash_table.used - s.table_used_published,
                                std::memory_order_relaxed);
    s.table_used_published = hash_table.used;
}

// A helper's periodic check: it only counts and stops.
void helper_check() {
    search_status.check_countdown = search_status.check_interval;
    publish_helper_progress();
    if (helpers_stop.load(std::memory_order_relaxed)) throw SearchAbandoned{};
}

// Helpers of odd number start one iteration deeper than the engine thread,
// so that the threads spread over two depths. Their iterations are silent:
// the results reach the engine thread only through the hash table.
void helper_search(int index, EngineBoard& board, const EngineBoard& game, MoveList& list) {
    SearchStatus& s = search_status;
    s = SearchStatus{};
    s.check = helper_check;
    s.check_interval = HELPER_CHECK_INTERVAL;
    s.check_countdown = HELPER_CHECK_INTERVAL;
    reset_ordering_tables();
    try {
        for (int depth = 1 + (index + 1) % 2; depth <= MAX_ITERATION_DEPTH; depth++) {
            board_duplicate(board, game);
            search_root(list, board, depth, 1, true);
        }
    } catch (const SearchAbandoned&) {
    }
    publish_helper_progress();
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
    allowed_count = 0;
    helper_nodes.store(0, std::memory_order_relaxed);
    platform::stop_watch_clear(search_timer);
}

void restrict_search_moves(const uint16_t* moves, int count) {
    allowed_count = std::clamp(count, 0, MOVE_LIST_CAPACITY);
    for (int i = 0; i < allowed_count; i++)
        allowed_moves[i] = moves[i];
}

void run_search(const EngineBoard& game) {
    SearchStatus& s = search_status;
    running_game = &game;

    board_duplicate(search_board, game);
    gen_legal_move_list(root_list, search_board);
    const int legal_count = root_list.count;
    apply_search_moves(root_list);

    shown_lines = std::clamp(option_spin(OPTION_MULTI_PV), 1, MAX_LINES);
    // Several lines are asked for in analysis, which a book move cannot give;
    // a book move the search is not to consider is no answer either.
    if (option_check(OPTION_OWN_BOOK) && !search_limits.infinite && shown_lines == 1) {
        const int move = book_choose_move(game);
        if (move != MOVE_NONE && list_holds(root_list, uint16_t(move))) {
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

    // Only a position without a choice is searched shallowly, not a choice
    // narrowed to one move.
    if (legal_count <= 1) {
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
    search_lines = std::max(std::min(search_lines, root_list.count), 1);
    shown_lines = std::min(shown_lines, search_lines);

    try {
        platform::stop_watch_clear(search_timer);
        platform::stop_watch_start(search_timer);
        table_new_generation();
        reset_ordering_tables();
        read_search_options(root_list, search_board);
        // A level is measured at one thread: helpers would make it stronger.
        helpers_start(game, root_list, strength.active ? 1 : option_spin(OPTION_THREADS),
                      helper_search);
        iterate();
    } catch (const SearchAbandoned&) {
        update_search_clock();
    }
    helpers_finish();
    if (strength.active) apply_strength_choice();
}

int search_root(MoveList& list, EngineBoard& board, int depth, int lines, bool silent) {
    SearchStatus& s = search_status;
    RootLines& room = root_lines();
    const bool single_reply = begin_root_iteration(list, board, room);
    // The first iteration values every move exactly for the easy-move rule,
    // which a helper does not apply.
    const bool full_width = depth == 1 && !silent;
    int top[MAX_LINES]; // values of the best lines so far, best first
    int top_count = 0;
    int best = NO_SCORE;
    uint16_t child_pv[PV_CAPACITY];

    for (int i = 0; i < list.count; i++) {
        const uint16_t move = list.moves[i];
        if (!silent) enter_root_move(list, i, depth);
        const int alpha = full_width || top_count < lines ? -MATE_VALUE : top[lines - 1];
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
                // A move that may beat the best one needs the time of an unsettled iteration.
                if (value > best) {
                    s.best_changed = true;
                    s.easy_move = false;
                    s.stop_wanted = false;
                }
                if (!silent) send_currmove();
                child_pv[0] = 0;
                value = -search_node(board, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
            }
        }
        unmake_move(board, move, undo);

        RootLine& line = room.line[i];
        line.value = value;
        line.bound = value <= alpha ? BOUND_UPPER : value >= MATE_VALUE ? BOUND_LOWER : BOUND_EXACT;
        line.key = static_cast<int16_t>(value <= alpha ? -MATE_VALUE
                                                       : (value < MATE_VALUE ? value : MATE_VALUE));
        list.scores[i] = line.key;
        copy_pv(line.pv, move, child_pv);
        if (value > alpha) {
            int j = std::min(top_count, lines - 1);
            while (j > 0 && top[j - 1] < value) {
                top[j] = top[j - 1];
                j--;
            }
            top[j] = value;
            if (top_count < lines) top_count++;
        }
        if (value > best) {
            // In the first iteration no move has been best before: a later
            // best there is no change of mind.
            if (i > 0 && !full_width) s.best_changed = true;
            best = value;
            if (!silent) report_best_line(line, depth);
        }
        // No later move can enter lines that all hold a won position.
        if (top_count == lines && top[lines - 1] >= MATE_VALUE) break;
    }

    rank_lines(list, room);
    if (!silent && hash_enabled && best >= -(MATE_VALUE - 1) && best <= MATE_VALUE - 1) {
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

void periodic_check() {
    SearchStatus& s = search_status;
    s.check_countdown = s.check_interval;
    update_search_clock();
    if (s.elapsed >= s.last_report_time + 1.0) {
        s.last_report_time = s.elapsed;
        send_line("info time %.0f nodes %lld nps %.0f cpuload %.0f", s.elapsed * 1000.0,
                  static_cast<long long>(s.nodes), s.nps, s.cpu_load * 1000.0);
        table_report();
    }
    poll_input();
    apply_check_stop_rules();
    if (search_should_leave()) throw SearchAbandoned{};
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
    const SearchStatus& s = search_status;
    send_variation(s.best_depth, 0, s.best_value, s.best_bound, s.principal_variation);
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
