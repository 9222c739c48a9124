// The helper threads of a parallel search: a pool of threads that wait for
// the engine thread's searches and search the same root until told to stop.
#include "engine/threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/make_move.h"
#include "engine/material.h"
#include "engine/move_ordering.h"
#include "engine/movegen.h"
#include "engine/pawns.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/time_control.h"

namespace engine {
namespace {

// Nodes between a helper's checks of the stop signal.
constexpr int HELPER_CHECK_INTERVAL = 4096;
// The last iteration depth (the driver's too).
constexpr int LAST_DEPTH = 63;

struct HelperPool {
    std::mutex mutex;
    std::condition_variable wake; // helpers: a search has started, or they should end
    std::condition_variable idle; // engine thread: the last helper has finished its search
    std::vector<std::thread> threads;
    int wanted = 0;          // helpers that should exist: one with this index or above ends
    uint64_t generation = 0; // searches started
    int searching = 0;       // helpers still searching the current generation
    const EngineBoard* game = nullptr;
    MoveList root{};
    HashTable table{}; // the engine thread's view of the hash table
};

// Never destroyed: a process that ends with helpers waiting must not have
// their threads destroyed under them.
HelperPool& pool = *new HelperPool;

// One iteration at the root, as the engine thread's but silent: the
// results reach the engine thread only through the hash table.
void helper_root(MoveList& list, EngineBoard& board, int depth) {
    SearchStatus& s = search_status;
    s.nodes++;
    s.check_countdown--;
    CheckerSet checkers;
    find_checkers(checkers, board);
    const bool single_reply = checkers.count > 0 && list.count == 1;
    uint16_t child_pv[PV_CAPACITY];
    int alpha = -MATE_VALUE;
    int best = NO_SCORE;
    for (int i = 0; i < list.count; i++) {
        const uint16_t move = list.moves[i];
        const int new_depth = child_depth(depth, move, board, single_reply, true);
        UndoRecord undo;
        make_move(board, move, undo);
        child_pv[0] = 0;
        int value;
        if (best == NO_SCORE) {
            value = -search_node(board, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
        } else {
            value = -search_node(board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT);
            if (value > alpha) {
                child_pv[0] = 0;
                value = -search_node(board, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
            }
        }
        unmake_move(board, move, undo);
        list.scores[i] = static_cast<int16_t>(
            value <= alpha ? -MATE_VALUE : (value < MATE_VALUE ? value : MATE_VALUE));
        if (value > best) best = value;
        if (value > alpha) {
            alpha = value;
            if (value >= MATE_VALUE) break;
        }
    }
    sort_by_score(list);
}

// Helpers of odd number start one iteration deeper than the engine thread,
// so that the threads spread over two depths.
void helper_search(int index, EngineBoard& board, const EngineBoard& game, MoveList& list) {
    SearchStatus& s = search_status;
    s = SearchStatus{};
    s.helper = true;
    s.check_interval = HELPER_CHECK_INTERVAL;
    s.check_countdown = HELPER_CHECK_INTERVAL;
    reset_ordering_tables();
    try {
        for (int depth = 1 + (index + 1) % 2; depth <= LAST_DEPTH; depth++) {
            board_duplicate(board, game);
            helper_root(list, board, depth);
        }
    } catch (const SearchAbandoned&) {
    }
    publish_helper_progress();
}

void helper_main(int index, uint64_t seen) {
    pawn_table_attach();
    material_table_attach();
    std::unique_ptr<EngineBoard> board(new EngineBoard);
    MoveList list;
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.wake.wait(lock, [&] { return index >= pool.wanted || pool.generation != seen; });
        if (index >= pool.wanted) break;
        seen = pool.generation;
        const EngineBoard* game = pool.game;
        list = pool.root;
        table_share_view(pool.table);
        lock.unlock();
        // A helper woken late may find the search already over.
        if (!helpers_stop.load(std::memory_order_relaxed))
            helper_search(index, *board, *game, list);
        lock.lock();
        if (--pool.searching == 0) pool.idle.notify_all();
    }
    lock.unlock();
    pawn_table_detach();
    material_table_detach();
}

// Ends the helpers from the index on (they are idle between searches).
void end_helpers_from(int first) {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.wanted = first;
    }
    pool.wake.notify_all();
    for (size_t i = size_t(first); i < pool.threads.size(); i++)
        pool.threads[i].join();
    pool.threads.resize(size_t(first));
}

} // namespace

void helpers_start(const EngineBoard& game, const MoveList& root, int count) {
    const int wanted = count > 1 ? count - 1 : 0;
    if (wanted == 0 && pool.threads.empty()) return;
    if (int(pool.threads.size()) > wanted) end_helpers_from(wanted);
    if (wanted == 0) return;
    helpers_stop.store(false, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.wanted = wanted;
        pool.game = &game;
        pool.root = root;
        pool.table = hash_table;
        pool.searching = wanted;
        const uint64_t previous = pool.generation++;
        for (int i = int(pool.threads.size()); i < wanted; i++)
            pool.threads.emplace_back(helper_main, i, previous);
    }
    pool.wake.notify_all();
}

void helpers_finish() {
    if (pool.threads.empty()) return;
    helpers_stop.store(true, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.idle.wait(lock, [] { return pool.searching == 0; });
}

int helper_thread_count() {
    return int(pool.threads.size());
}

} // namespace engine
