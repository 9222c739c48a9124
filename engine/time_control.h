// Time control of a search: the search clock, the time budget a "go" gives
// from the clocks, and the stop rules, tested after each iteration and at the
// periodic checks inside one. It sits below the search, which counts its
// nodes and runs the periodic check, and below the driver, which catches the
// abandonment.
#pragma once

#include "engine/search_state.h"
#include "platform/stop_watch.h"

namespace engine {

// The clock of the running search (engine thread only).
extern platform::StopWatch search_timer;

// The clock words of a "go" in milliseconds, -1 for a word not given.
struct GoClocks {
    int wtime;
    int btime;
    int winc;
    int binc;
    int movestogo;
    int movetime;
};

// Sets the time limit of limits from the clocks of the side to move: a share
// of "movetime" when given, else of the side's remaining time (a longer one
// when pondering is allowed); without either the limit stays unset.
void set_time_budget(SearchLimits& limits, const GoClocks& clocks, int side_to_move,
                     bool ponder_allowed);

// Counts the helper threads' nodes reported so far into search_status.nodes
// and sets elapsed, nps and cpu_load from the clock and the node count.
void update_search_clock();

// Whether the search should end now: an iteration is complete and a stop was
// requested, or the rules want one and the search is not infinite.
bool search_should_leave();

// The rules after a completed iteration of this depth: sets stop_wanted when
// the depth limit is reached or the clock (from elapsed) says no new
// iteration should start.
void apply_iteration_stop_rules(int depth);

// Thrown by periodic_check to abandon the iteration in progress.
struct SearchAbandoned {};

// Time, input and stop test, run whenever check_countdown runs out; may
// abandon the iteration in progress (throws SearchAbandoned in that case).
// A helper thread's check only publishes its progress and tests helpers_stop.
void periodic_check();

// Adds this helper thread's nodes and table use since its last report to
// the shared counts.
void publish_helper_progress();

} // namespace engine
