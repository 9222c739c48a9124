// The opening-book file: hand-made books in a temporary directory give the
// documented best, weighted-random and worst choices; learning rewrites one
// entry's 16 bytes and nothing else; the "bk" listing; and a real
// third-party book read along recorded games, cross-checked against an
// independent scan of the file.

#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "adapter/board.h"
#include "adapter/book.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"

namespace {

using test_support::read_file;
using test_support::write_file;

using adapter::AdapterBoard;
using adapter::AdapterMove;
using adapter::BookEntry;

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

AdapterBoard board_of(const char* fen) {
    AdapterBoard board;
    adapter::board_from_fen(board, fen);
    return board;
}

// The check on the parsed move is non-fatal: text that cannot be read as a move here is reported
// with the text itself, and the test goes on with NO_MOVE.
AdapterMove move_of(const char* text, const AdapterBoard& board) {
    AdapterMove move = adapter::can_to_move(text, board);
    EXPECT_NE(move, adapter::NO_MOVE) << text;
    return move;
}

// Turning NO_MOVE into "none" lets a test compare any pick with a SAN string, and a failed pick
// then shows up readably in the failure message.
std::string san_of(AdapterMove move, const AdapterBoard& board) {
    char buffer[32];
    if (move == adapter::NO_MOVE) return "none";
    if (!adapter::move_to_san(move, board, buffer, sizeof buffer)) return "<unwritable>";
    return buffer;
}

// Each entry becomes 16 bytes, high byte first: 8 for the key, then 2 each for move, weight,
// learn_count and learn_points in that order. A weight of 30 is written as 00 1E. Tests that patch
// expected bytes rely on this layout.
std::string encode(const std::vector<BookEntry>& entries) {
    std::string bytes;
    for (const BookEntry& e : entries) {
        // The shift runs from 56 down to 0, so the most significant byte of the key comes first.
        for (int i = 7; i >= 0; i--)
            bytes += char((e.key >> (8 * i)) & 0xFF);
        for (uint16_t field : {e.move, e.weight, e.learn_count, e.learn_points}) {
            bytes += char(field >> 8);
            bytes += char(field & 0xFF);
        }
    }
    return bytes;
}

// What book_list writes, captured through a temporary stream.
std::string listing(const AdapterBoard& board) {
    // The temporary file has no name to clean up and disappears when it is closed.
    FILE* out = std::tmpfile();
    adapter::book_list(board, out);
    // One stream is first written and then read, so it must be flushed and repositioned in
    // between; without the rewind the read would start at the end and return nothing.
    std::fflush(out);
    std::rewind(out);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        text.append(buffer, n);
    std::fclose(out);
    return text;
}

// The book calls take no handle, so the open book is state shared by the whole process. The
// fixture therefore resets it before and after each test and gives each test its own directory.
class BookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // In the fast style the death-test child is a plain fork that runs the statement at once,
        // with this test's directory and files already in place. The threadsafe style would run
        // the test program again from the start, SetUp included.
        GTEST_FLAG_SET(death_test_style, "fast");
        adapter::options_defaults();
        adapter::book_reset();
        dir = test_support::make_scratch_dir("adapter-book");
        ASSERT_NE(dir, "");
        path = dir + "/book.bin";
        start = board_of(START_FEN);
    }
    void TearDown() override {
        // The book is let go before the directory holding its file is removed.
        adapter::book_reset();
        test_support::remove_tree(dir);
    }
    // Writes the entries sorted by key (stable: the given order within a key) and opens the book.
    void open_book(std::vector<BookEntry> entries, bool read_write = false) {
        // Look-ups by key need ascending unsigned keys. Keeping the given order within a key
        // matters too: ties go to the earlier entry, listings follow file order, and some tests
        // address an entry as the first index plus one.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
        write_file(path, encode(entries));
        adapter::book_open(path.c_str(), read_write);
    }
    // Both learning counters start at 0, so a test that needs other values builds its BookEntry
    // directly.
    BookEntry entry(const AdapterBoard& board, const char* move, uint16_t weight) {
        return BookEntry{board.key, move_of(move, board), weight, 0, 0};
    }
    std::string dir;
    std::string path;
    AdapterBoard start;
};

// ---------------------------------------------------------------- choice

TEST_F(BookTest, BestRandomAndWorstChoices) {
    // The weights add up to 40, so a weighted draw should give e4 in 30/40 = 0.75 of the cases.
    open_book({entry(start, "e2e4", 30), entry(start, "d2d4", 10)});
    EXPECT_EQ(san_of(adapter::book_pick(start, false, false), start), "e4");
    EXPECT_EQ(san_of(adapter::book_pick(start, false, true), start), "d4");
    EXPECT_EQ(san_of(adapter::book_pick(start, true, true), start), "d4"); // worst wins over random
    std::srand(20261221);
    const int draws = 4000;
    int e4 = 0;
    for (int i = 0; i < draws; i++) {
        AdapterMove move = adapter::book_pick(start, true, false);
        ASSERT_NE(move, adapter::NO_MOVE);
        if (san_of(move, start) == "e4") e4++;
    }
    // The share over 4000 draws has a standard deviation of about 0.007, so a tolerance of 0.03
    // leaves more than four deviations for chance.
    EXPECT_NEAR(double(e4) / draws, 0.75, 0.03);
}

TEST_F(BookTest, RandomChoiceFollowsTheWeights) {
    // The weights 1, 2, 5 and 0 add up to 8, which gives the expected shares of 1/8, 2/8 and 5/8.
    open_book({entry(start, "g1f3", 1), entry(start, "c2c4", 2), entry(start, "e2e4", 5),
               entry(start, "b2b3", 0)});
    std::srand(7);
    std::map<std::string, int> seen;
    const int draws = 8000;
    for (int i = 0; i < draws; i++)
        seen[san_of(adapter::book_pick(start, true, false), start)]++;
    EXPECT_NEAR(seen["Nf3"] / double(draws), 1.0 / 8, 0.02);
    EXPECT_NEAR(seen["c4"] / double(draws), 2.0 / 8, 0.02);
    EXPECT_NEAR(seen["e4"] / double(draws), 5.0 / 8, 0.02);
    // These two use count() because operator[] would insert the missing name and so create the
    // very key being tested for.
    EXPECT_EQ(seen.count("b3"), 0u); // weight 0 is never drawn
    EXPECT_EQ(seen.count("none"), 0u);
}

TEST_F(BookTest, IllegalMovesAndEmptyMovesAreNeverChosen) {
    // A key collision: an entry whose move cannot be played here, heaviest of all.
    BookEntry collision{start.key,
                        adapter::move_make(adapter::sq_make(4, 1), adapter::sq_make(4, 4), 0),
                        60000, 0, 0};
    // The collision is the pawn move e2 to e5, three squares and so illegal. Together with this
    // empty move it outweighs both real entries, so a pick that checked weight before legality
    // would return one of the two.
    BookEntry empty_move{start.key, adapter::NO_MOVE, 50000, 0, 0};
    // With the two unusable entries left out, only c4 with 3 and e4 with 2 remain, which fixes the
    // best and the worst choice.
    open_book({collision, empty_move, entry(start, "c2c4", 3), entry(start, "e2e4", 2)});
    EXPECT_EQ(san_of(adapter::book_pick(start, false, false), start), "c4");
    EXPECT_EQ(san_of(adapter::book_pick(start, false, true), start), "e4");
    std::srand(1);
    for (int i = 0; i < 500; i++) {
        std::string san = san_of(adapter::book_pick(start, true, false), start);
        ASSERT_TRUE(san == "c4" || san == "e4") << san;
    }
}

// Best and random choice need a weight above 0, while the worst choice takes any weight below its
// bound, 0 included. Presence of the position depends on the key alone, so it holds even where the
// best choice finds nothing.
TEST_F(BookTest, OnlyWeightZeroIsForTheWorstChoiceAlone) {
    open_book({entry(start, "a2a3", 0)});
    EXPECT_EQ(adapter::book_pick(start, false, false), adapter::NO_MOVE);
    std::srand(3);
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(adapter::book_pick(start, true, false), adapter::NO_MOVE);
    EXPECT_EQ(san_of(adapter::book_pick(start, false, true), start), "a3");
    EXPECT_TRUE(adapter::book_has_position(start));
}

// The worst choice considers only weights strictly below 10000, so neither 10000 nor 20000
// qualifies. The best choice has no such bound.
TEST_F(BookTest, WorstChoiceOnlyBelowTenThousand) {
    open_book({entry(start, "e2e4", 10000), entry(start, "d2d4", 20000)});
    EXPECT_EQ(adapter::book_pick(start, false, true), adapter::NO_MOVE);
    EXPECT_EQ(san_of(adapter::book_pick(start, false, false), start), "d4");
}

// 9999 is the largest weight the worst choice accepts; with the test above this pins the bound
// from both sides.
TEST_F(BookTest, WorstChoiceJustBelowTheBound) {
    open_book({entry(start, "e2e4", 10000), entry(start, "d2d4", 9999)});
    EXPECT_EQ(san_of(adapter::book_pick(start, false, true), start), "d4");
}

// A later entry replaces the current choice only if it is strictly heavier, or strictly lighter
// for the worst choice, so among equals the first one in the file stays.
TEST_F(BookTest, EqualWeightsGiveTheFirstEntry) {
    open_book({entry(start, "d2d4", 7), entry(start, "e2e4", 7), entry(start, "c2c4", 7)});
    EXPECT_EQ(san_of(adapter::book_pick(start, false, false), start), "d4");
    EXPECT_EQ(san_of(adapter::book_pick(start, false, true), start), "d4");
}

TEST_F(BookTest, NeighbouringKeysDoNotLeakIn) {
    // Entries of the keys just below and above, with moves that would be legal here.
    BookEntry below = entry(start, "g1f3", 900);
    // The neighbouring keys sort directly before and after the real entry, so a search that is off
    // by one would land on them. Their moves are legal here, so the legality check could not hide
    // such a slip.
    below.key = start.key - 1;
    BookEntry above = entry(start, "b1c3", 900);
    above.key = start.key + 1;
    open_book({below, above, entry(start, "e2e4", 4)});
    EXPECT_EQ(san_of(adapter::book_pick(start, false, false), start), "e4");
    EXPECT_EQ(san_of(adapter::book_pick(start, false, true), start), "e4");
    // A leaked neighbour would add a line and also lower the share, for example to 4/904 with one
    // of them counted.
    EXPECT_EQ(listing(start), " e4 (100%)\n\n");
}

TEST_F(BookTest, PositionOutsideTheBook) {
    open_book({entry(start, "e2e4", 4)});
    AdapterBoard other = board_of("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_FALSE(adapter::book_has_position(other));
    EXPECT_EQ(adapter::book_pick(other, false, false), adapter::NO_MOVE);
    EXPECT_EQ(adapter::book_pick(other, true, false), adapter::NO_MOVE);
    EXPECT_EQ(adapter::book_pick(other, false, true), adapter::NO_MOVE);
    // A listing ends with an empty line even when there are no moves, so a position outside the
    // book gives just that line.
    EXPECT_EQ(listing(other), "\n");
}

// ---------------------------------------------------------------- lookup

TEST_F(BookTest, FirstIndexOfEveryKey) {
    // Runs of 1, 3, 2 and 1 entries over keys spread across the unsigned range.
    const std::vector<uint64_t> keys = {
        5, 77, 77, 77, 0x8000000000000000ULL, 0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFFULL};
    // The keys from 0x8000000000000000 up have the top bit set. A signed comparison would take
    // them for negative numbers and search the wrong half of the file.
    std::vector<BookEntry> entries;
    for (uint64_t key : keys)
        entries.push_back(BookEntry{key, 1, 1, 0, 0});
    open_book(entries);
    ASSERT_EQ(adapter::book_entry_count(), 7);
    // A key that is not in the book gives the number of entries, one past the last valid index.
    const int64_t none = 7;
    struct Case {
        uint64_t key;
        int64_t first;
    };
    // Present keys must give the start of their run: 77 fills indices 1 to 3 and gives 1, and
    // 0x8000000000000000 fills 4 and 5 and gives 4. The absent keys lie below all entries, in the
    // gaps between runs, and just under the last key.
    for (const Case& c :
         {Case{5, 0}, Case{77, 1}, Case{0x8000000000000000ULL, 4}, Case{0xFFFFFFFFFFFFFFFFULL, 6},
          Case{0, none}, Case{6, none}, Case{78, none}, Case{0x7FFFFFFFFFFFFFFFULL, none},
          Case{0xFFFFFFFFFFFFFFFEULL, none}}) {
        EXPECT_EQ(adapter::book_first_index(c.key), c.first) << std::hex << c.key;
    }
}

TEST_F(BookTest, FirstIndexInALongRunAndASingleEntryFile) {
    // Key 41 ends up at index 0, the run of 42 at 1 to 1000 and 43 at 1001. A search that stops at
    // the first match it meets would return some index inside the run instead of 1.
    std::vector<BookEntry> entries(1000, BookEntry{42, 1, 1, 0, 0});
    entries.push_back(BookEntry{43, 1, 1, 0, 0});
    entries.insert(entries.begin(), BookEntry{41, 1, 1, 0, 0});
    open_book(entries);
    EXPECT_EQ(adapter::book_first_index(42), 1);
    EXPECT_EQ(adapter::book_first_index(43), 1001);
    EXPECT_EQ(adapter::book_first_index(41), 0);
    // The first book is released before its file is rewritten under the same path and opened
    // again.
    adapter::book_reset();
    open_book({BookEntry{9, 1, 1, 0, 0}});
    EXPECT_EQ(adapter::book_first_index(9), 0);
    // With one entry, a key below it and a key above it both give the count, 1.
    EXPECT_EQ(adapter::book_first_index(8), 1);
    EXPECT_EQ(adapter::book_first_index(10), 1);
}

TEST_F(BookTest, EntriesAreReadBigEndian) {
    // Every field has different high and low bytes, so a swapped byte order changes each value.
    // The two counters mirror each other, so exchanging them would show as well.
    BookEntry written{0x0123456789ABCDEFULL, 0x1234, 0xFEDC, 0x00FF, 0xFF00};
    open_book({written, BookEntry{0xF000000000000000ULL, 2, 3, 4, 5}});
    BookEntry got{};
    ASSERT_TRUE(adapter::read_entry(&got, 0));
    EXPECT_EQ(got.key, 0x0123456789ABCDEFULL);
    EXPECT_EQ(got.move, 0x1234);
    EXPECT_EQ(got.weight, 0xFEDC);
    EXPECT_EQ(got.learn_count, 0x00FF);
    EXPECT_EQ(got.learn_points, 0xFF00);
    EXPECT_TRUE(adapter::read_entry(&got, 1));
    // Valid indices run from 0 to the count minus one. The count itself and negative indices are
    // refused with false.
    EXPECT_FALSE(adapter::read_entry(&got, 2));
    EXPECT_FALSE(adapter::read_entry(&got, -1));
}

// The file has 40 bytes, two entries of 16 and 8 left over. The count is the size divided by 16,
// rounded down, so the tail can be reached neither by index nor by key.
TEST_F(BookTest, TrailingPartialRecordIsIgnored) {
    std::string bytes =
        encode({BookEntry{1, 1, 1, 0, 0}, BookEntry{2, 1, 1, 0, 0}}) + std::string(8, '\x7f');
    ASSERT_EQ(bytes.size(), 40u);
    write_file(path, bytes);
    adapter::book_open(path.c_str(), false);
    EXPECT_EQ(adapter::book_entry_count(), 2);
    EXPECT_EQ(adapter::book_first_index(2), 1);
    BookEntry got{};
    EXPECT_FALSE(adapter::read_entry(&got, 2));
}

// Another program may rewrite the book during a game: cut short under the
// open book (to nothing, or to fewer entries than it had), every look-up
// finds no move where the entries are gone, learning changes nothing, and
// the adapter goes on.
TEST_F(BookTest, BookCutShortWhileOpenGivesNoMoveWhereEntriesAreGone) {
    std::vector<BookEntry> entries;
    for (uint64_t key = 1; key <= 1000; key++)
        entries.push_back(BookEntry{key << 40, 1, 1, 0, 0});
    // The start position's key is larger than 1000 << 40, so after sorting this entry is the last
    // of 1001 and begins at byte 16000. Even the mildest cut below removes it.
    entries.push_back(entry(start, "e2e4", 5));
    open_book(entries, true);
    ASSERT_EQ(san_of(adapter::book_pick(start, false, false), start), "e4");
    // The sizes leave 900 whole entries and 5 stray bytes, then 500 entries, then none. They go
    // downwards because truncate to a larger size would extend the file with zero bytes.
    for (off_t size : {off_t(16 * 900 + 5), off_t(8000), off_t(0)}) {
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        EXPECT_EQ(adapter::book_pick(start, true, false), adapter::NO_MOVE) << size;
        EXPECT_FALSE(adapter::book_has_position(start)) << size;
        EXPECT_EQ(listing(start), "\n") << size;
        adapter::book_record_result(start, move_of("e2e4", start), 1);
        // A write at the old offset of the entry would make the file longer again, so an unchanged
        // size shows that nothing was written there.
        EXPECT_EQ(read_file(path).size(), size_t(size)) << "learning wrote past the end";
        // The key 999 << 40 was at index 998, byte 15968, which lies beyond all three cuts. It
        // must now be reported as absent, whatever the count is at this point.
        EXPECT_EQ(adapter::book_first_index(uint64_t(999) << 40), adapter::book_entry_count());
    }
}

TEST_F(BookTest, FileShorterThanOneEntryIsRefused) {
    // 15 bytes is one short of a single entry, the largest size that must still be refused.
    write_file(path, std::string(15, '\0'));
    // The statement runs in a child process, so the exit ends only the child and the test
    // continues. The pattern is matched against what the child wrote to standard error.
    EXPECT_EXIT(adapter::book_open(path.c_str(), false), ::testing::ExitedWithCode(1),
                "book_open\\(\\): empty file");
    write_file(path, "");
    EXPECT_EXIT(adapter::book_open(path.c_str(), true), ::testing::ExitedWithCode(1),
                "book_open\\(\\): empty file");
}

TEST_F(BookTest, MissingFileIsFatal) {
    std::string missing = dir + "/missing.bin";
    EXPECT_EXIT(adapter::book_open(missing.c_str(), false), ::testing::ExitedWithCode(1),
                "book_open\\(\\): can't open file \".*missing.bin\": No such file or directory");
}

TEST_F(BookTest, ReadOnlyFileCannotBeOpenedForLearning) {
    write_file(path, encode({BookEntry{1, 1, 1, 0, 0}}));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The child below may switch to another user, who needs search permission on the directory.
    // Without it the open would fail for a different reason than the read-only file.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // Exit code 3 differs from the expected 1, so a failed change of user fails the test instead
    // of passing for the refusal. The change happens in the child and leaves the test process as
    // it was.
    EXPECT_EXIT(
        {
            // The super-user may write anything: test as an ordinary user.
            if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(3);
            adapter::book_open(path.c_str(), true);
        },
        ::testing::ExitedWithCode(1), "book_open\\(\\): file \".*book.bin\" is read only");
    adapter::book_open(path.c_str(), false); // reading is fine
    EXPECT_EQ(adapter::book_entry_count(), 1);
}

TEST_F(BookTest, BookIsFoundInTheDataDirectory) {
    write_file(path, encode({entry(start, "e2e4", 1)}));
    const char* old = std::getenv("DIDEVIDADI_RIRERADIDO");
    // The value is copied because setenv may invalidate the pointer from getenv. After that, the
    // pointer serves only to tell whether the variable was set.
    std::string saved = old != nullptr ? old : "";
    setenv("DIDEVIDADI_RIRERADIDO", dir.c_str(), 1);
    adapter::book_open("book.bin", false); // not in the current directory
    // An unset variable and one set to an empty string are different states, so each is restored
    // in its own way.
    if (old != nullptr) {
        setenv("DIDEVIDADI_RIRERADIDO", saved.c_str(), 1);
    } else {
        unsetenv("DIDEVIDADI_RIRERADIDO");
    }
    EXPECT_EQ(san_of(adapter::book_pick(start, false, false), start), "e4");
}

TEST_F(BookTest, LongPathsAreOpenedWhole) {
    // Two nested directories with long names take the path well past 256 characters.
    std::string deep = dir + "/" + std::string(200, 'a');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    // Common file systems limit a single name to 255 bytes, so the length has to come from two
    // directories.
    std::string deeper = deep + "/" + std::string(200, 'b');
    ASSERT_EQ(mkdir(deeper.c_str(), 0700), 0);
    std::string long_path = deeper + "/book.bin";
    ASSERT_GT(long_path.size(), 400u);
    write_file(long_path, encode({entry(start, "d2d4", 1)}));
    adapter::book_open(long_path.c_str(), true);
    EXPECT_EQ(san_of(adapter::book_pick(start, false, false), start), "d4");
    // The book is released first, then the file and directories go from the inside out, because
    // rmdir removes only empty directories.
    adapter::book_reset();
    std::remove(long_path.c_str());
    rmdir(deeper.c_str());
    rmdir(deep.c_str());
}

// ---------------------------------------------------------------- learning

TEST_F(BookTest, LearningRewritesExactlyOneEntry) {
    AdapterBoard after_e4 = board_of("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    // The c2c4 entry has other entries on both sides in its key's run or next to it, and counters
    // that are not 0. A write to the wrong slot, or one that sets counters instead of adding,
    // would be seen.
    open_book({entry(start, "e2e4", 30), entry(start, "d2d4", 10),
               BookEntry{start.key, move_of("c2c4", start), 5, 7, 9}, entry(after_e4, "e7e5", 8),
               entry(after_e4, "c7c5", 6)},
              true);
    const std::string before = read_file(path);
    const int64_t index = adapter::book_first_index(start.key);

    struct Case {
        const char* move;
        int result;
        uint16_t count;
        uint16_t points;
    };
    // c2c4 starts with 7 games and 9 points.
    std::string expected = before;
    // Each result adds one game, and a win adds 2 points, a draw 1, a loss 0. From 7 games and 9
    // points this gives 8 and 11, then 9 and 12, then 10 and 12. The results build on each other,
    // so the order of the cases matters.
    for (const Case& c :
         {Case{"c2c4", 1, 8, 11}, Case{"c2c4", 0, 9, 12}, Case{"c2c4", -1, 10, 12}}) {
        adapter::book_record_result(start, move_of(c.move, start), c.result);
        // The file is read back independently of the open book, so the update has to be flushed
        // first.
        adapter::book_flush();
        const std::string now = read_file(path);
        ASSERT_EQ(now.size(), before.size());
        // Find the c2c4 entry of the start position and build the expected bytes.
        BookEntry updated{};
        int64_t at = -1;
        // The walk covers the run of entries with this key and stops at the end of the file or at
        // another key.
        for (int64_t i = index; adapter::read_entry(&updated, i) && updated.key == start.key; i++) {
            if (updated.move == move_of(c.move, start)) at = i;
        }
        ASSERT_GE(at, 0);
        // The walk reused this variable for every entry it visited, so the entry found has to be
        // read again before its fields are checked.
        ASSERT_TRUE(adapter::read_entry(&updated, at));
        EXPECT_EQ(updated.learn_count, c.count);
        EXPECT_EQ(updated.learn_points, c.points);
        EXPECT_EQ(updated.weight, 5);
        // Only this 16-byte slot of the expected image changes, and the image is carried into the
        // next case.
        expected.replace(
            size_t(at) * 16, 16,
            encode({BookEntry{start.key, move_of(c.move, start), 5, c.count, c.points}}));
        EXPECT_EQ(now, expected) << "after result " << c.result;
        // Going byte by byte against the image from before any learning names the first changed
        // byte outside the slot, across all results so far.
        for (size_t b = 0; b < now.size(); b++) {
            if (b / 16 != size_t(at)) {
                ASSERT_EQ(now[b], before[b]) << "byte " << b << " of another entry changed";
            }
        }
    }
}

TEST_F(BookTest, LearningAWinAddsOneGameAndTwoPoints) {
    open_book({entry(start, "e2e4", 30), entry(start, "d2d4", 10)}, true);
    const std::string before = read_file(path);
    adapter::book_record_result(start, move_of("d2d4", start), 1);
    adapter::book_flush();
    std::string expected = before;
    int64_t at = adapter::book_first_index(start.key) + 1; // d2d4 follows e2e4 within the key
    expected.replace(size_t(at) * 16, 16,
                     encode({BookEntry{start.key, move_of("d2d4", start), 10, 1, 2}}));
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(BookTest, LearningAMoveOutsideTheBookChangesNothing) {
    open_book({entry(start, "e2e4", 30)}, true);
    const std::string before = read_file(path);
    adapter::book_record_result(start, move_of("g1f3", start), 1);
    // The first call had a known position with a move that is not in the book; this one has a
    // position whose key is not there at all. Neither may touch the file.
    AdapterBoard other = board_of("8/8/8/8/8/8/k7/6K1 w - - 0 1");
    adapter::book_record_result(other, move_of("g1g2", other), -1);
    adapter::book_flush();
    EXPECT_EQ(read_file(path), before);
}

TEST_F(BookTest, LearnCountersWrapAtSixteenBits) {
    // A win on full counters gives 65535 + 1 = 65536, which wraps to 0, and 65535 + 2 = 65537,
    // which wraps to 1. The wrap must not carry over into the weight or key beside them.
    open_book({BookEntry{start.key, move_of("e2e4", start), 1, 0xFFFF, 0xFFFF}}, true);
    adapter::book_record_result(start, move_of("e2e4", start), 1);
    adapter::book_flush();
    BookEntry got{};
    ASSERT_TRUE(adapter::read_entry(&got, 0));
    EXPECT_EQ(got.learn_count, 0);
    EXPECT_EQ(got.learn_points, 1);
    EXPECT_EQ(got.weight, 1);
    EXPECT_EQ(got.key, start.key);
}

// Programs learning into one book at the same time: every result of every
// program is counted (each read-change-write of an entry is one step).
TEST_F(BookTest, ProgramsLearningIntoOneBookLoseNoResult) {
    const AdapterBoard after_e4 =
        board_of("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    open_book({entry(start, "e2e4", 30), entry(start, "d2d4", 10), entry(after_e4, "e7e5", 5)});
    // The parent releases the book before forking, so each child opens the file itself. An
    // inherited descriptor would share one file position among all of them.
    adapter::book_reset();
    constexpr int PROGRAMS = 4;
    constexpr int GAMES = 300;
    // The pipe is a starting gate: every child blocks in read until the last write end is closed,
    // which makes their learning overlap.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < PROGRAMS; p++) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child must close its own copy of the write end, or the end of file would never
            // arrive and the children would wait forever.
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(2); // all start when the pipe closes
            adapter::book_open(path.c_str(), true);
            for (int g = 0; g < GAMES; g++) {
                adapter::book_record_result(start, move_of("e2e4", start), 1);
                adapter::book_record_result(after_e4, move_of("e7e5", after_e4), -1);
                // A game's end; a lookup in between, as the next game makes.
                adapter::book_flush();
                adapter::book_pick(start, false, false);
            }
            // _exit leaves at once, without running the parent's exit handlers or flushing its
            // copied stream buffers, and without going on into the rest of the test.
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    close(go[0]);
    // This closes the last write end and lets the children start.
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    adapter::book_open(path.c_str(), false);
    BookEntry got{};
    ASSERT_TRUE(adapter::read_entry(&got, adapter::book_first_index(start.key)));
    // 4 programs with 300 wins each make 1200 games and 2400 points, well below the 16-bit limit.
    // If two programs read the same old value before writing, the total would come out lower.
    EXPECT_EQ(got.learn_count, PROGRAMS * GAMES);
    EXPECT_EQ(got.learn_points, 2 * PROGRAMS * GAMES);
    ASSERT_TRUE(adapter::read_entry(&got, adapter::book_first_index(after_e4.key)));
    EXPECT_EQ(got.learn_count, PROGRAMS * GAMES);
    // Every game from this position was recorded as a loss, which counts a game but adds no
    // points.
    EXPECT_EQ(got.learn_points, 0);
    ASSERT_TRUE(adapter::read_entry(&got, adapter::book_first_index(start.key) + 1));
    EXPECT_EQ(got.learn_count, 0) << "d2d4 was never played";
}

// ---------------------------------------------------------------- listing

TEST_F(BookTest, ListingShowsLegalWeightedMovesWithTheirShares) {
    BookEntry collision{
        start.key, adapter::move_make(adapter::sq_make(0, 0), adapter::sq_make(0, 5), 0), 40, 0, 0};
    // The collision is a rook move from a1 to a6 through its own pawn. Its 40 counts in the total
    // 30 + 40 + 10 + 0 + 20 = 100 but gets no line, and neither does h2h3 with weight 0, so the
    // shares shown add up to 60%.
    open_book({entry(start, "e2e4", 30), collision, entry(start, "d2d4", 10),
               entry(start, "h2h3", 0), entry(start, "g1f3", 20)});
    // Shares are of the whole position's weight (100), illegal entries included.
    EXPECT_EQ(listing(start), " e4 (30%)\n d4 (10%)\n Nf3 (20%)\n\n");
}

TEST_F(BookTest, ListingWritesCastlingInSan) {
    AdapterBoard board =
        board_of("r3k2r/pppq1ppp/2n1bn2/2bpp3/2BPP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1");
    // Castling is stored as the king moving onto its own rook, here e1 to h1, and e1 to a1 for the
    // long side. The listing must turn this into O-O and O-O-O.
    AdapterMove short_castle =
        adapter::move_make(adapter::sq_make(4, 0), adapter::sq_make(7, 0), 0);
    AdapterMove long_castle = adapter::move_make(adapter::sq_make(4, 0), adapter::sq_make(0, 0), 0);
    open_book(
        {BookEntry{board.key, short_castle, 3, 0, 0}, BookEntry{board.key, long_castle, 1, 0, 0}});
    EXPECT_EQ(listing(board), " O-O (75%)\n O-O-O (25%)\n\n");
    // The pick returns the move in the same king-onto-rook form, not as a king move to g1.
    EXPECT_EQ(adapter::book_pick(board, false, false), short_castle);
}

// ---------------------------------------------------------------- a real book

struct FileEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// The whole file, scanned without the book module.
std::vector<FileEntry> scan_file(const std::string& file) {
    std::string bytes = read_file(file);
    std::vector<FileEntry> entries;
    // The condition requires 16 whole bytes, so a partial record at the end is left out, as the
    // book module does.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        // The bytes are read as unsigned, because a plain char of 0x80 or more may be negative and
        // its sign bits would spoil the key when combined.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        uint64_t key = 0;
        for (int i = 0; i < 8; i++)
            key = (key << 8) | p[i];
        entries.push_back(FileEntry{key, uint16_t(p[8] << 8 | p[9]), uint16_t(p[10] << 8 | p[11])});
    }
    return entries;
}

// The SAN move tokens of each game: tags, comments, variations, NAGs, move
// numbers and results are dropped.
std::vector<std::vector<std::string>> read_games(const std::string& file, size_t max_games) {
    // A file that cannot be opened yields no games, which the caller notices by the count. Comment
    // and variation depth live outside the line loop because both can span several lines.
    std::ifstream in(file);
    std::vector<std::vector<std::string>> games;
    std::vector<std::string> moves;
    std::string line;
    int comment_depth = 0;
    int variation_depth = 0;
    while (std::getline(in, line) && games.size() < max_games) {
        // Tag and escape lines are skipped only outside a comment; inside one, a line may begin
        // with a bracket and still has to be scanned for the closing brace.
        if (comment_depth == 0 && !line.empty() && (line[0] == '[' || line[0] == '%')) continue;
        std::string token;
        // Ends the current token and sorts it: a move is added to the current game, a result
        // closes the game, anything else is dropped. It is called wherever a token can end and
        // does nothing if there is none.
        auto flush = [&]() {
            if (token.empty()) return;
            std::string t = token;
            token.clear();
            size_t digits = 0;
            while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits])))
                digits++;
            // A number counts as a move number only if a dot follows. "12.e4" becomes "e4" and
            // "12..." becomes empty, while "1-0" stays whole for the result check below.
            if (digits > 0 && digits < t.size() && t[digits] == '.') {
                size_t dots = digits;
                while (dots < t.size() && t[dots] == '.')
                    dots++;
                t = t.substr(dots);
            }
            if (t.empty() || t[0] == '$') return;
            // A game ends at its result token, not at the next tag, so the moves gathered up to
            // here belong to it.
            if (t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*") {
                games.push_back(moves);
                moves.clear();
                return;
            }
            // Annotation marks are cut off, so "Nf3!?" is stored as "Nf3".
            while (!t.empty() && (t.back() == '!' || t.back() == '?'))
                t.pop_back();
            if (!t.empty()) moves.push_back(t);
        };
        for (size_t i = 0; i < line.size(); i++) {
            char c = line[i];
            // Brace comments do not nest, so a single closing brace ends the comment however many
            // were opened. Variations do nest and are counted.
            if (comment_depth > 0) {
                if (c == '}') comment_depth = 0;
                continue;
            }
            if (c == '{') {
                flush();
                comment_depth = 1;
            } else if (c == ';') {
                flush();
                break;
            } else if (c == '(') {
                // A move standing directly before the bracket still belongs to the game, so it is
                // taken before the depth goes up.
                flush();
                variation_depth++;
            } else if (c == ')') {
                flush();
                if (variation_depth > 0) variation_depth--;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                if (variation_depth == 0) flush();
                token.clear();
            } else if (variation_depth == 0) {
                token += c;
            }
        }
        // The token lives only as long as its line, so without this the last move of each line
        // would be lost.
        if (variation_depth == 0) flush();
    }
    return games;
}

TEST(RealBook, ListingAlongRecordedGamesMatchesAnIndependentScan) {
    // These tests do not use the fixture, so they set the options and clear the shared book
    // themselves.
    adapter::options_defaults();
    adapter::book_reset();
    const std::string book_path = std::string(QUARN_TEST_DATA_DIR) + "/books/performance.bin";
    const std::vector<FileEntry> file = scan_file(book_path);
    // The size check guards against a missing or truncated file, with which the comparisons below
    // would prove little.
    ASSERT_GT(file.size(), 90000u);
    adapter::book_open(book_path.c_str(), false);
    ASSERT_EQ(adapter::book_entry_count(), int64_t(file.size()));

#ifdef QUARN_SANITIZED
    const size_t games_per_file = 15;
#else
    const size_t games_per_file = 120;
#endif
    // Every position costs a pass over the whole file. With 120 games from each of two files and
    // 30 plies this is up to 7200 passes over more than 90000 entries, hence the smaller number of
    // games under the sanitizers.
    const int max_plies = 30;
    int positions = 0;
    int positions_in_book = 0;
    int castling_lines = 0;
    int listed_lines = 0;
    for (const char* name :
         {"/games/selfplay-stockfish15.pgn", "/games/historical-masters-1749-1941.pgn"}) {
        const auto games = read_games(std::string(QUARN_TEST_DATA_DIR) + name, games_per_file);
        ASSERT_EQ(games.size(), games_per_file) << name;
        for (size_t g = 0; g < games.size(); g++) {
            AdapterBoard board = board_of(START_FEN);
            // Allowing ply to equal the number of moves also checks the position after the last
            // move of a short game.
            for (int ply = 0; ply < max_plies && ply <= int(games[g].size()); ply++) {
                positions++;
                // Independent view of this position in the file.
                int64_t first = -1;
                int64_t sum = 0;
                std::vector<FileEntry> own;
                for (size_t i = 0; i < file.size(); i++) {
                    if (file[i].key != board.key) continue;
                    if (first < 0) first = int64_t(i);
                    // The sum takes in every entry of the key, illegal ones included, because the
                    // listed shares refer to that total.
                    sum += file[i].weight;
                    own.push_back(file[i]);
                }
                EXPECT_EQ(adapter::book_first_index(board.key),
                          first < 0 ? int64_t(file.size()) : first);
                EXPECT_EQ(adapter::book_has_position(board), first >= 0);

                std::string expected;
                AdapterMove heaviest = adapter::NO_MOVE;
                // Starting at 0 with a strict comparison keeps the first of equal weights. The
                // lightest starts at 10000 in the same way, which also applies the bound of the
                // worst choice.
                int heaviest_weight = 0;
                AdapterMove lightest = adapter::NO_MOVE;
                int lightest_weight = 10000;
                std::vector<AdapterMove> drawable;
                adapter::AdapterMoveList legal;
                adapter::moves_legal(legal, board);
                for (const FileEntry& e : own) {
                    // If all weights are 0 the sum is 0 too, but then each entry is skipped here
                    // and the division below is never reached.
                    if (e.move == 0 || e.weight == 0 || !adapter::list_contains(legal, e.move))
                        continue;
                    char share[32];
                    std::snprintf(share, sizeof share, "%.0f", 100.0 * e.weight / double(sum));
                    expected.append(" ")
                        .append(san_of(e.move, board))
                        .append(" (")
                        .append(share)
                        .append("%)\n");
                    if (e.weight > heaviest_weight) {
                        heaviest = e.move;
                        heaviest_weight = e.weight;
                    }
                    drawable.push_back(e.move);
                }
                // The lightest move needs its own pass, because entries of weight 0 count for it
                // but were skipped above.
                for (const FileEntry& e : own) {
                    if (e.move != 0 && e.weight < lightest_weight &&
                        adapter::list_contains(legal, e.move)) {
                        lightest = e.move;
                        lightest_weight = e.weight;
                    }
                }
                expected += "\n";
                const std::string got = listing(board);
                ASSERT_EQ(got, expected) << "game " << g << " of " << name << ", ply " << ply;
                EXPECT_EQ(adapter::book_pick(board, false, false), heaviest);
                EXPECT_EQ(adapter::book_pick(board, false, true), lightest);
                AdapterMove drawn = adapter::book_pick(board, true, false);
                if (drawable.empty()) {
                    EXPECT_EQ(drawn, adapter::NO_MOVE);
                } else {
                    // A random draw cannot be predicted here, so the test only requires that it is
                    // one of the legal moves with a weight above 0.
                    EXPECT_NE(std::find(drawable.begin(), drawable.end(), drawn), drawable.end());
                }
                if (!own.empty()) positions_in_book++;
                // The leading space makes each castling line count once: " O-O-O" contains " O-O"
                // a single time.
                for (size_t at = got.find(" O-O"); at != std::string::npos;
                     at = got.find(" O-O", at + 1)) {
                    castling_lines++;
                }
                // One newline is taken off for the empty line that closes each listing.
                listed_lines += int(std::count(got.begin(), got.end(), '\n')) - 1;

                // After the final position there is no move left to play, and the index below
                // would run past the end.
                if (ply == int(games[g].size())) break;
                const std::string& san = games[g][size_t(ply)];
                AdapterMove move = adapter::san_to_move(san.c_str(), board);
                ASSERT_TRUE(move != adapter::NO_MOVE && adapter::move_legal(move, board))
                    << "game " << g << " of " << name << ": " << san;
                adapter::play_move(board, move);
            }
        }
    }
    // The book knows the common openings: many positions on the way are in it,
    // and castling entries (stored as king takes rook) are listed as castling.
    EXPECT_GT(positions_in_book, positions / 10);
    // More lines than positions means that some positions offer more than one move, so the order
    // and the shares were really put to the test.
    EXPECT_GT(listed_lines, positions_in_book);
    EXPECT_GT(castling_lines, 0);
    // The properties go into the test report, so a change in coverage can be seen even while the
    // test passes.
    RecordProperty("positions", positions);
    RecordProperty("positions_in_book", positions_in_book);
    RecordProperty("castling_lines", castling_lines);
    std::printf("positions %d, in book %d, listed moves %d, castling moves listed %d\n", positions,
                positions_in_book, listed_lines, castling_lines);
}

TEST(RealBook, StartPositionHasTheThreeKnownEntries) {
    adapter::options_defaults();
    adapter::book_reset();
    adapter::book_open((std::string(QUARN_TEST_DATA_DIR) + "/books/performance.bin").c_str(),
                       false);
    AdapterBoard start = board_of(START_FEN);
    // The book is searched by the key computed for the board, so that key must equal the one
    // stored in the file. Pinning it tells a changed hash apart from a fault in the look-up.
    EXPECT_EQ(start.key, 0x463B96181691FC9CULL);
    // Three equal weights give 33.3% each, rounded to 33, so the shares shown add up to 99 and not
    // 100.
    EXPECT_EQ(listing(start), " e4 (33%)\n d4 (33%)\n c4 (33%)\n\n");
}

} // namespace
