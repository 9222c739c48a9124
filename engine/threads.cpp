// The helper threads of a parallel search: a pool of threads that wait for
// the engine thread's searches and run the driver's helper search of the
// same root until told to stop.
#include "engine/threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/material.h"
#include "engine/movegen.h"
#include "engine/pawns.h"
#include "engine/search_state.h"

namespace engine {
namespace {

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
    HelperSearch search = nullptr;
    HashTable table{}; // the engine thread's view of the hash table
};

// Never destroyed: a process that ends with helpers waiting must not have
// their threads destroyed under them.
HelperPool& pool = *new HelperPool;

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
        const HelperSearch search = pool.search;
        list = pool.root;
        table_share_view(pool.table);
        lock.unlock();
        // A helper woken late may find the search already over.
        if (!helpers_stop.load(std::memory_order_relaxed)) search(index, *board, *game, list);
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

void helpers_start(const EngineBoard& game, const MoveList& root, int count, HelperSearch search) {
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
        pool.search = search;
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
