// The transposition table: per position key, the best move found and a lower
// and an upper bound of the score, each with the depth that established it.
//
// Layout: an array of 16-byte HashEntry records. A position's cluster is the
// four consecutive entries starting at (low 32 bits of the key) & mask; the
// array has three spare entries past the last index so a cluster starting
// there stays inside it. The lock is the high 32 bits of the key.
//
// Replacement: a store into a cluster that holds the position merges into
// that entry (each bound and the move are kept per depth). Otherwise the
// entry with the highest age[date] * 256 - depth is overwritten: entries from
// older searches first, then the shallowest; ties go to the first in the
// cluster.
//
// Scores in the table are node-relative (see score_to_table in search.h).
//
// Sharing: the threads of a parallel search read and write the array
// without locks, each entry as two 64-bit words. The lock word holds the
// position's lock xor-ed with the other twelve bytes (folded to 32 bits) and
// with the fold of an empty entry, so an entry torn between two writers (one
// word of each) no longer matches either position, and an empty entry reads
// as lock 0 like before. Every thread has its own HashTable record: a view of
// the main thread's array with its own counters.
#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

struct HashEntry {
    uint32_t lock;     // upper half of the position key
    uint16_t move;     // best move, 0 if none
    int8_t depth;      // largest depth stored for this position
    uint8_t date;      // generation (0..15) that last used the entry
    int8_t move_depth; // depth at which move was stored
    uint8_t flags;     // always 0
    int8_t min_depth;  // depth of the lower bound
    int8_t max_depth;  // depth of the upper bound
    int16_t min_value; // lower bound
    int16_t max_value; // upper bound
};
static_assert(sizeof(HashEntry) == 16, "a cluster of four entries is 64 bytes");

// The stored form of an entry: its 16 bytes as two words, read and written
// atomically one word at a time.
struct alignas(16) HashSlot {
    uint64_t words[2];
};
static_assert(sizeof(HashSlot) == sizeof(HashEntry));

// A stored depth meaning "none".
constexpr int HASH_NO_DEPTH = -128;
// Depth of the entries written by the principal-variation store: they carry a move only.
constexpr int HASH_PV_DEPTH = -127;
// Bounds meaning "no bound" in table_store.
constexpr int HASH_NO_LOWER = -30000;
constexpr int HASH_NO_UPPER = 30000;
// Largest "Hash" value honoured, in megabytes; larger requests are clamped to it.
constexpr long long HASH_MAX_MEGABYTES = 1024;

struct HashTable {
    HashSlot* entries; // array of size entries (owned by the main thread's record), or null
    uint64_t size;     // number of entries: mask + 1 + 3
    uint64_t mask;     // cluster index mask (a power of two minus one)
    int date;          // current generation, 0..15
    int age[16];       // age[d]: how many searches ago generation d was current
    uint64_t used;     // entries given the current date by a store in this generation
    uint64_t reads, read_hits, writes, write_hits, write_collisions;
};

// This thread's record of the engine's one table.
// constinit: no per-access test for a dynamic initialiser in other units;
// local-exec: the engine is linked into executables only, and the offset is
// then a constant (no table load per access).
extern constinit thread_local __attribute__((tls_model("local-exec"))) HashTable hash_table;

// Entries the helper threads gave the current date, added at their periodic
// checks; part of the fill report.
extern std::atomic<uint64_t> helper_table_used;

// Makes this thread's record a view of another thread's table (array,
// size, date) with counters 0: how a helper thread joins a search.
void table_share_view(const HashTable& owner);

// The entry at an index as the search sees it (lock restored).
HashEntry table_entry(uint64_t index);

// Entry count and mask for a "Hash" option text (megabytes): values of 3 or
// less, and texts without a leading number, give 16 MiB; values above
// HASH_MAX_MEGABYTES are clamped to it.
struct HashSize {
    uint64_t size;
    uint64_t mask;
};
HashSize table_size_for(const char* megabytes_text);
// The same for a number of megabytes.
HashSize table_size_for_megabytes(long long megabytes);

// No array, everything 0, age table for date 0 (thread start).
void table_reset_record();

// Sizes the table from the "Hash" option's value, allocates it and clears it.
void table_allocate();

// Frees the array; size and mask become 0.
void table_release();

// Date 0, counters 0 and every entry empty ("ucinewgame").
void table_clear();

// Next generation (start of every search): date advances mod 16, counters 0.
void table_new_generation();

// Looks the key up; on a hit fills the outputs (raw, node-relative values)
// and gives the entry the current date (without counting it in used).
bool table_probe(uint64_t key, int* move, int* min_depth, int* max_depth, int* min_value,
                 int* max_value);

// Stores a result: min = HASH_NO_LOWER means no lower bound, max =
// HASH_NO_UPPER no upper bound.
void table_store(uint64_t key, int move, int depth, int min_value, int max_value);

// Per mille of the entries used by the current generation.
double table_hashfull();

// Sends "info hashfull %.0f".
void table_report();

} // namespace engine
