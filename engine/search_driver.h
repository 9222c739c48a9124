// The search driver: one "go" from book move or iterative deepening to the
// answer. It owns the root move list and the one root loop that serves a
// single line, several lines ("MultiPV") and the helper threads, fills the
// search status record, runs the periodic check, applies the stop rules of
// time_control after every iteration, and sends the progress "info" lines.
//
// An interrupted iteration is abandoned by a non-local jump (SearchAbandoned,
// thrown by periodic_check and caught in run_search and by the helpers); the
// search works on its own copy of the game board, so nothing half-made
// survives the jump.
#pragma once

#include <cstdint>

namespace engine {

struct EngineBoard;
struct MoveList;

// The last iteration depth, of the engine thread and of the helpers.
constexpr int MAX_ITERATION_DEPTH = 63;

// Resets search_limits, search_status, the search clock and the root-move
// restriction for a new search.
void reset_search_state();

// Restricts the next search to the listed root moves ("go searchmoves"): those
// of them that are legal, or every legal move when none is.
void restrict_search_moves(const uint16_t* moves, int count);

// The whole search of a "go" for the game position under search_limits; the
// answer is left in search_status.best_move and principal_variation.
void run_search(const EngineBoard& game);

// One iteration over the root moves keeping `lines` of them exact (at least
// 1): a move is searched against the value of the last of the best lines so
// far, with a full window while there are fewer. Leaves list best first;
// returns the best value (NO_SCORE with no move). A silent iteration (a
// helper thread's) sends nothing and leaves the best move and its variation
// to the engine thread; its results reach it through the hash table only.
int search_root(MoveList& list, EngineBoard& board, int depth, int lines, bool silent);

// Reads the search options and puts the root list in its first order.
void read_search_options(MoveList& list, EngineBoard& board);

// Thrown by periodic_check to abandon the iteration in progress.
struct SearchAbandoned {};

// The engine thread's time, input and stop test, run whenever
// check_countdown runs out (it is the record's check): sends the
// once-a-second progress line, reads input, applies the stop rules of
// time_control; throws SearchAbandoned when the search should end.
void periodic_check();

// The "info depth ... pv ..." line of the current best move.
void send_pv_info();

// "info currmove ..." once at least a second has passed.
void send_currmove();

// Writes the variation's moves joined by blanks into buffer (size bytes,
// always terminated); stops at the last whole move that fits. Returns the
// number of moves written.
int pv_to_text(const uint16_t* pv, char* buffer, int size);

} // namespace engine
