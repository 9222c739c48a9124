// The transposition table (layout and replacement rule in the header).
#include "engine/hash_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/io.h"
#include "engine/options.h"
#include "engine/util.h"

namespace engine {

constinit thread_local HashTable hash_table{};
std::atomic<uint64_t> helper_table_used{0};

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

// The twelve bytes after the lock, folded to 32 bits.
inline uint32_t fold_data(uint64_t word0, uint64_t word1) {
    return static_cast<uint32_t>(word0 >> 32) ^ static_cast<uint32_t>(word1) ^
           static_cast<uint32_t>(word1 >> 32);
}

struct Words {
    uint64_t word0, word1;
};

constexpr Words raw_words(const HashEntry& entry) {
    return {
        uint64_t(entry.lock) | uint64_t(entry.move) << 32 | uint64_t(uint8_t(entry.depth)) << 48 |
            uint64_t(entry.date) << 56,
        uint64_t(uint8_t(entry.move_depth)) | uint64_t(entry.flags) << 8 |
            uint64_t(uint8_t(entry.min_depth)) << 16 | uint64_t(uint8_t(entry.max_depth)) << 24 |
            uint64_t(uint16_t(entry.min_value)) << 32 | uint64_t(uint16_t(entry.max_value)) << 48};
}

// The fold of the empty entry: xor-ed into every lock word so that an empty
// entry is stored with a lock word of its own lock, 0.
constexpr uint32_t EMPTY_FOLD = [] {
    const Words w = raw_words(EMPTY_ENTRY);
    return uint32_t(w.word0 >> 32) ^ uint32_t(w.word1) ^ uint32_t(w.word1 >> 32);
}();

inline uint64_t load_word(uint64_t& word) {
    return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
}

inline void store_word(uint64_t& word, uint64_t value) {
    std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

static_assert(std::endian::native == std::endian::little, "entries are stored as their bytes");

// The lock an entry's words stand for (no position's when torn).
inline uint32_t stored_lock(uint64_t word0, uint64_t word1) {
    return static_cast<uint32_t>(word0) ^ fold_data(word0, word1) ^ EMPTY_FOLD;
}

inline HashEntry decode(uint64_t word0, uint64_t word1) {
    HashEntry entry;
    static_assert(sizeof entry == sizeof word0 + sizeof word1);
    // The words are the entry's bytes in order (little-endian, as raw_words builds them).
    std::memcpy(reinterpret_cast<char*>(&entry), &word0, sizeof word0);
    std::memcpy(reinterpret_cast<char*>(&entry) + sizeof word0, &word1, sizeof word1);
    entry.lock = stored_lock(word0, word1);
    return entry;
}

inline void write_entry(HashSlot& slot, const HashEntry& entry) {
    Words w = raw_words(entry);
    w.word0 ^= fold_data(w.word0, w.word1) ^ EMPTY_FOLD;
    store_word(slot.words[0], w.word0);
    store_word(slot.words[1], w.word1);
}

void compute_age_table() {
    for (int d = 0; d < 16; d++)
        hash_table.age[d] = (hash_table.date - d + 16) % 16;
}

void reset_counters() {
    helper_table_used.store(0, std::memory_order_relaxed);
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
    hash_table.entries = static_cast<HashSlot*>(my_malloc(sizing.size * sizeof(HashSlot)));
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
        write_entry(hash_table.entries[i], EMPTY_ENTRY);
}

void table_share_view(const HashTable& owner) {
    hash_table = owner;
    hash_table.used = 0;
    hash_table.reads = hash_table.read_hits = 0;
    hash_table.writes = hash_table.write_hits = hash_table.write_collisions = 0;
}

HashEntry table_entry(uint64_t index) {
    HashSlot& slot = hash_table.entries[index];
    return decode(load_word(slot.words[0]), load_word(slot.words[1]));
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
    HashSlot* slot = hash_table.entries + (static_cast<uint32_t>(key) & hash_table.mask);
    for (int i = 0; i < CLUSTER; i++, slot++) {
        uint64_t word0 = load_word(slot->words[0]);
        const uint64_t word1 = load_word(slot->words[1]);
        if (stored_lock(word0, word1) != lock) continue;
        hash_table.read_hits++;
        const uint64_t date = static_cast<uint64_t>(hash_table.date);
        if ((word0 >> 56) != date) {
            // The date is in the fold too: the lock half changes with it.
            const uint64_t change = (word0 >> 56) ^ date;
            word0 ^= change << 56 | change << 24;
            store_word(slot->words[0], word0);
        }
        *move = static_cast<uint16_t>(word0 >> 32);
        *min_depth = static_cast<int8_t>(word1 >> 16);
        *max_depth = static_cast<int8_t>(word1 >> 24);
        *min_value = static_cast<int16_t>(word1 >> 32);
        *max_value = static_cast<int16_t>(word1 >> 48);
        return true;
    }
    return false;
}

void table_store(uint64_t key, int move, int depth, int min_value, int max_value) {
    hash_table.writes++;
    if (hash_table.entries == nullptr) return;
    const uint32_t lock = static_cast<uint32_t>(key >> 32);
    HashSlot* cluster = hash_table.entries + (static_cast<uint32_t>(key) & hash_table.mask);
    // One reading of the cluster: the words as they stood then decide.
    uint64_t words[CLUSTER][2];
    for (int i = 0; i < CLUSTER; i++) {
        words[i][0] = load_word(cluster[i].words[0]);
        words[i][1] = load_word(cluster[i].words[1]);
    }
    for (int i = 0; i < CLUSTER; i++) {
        if (stored_lock(words[i][0], words[i][1]) != lock) continue;
        HashEntry entry = decode(words[i][0], words[i][1]);
        hash_table.write_hits++;
        if (entry.date != hash_table.date) {
            hash_table.used++;
            entry.date = static_cast<uint8_t>(hash_table.date);
        }
        if (depth > entry.depth) entry.depth = static_cast<int8_t>(depth);
        if (move != 0 && depth >= entry.move_depth) {
            entry.move = static_cast<uint16_t>(move);
            entry.move_depth = static_cast<int8_t>(depth);
        }
        if (min_value >= -BOUND_LIMIT && depth >= entry.min_depth) {
            entry.min_value = static_cast<int16_t>(min_value);
            entry.min_depth = static_cast<int8_t>(depth);
        }
        if (max_value <= BOUND_LIMIT && depth >= entry.max_depth) {
            entry.max_value = static_cast<int16_t>(max_value);
            entry.max_depth = static_cast<int8_t>(depth);
        }
        write_entry(cluster[i], entry);
        return;
    }
    // The depth and the date are the top two bytes of the lock word.
    auto rank_of = [&](int i) {
        return hash_table.age[(words[i][0] >> 56) & 15] * 256 -
               static_cast<int8_t>(words[i][0] >> 48);
    };
    int victim = 0;
    int victim_rank = rank_of(0);
    for (int i = 1; i < CLUSTER; i++) {
        const int rank = rank_of(i);
        if (rank > victim_rank) {
            victim = i;
            victim_rank = rank;
        }
    }
    if (int(words[victim][0] >> 56) == hash_table.date) {
        hash_table.write_collisions++;
    } else {
        hash_table.used++;
    }
    HashEntry entry;
    entry.lock = lock;
    entry.move = static_cast<uint16_t>(move);
    entry.depth = static_cast<int8_t>(depth);
    entry.date = static_cast<uint8_t>(hash_table.date);
    entry.move_depth = static_cast<int8_t>(move != 0 ? depth : HASH_NO_DEPTH);
    entry.flags = 0;
    entry.min_depth = static_cast<int8_t>(min_value > HASH_NO_LOWER ? depth : HASH_NO_DEPTH);
    entry.max_depth = static_cast<int8_t>(max_value < HASH_NO_UPPER ? depth : HASH_NO_DEPTH);
    entry.min_value = static_cast<int16_t>(min_value);
    entry.max_value = static_cast<int16_t>(max_value);
    write_entry(cluster[victim], entry);
}

double table_hashfull() {
    if (hash_table.size == 0) return 0.0;
    // Threads that give one entry the date at once count it twice.
    const uint64_t used = std::min(
        hash_table.used + helper_table_used.load(std::memory_order_relaxed), hash_table.size);
    return static_cast<double>(used) / static_cast<double>(hash_table.size) * 1000.0;
}

void table_report() {
    send_line("info hashfull %.0f", table_hashfull());
}

} // namespace engine
