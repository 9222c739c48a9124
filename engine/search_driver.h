// The search driver: one "go" from book move or iterative deepening to the
// answer. It owns the root move list, the search status record and the search
// clock, decides when to stop, and sends the progress "info" lines.
//
// An interrupted iteration is abandoned by a non-local jump (a C++ exception
// thrown by periodic_check and caught in run_search); the search works on its
// own copy of the game board, so nothing half-made survives the jump.
#pragma once

#include <cstdint>

#include "engine/search.h"

namespace engine {

struct EngineBoard;
struct MoveList;

// A stop-watch over wall-clock and user CPU time (seconds).
struct SearchTimer {
    bool running;
    double start_real;
    double start_cpu;
    double real_total;  // accumulated while stopped
    double cpu_total;
};

void timer_clear(SearchTimer& timer);
void timer_start(SearchTimer& timer);
void timer_stop(SearchTimer& timer);
// Elapsed wall-clock seconds, never below 0.
double timer_elapsed_real(const SearchTimer& timer);
// Elapsed CPU seconds, never below 0.
double timer_elapsed_cpu(const SearchTimer& timer);
// CPU time / real time in 0..1; 0 when either is not positive.
double timer_cpu_usage(const SearchTimer& timer);

// Bound kinds of best_bound.
constexpr int BOUND_UPPER = 1;
constexpr int BOUND_LOWER = 2;
constexpr int BOUND_EXACT = 3;

// Nodes between two periodic checks of time and input.
constexpr int CHECK_INTERVAL = 10000;
// Last iteration depth.
constexpr int MAX_ITERATION_DEPTH = 63;

struct SearchStatus {
    bool can_stop;          // set after the first completed iteration
    bool stop_requested;    // set by "stop"
    int check_countdown;    // nodes to the next periodic check
    int check_interval;
    double last_report_time;
    int best_move;
    int best_value;
    int best_bound;
    int best_depth;
    uint16_t principal_variation[PV_CAPACITY];  // zero-terminated, starts with best_move
    int root_depth;
    int root_move;
    int root_move_index;
    int root_move_count;
    int last_value;         // best_value at the end of the previous iteration
    bool worse_now;         // this iteration's score fell by 50 or more
    bool worse_before;      // so did the previous one's
    bool best_changed;      // another root move beat the first in this iteration
    bool easy_move;         // after depth 1 the best move stood 150 above the second
    bool stop_wanted;       // the time or depth rules say the search should end
    int max_height;         // deepest ply reached ("seldepth")
    int64_t nodes;
    double elapsed;         // seconds
    double nps;             // 0 during the first second
    double cpu_load;        // 0..1
};

// The engine's one search record (engine thread only).
extern SearchStatus search_status;
extern SearchTimer search_timer;

// Resets search_limits, search_status and the search clock for a new search.
void reset_search_state();

// The whole search of a "go" for the game position under search_limits; the
// answer is left in search_status.best_move and principal_variation.
void run_search(const EngineBoard& game);

// Sets elapsed, nps and cpu_load from the clock and the node count.
void update_search_clock();

// The rules after a completed iteration of this depth: sets stop_wanted when
// the depth limit is reached or the clock (from elapsed) says no new
// iteration should start.
void apply_iteration_stop_rules(int depth);

// Time, input and stop test, run whenever check_countdown runs out; may
// abandon the iteration in progress (never returns normally in that case).
void periodic_check();

// One iteration over the root moves; returns the best score (NO_SCORE with no move).
int search_root_moves(MoveList& list, EngineBoard& board, int depth, bool full_width);

// Reads the search options and puts the root list in its first order.
void read_search_options(MoveList& list, EngineBoard& board);

// The "info depth ... pv ..." line of the current best move.
void send_pv_info();

// "info currmove ..." once at least a second has passed.
void send_currmove();

// Writes the variation's moves joined by blanks into buffer (size bytes,
// always terminated); stops at the last whole move that fits. Returns the
// number of moves written.
int pv_to_text(const uint16_t* pv, char* buffer, int size);

} // namespace engine
