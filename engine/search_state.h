// The state the search units share on the engine thread: the limits of the
// current "go", the search status record and the loop's hash switch the
// searches read. It sits below the UCI loop, the search driver and the
// search, so each of them reads it without including the others. The limits
// are the engine thread's alone; every search thread has its own status
// record; what the threads of a parallel search share is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/score.h"

namespace engine {

// Limits of the current "go" (filled by parse_go; reset with the search state).
struct SearchLimits {
    bool infinite; // search until "stop" or "ponderhit"
    bool has_depth_limit;
    int depth_limit; // last iteration depth to complete
    bool has_time_limit;
    double soft_time; // seconds: no new iteration after this
    double hard_time; // seconds: the search is interrupted after this
    bool has_node_limit;
    long long node_limit; // the search ends at the first periodic check at or past it
};

extern SearchLimits search_limits;

// Bound kinds of best_bound.
constexpr int BOUND_UPPER = 1;
constexpr int BOUND_LOWER = 2;
constexpr int BOUND_EXACT = 3;

// Nodes between two periodic checks of time and input.
constexpr int CHECK_INTERVAL = 10000;

struct SearchStatus {
    bool can_stop;       // set after the first completed iteration
    bool stop_requested; // set by "stop"
    int check_countdown; // nodes to the next periodic check
    int check_interval;
    void (*check)(); // the periodic check: the engine thread's or a helper's
    double last_report_time;
    int best_move;
    int best_value;
    int best_bound;
    int best_depth;
    uint16_t principal_variation[PV_CAPACITY]; // zero-terminated, starts with best_move
    int root_depth;
    int root_move;
    int root_move_index;
    int root_move_count;
    int last_value;    // best_value at the end of the previous iteration
    bool worse_now;    // this iteration's score fell by 50 or more
    bool worse_before; // so did the previous one's
    bool best_changed; // another root move beat the first in this iteration
    bool easy_move;    // after depth 1 the best move stood 150 above the second
    bool stop_wanted;  // the time or depth rules say the search should end
    int max_height;    // deepest ply reached ("seldepth")
    int64_t nodes;
    double elapsed;  // seconds
    double nps;      // 0 during the first second
    double cpu_load; // 0..1
    // Parallel search.
    int64_t helper_nodes_seen;     // main: the part of helper_nodes already in nodes
    int64_t nodes_published;       // helper: the part of nodes already in helper_nodes
    uint64_t table_used_published; // helper: the part of its table use already reported
};

// This thread's search record (the engine thread's is the one the loop reads).
// constinit: no per-access test for a dynamic initialiser in other units;
// local-exec: the engine is linked into executables only, and the offset is
// then a constant (no table load per access).
extern constinit thread_local __attribute__((tls_model("local-exec"))) SearchStatus search_status;

extern std::atomic<bool> hash_enabled; // the search probes and stores the hash table

// The helper threads of the running search: their nodes so far (added at
// their periodic checks and when they stop; part of the nodes the engine
// thread reports) and the signal that ends their search.
extern std::atomic<int64_t> helper_nodes;
extern std::atomic<bool> helpers_stop;

} // namespace engine
