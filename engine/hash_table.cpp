// The transposition table (layout and replacement rule in the header).
#include "engine/hash_table.h"

#include <cctype>
#include <cstdlib>

#include "engine/io.h"
#include "engine/options.h"
#include "engine/util.h"

namespace engine {

HashTable hash_table;

namespace {

constexpr int CLUSTER = 4;
// Requests of this size or less fall back to the default table.
constexpr long long SMALL_REQUEST_MEGABYTES = 3;
constexpr long long DEFAULT_MEGABYTES = 16;
// Bounds beyond this in table_store mean "no bound".
constexpr int BOUND_LIMIT = 29999;

constexpr HashEntry EMPTY_ENTRY = {0,
                                   0,
                                   HASH_NO_DEPTH,
                                   0,
                                   HASH_NO_DEPTH,
                                   0,
                                   HASH_NO_DEPTH,
                                   HASH_NO_DEPTH,
                                   HASH_NO_LOWER,
                                   HASH_NO_UPPER};

void compute_age_table() {
    for (int d = 0; d < 16; d++)
        hash_table.age[d] = (hash_table.date - d + 16) % 16;
}

void reset_counters() {
    hash_table.used = 0;
    hash_table.reads = hash_table.read_hits = 0;
    hash_table.writes = hash_table.write_hits = hash_table.write_collisions = 0;
}

// The leading decimal number of a text, saturated instead of overflowing;
// 0 when there is none (as the option layer's integer reading).
long long leading_number(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        p++;
    }
    long long value = 0;
    constexpr long long LIMIT = 1LL << 40; // far beyond any size we honour
    while (*p >= '0' && *p <= '9') {
        if (value < LIMIT) value = value * 10 + (*p - '0');
        p++;
    }
    return negative ? -value : value;
}

} // namespace

HashSize table_size_for(const char* megabytes_text) {
    return table_size_for_megabytes(leading_number(megabytes_text));
}

HashSize table_size_for_megabytes(long long megabytes) {
    if (megabytes <= SMALL_REQUEST_MEGABYTES) megabytes = DEFAULT_MEGABYTES;
    // The advertised maximum; beyond it the arithmetic of the index would no
    // longer describe the array (and such a table would not be wanted anyway).
    if (megabytes > HASH_MAX_MEGABYTES) megabytes = HASH_MAX_MEGABYTES;
    const uint64_t target = static_cast<uint64_t>(megabytes) << 20;
    uint64_t b = 1;
    while (b <= target)
        b <<= 1; // smallest power of two strictly above the target
    const uint64_t clusters = b / (2 * sizeof(HashEntry));
    return HashSize{clusters + CLUSTER - 1, clusters - 1};
}

void table_reset_record() {
    hash_table.entries = nullptr;
    hash_table.size = 0;
    hash_table.mask = 0;
    hash_table.date = 0;
    compute_age_table();
    reset_counters();
}

void table_allocate() {
    const HashSize sizing = table_size_for_megabytes(option_spin(OPTION_HASH));
    hash_table.entries = static_cast<HashEntry*>(my_malloc(sizing.size * sizeof(HashEntry)));
    hash_table.size = sizing.size;
    hash_table.mask = sizing.mask;
    table_clear();
}

void table_release() {
    std::free(hash_table.entries);
    hash_table.entries = nullptr;
    hash_table.size = 0;
    hash_table.mask = 0;
}

void table_clear() {
    hash_table.date = 0;
    compute_age_table();
    reset_counters();
    for (uint64_t i = 0; i < hash_table.size; i++)
        hash_table.entries[i] = EMPTY_ENTRY;
}

void table_new_generation() {
    hash_table.date = (hash_table.date + 1) % 16;
    compute_age_table();
    reset_counters();
}

bool table_probe(uint64_t key, int* move, int* min_depth, int* max_depth, int* min_value,
                 int* max_value) {
    hash_table.reads++;
    if (hash_table.entries == nullptr) return false;
    const uint32_t lock = static_cast<uint32_t>(key >> 32);
    HashEntry* entry = hash_table.entries + (static_cast<uint32_t>(key) & hash_table.mask);
    for (int i = 0; i < CLUSTER; i++, entry++) {
        if (entry->lock != lock) continue;
        hash_table.read_hits++;
        if (entry->date != hash_table.date) entry->date = static_cast<uint8_t>(hash_table.date);
        *move = entry->move;
        *min_depth = entry->min_depth;
        *max_depth = entry->max_depth;
        *min_value = entry->min_value;
        *max_value = entry->max_value;
        return true;
    }
    return false;
}

void table_store(uint64_t key, int move, int depth, int min_value, int max_value) {
    hash_table.writes++;
    if (hash_table.entries == nullptr) return;
    const uint32_t lock = static_cast<uint32_t>(key >> 32);
    HashEntry* cluster = hash_table.entries + (static_cast<uint32_t>(key) & hash_table.mask);
    for (int i = 0; i < CLUSTER; i++) {
        HashEntry* entry = cluster + i;
        if (entry->lock != lock) continue;
        hash_table.write_hits++;
        if (entry->date != hash_table.date) {
            hash_table.used++;
            entry->date = static_cast<uint8_t>(hash_table.date);
        }
        if (depth > entry->depth) entry->depth = static_cast<int8_t>(depth);
        if (move != 0 && depth >= entry->move_depth) {
            entry->move = static_cast<uint16_t>(move);
            entry->move_depth = static_cast<int8_t>(depth);
        }
        if (min_value >= -BOUND_LIMIT && depth >= entry->min_depth) {
            entry->min_value = static_cast<int16_t>(min_value);
            entry->min_depth = static_cast<int8_t>(depth);
        }
        if (max_value <= BOUND_LIMIT && depth >= entry->max_depth) {
            entry->max_value = static_cast<int16_t>(max_value);
            entry->max_depth = static_cast<int8_t>(depth);
        }
        return;
    }
    HashEntry* victim = cluster;
    int victim_rank = hash_table.age[cluster->date] * 256 - cluster->depth;
    for (int i = 1; i < CLUSTER; i++) {
        const int rank = hash_table.age[cluster[i].date] * 256 - cluster[i].depth;
        if (rank > victim_rank) {
            victim = cluster + i;
            victim_rank = rank;
        }
    }
    if (victim->date == hash_table.date) {
        hash_table.write_collisions++;
    } else {
        hash_table.used++;
    }
    victim->lock = lock;
    victim->move = static_cast<uint16_t>(move);
    victim->depth = static_cast<int8_t>(depth);
    victim->date = static_cast<uint8_t>(hash_table.date);
    victim->move_depth = static_cast<int8_t>(move != 0 ? depth : HASH_NO_DEPTH);
    victim->flags = 0;
    victim->min_depth = static_cast<int8_t>(min_value > HASH_NO_LOWER ? depth : HASH_NO_DEPTH);
    victim->max_depth = static_cast<int8_t>(max_value < HASH_NO_UPPER ? depth : HASH_NO_DEPTH);
    victim->min_value = static_cast<int16_t>(min_value);
    victim->max_value = static_cast<int16_t>(max_value);
}

double table_hashfull() {
    if (hash_table.size == 0) return 0.0;
    return static_cast<double>(hash_table.used) / static_cast<double>(hash_table.size) * 1000.0;
}

void table_report() {
    send_line("info hashfull %.0f", table_hashfull());
}

} // namespace engine
