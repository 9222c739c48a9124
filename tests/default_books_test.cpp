// The books the build compiles into its data directory, as a new user meets them with the
// shipped ini file: "bk" at the start lists several weighted moves, the
// computer's first move comes from the book without a search, and the UCI
// engine answers "go" at the start from its own book at once.
#include "tests/support/files.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ScratchDir;

constexpr int REPLY_MS = 30000;

// The program started in an empty directory with the repository's data
// directory, as `make run` does.
struct Program {
    ScratchDir s{"default-books"};
    test_support::ChildProcess child;
    ~Program() {
        if (child.pid > 0) test_support::kill_child(child);
    }
    bool Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {QUARN_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return test_support::start_child(
            child, argv, true, {std::string("DIDEVIDADI_RIRERADIDO=") + QUARN_TEST_DATA_DIR},
            s.dir);
    }
    void Send(const std::string& line) { ASSERT_TRUE(test_support::send_line(child, line)); }
    // Lines up to and including the first that satisfies pred.
    std::vector<std::string> Until(const std::function<bool(const std::string&)>& pred) {
        std::vector<std::string> seen;
        EXPECT_TRUE(test_support::wait_for_line(child, pred, REPLY_MS, &seen))
            << "last seen: " << (seen.empty() ? "(nothing)" : seen.back());
        return seen;
    }
};

// The moves of the next "bk" listing: lines " SAN (NN%)" (the first after
// a prompt) up to the empty line that ends it.
std::vector<std::string> listed_moves(Program& p) {
    static const std::regex entry(R"(^(?:.*: )? (\S+) \((\d+)%\)$)");
    std::vector<std::string> moves;
    std::smatch m;
    const std::vector<std::string> before =
        p.Until([](const std::string& line) { return std::regex_match(line, entry); });
    std::string line = before.empty() ? "" : before.back();
    while (std::regex_match(line, m, entry)) {
        moves.push_back(m[1]);
        if (!test_support::read_line(p.child, line, REPLY_MS)) break;
    }
    EXPECT_EQ(line, "") << "the listing ends with an empty line";
    return moves;
}

TEST(DefaultBooks, TheStartPositionHasSeveralBookMoves) {
    Program p;
    ASSERT_TRUE(p.Start({"-q"}));
    p.Send("bk");
    const std::vector<std::string> moves = listed_moves(p);
    EXPECT_GE(moves.size(), 3u);
    for (const char* move : {"e4", "d4", "Nf3"}) {
        EXPECT_NE(std::find(moves.begin(), moves.end(), move), moves.end()) << move;
    }
}

TEST(DefaultBooks, TheComputersFirstMoveComesFromTheBook) {
    Program p;
    ASSERT_TRUE(p.Start({"-q", "-m", "-p"}));
    p.Send("e4");
    p.Send("bk");
    const std::vector<std::string> book = listed_moves(p);
    ASSERT_FALSE(book.empty());
    p.Send("go");
    const std::vector<std::string> lines = p.Until(
        [](const std::string& line) { return line.find("My move is : ") != std::string::npos; });
    const std::string& last = lines.back();
    const std::string move = last.substr(last.find("My move is : ") + 13);
    EXPECT_NE(std::find(book.begin(), book.end(), move), book.end()) << move;
    // With thinking output on, a search would have shown its lines
    // ("ply score time nodes pv").
    static const std::regex thinking(R"(^\d+ [+-]?\d+ \d+ \d+ .*)");
    for (const std::string& line : lines)
        EXPECT_FALSE(std::regex_match(line, thinking)) << line;
}

// The start position's moves in a book file: 16-byte big-endian entries of
// key, move (to file and rank, then from file and rank, three bits each)
// and weight, read straight from the bytes.
std::vector<std::string> StartPositionBookMoves(const std::string& path) {
    const uint64_t START_KEY = 0x463b96181691fc9cULL; // the start position's book key
    const std::string bytes = test_support::read_file(path);
    std::vector<std::string> moves;
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        uint64_t key = 0;
        for (int i = 0; i < 8; ++i)
            key = key << 8 | static_cast<unsigned char>(bytes[at + i]);
        if (key != START_KEY) continue;
        const unsigned move = static_cast<unsigned char>(bytes[at + 8]) << 8 |
                              static_cast<unsigned char>(bytes[at + 9]);
        moves.push_back(
            {static_cast<char>('a' + (move >> 6 & 7)), static_cast<char>('1' + (move >> 9 & 7)),
             static_cast<char>('a' + (move & 7)), static_cast<char>('1' + (move >> 3 & 7))});
    }
    return moves;
}

TEST(DefaultBooks, TheUciEngineAnswersFromItsOwnBook) {
    const std::vector<std::string> book_moves =
        StartPositionBookMoves(std::string(QUARN_TEST_DATA_DIR) + "/book_small.bin");
    ASSERT_GE(book_moves.size(), 4u) << "the engine's book holds several first moves";
    Program p;
    ASSERT_TRUE(p.Start({"-u"}));
    p.Send("uci");
    p.Until([](const std::string& line) { return line == "uciok"; });
    p.Send("position startpos");
    p.Send("go wtime 600000 btime 600000");
    const std::vector<std::string> lines =
        p.Until([](const std::string& line) { return line.rfind("bestmove ", 0) == 0; });
    const std::string best = lines.back().substr(9, 4);
    // Any of the book's moves: the engine picks among them at random.
    EXPECT_NE(std::find(book_moves.begin(), book_moves.end(), best), book_moves.end()) << best;
    // A book answer: no node searched.
    bool book_answer = false;
    for (const std::string& line : lines)
        book_answer |= line.find(" nodes 0 pv " + best) != std::string::npos;
    EXPECT_TRUE(book_answer);
}

} // namespace
