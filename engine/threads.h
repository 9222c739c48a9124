// The helper threads of a parallel search. Each helper searches the root of
// the running search on its own board, with its own search record, killers,
// history and pawn and material caches, at depths staggered against the
// engine thread's, and shares only the hash table (and the node count). The
// engine thread alone reports and decides the move; at one thread no helper
// exists and nothing here runs beyond a test of the count.
#pragma once

namespace engine {

struct EngineBoard;
struct MoveList;

// Lets count - 1 helpers search the game position from the root list's
// first order (starting or ending threads when the count has changed since
// the last search). Called on the engine thread after the search state and
// the hash table's new generation are set; game must stay unchanged until
// helpers_finish.
void helpers_start(const EngineBoard& game, const MoveList& root, int count);

// Ends the helpers' search and waits until every helper is idle, its nodes
// counted in helper_nodes. Nothing to do when none was started.
void helpers_finish();

// Threads that exist besides the engine thread (idle or searching).
int helper_thread_count();

} // namespace engine
