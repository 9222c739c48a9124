// Whole-program console sessions about who moves: after a new game only the
// computer's side is played, whatever came before it, and the end of the
// input still ends the program.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int REPLY_MS = 30000;

using Session = test_support::ConsoleDriver;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// What the adapter got from index from on, but for the pings of the end.
std::vector<std::string> Moves(const std::vector<std::string>& got, int from) {
    std::vector<std::string> lines;
    for (int i = from; i < static_cast<int>(got.size()); ++i)
        if (got[i] != "ping console-ended") lines.push_back(got[i]);
    return lines;
}

// A line typed and the text that shows it has been dealt with.
struct Step {
    std::string line;
    std::string shown;
};

struct BeforeNewCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const BeforeNewCase& c, std::ostream* os) {
    *os << c.name;
}

class NewGameAfter : public testing::TestWithParam<BeforeNewCase> {};

// Whatever the lines before it left owed, "new" starts a game in which the
// user's move gets one answer and no "go": a "go" after it would give the
// adapter the user's side as well.
TEST_P(NewGameAfter, OnlyTheComputersSideMovesAndTheEndOfInputEnds) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    test_support::write_file(s.dir + "/g.pgn", "[Event \"?\"]\n\n1. e4 e5 2. d4 exd4 *\n");
    test_support::write_file(s.dir + "/bad.pgn", "[Event \"?\"]\n\n1. e4 e5 2. Ke3 *\n");
    test_support::write_file(
        s.dir + "/p.epd", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - id \"x\";\n");
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    ASSERT_TRUE(s.Expect("White (1) : "));
    for (const Step& step : GetParam().steps) {
        s.Send(step.line);
        ASSERT_TRUE(s.Expect(step.shown)) << step.line;
    }
    s.Send("new");
    s.Send("depth 1"); // a new game searches for its default time
    s.Send("e4");
    test_support::close_input(s.child);
    ASSERT_TRUE(s.Expect("1. e4\n"));
    const std::size_t from = s.cursor;
    for (const std::string& line : test_support::read_all_lines(s.child, REPLY_MS))
        s.transcript += line + "\n";
    EXPECT_TRUE(s.child.eof) << "still running";
    EXPECT_EQ(test_support::wait_exit(s.child, REPLY_MS), 0);
    const std::string answer = (s.transcript + s.child.pending).substr(from);
    EXPECT_EQ(Count(answer, "My move is : "), 1u) << answer;

    const std::vector<std::string> got = s.AdapterReceived();
    int last_new = -1;
    for (int i = 0; i < static_cast<int>(got.size()); ++i)
        if (got[i] == "new") last_new = i;
    ASSERT_GE(last_new, 0);
    EXPECT_EQ(Moves(got, last_new + 1), std::vector<std::string>({"sd 1", "e2e4"}));
}

const Step ANSWERED_E4 = {"e4", "White (2) : "};

INSTANTIATE_TEST_SUITE_P(
    Sequences, NewGameAfter,
    testing::Values(
        BeforeNewCase{"PgnLoad", {{"pgnload g.pgn", "White (3) : "}}},
        BeforeNewCase{"PgnLoadStoppedByABadMove", {{"pgnload bad.pgn", "White (2) : "}}},
        BeforeNewCase{"SetBoard",
                      {{"setboard rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -",
                        "White (1) : "}}},
        BeforeNewCase{"EpdLoad", {{"epdload p.epd", "White (1) : "}}},
        BeforeNewCase{"Undo", {ANSWERED_E4, {"undo", "Black (1) : "}}},
        BeforeNewCase{"Redo", {ANSWERED_E4, {"undo", "Black (1) : "}, {"redo", "White (2) : "}}},
        BeforeNewCase{"UndoThenPgnLoad",
                      {ANSWERED_E4, {"undo", "Black (1) : "}, {"pgnload g.pgn", "White (3) : "}}},
        BeforeNewCase{"Both", {{"both", "My move is : "}}},
        BeforeNewCase{"BothStopped",
                      {{"both", "My move is : "}, {"force", " : "}, {"undo", " : "}}}),
    [](const testing::TestParamInfo<BeforeNewCase>& row) { return row.param.name; });

// After a take-back "go" has the engine play again of its own accord: the
// next user move is answered once, without a "go" of the console's.
TEST(ConsoleTurnOrder, GoAfterUndoOwesNoSecondGo) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    s.Send("e4");
    ASSERT_TRUE(s.Expect("White (2) : "));
    s.Send("undo");
    ASSERT_TRUE(s.Expect("Black (1) : "));
    s.Send("go");
    ASSERT_TRUE(s.Expect("White (2) : "));
    const int went = static_cast<int>(s.AdapterReceived().size());
    s.Send("d4");
    test_support::close_input(s.child);
    ASSERT_TRUE(s.Expect("2. d4\n"));
    const std::size_t from = s.cursor;
    for (const std::string& line : test_support::read_all_lines(s.child, REPLY_MS))
        s.transcript += line + "\n";
    EXPECT_EQ(test_support::wait_exit(s.child, REPLY_MS), 0);
    EXPECT_EQ(Count(s.transcript.substr(from), "My move is : "), 1u) << s.transcript.substr(from);
    EXPECT_EQ(Moves(s.AdapterReceived(), went), std::vector<std::string>({"d2d4"}));
}

} // namespace
