// The engine's own book: small book files written by the test, read through
// book_open and book_choose_move.
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/board.h"
#include "engine/make_move.h"
#include "engine/movegen.h"
#include "engine/own_book.h"
#include "engine/uci_loop.h"
#include "engine/util.h"

namespace {

using namespace engine;

// Googletest runs SetUp once before the first test of the program, so the engine's tables are
// ready before any test sets up a board.
class EngineTables : public ::testing::Environment {
  public:
    void SetUp() override { engine_build_tables(); }
};

// Binding the result to a namespace-scope constant makes the registration run during static
// initialisation, ahead of RUN_ALL_TESTS. Googletest takes ownership of the environment, so it
// must not be deleted here.
const ::testing::Environment* const tables_environment =
    ::testing::AddGlobalTestEnvironment(new EngineTables);

// One book entry in host form; write_book turns it into 16 bytes: 8 of key, 2 of move, 2 of weight
// and 4 of filler.
struct Record {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// Book move word: destination 8 * rank + file, origin above it, promotion in bits 12-14.
uint16_t book_move(const char* text, int promotion = 0) {
    // "e2e4" gives from 12 and to 28, so the word is 12 << 6 | 28 = 796. Only four characters are
    // read; a promotion has to come through the parameter.
    int from = (text[1] - '1') * 8 + (text[0] - 'a');
    int to = (text[3] - '1') * 8 + (text[2] - 'a');
    return uint16_t(promotion << 12 | from << 6 | to);
}

// The key comes from the engine's own hashing, so these tests check lookup and move choice, not
// agreement with keys made elsewhere.
uint64_t key_of(const char* fen) {
    EngineBoard board;
    board_from_fen(board, fen);
    return board.hash_key;
}

class BookFile : public ::testing::Test {
  protected:
    std::string directory;
    std::string path;

    void SetUp() override {
        directory = test_support::make_scratch_dir("engine-book");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to write
        // its book under an empty directory name.
        ASSERT_NE(directory, "");
        path = directory + "/book.bin";
        book_reset();
    }

    void TearDown() override {
        book_reset();
        test_support::remove_tree(directory);
    }

    // Writes the records sorted by key (stable, so entries of one key keep
    // their order), big-endian, plus optional trailing bytes.
    void write_book(std::vector<Record> records, const std::string& tail = "") {
        // The vector is a copy, so a test may list its records in any order and its own list stays
        // as it was.
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.key < b.key; });
        FILE* file = std::fopen(path.c_str(), "wb");
        // ASSERT macros return from the enclosing function without a value, so this helper has to
        // stay void.
        ASSERT_NE(file, nullptr);
        for (const Record& r : records) {
            for (int shift = 56; shift >= 0; shift -= 8)
                std::fputc(int(r.key >> shift) & 255, file);
            std::fputc(r.move >> 8, file);
            std::fputc(r.move & 255, file);
            std::fputc(r.weight >> 8, file);
            std::fputc(r.weight & 255, file);
            // The filler brings the entry to 16 bytes and is not zero, so a reader that took it
            // for data would see a wrong value.
            for (int i = 0; i < 4; ++i)
                std::fputc(0x5A, file); // learning fields are not read
        }
        // fputs stops at the first zero byte, so a tail cannot contain one.
        std::fputs(tail.c_str(), file);
        std::fclose(file);
    }

    uint16_t choose(const char* fen) {
        static EngineBoard board; // large: keep it off the stack
        board_from_fen(board, fen);
        return book_choose_move(board);
    }

    // Gives the expected value in the engine's own move format, which differs from the book word;
    // the board is needed to tell castling and en passant from ordinary moves.
    uint16_t engine_move(const char* fen, const char* text) {
        static EngineBoard board;
        board_from_fen(board, fen);
        return move_from_text(text, board);
    }
};

const char* const START = START_FEN;

TEST_F(BookFile, SingleEntryGivesItsMove) {
    write_book({{key_of(START), book_move("e2e4"), 10}});
    book_open(path.c_str());
    EXPECT_EQ(choose(START), engine_move(START, "e2e4"));
}

TEST_F(BookFile, WeightsOneAndThreeSplitAboutOneToThree) {
    write_book({{key_of(START), book_move("e2e4"), 1}, {key_of(START), book_move("d2d4"), 3}});
    book_open(path.c_str());
    std::srand(20261221);
    const int trials = 8000;
    int e4 = 0, d4 = 0;
    for (int i = 0; i < trials; ++i) {
        uint16_t move = choose(START);
        if (move == engine_move(START, "e2e4"))
            ++e4;
        else if (move == engine_move(START, "d2d4"))
            ++d4;
    }
    // Any other result, MOVE_NONE included, raises neither counter and leaves the sum short.
    EXPECT_EQ(e4 + d4, trials);
    // The tolerance accepts 5760 to 6240 d4 choices out of 8000. The standard deviation of the
    // share is about 0.005, so 0.03 is some six of them.
    EXPECT_NEAR(double(d4) / trials, 0.75, 0.03);
}

TEST_F(BookFile, WeightZeroIsNeverChosen) {
    // The zero weights stand on both sides of the only positive one, so a draw that slips at
    // either end of the range is caught.
    write_book({{key_of(START), book_move("e2e4"), 0},
                {key_of(START), book_move("d2d4"), 5},
                {key_of(START), book_move("c2c4"), 0}});
    book_open(path.c_str());
    std::srand(7);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(choose(START), engine_move(START, "d2d4"));
}

TEST_F(BookFile, AllWeightsZeroGiveNoMove) {
    write_book({{key_of(START), book_move("e2e4"), 0}, {key_of(START), book_move("d2d4"), 0}});
    book_open(path.c_str());
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(choose(START), MOVE_NONE);
}

TEST_F(BookFile, IllegalMoveUnderTheKeyGivesNoMove) {
    // Key and weight are both valid, so only the legality of a pawn moving three ranks can reject
    // the entry.
    write_book({{key_of(START), book_move("e2e5"), 7}});
    book_open(path.c_str());
    EXPECT_EQ(choose(START), MOVE_NONE);
}

TEST_F(BookFile, PromotionEntryGivesNoMove) {
    const char* fen = "8/P7/8/8/8/8/8/k1K5 w - - 0 1";
    // The push itself is legal; the word is 4 << 12 | 48 << 6 | 56 = 19512, and the promotion bits
    // alone set it apart from a plain a7a8.
    write_book({{key_of(fen), book_move("a7a8", 4), 9}});
    book_open(path.c_str());
    EXPECT_EQ(choose(fen), MOVE_NONE);
}

TEST_F(BookFile, CastlingKingToRookGivesNoMoveButTheKingsStepMatches) {
    const char* fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
    write_book({{key_of(fen), book_move("e1h1"), 9}});
    book_open(path.c_str());
    EXPECT_EQ(choose(fen), MOVE_NONE);

    book_reset();
    write_book({{key_of(fen), book_move("e1g1"), 9}});
    book_open(path.c_str());
    uint16_t move = choose(fen);
    EXPECT_EQ(move, engine_move(fen, "e1g1"));
    // The book word for e1g1 is just 4 << 6 | 6 = 262, with no castling mark, so the kind must
    // come from the engine's own move.
    EXPECT_EQ(move_kind(move), MOVE_CASTLE);
}

TEST_F(BookFile, EnPassantComesBackWithItsKind) {
    const char* fen = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    write_book({{key_of(fen), book_move("e5d6"), 3}});
    book_open(path.c_str());
    uint16_t move = choose(fen);
    EXPECT_EQ(move_kind(move), MOVE_EN_PASSANT);
    EXPECT_EQ(move, engine_move(fen, "e5d6"));
}

// Positions along a short game, each with its next move, between many other keys.
TEST_F(BookFile, FindsEveryPositionAmongManyKeys) {
    const char* line[] = {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4",
                          "c5d4", "f3d4", "g8f6", "b1c3", "a7a6"};
    std::vector<std::string> fens;
    std::vector<Record> records;
    static EngineBoard board;
    board_from_fen(board, START);
    for (const char* text : line) {
        char fen[128];
        ASSERT_TRUE(board_to_fen(board, fen, sizeof fen));
        fens.push_back(fen);
        // Key and FEN are taken before the move is made, so line[i] is the reply to fens[i]. The
        // key here is the one make_move has kept up to date, while choose sets the board up from
        // text, so both must agree for the entry to be found.
        records.push_back({board.hash_key, book_move(text), 1});
        UndoRecord undo;
        make_move(board, move_from_text(text, board), undo);
    }
    std::mt19937_64 random(99);
    for (int i = 0; i < 300; ++i)
        records.push_back({random(), book_move("a2a3"), 5});
    // The extreme keys sit at both ends of the file.
    records.push_back({0, book_move("a2a3"), 5});
    records.push_back({~uint64_t(0), book_move("a2a3"), 5});
    write_book(records);
    book_open(path.c_str());
    for (size_t i = 0; i < fens.size(); ++i) {
        EXPECT_EQ(choose(fens[i].c_str()), engine_move(fens[i].c_str(), line[i])) << fens[i];
    }
    EXPECT_EQ(choose("4k3/8/8/8/8/8/8/4K2R w K - 0 1"), MOVE_NONE);
}

TEST_F(BookFile, TrailingPartialRecordIsIgnored) {
    // The position's entry is the last whole record; a read past it would be fatal.
    write_book({{1, book_move("a2a3"), 1}, {~uint64_t(0) - 1, book_move("e2e4"), 4}}, "PARTIAL");
    book_open(path.c_str());
    static EngineBoard board;
    board_from_fen(board, START);
    // The file has 2 * 16 + 7 = 39 bytes, hence two whole records. Overwriting the key steers the
    // search to the last of them while the men stay on their starting squares, where e2e4 is
    // legal.
    board.hash_key = ~uint64_t(0) - 1;
    EXPECT_EQ(book_choose_move(board), engine_move(START, "e2e4"));
    // This key is above every entry, so the search runs to the end, where the partial bytes begin.
    board.hash_key = ~uint64_t(0);
    EXPECT_EQ(book_choose_move(board), MOVE_NONE);
}

TEST_F(BookFile, FileShorterThanOneRecordHasNoEntries) {
    write_book({}, "short");
    book_open(path.c_str());
    EXPECT_EQ(choose(START), MOVE_NONE);
}

TEST_F(BookFile, MissingFileIsSilentAndGivesNoMove) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    book_open((directory + "/no_such_book.bin").c_str());
    // Both captures end before the checks, so that failure messages are not swallowed.
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(choose(START), MOVE_NONE);
}

TEST_F(BookFile, NameNotInCurrentDirectoryIsLookedUpInTheDataDirectory) {
    write_book({{key_of(START), book_move("g1f3"), 2}});
    const char* old = std::getenv("DIDEVIDADI_RIRERADIDO");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string saved = old != nullptr ? old : "";
    ASSERT_EQ(setenv("DIDEVIDADI_RIRERADIDO", directory.c_str(), 1), 0);
    book_open("book.bin"); // the test runs elsewhere, so only the data directory has it
    // A variable that was absent is removed again, not left set to an empty text.
    if (old != nullptr)
        setenv("DIDEVIDADI_RIRERADIDO", saved.c_str(), 1);
    else
        unsetenv("DIDEVIDADI_RIRERADIDO");
    EXPECT_EQ(choose(START), engine_move(START, "g1f3"));
}

TEST_F(BookFile, NamesOfDirectoriesMeanNoBook) {
    write_book({{key_of(START), book_move("e2e4"), 1}});
    ASSERT_EQ(setenv("DIDEVIDADI_RIRERADIDO", directory.c_str(), 1), 0);
    // On Linux fopen can open a directory for reading and only the reads fail, so a successful
    // open does not prove there is a book.
    book_open(""); // the data directory itself
    unsetenv("DIDEVIDADI_RIRERADIDO");
    EXPECT_EQ(choose(START), MOVE_NONE);
    book_open(directory.c_str());
    EXPECT_EQ(choose(START), MOVE_NONE);
}

TEST_F(BookFile, OverlongDataDirectoryMeansNoBook) {
    // Longer than Linux's usual path limit of 4096 bytes.
    const std::string long_directory(9000, 'd');
    ASSERT_EQ(setenv("DIDEVIDADI_RIRERADIDO", long_directory.c_str(), 1), 0);
    book_open("absent_book.bin");
    unsetenv("DIDEVIDADI_RIRERADIDO");
    EXPECT_EQ(choose(START), MOVE_NONE);
}

TEST(BookIntegers, ReadBigEndianAndStopAtTheEnd) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Eight bytes, two bytes and one left over. The high bits of 0xFF and 0xFE would show a sign
    // extension, and the second read must also clear what the first left in value.
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                   0x07, 0x08, 0xFF, 0xFE, 0x80};
    ASSERT_EQ(std::fwrite(bytes, 1, sizeof bytes, file), sizeof bytes);
    std::rewind(file);
    uint64_t value = 0;
    EXPECT_TRUE(read_integer(file, 8, value));
    EXPECT_EQ(value, 0x0102030405060708ULL);
    EXPECT_TRUE(read_integer(file, 2, value));
    EXPECT_EQ(value, 0xFFFEULL);
    EXPECT_FALSE(read_integer(file, 2, value)); // one byte left
    std::fclose(file);
}

// Another program may rewrite the book while the engine has it open: a
// book cut short under it (to nothing, or to fewer entries than it had)
// gives no move where its entries are gone, and the engine goes on.
TEST_F(BookFile, BookCutShortWhileOpenGivesNoMoveWhereEntriesAreGone) {
    std::vector<Record> records;
    // The largest key, 1000 << 40, stays below 2^50, so the shift loses nothing and the keys
    // remain distinct and ascending.
    for (uint64_t key = 1; key <= 1000; ++key)
        records.push_back({key << 40, book_move("a2a3"), 1});
    records.push_back({key_of(START), book_move("e2e4"), 1});
    write_book(records);
    book_open(path.c_str());
    ASSERT_EQ(choose(START), engine_move(START, "e2e4"));
    static EngineBoard board;
    board_from_fen(board, START);
    // The full file has 1001 * 16 = 16016 bytes. The sizes leave 900 entries and 5 stray bytes,
    // then 500 entries, then none; they must fall, since truncate would extend a shorter file with
    // zeros.
    for (off_t size : {off_t(16 * 900 + 5), off_t(8000), off_t(0)}) {
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        EXPECT_EQ(choose(START), MOVE_NONE) << size;
        // This entry starts no earlier than byte 998 * 16 = 15968, beyond even the first cut at
        // 14405. Its move a2a3 is legal here, so only the lost entry explains MOVE_NONE.
        board.hash_key = uint64_t(999) << 40; // in the file before it shrank
        EXPECT_EQ(book_choose_move(board), MOVE_NONE) << size;
    }
}

} // namespace
