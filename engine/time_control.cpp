// The search clock, the time budget and the stop rules.
#include "engine/time_control.h"

#include <algorithm>

#include "engine/board.h"
#include "engine/util.h"

namespace engine {

platform::StopWatch search_timer{engine_fatal, false, 0.0, 0.0, 0.0, 0.0};

namespace {

// Seconds kept back from a "movetime" for the answer to reach the interface.
constexpr double MOVE_TIME_MARGIN = 0.1;

constexpr double EASY_MOVE_SHARE = 0.2; // of the soft time
constexpr double STABLE_SHARE = 0.6;    // of the soft time

} // namespace

// A clock left at -1 makes time negative, so without a move time the limits stay untouched; a
// clock of 0 still sets a limit, with both times 0.
void set_time_budget(SearchLimits& limits, const GoClocks& clocks, int side_to_move,
                     bool ponder_allowed) {
    const bool white = side_to_move == WHITE;
    const double time = (white ? clocks.wtime : clocks.btime) / 1000.0;
    double increment = (white ? clocks.winc : clocks.binc) / 1000.0;
    if (increment < 0.0) increment = 0.0;
    int movestogo = clocks.movestogo;
    // Absent, zero and larger counts all become 30, which keeps the divisor below from being zero.
    if (movestogo < 1 || movestogo > 30) movestogo = 30;
    const int movetime = clocks.movetime;

    if (movetime >= 0) {
        limits.has_time_limit = true;
        // Five times the move time puts even the easy-move point (0.2 of it) no earlier than the
        // hard time, which therefore decides: 1000 ms gives soft 5.0, hard 0.9.
        limits.soft_time = 5.0 * (movetime / 1000.0);
        // Interfaces that give a fixed time per move flag the engine the
        // moment it is used up; the answer and its way back take time too.
        const double move_time = movetime / 1000.0;
        limits.hard_time = move_time - std::min(MOVE_TIME_MARGIN, move_time * 0.1);
    } else if (time >= 0.0) {
        limits.has_time_limit = true;
        double time_max = time * 0.95 - 1.0;
        if (time_max < 0.0) time_max = 0.0;
        // With 60 s left, a 1 s increment and no movestogo, time_max is 56 and allotment 56 + 29 =
        // 85: soft is 2.83 (3.54 with pondering), hard 42.5. Both are capped at time_max because
        // later increments cannot be spent yet.
        const double allotment = time_max + increment * (movestogo - 1);
        double soft = allotment / movestogo;
        if (ponder_allowed) soft *= 1.25;
        if (soft > time_max) soft = time_max;
        double hard = soft > allotment * 0.5 ? soft : allotment * 0.5;
        if (hard > time_max) hard = time_max;
        limits.soft_time = soft;
        limits.hard_time = hard;
    }
}

void update_search_clock() {
    SearchStatus& s = search_status;
    const int64_t helpers = helper_nodes.load(std::memory_order_relaxed);
    // helper_nodes is a running total, so only its growth since the last call is added; adding the
    // total would count nodes twice.
    s.nodes += helpers - s.helper_nodes_seen;
    s.helper_nodes_seen = helpers;
    s.elapsed = platform::stop_watch_real(search_timer);
    s.nps = s.elapsed >= 1.0 ? static_cast<double>(s.nodes) / s.elapsed : 0.0;
    s.cpu_load = platform::stop_watch_cpu_usage(search_timer);
}

// A requested stop ends even an infinite search. stop_wanted is held back there, and can take
// effect once handle_ponderhit clears infinite.
bool search_should_leave() {
    const SearchStatus& s = search_status;
    return s.can_stop && (s.stop_requested || (s.stop_wanted && !search_limits.infinite));
}

void apply_iteration_stop_rules(int depth) {
    SearchStatus& s = search_status;
    const SearchLimits& limits = search_limits;
    if (limits.has_depth_limit && depth >= limits.depth_limit) s.stop_wanted = true;
    if (limits.has_node_limit && s.nodes >= limits.node_limit) s.stop_wanted = true;
    if (!limits.has_time_limit) return;
    if (s.elapsed >= limits.soft_time && !s.worse_before) s.stop_wanted = true;
    if (s.elapsed >= EASY_MOVE_SHARE * limits.soft_time && s.easy_move) s.stop_wanted = true;
    if (s.elapsed >= STABLE_SHARE * limits.soft_time && !s.worse_before && !s.best_changed)
        s.stop_wanted = true;
}

void apply_check_stop_rules() {
    SearchStatus& s = search_status;
    const SearchLimits& limits = search_limits;
    // Strictly greater, unlike the test after an iteration: with a limit of 6, iteration 6 may run
    // to its end and only a seventh is cut short.
    if (limits.has_depth_limit && s.root_depth > limits.depth_limit) s.stop_wanted = true;
    if (limits.has_time_limit && s.elapsed >= limits.hard_time) s.stop_wanted = true;
    if (limits.has_node_limit && s.nodes >= limits.node_limit) s.stop_wanted = true;
    if (limits.has_time_limit && s.elapsed >= limits.soft_time && !s.worse_now && !s.worse_before &&
        s.root_move_index == 0) {
        s.stop_wanted = true;
    }
}

} // namespace engine
