// Book making on several threads and in little memory: whatever the thread
// count and however often the counts are spilled to runs, the book is byte
// for byte the book of one thread with room for everything, a PGN error is
// reported with the same words, line and column, and the games of several
// files or of a directory make the book of their concatenation.
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "adapter/book.h"
#include "adapter/book_maker.h"
#include "adapter/options.h"

namespace {

using test_support::read_file;
using test_support::repeat;
using test_support::write_file;

using namespace adapter;

struct Captured {
    bool ok;
    std::string out;
    std::string err;
    std::string book;
};

// The ways to compile: threads and megabytes for the counts (0: a quarter
// of the machine, room for everything here; 1: runs every few thousand
// entries).
struct Way {
    int threads;
    int memory_mb;
};

const Way WAYS[] = {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {8, 1}};

class BookThreadsTest : public ::testing::Test {
  protected:
    std::string dir;
    std::string book;

    void SetUp() override {
        options_defaults();
        book_reset();
        dir = test_support::make_scratch_dir("adapter-book-threads");
        ASSERT_NE(dir, "");
        book = dir + "/book.bin";
    }
    void TearDown() override {
        book_make_configure(1, 0, true);
        book_reset();
        test_support::remove_tree(dir);
    }

    Captured make(const std::vector<std::string>& paths, Way way) {
        book_make_configure(way.threads, way.memory_mb, true);
        unlink(book.c_str());
        std::vector<const char*> names;
        for (const std::string& path : paths)
            names.push_back(path.c_str());
        const test_support::CapturedOutput printed = test_support::capture_output(
            dir, [&] { return book_make_files(names.data(), int(names.size()), book.c_str()); });
        return Captured{printed.ok, printed.out, printed.err, read_file(book)};
    }

    // Every way gives the one-thread book and a clean directory.
    void expect_same_books(const std::string& games) {
        const std::string pgn = dir + "/games.pgn";
        write_file(pgn, games);
        const Captured one = make({pgn}, {1, 0});
        ASSERT_TRUE(one.ok) << one.err;
        ASSERT_FALSE(one.book.empty());
        for (const Way& way : WAYS) {
            const Captured c = make({pgn}, way);
            ASSERT_TRUE(c.ok) << way.threads << " threads: " << c.err;
            EXPECT_TRUE(c.book == one.book)
                << way.threads << " threads, " << way.memory_mb << " MB: another book";
            EXPECT_EQ(test_support::list_dir(dir, true),
                      (std::vector<std::string>{"book.bin", "games.pgn"}));
        }
    }
};

const std::string DATA = QUARN_TEST_DATA_DIR;

std::string collection() {
    return read_file(DATA + "/games/historical-masters-1749-1941.pgn") +
           read_file(DATA + "/games/selfplay-stockfish15.pgn");
}

TEST_F(BookThreadsTest, EveryWayGivesTheBookOfOneThread) {
    expect_same_books(collection());
}

TEST_F(BookThreadsTest, HalvingIsTheSameAcrossRunsAndThreads) {
    // The line's positions are spilled while rare, counted in memory once
    // common, and halved when their moves pass the count limit.
    const std::string line = "[Result \"1-0\"]\n1. e4 e5 2. a3 h6 3. h3 a6 1-0\n\n";
    const std::string other = "[Result \"0-1\"]\n1. e4 e5 2. a3 Nc6 0-1\n\n";
    expect_same_books(repeat(line, 30) + collection() + repeat(line + other, 9000) + collection());
}

TEST_F(BookThreadsTest, ATagLineInACommentLeavesTheBookAsOneThreads) {
    // Tag lines inside comments look like the start of a game to the
    // splitting; the readers notice and one reader does it all.
    const std::string game = "[Event \"e\"]\n[Result \"1-0\"]\n\n1. e4 { a note\n[Event "
                             "\"inside\"]\n} e5 2. Nf3 Nc6 1-0\n\n";
    expect_same_books(repeat(game, 3000));
}

TEST_F(BookThreadsTest, ErrorsAreReportedAsByOneReader) {
    const std::string games = collection();
    const int lines = int(std::count(games.begin(), games.end(), '\n'));
    struct Case {
        std::string bad;
        std::string message;
    };
    const Case cases[] = {
        {"[Result \"1-0\"]\n1. e4 e5 2. Ke3 1-0\n", "book_insert(): illegal move \"Ke3\" at line " +
                                                        std::to_string(lines + 2) +
                                                        ", column 12\n"},
        {"[Result \"1-0\"]\n1. e4 @ 1-0\n",
         "pgn_token_read(): lexical error at line " + std::to_string(lines + 2) + ", column 6\n"},
        {"[Result \"1-0\"\n1. e4 1-0\n",
         "pgn_next_game(): malformed tag at line " + std::to_string(lines + 2) + ", column 0\n"},
    };
    const std::string pgn = dir + "/games.pgn";
    for (const Case& c : cases) {
        write_file(pgn, games + c.bad + games);
        for (const Way& way : WAYS) {
            const Captured run = make({pgn}, way);
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.err, c.message) << way.threads << " threads";
            EXPECT_TRUE(run.book.empty());
        }
    }
}

TEST_F(BookThreadsTest, SeveralFilesAndADirectoryMakeTheBookOfTheirGames) {
    const std::string first = read_file(DATA + "/games/historical-masters-1749-1941.pgn");
    const std::string second = read_file(DATA + "/games/selfplay-stockfish15.pgn");
    const std::string all = dir + "/all.pgn";
    write_file(all, first + second);
    const Captured whole = make({all}, {1, 0});
    ASSERT_TRUE(whole.ok) << whole.err;
    unlink(all.c_str());

    const std::string games = dir + "/games";
    ASSERT_EQ(mkdir(games.c_str(), 0755), 0);
    write_file(games + "/2.pgn", second);
    write_file(games + "/1.PGN", first);
    write_file(games + "/notes.txt", "no games here {");
    for (const Way& way : {Way{1, 0}, Way{4, 1}}) {
        const Captured files = make({games + "/1.PGN", games + "/2.pgn"}, way);
        ASSERT_TRUE(files.ok) << files.err;
        if (way.threads == 1) {
            EXPECT_EQ(files.out, whole.out);
        }
        EXPECT_TRUE(files.book == whole.book);
        const Captured directory = make({games}, way);
        ASSERT_TRUE(directory.ok) << directory.err;
        EXPECT_TRUE(directory.book == whole.book);
    }
    // A missing file among them fails the compile as a missing file alone.
    const Captured missing = make({games + "/1.PGN", dir + "/none.pgn"}, {1, 0});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.err.find("pgn_open(): can't open file \"" + dir + "/none.pgn\""),
              std::string::npos)
        << missing.err;
}

} // namespace
