// Whole-program console sessions about who moves and what the prompt says:
// after a new game only the computer's side is played, whatever came before
// it, and the end of the input still ends the program; the prompt and the
// echo of a move count moves as the position and the saved game do.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int REPLY_MS = 30000;

using Session = test_support::ConsoleDriver;

using test_support::count_of;

// What the adapter got from index from on, but for the console's own pings
// (at the end of the input, and after a game ended while the engine moved).
std::vector<std::string> Moves(const std::vector<std::string>& got, int from) {
    std::vector<std::string> lines;
    for (int i = from; i < static_cast<int>(got.size()); ++i)
        if (got[i] != "ping console-ended" && got[i] != "ping game-closed") lines.push_back(got[i]);
    return lines;
}

// Ends the input once the echo of the move typed last has come: the answers
// to it, to the end of the output, must be one move, and the program must
// end by itself with status 0.
void ExpectOneAnswerThenTheEnd(Session& s, const std::string& echo) {
    test_support::close_input(s.child);
    ASSERT_TRUE(s.Expect(echo));
    const std::size_t from = s.cursor;
    for (const std::string& line : test_support::read_all_lines(s.child, REPLY_MS))
        s.transcript += line + "\n";
    EXPECT_TRUE(s.child.eof) << "still running";
    EXPECT_EQ(test_support::wait_exit(s.child, REPLY_MS), 0);
    const std::string answer = (s.transcript + s.child.pending).substr(from);
    EXPECT_EQ(count_of(answer, "My move is : "), 1u) << answer;
}

// A line typed (none when empty) and the text that shows it has been dealt
// with.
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
    ExpectOneAnswerThenTheEnd(s, "1. e4\n");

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
    ExpectOneAnswerThenTheEnd(s, "2. d4\n");
    EXPECT_EQ(Moves(s.AdapterReceived(), went), std::vector<std::string>({"d2d4"}));
}

// The prompt names the side to move and the number of the move due, the
// echo of a move its number, both as the position's FEN and the saved game
// count them.
struct NumberCase {
    const char* name;
    std::vector<Step> steps;
    std::string saved; // in the game "pgnsave" writes at the end
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class MoveNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(MoveNumbers, PromptAndEchoCountFromThePosition) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    test_support::write_file(s.dir + "/twenty.pgn",
                             "[FEN \"4k3/8/8/8/8/8/8/R3K3 w - - 0 20\"]\n\n20. Ra7 *\n");
    test_support::write_file(s.dir + "/check.pgn",
                             "[FEN \"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1\"]\n\n*\n");
    ASSERT_TRUE(s.Expect("White (1) : "));
    for (const Step& step : GetParam().steps) {
        if (!step.line.empty()) s.Send(step.line);
        ASSERT_TRUE(s.Expect(step.shown)) << step.line << ": " << s.transcript.substr(s.cursor);
    }
    s.Send("pgnsave out.pgn");
    ASSERT_TRUE(s.Expect(" : "));
    EXPECT_EQ(s.Quit(), 0);
    const std::string saved = test_support::read_file(s.dir + "/out.pgn");
    EXPECT_NE(saved.find(GetParam().saved), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, MoveNumbers,
    testing::Values(
        NumberCase{"Remove",
                   {{"force", "White (1) : "},
                    {"e4", "Black (1) : "},
                    {"e5", "White (2) : "},
                    {"Nf3", "Black (2) : "},
                    {"Nc6", "White (3) : "},
                    {"remove", "White (2) : "},
                    {"show fen", "/RNBQKBNR w KQkq e6 0 2\nWhite (2) : "}},
                   "\n1. e4 e5 *\n"},
        NumberCase{"SetUpAtMoveEight",
                   {{"setboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 8", "White (8) : "},
                    {"force", "White (8) : "},
                    {"Ra7", "\n8. Ra7\n"},
                    {"", "Black (8) : "},
                    {"Kd8", "\n8. Kd8\n"},
                    {"", "White (9) : "}},
                   "\n8. Ra7 Kd8 *\n"},
        NumberCase{
            "StandardStartAtMoveEight",
            {{"setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 8", "White (8) : "},
             {"force", "White (8) : "},
             {"b3", "\n8. b3\n"},
             {"", "Black (8) : "}},
            "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 8\"]\n\n8. b3 *\n"},
        NumberCase{"BlackMovesFirst",
                   {{"setboard 4k3/8/8/8/8/8/8/R3K3 b - -", "Black (1) : "},
                    {"force", "Black (1) : "},
                    {"Kd7", "\n1. Kd7\n"},
                    {"", "White (2) : "},
                    {"Ra6", "\n2. Ra6\n"},
                    {"", "Black (2) : "}},
                   "\n1... Kd7 2. Ra6 *\n"},
        NumberCase{"LoadedGameWithAFenTag",
                   {{"pgnload twenty.pgn", "Black (20) : "},
                    {"force", "Black (20) : "},
                    {"Kd8", "\n20. Kd8\n"},
                    {"", "White (21) : "},
                    {"redo", "No moves to redo!\n"}},
                   "\n20. Ra7 Kd8 *\n"},
        NumberCase{"RefusedLoadKeepsTheCount",
                   {{"setboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 8", "White (8) : "},
                    {"pgnload check.pgn", "Board is wrong!\n"},
                    {"", "White (8) : "},
                    {"force", "White (8) : "},
                    {"Ra7", "\n8. Ra7\n"}},
                   "\n8. Ra7 *\n"}),
    [](const testing::TestParamInfo<NumberCase>& row) { return row.param.name; });

// A line typed while the program plays both sides stops it after the move
// it is thinking on; the prompt after that move names the side then to move.
TEST(ConsoleTurnOrder, BothStoppedByALinePromptsForTheSideToMove) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("st 1");
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("both");
    ASSERT_TRUE(s.Expect("My move is : "));
    ASSERT_TRUE(s.Expect("My move is : "));
    // Typed while White's second move is thought on (for a second): a line
    // that came before its "go" would leave it unplayed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.Send("version");
    ASSERT_TRUE(s.Expect("Quarn Chess 6.0.2\n"));
    const std::string board = s.Until("\nMy move is : ");
    EXPECT_NE(board.find("\nblack  "), std::string::npos) << board;
    ASSERT_TRUE(s.Expect("\n"));
    EXPECT_EQ(s.Until(" : "), "Black (2)");
    s.Send("show fen");
    ASSERT_TRUE(s.Expect("TimeLimit[1] = 0\n"));
    const std::string fen = s.Until("\n");
    EXPECT_NE(fen.find(" b "), std::string::npos) << fen;
    EXPECT_EQ(fen.substr(fen.rfind(' ')), " 2") << fen;
    EXPECT_EQ(s.Quit(), 0);
}

} // namespace
