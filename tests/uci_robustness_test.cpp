// UCI mode ("-u") as match runners and interfaces drive it, and as they get
// it wrong: lines split across writes, bursts larger than any one read, very
// long games, limits that are already used up, node limits, positions
// without a legal move, and book options changed after the first search.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/pipe_io.h"
#include "tests/support/uci_engine.h"

namespace {

using test_support::SLOW;

// Nodes between two of the engine's checks of its limits.
constexpr long long CHECK_INTERVAL = 10000;

const uint64_t START_KEY = 0x463B96181691FC9CULL;
const uint16_t BOOK_A2A3 = (8 << 6) | 16; // origin a2, destination a3

using test_support::any_begins;
using test_support::starts_with;
using test_support::write_book;

class UciRobustness : public test_support::UciEngineTest {
  protected:
    void send_raw(const std::string& text) {
        ASSERT_TRUE(test_support::write_all(engine.to_child, text));
    }

    std::string bestmove_after(const std::vector<std::string>& lines, int timeout_ms) {
        for (const std::string& line : lines)
            send(line);
        std::vector<std::string> seen = until("bestmove", timeout_ms);
        return seen.empty() ? std::string() : seen.back();
    }
};

// ---------------------------------------------------------------- the relay

TEST_F(UciRobustness, LineSplitAcrossTwoWritesIsOneLine) {
    start();
    send_raw("isr");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the relay reads the part alone
    send_raw("eady\n");
    until("readyok", 10000);
    // Split in the middle of a search too: the search goes on and then stops.
    send("position startpos");
    send("go infinite");
    until("info depth 2", 10000);
    send_raw("st");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send_raw("op\n");
    std::vector<std::string> lines = until("bestmove ", 10000);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back(), "bestmove 0000");
}

TEST_F(UciRobustness, BurstLargerThanAReadKeepsEveryLine) {
    start();
    std::string line;
    ASSERT_TRUE(test_support::read_line(engine, line, 10000 * SLOW));
    EXPECT_EQ(line, "Quarn Chess 6.0.2");
    // 2000 lines in one write: many times the relay's read size, and no read
    // boundary can be guessed to fall between two lines.
    constexpr int COUNT = 2000;
    std::string burst;
    for (int i = 0; i < COUNT; i++)
        burst += "isready\n";
    send_raw(burst);
    int answers = 0;
    while (answers < COUNT && test_support::read_line(engine, line, 10000 * SLOW)) {
        EXPECT_EQ(line, "readyok");
        if (line == "readyok") answers++;
    }
    EXPECT_EQ(answers, COUNT);
    // Nothing more was made of the burst (no empty or cut lines answered).
    send("isready");
    ASSERT_TRUE(test_support::read_line(engine, line, 10000 * SLOW));
    EXPECT_EQ(line, "readyok");
}

TEST_F(UciRobustness, ThousandPlyGameReachesTheEngineWhole) {
    start();
    // Knights out and back: 1000 legal plies, then one more, so Black is to
    // move; a line far over any single read.
    std::string position = "position startpos moves";
    for (int i = 0; i < 250; i++)
        position += " g1f3 g8f6 f3g1 f6g8";
    position += " g1f3";
    ASSERT_GT(position.size(), 5000u);
    std::string best = bestmove_after({position, "go depth 2"}, 20000);
    ASSERT_TRUE(starts_with(best, "bestmove ")) << best;
    // Black's moves in this position start on its own two back ranks.
    const char rank = best.size() > 10 ? best[10] : '?';
    EXPECT_TRUE(rank == '7' || rank == '8') << best;
    // The line after it is read on its own.
    send("isready");
    until("readyok", 10000);
}

// A burst far larger than the pipes both ways: the relay must go on reading
// the console while the engine's answers wait to be written, and the other
// way round. The test writes from a thread of its own, so a relay that
// blocks one side on the other shows as answers that stop coming.
struct Burst {
    const char* name;
    std::string text;
    int answers; // "readyok" lines it must give
};
void PrintTo(const Burst& b, std::ostream* os) {
    *os << b.name;
}

Burst lines_burst() {
    std::string text;
    for (int i = 0; i < 200000; i++)
        text += "isready\n";
    return {"TwoHundredThousandLines", text, 200000};
}

// 1 MiB of long position lines (each larger than a read), each followed by
// a question with a long answer (the options) and the one that shows the
// line was read.
Burst mebibyte_burst() {
    std::string position = "position startpos moves";
    for (int i = 0; i < 250; i++)
        position += " g1f3 g8f6 f3g1 f6g8";
    Burst b{"OneMebibyteOfLongLines", "", 0};
    while (b.text.size() < 1024 * 1024) {
        b.text += position + "\nuci\nisready\n";
        b.answers++;
    }
    return b;
}

class RelayBurst : public UciRobustness, public ::testing::WithParamInterface<Burst> {};

TEST_P(RelayBurst, EveryLineIsAnswered) {
    start();
    const Burst& burst = GetParam();
    bool written = false;
    std::thread writer(
        [&] { written = test_support::write_all(engine.to_child, burst.text + "isready\n"); });
    int answers = 0;
    std::string line;
    while (answers <= burst.answers && test_support::read_line(engine, line, 20000 * SLOW)) {
        if (line == "readyok") answers++;
    }
    if (answers <= burst.answers) kill_child(engine); // frees a writer stuck on a full pipe
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(answers, burst.answers + 1);
}

INSTANTIATE_TEST_SUITE_P(Relay, RelayBurst, ::testing::Values(lines_burst(), mebibyte_burst()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Random bursts both ways: questions with short and long answers, written
// in pieces of random size that cut lines anywhere, while the reader now and
// then stops reading so that the engine's answers back up. Every answer must
// come, in order. The seed is in the failure message.
TEST_F(UciRobustness, RandomBurstsBothWaysKeepEveryAnswerInOrder) {
    start();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    struct Question {
        const char* text;
        const char* answer; // the last line of its answer
    };
    const Question QUESTIONS[] = {{"isready\n", "readyok"}, {"uci\n", "uciok"}};
    for (int round = 0; round < 4; round++) {
        std::string text;
        std::vector<std::string> expected;
        const int count = std::uniform_int_distribution<int>(1000, 30000)(random);
        for (int i = 0; i < count; i++) {
            // Mostly short answers; a long one now and then fills the way back.
            const Question& q = QUESTIONS[random() % 8 == 0 ? 1 : 0];
            text += q.text;
            expected.push_back(q.answer);
        }
        std::vector<size_t> cuts;
        for (size_t at = 0; at < text.size();)
            cuts.push_back(at += std::uniform_int_distribution<size_t>(1, 70000)(random));
        const unsigned writer_seed = unsigned(random());
        bool written = true;
        std::thread writer([&] {
            std::mt19937 pause(writer_seed);
            size_t from = 0;
            for (size_t cut : cuts) {
                const size_t to = cut < text.size() ? cut : text.size();
                written = written &&
                          test_support::write_all(engine.to_child, text.substr(from, to - from));
                from = to;
                if (pause() % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        size_t answered = 0;
        std::string line;
        while (answered < expected.size() && test_support::read_line(engine, line, 20000 * SLOW)) {
            if (line != "readyok" && line != "uciok") continue;
            if (line != expected[answered]) break;
            answered++;
            if (random() % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (answered < expected.size()) kill_child(engine);
        writer.join();
        ASSERT_TRUE(written) << "round " << round;
        ASSERT_EQ(answered, expected.size()) << "round " << round;
    }
}

// ---------------------------------------------------------------- limits

struct SpentLimitCase {
    const char* name;
    const char* go;
};
void PrintTo(const SpentLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class SpentLimit : public UciRobustness, public ::testing::WithParamInterface<SpentLimitCase> {};

// A limit already used up answers at once with the move found so far; before
// this, each of these searched until "stop".
TEST_P(SpentLimit, AnswersWithTheBestMoveFound) {
    start();
    std::string best = bestmove_after({"position startpos moves e2e4", GetParam().go}, 10000);
    ASSERT_TRUE(starts_with(best, "bestmove ")) << best;
    EXPECT_NE(best, "bestmove 0000");
    // Black to move: the answer is one of Black's moves.
    EXPECT_TRUE(best.size() > 10 && (best[10] == '7' || best[10] == '8')) << best;
}

INSTANTIATE_TEST_SUITE_P(Lines, SpentLimit,
                         ::testing::Values(SpentLimitCase{"NegativeClocks", "go wtime -5 btime -5"},
                                           SpentLimitCase{"NegativeClocksAndIncrements",
                                                          "go wtime -5 btime -5 winc -5 binc -5"},
                                           SpentLimitCase{"NegativeMoveTime", "go movetime -5"},
                                           SpentLimitCase{"NegativeDepth", "go depth -5"},
                                           SpentLimitCase{"NegativeNodes", "go nodes -5"},
                                           SpentLimitCase{"HugeNegativeClock",
                                                          "go btime -99999999999999999999"}),
                         [](const ::testing::TestParamInfo<SpentLimitCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The node count of the last "info time ... nodes N ..." line.
long long reported_nodes(const std::vector<std::string>& lines) {
    long long nodes = -1;
    for (const std::string& line : lines) {
        if (!starts_with(line, "info time ")) continue;
        size_t at = line.find(" nodes ");
        if (at != std::string::npos) nodes = std::atoll(line.c_str() + at + 7);
    }
    return nodes;
}

TEST_F(UciRobustness, NodeLimitEndsTheSearchAtTheNextCheck) {
    start();
    for (long long limit : {25000LL, 120000LL}) {
        send("position startpos");
        send("go nodes " + std::to_string(limit));
        std::vector<std::string> lines = until("bestmove ", 20000);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back(), "bestmove 0000");
        const long long nodes = reported_nodes(lines);
        EXPECT_GE(nodes, limit) << "stopped before its limit";
        EXPECT_LE(nodes, limit + CHECK_INTERVAL) << "ran past the check after its limit";
    }
    // A node limit does not outlive its "go".
    send("position startpos");
    send("go depth 7");
    EXPECT_TRUE(any_begins(until("bestmove ", 60000), "info depth 7"));
}

TEST_F(UciRobustness, NodeLimitIsIgnoredByAnInfiniteSearch) {
    start();
    send("position startpos");
    send("go infinite nodes 20000");
    until("info depth 5", 30000);
    // Depth 5 comes long before the limit: the search must also go on past
    // the limit and the check after it, with no best move before "stop".
    const long long past = 20000 + CHECK_INTERVAL;
    std::vector<std::string> seen;
    const bool went_on = test_support::wait_for_line(
        engine,
        [past](const std::string& line) {
            if (starts_with(line, "bestmove")) return true;
            const size_t at = line.find(" nodes ");
            return starts_with(line, "info ") && at != std::string::npos &&
                   std::atoll(line.c_str() + at + 7) > past;
        },
        30000 * SLOW, &seen);
    ASSERT_TRUE(went_on) << "no report of more than " << past << " nodes";
    EXPECT_FALSE(starts_with(seen.back(), "bestmove")) << "the node limit ended an infinite search";
    send("stop");
    until("bestmove ", 10000);
}

// ---------------------------------------------------------------- no legal move

struct NoMoveCase {
    const char* name;
    const char* fen;
};
void PrintTo(const NoMoveCase& c, std::ostream* os) {
    *os << c.name;
}

class NoLegalMove : public UciRobustness, public ::testing::WithParamInterface<NoMoveCase> {};

TEST_P(NoLegalMove, AnswersTheNullMove) {
    start();
    for (const char* go : {"go depth 3", "go wtime 1000 btime 1000", "go infinite"}) {
        send(std::string("position fen ") + GetParam().fen);
        send(go);
        if (std::string(go) == "go infinite") send("stop");
        std::vector<std::string> lines = until("bestmove", 10000);
        ASSERT_FALSE(lines.empty()) << go;
        EXPECT_EQ(lines.back(), "bestmove 0000") << go;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, NoLegalMove,
    ::testing::Values(NoMoveCase{"WhiteMated", "7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1"},
                      NoMoveCase{"BlackMated", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"},
                      NoMoveCase{"WhiteStalemated", "8/8/8/8/8/5k2/5p2/5K2 w - - 0 1"},
                      NoMoveCase{"BlackStalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}),
    [](const ::testing::TestParamInfo<NoMoveCase>& param_info) {
        return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------- book options

struct BookChangeCase {
    const char* name;
    const char* book_written;              // file the test writes, with a2a3 at the start
    std::vector<std::string> before_first; // options set before the first "isready"
    std::vector<std::string> after_first;  // options set after it
    bool book_answers;
};
void PrintTo(const BookChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class BookChange : public UciRobustness, public ::testing::WithParamInterface<BookChangeCase> {};

// The book a search uses is the one the options name at the time, not the one
// they named at the first "isready".
TEST_P(BookChange, TakesEffectAtOnce) {
    const BookChangeCase& c = GetParam();
    write_book(directory + "/" + c.book_written, {{START_KEY, BOOK_A2A3}});
    start();
    for (const std::string& option : c.before_first)
        send("setoption name " + option);
    send("isready");
    until("readyok", 10000);
    for (const std::string& option : c.after_first)
        send("setoption name " + option);
    send("position startpos");
    send("go depth 3");
    std::vector<std::string> lines = until("bestmove ", 20000);
    ASSERT_FALSE(lines.empty());
    if (c.book_answers) {
        EXPECT_EQ(lines.back(), "bestmove a2a3");
        EXPECT_FALSE(any_begins(lines, "info depth 2"));
    } else {
        EXPECT_TRUE(any_begins(lines, "info depth 3"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, BookChange,
    ::testing::Values(
        BookChangeCase{"OwnBookSwitchedOn",
                       "book_small.bin",
                       {"OwnBook value false"},
                       {"OwnBook value true"},
                       true},
        BookChangeCase{"OwnBookSwitchedOff", "book_small.bin", {}, {"OwnBook value false"}, false},
        BookChangeCase{
            "BookFileNamesAnotherBook", "other.bin", {}, {"BookFile value other.bin"}, true},
        BookChangeCase{"BookFileNamesAMissingBook",
                       "book_small.bin",
                       {},
                       {"BookFile value missing.bin"},
                       false},
        BookChangeCase{"BookFileThenOwnBook",
                       "other.bin",
                       {"OwnBook value false"},
                       {"BookFile value other.bin", "OwnBook value true"},
                       true}),
    [](const ::testing::TestParamInfo<BookChangeCase>& param_info) {
        return std::string(param_info.param.name);
    });

} // namespace
