// The transposition table: sizing from the "Hash" option (including values
// outside the advertised range), store and probe, the per-bound depths, the
// replacement rule and the "hashfull" count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/hash_table.h"
#include "engine/options.h"

namespace {

using namespace engine;

struct SizeCase {
    const char* name;
    const char* text;
    uint64_t entries_log2; // the table holds 2^this entries plus three
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class HashSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HashSizeTest, TableCoversItsMask) {
    const SizeCase& c = GetParam();
    const HashSize sizing = table_size_for(c.text);
    EXPECT_EQ(sizing.mask, (uint64_t(1) << c.entries_log2) - 1);
    EXPECT_EQ(sizing.size, sizing.mask + 4);
    // A cluster starting at the highest index stays inside the array.
    EXPECT_LE(sizing.mask + 4, sizing.size);
    // The table never exceeds the request clamped into the honoured range.
    EXPECT_LE((sizing.mask + 1) * sizeof(HashEntry), uint64_t(HASH_MAX_MEGABYTES) << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HashSizeTest,
    ::testing::Values(SizeCase{"Zero", "0", 20}, SizeCase{"Two", "2", 20},
                      SizeCase{"Three", "3", 20}, SizeCase{"Four", "4", 18},
                      SizeCase{"Sixteen", "16", 20}, SizeCase{"Twenty", "20", 20},
                      SizeCase{"ThirtyTwo", "32", 21}, SizeCase{"Max", "1024", 26},
                      SizeCase{"TwiceMax", "2048", 26}, SizeCase{"FourGiB", "4096", 26},
                      SizeCase{"Huge", "99999999999999999999999", 26},
                      SizeCase{"Negative", "-64", 20}, SizeCase{"NotANumber", "lots", 20},
                      SizeCase{"Empty", "", 20}, SizeCase{"TrailingText", "8MB", 19}),
    [](const ::testing::TestParamInfo<SizeCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A small real table for the behaviour tests.
class HashTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        option_reset_all();
        option_set_value("Hash", "4");
        table_reset_record();
        table_allocate();
        // As at the start of a search: the empty entries belong to an older date.
        table_new_generation();
    }
    void TearDown() override { table_release(); }

    // Keys in one cluster: same low half, distinct (non-zero) locks.
    static uint64_t key(uint32_t lock, uint32_t index = 12345) {
        return (uint64_t(lock) << 32) | index;
    }

    struct Probe {
        bool found;
        int move, min_depth, max_depth, min_value, max_value;
    };
    static Probe probe(uint64_t k) {
        Probe p{};
        p.found = table_probe(k, &p.move, &p.min_depth, &p.max_depth, &p.min_value, &p.max_value);
        return p;
    }
};

TEST_F(HashTableTest, AllocationFollowsTheOption) {
    EXPECT_EQ(hash_table.size, (uint64_t(1) << 18) + 3);
    EXPECT_EQ(hash_table.mask, (uint64_t(1) << 18) - 1);
    ASSERT_NE(hash_table.entries, nullptr);
    const HashEntry last = table_entry(hash_table.size - 1);
    EXPECT_EQ(last.lock, 0u);
    EXPECT_EQ(last.depth, HASH_NO_DEPTH);
    EXPECT_EQ(last.min_value, HASH_NO_LOWER);
    EXPECT_EQ(last.max_value, HASH_NO_UPPER);
    table_release();
    EXPECT_EQ(hash_table.entries, nullptr);
    EXPECT_EQ(hash_table.size, 0u);
    option_set_value("Hash", "2");
    table_allocate();
    EXPECT_EQ(hash_table.size, (uint64_t(1) << 20) + 3);
}

TEST_F(HashTableTest, StoreAndProbe) {
    EXPECT_FALSE(probe(key(7)).found);
    table_store(key(7), 0x1234, 6, 40, HASH_NO_UPPER);
    Probe p = probe(key(7));
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.move, 0x1234);
    EXPECT_EQ(p.min_depth, 6);
    EXPECT_EQ(p.min_value, 40);
    EXPECT_EQ(p.max_depth, HASH_NO_DEPTH);
    EXPECT_EQ(p.max_value, HASH_NO_UPPER);
    // Same cluster, other lock: not found.
    EXPECT_FALSE(probe(key(8)).found);
    // The last cluster index works too (its entries run into the spare three).
    const uint64_t last = key(9, uint32_t(hash_table.mask));
    table_store(last, 0x0042, 3, -10, -10);
    p = probe(last);
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.move, 0x0042);
}

// A lower and then an upper bound at one depth end up in one entry.
TEST_F(HashTableTest, BothBoundsKeptInOneEntry) {
    table_store(key(7), 0x0101, 5, 30, HASH_NO_UPPER);
    table_store(key(7), 0, 5, HASH_NO_LOWER, 80);
    Probe p = probe(key(7));
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.move, 0x0101); // a store without a move keeps the move
    EXPECT_EQ(p.min_depth, 5);
    EXPECT_EQ(p.min_value, 30);
    EXPECT_EQ(p.max_depth, 5);
    EXPECT_EQ(p.max_value, 80);
    // A shallower bound does not replace a deeper one; a deeper one does.
    table_store(key(7), 0x0202, 3, 50, HASH_NO_UPPER);
    p = probe(key(7));
    EXPECT_EQ(p.min_value, 30);
    EXPECT_EQ(p.move, 0x0101);
    table_store(key(7), 0x0303, 8, 60, HASH_NO_UPPER);
    p = probe(key(7));
    EXPECT_EQ(p.min_value, 60);
    EXPECT_EQ(p.min_depth, 8);
    EXPECT_EQ(p.move, 0x0303);
    EXPECT_EQ(p.max_value, 80);
    EXPECT_EQ(p.max_depth, 5);
    // Only one entry of the cluster is in use.
    EXPECT_EQ(hash_table.used, 1u);
}

// The principal-variation store carries a move only and never displaces a
// move found by a search.
TEST_F(HashTableTest, PrincipalVariationEntriesCarryOnlyAMove) {
    table_store(key(3), 0x0555, HASH_PV_DEPTH, HASH_NO_LOWER, HASH_NO_UPPER);
    Probe p = probe(key(3));
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.move, 0x0555);
    EXPECT_EQ(p.min_depth, HASH_NO_DEPTH);
    EXPECT_EQ(p.max_depth, HASH_NO_DEPTH);
    table_store(key(3), 0x0666, HASH_PV_DEPTH, HASH_NO_LOWER, HASH_NO_UPPER);
    EXPECT_EQ(probe(key(3)).move, 0x0666);
    table_store(key(3), 0x0777, 2, 10, 10);
    table_store(key(3), 0x0888, HASH_PV_DEPTH, HASH_NO_LOWER, HASH_NO_UPPER);
    EXPECT_EQ(probe(key(3)).move, 0x0777);
}

// In a full cluster of the current generation the shallowest entry goes.
TEST_F(HashTableTest, FullClusterLosesItsShallowestEntry) {
    const int depths[4] = {5, 3, 7, 4};
    for (int i = 0; i < 4; i++)
        table_store(key(10 + i), 0x0100 + i, depths[i], 0, 0);
    EXPECT_EQ(hash_table.used, 4u);
    EXPECT_EQ(hash_table.write_collisions, 0u);
    table_store(key(20), 0x0200, 6, 0, 0);
    EXPECT_EQ(hash_table.write_collisions, 1u);
    EXPECT_FALSE(probe(key(11)).found); // depth 3
    for (uint32_t lock : {10u, 12u, 13u, 20u})
        EXPECT_TRUE(probe(key(lock)).found) << lock;
}

// Entries of older searches are replaced first, however deep they are; a
// probe renews an entry's date so that it counts as current.
TEST_F(HashTableTest, OlderGenerationsAreReplacedFirst) {
    for (int i = 0; i < 4; i++)
        table_store(key(10 + i), 0, 20 + i, 0, 0);
    table_new_generation();
    EXPECT_EQ(hash_table.used, 0u);
    // Renew one deep entry (not counted as used: only stores count).
    EXPECT_TRUE(probe(key(13)).found);
    EXPECT_EQ(hash_table.used, 0u);
    table_store(key(30), 0, 1, 0, 0);
    EXPECT_EQ(hash_table.used, 1u);
    EXPECT_EQ(hash_table.write_collisions, 0u);
    // The shallowest old entry (lock 10) went; the renewed one stayed.
    EXPECT_FALSE(probe(key(10)).found);
    for (uint32_t lock : {11u, 12u, 13u})
        EXPECT_TRUE(probe(key(lock)).found) << lock;
    EXPECT_TRUE(probe(key(30)).found);
    // Generations wrap after sixteen searches.
    const int date = hash_table.date;
    for (int i = 0; i < 16; i++)
        table_new_generation();
    EXPECT_EQ(hash_table.date, date);
    for (int d = 0; d < 16; d++)
        EXPECT_EQ(hash_table.age[d], (hash_table.date - d + 16) % 16);
}

TEST_F(HashTableTest, HashfullCountsThisGenerationsStores) {
    EXPECT_EQ(table_hashfull(), 0.0);
    for (uint32_t i = 0; i < 1000; i++)
        table_store(key(1 + i, i * 4), 0, 1, 0, 0);
    EXPECT_EQ(hash_table.used, 1000u);
    EXPECT_DOUBLE_EQ(table_hashfull(), 1000.0 / double(hash_table.size) * 1000.0);
    // Storing into an entry again in the same generation counts nothing new.
    table_store(key(1, 0), 0, 2, 0, 0);
    EXPECT_EQ(hash_table.used, 1000u);
    table_new_generation();
    EXPECT_EQ(table_hashfull(), 0.0);
    table_store(key(1, 0), 0, 2, 0, 0);
    EXPECT_EQ(hash_table.used, 1u);
    table_clear();
    EXPECT_EQ(table_hashfull(), 0.0);
    EXPECT_EQ(hash_table.date, 0);
    EXPECT_FALSE(probe(key(1, 0)).found);
    // Right after a clear the empty entries carry the current date: a store
    // there is not counted until the next search starts a generation.
    table_store(key(1, 0), 0, 2, 0, 0);
    EXPECT_EQ(hash_table.used, 0u);
}

// An entry whose two words come from two different writes (another thread's
// store between the reader's two loads) matches neither position.
TEST_F(HashTableTest, ATornEntryMatchesNoPosition) {
    const uint64_t a = key(7), b = key(8);
    table_store(a, 0x1234, 6, 40, 40);
    const HashSlot first = hash_table.entries[a & hash_table.mask];
    table_clear();
    table_store(b, 0x0567, 9, -200, HASH_NO_UPPER);
    const HashSlot second = hash_table.entries[b & hash_table.mask];
    ASSERT_EQ(a & hash_table.mask, b & hash_table.mask);
    HashSlot& slot = hash_table.entries[a & hash_table.mask];
    for (const HashSlot& torn : {HashSlot{{first.words[0], second.words[1]}},
                                 HashSlot{{second.words[0], first.words[1]}}}) {
        slot = torn;
        EXPECT_FALSE(probe(a).found);
        EXPECT_FALSE(probe(b).found);
    }
    // Either whole entry matches its own position again.
    slot = first;
    EXPECT_EQ(probe(a).move, 0x1234);
    slot = second;
    EXPECT_EQ(probe(b).move, 0x0567);
}

// Threads storing and probing the same few clusters at once: every hit gives
// the move and bounds that were stored for that position, never a mixture.
// (Under the thread sanitizer, also no race on the entries.)
TEST_F(HashTableTest, ConcurrentStoresNeverGiveAnotherPositionsData) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    const HashTable owner = hash_table;
    auto move_of = [](uint32_t lock) { return int(lock * 0x9e37u >> 4 & 0xfff) | 0x1000; };
    auto value_of = [](uint32_t lock) { return int(lock % 2000) - 1000; };
    std::vector<std::thread> threads;
    std::vector<int> wrong(THREADS, 0), hits(THREADS, 0);
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            table_share_view(owner);
            uint32_t state = 12345u + uint32_t(t);
            for (int round = 0; round < ROUNDS; round++) {
                state = state * 1664525u + 1013904223u;
                const uint32_t lock = 1 + (state >> 8) % 64; // 64 positions in 8 clusters
                const uint64_t k = key(lock, (lock % 8) * 4);
                const int value = value_of(lock);
                if (state & 1) {
                    table_store(k, move_of(lock), int(state >> 28), value, value);
                } else {
                    const Probe p = probe(k);
                    if (!p.found) continue;
                    hits[t]++;
                    const bool lower_ok = p.min_depth == HASH_NO_DEPTH || p.min_value == value;
                    const bool upper_ok = p.max_depth == HASH_NO_DEPTH || p.max_value == value;
                    if (p.move != move_of(lock) || !lower_ok || !upper_ok) wrong[t]++;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_GT(hits[t], 0) << "thread " << t;
    }
}

TEST(HashRecord, EmptyRecordAtStart) {
    table_reset_record();
    EXPECT_EQ(hash_table.entries, nullptr);
    EXPECT_EQ(hash_table.size, 0u);
    EXPECT_EQ(hash_table.mask, 0u);
    EXPECT_EQ(hash_table.date, 0);
    EXPECT_EQ(table_hashfull(), 0.0);
    int move, a, b, c, d;
    EXPECT_FALSE(table_probe(0x123456789ULL, &move, &a, &b, &c, &d));
}

} // namespace
