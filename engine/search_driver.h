// The search driver: one "go" from book move or iterative deepening to the
// answer. It owns the root move list, fills the search status record, applies
// the stop rules of time_control after every iteration, and sends the
// progress "info" lines.
//
// An interrupted iteration is abandoned by a non-local jump (SearchAbandoned,
// thrown by periodic_check and caught in run_search); the search works on its
// own copy of the game board, so nothing half-made survives the jump.
#pragma once

#include <cstdint>

namespace engine {

struct EngineBoard;
struct MoveList;

// Last iteration depth.
constexpr int MAX_ITERATION_DEPTH = 63;

// Resets search_limits, search_status and the search clock for a new search.
void reset_search_state();

// The whole search of a "go" for the game position under search_limits; the
// answer is left in search_status.best_move and principal_variation.
void run_search(const EngineBoard& game);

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
