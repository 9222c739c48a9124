// The search driver: book move or iterative deepening, ended by the stop
// rules of time_control, and the progress lines.
#include "engine/search_driver.h"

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

MoveList root_list;
EngineBoard search_board;
// The game position of the running search: every iteration restarts from it.
const EngineBoard* running_game = nullptr;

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

void iterate() {
    SearchStatus& s = search_status;
    MoveList& list = root_list;
    for (int depth = 1; depth <= MAX_ITERATION_DEPTH; depth++) {
        send_line("info depth %d", depth);
        s.worse_now = false;
        s.best_changed = false;
        board_duplicate(search_board, *running_game);
        if (depth == 1) {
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
    timer_clear(search_timer);
}

void run_search(const EngineBoard& game) {
    SearchStatus& s = search_status;
    running_game = &game;

    if (option_check(OPTION_OWN_BOOK) && !search_limits.infinite) {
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

    try {
        timer_clear(search_timer);
        timer_start(search_timer);
        table_new_generation();
        reset_ordering_tables();
        read_search_options(root_list, search_board);
        helpers_start(game, root_list, option_spin(OPTION_THREADS));
        iterate();
    } catch (const SearchAbandoned&) {
        update_search_clock();
    }
    helpers_finish();
}

int search_root_moves(MoveList& list, EngineBoard& board, int depth, bool full_width) {
    SearchStatus& s = search_status;
    s.nodes++;
    s.check_countdown--;

    for (int i = 0; i < list.count; i++)
        list.scores[i] = NO_SCORE;
    int alpha = -MATE_VALUE;
    int best = NO_SCORE;
    CheckerSet checkers;
    find_checkers(checkers, board);
    const bool single_reply = checkers.count > 0 && list.count == 1;
    uint16_t child_pv[PV_CAPACITY];

    for (int i = 0; i < list.count; i++) {
        const uint16_t move = list.moves[i];
        s.root_move = move;
        s.root_move_index = i;
        s.root_move_count = list.count;
        s.root_depth = depth;
        send_currmove();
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
        if (!move_to_text(pv[i], move_text, sizeof move_text)) break;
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

void send_currmove() {
    SearchStatus& s = search_status;
    update_search_clock();
    if (s.elapsed < 1.0) return;
    char move_text[8];
    move_to_text(static_cast<uint16_t>(s.root_move), move_text, sizeof move_text);
    send_line("info currmove %s currmovenumber %d", move_text, s.root_move_index + 1);
}

} // namespace engine
