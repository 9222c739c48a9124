// Whole-program console sessions for the commands that play on by
// themselves or go back and forth in the game: "both", "redo", and the
// position they leave, as the console and the adapter each see it.
#include "tests/support/files.h"
#include "tests/support/console_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Session = test_support::ConsoleDriver;
using test_support::index_of;

using test_support::count_of;

// At depth 1 the program plays White and Black by itself until the game is
// over, then stops: no "go" after the result, and the console is its own.
TEST(ConsoleCommands, BothPlaysAGameToItsEnd) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    ASSERT_TRUE(s.Expect("Search to a depth of 1\n"));
    s.Send("both");
    const std::string game = s.Until("}\n", 120000);
    ASSERT_NE(game, "<text not seen>");
    const std::string result = game.substr(game.rfind('\n') + 1);
    // The last line: the prompt the move left, then the result.
    EXPECT_TRUE(result.find(" : 1-0 {") != std::string::npos ||
                result.find(" : 0-1 {") != std::string::npos ||
                result.find(" : 1/2-1/2 {") != std::string::npos)
        << result;
    // Moves of both colours, each followed by a board with the other to move.
    EXPECT_GE(count_of(game, "My move is : "), 10u);
    EXPECT_GE(count_of(game, "\nwhite  "), 5u);
    EXPECT_GE(count_of(game, "\nblack  "), 5u);
    EXPECT_EQ(count_of(game, "Invalid move"), 0u) << game;

    s.Send("ping 41");
    const std::string after = s.Until("pong 41\n");
    ASSERT_TRUE(s.Expect("pong 41\n")) << "the adapter's own pong";
    EXPECT_EQ(count_of(after, "Thinking..."), 0u) << after;
    EXPECT_EQ(count_of(after, "My move is"), 0u) << after;

    const std::vector<std::string> got = s.AdapterReceived();
    const int moves = static_cast<int>(count_of(game, "My move is : "));
    int gos = 0;
    for (const std::string& line : got)
        gos += line == "go";
    // One "go" for every move; a last one may cross the result line.
    EXPECT_GE(gos, moves);
    EXPECT_LE(gos, moves + 1);
}

// Any line typed takes the program off the other side: after "force" no
// more moves come.
TEST(ConsoleCommands, BothStopsWhenALineIsTyped) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 2");
    s.Send("both");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s.Expect("My move is : "));
    s.Send("force");
    s.Send("ping 1");
    ASSERT_TRUE(s.Expect("pong 1\n"));
    ASSERT_TRUE(s.Expect("pong 1\n")) << "the adapter's own pong";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    s.Send("ping 2");
    const std::string later = s.Until("pong 2\n");
    ASSERT_TRUE(s.Expect("pong 2\n"));
    EXPECT_EQ(count_of(later, "My move is"), 0u) << later;
    EXPECT_EQ(count_of(later, "Thinking..."), 0u) << later;
}

// "redo" plays the moves taken back again, on the console's board and the
// adapter's alike; a move played in their place ends it.
TEST(ConsoleCommands, RedoReplaysWhatUndoTookBack) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    s.Send("force");
    s.Send("e4");
    s.Send("e5");
    s.Send("Nf3");
    ASSERT_TRUE(s.Expect("Black (2) : "));
    s.Send("undo");
    s.Send("undo");
    ASSERT_TRUE(s.Expect("Black (1) : "));
    s.Send("redo");
    const std::string first = s.Until("White (2) : ");
    EXPECT_NE(first.find("1. e5\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\nwhite  KQkq  e6\n"), std::string::npos) << first;
    s.Send("redo");
    ASSERT_TRUE(s.Expect("2. Nf3\n"));
    ASSERT_TRUE(s.Expect("Black (2) : "));
    s.Send("redo");
    ASSERT_TRUE(s.Expect("No moves to redo!\n"));
    s.Send("show fen");
    ASSERT_TRUE(s.Expect("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\n"));

    // The adapter played the same moves back: its answer to Nc6 is legal
    // on the console's board, so it holds the same position.
    s.Send("go");
    ASSERT_TRUE(s.Expect("My move is : "));
    const std::vector<std::string> got = s.AdapterReceived();
    const int redo = index_of(got, "e7e5", index_of(got, "undo"));
    ASSERT_GT(redo, 0);
    EXPECT_EQ(got[redo - 1], "force");
    const int again = index_of(got, "g1f3", redo);
    ASSERT_GT(again, redo);
    EXPECT_EQ(got[again - 1], "force");

    // A take-back, a different move, and nothing is left to redo.
    ASSERT_TRUE(s.Expect(" : "));
    s.Send("force");
    s.Send("undo");
    s.Send("a6");
    s.Send("redo");
    ASSERT_TRUE(s.Expect("No moves to redo!\n"));
}

} // namespace

namespace {

// Whether the adapter's log shows the line it sent the engine.
bool EngineWasSent(const Session& s, const std::string& line) {
    std::ifstream log(s.dir + "/adapter.log");
    std::string logged;
    while (std::getline(log, logged))
        if (logged.find("> ENGINE " + line) != std::string::npos) return true;
    return false;
}

// The strength goes to the engine as its UCI_Elo and UCI_LimitStrength, is
// held to the engine's range, and comes back as a line that says which holds.
TEST(ConsoleCommands, StrengthSetsTheEnginesRating) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}, "Log = true\nLogFile = adapter.log\nStrength = 1700\n[Engine]\n"));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("strength 1600");
    ASSERT_TRUE(s.Expect("Playing at a strength of 1600 Elo\n"));
    EXPECT_TRUE(EngineWasSent(s, "setoption name UCI_Elo value 1700")) << "the ini file's";
    EXPECT_TRUE(EngineWasSent(s, "setoption name UCI_Elo value 1600"));
    EXPECT_TRUE(EngineWasSent(s, "setoption name UCI_LimitStrength value true"));
    s.Send("strength 1");
    ASSERT_TRUE(s.Expect("Playing at a strength of 1350 Elo (the engine's range is 1350 to "));
    s.Send("strength off");
    ASSERT_TRUE(s.Expect("Playing at full strength\n"));
    s.Send("ping 7");
    ASSERT_TRUE(s.Expect("pong 7\n"));
    EXPECT_TRUE(EngineWasSent(s, "setoption name UCI_LimitStrength value false"));
    EXPECT_EQ(s.Quit(), 0);
}

} // namespace
