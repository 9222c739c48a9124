// Time control of a search: the search clock, the time budget a "go" gives
// from the clocks, and the stop rules, tested after each iteration and at the
// periodic checks inside one. It sits below the search driver, which runs the
// periodic check and abandons the iteration when the rules say so.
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

// The rules at a periodic check inside an iteration (from elapsed and the
// node count): sets stop_wanted when the depth limit is passed, the hard time
// or the node limit is reached, or the soft time is up while the first move
// of an iteration whose score has not fallen is searched.
void apply_check_stop_rules();

} // namespace engine
