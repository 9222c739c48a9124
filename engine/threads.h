// The helper threads of a parallel search. Each helper searches the root of
// the running search on its own board, with its own search record, killers,
// history and pawn and material caches, and shares only the hash table (and
// the node count); what it searches is the driver's helper search, passed in
// so that the pool knows nothing of the search. The engine thread alone
// reports and decides the move; at one thread no helper exists and nothing
// here runs beyond a test of the count.
#pragma once

namespace engine {

struct EngineBoard;
struct MoveList;

// A helper's whole search of game, helper number index, on its own board
// from its copy of the root list; returns when told to stop.
using HelperSearch = void (*)(int index, EngineBoard& board, const EngineBoard& game,
                              MoveList& list);

// Lets count - 1 helpers run search on the game position from the root
// list's first order (starting or ending threads when the count has changed
// since the last search). Called on the engine thread after the search state
// and the hash table's new generation are set; game must stay unchanged until
// helpers_finish.
void helpers_start(const EngineBoard& game, const MoveList& root, int count, HelperSearch search);

// Ends the helpers' search and waits until every helper is idle, its nodes
// counted in helper_nodes. Nothing to do when none was started.
void helpers_finish();

// Threads that exist besides the engine thread (idle or searching).
int helper_thread_count();

} // namespace engine
