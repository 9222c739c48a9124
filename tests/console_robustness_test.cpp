// The console driven as a careless user drives it: positions the engine
// could not take, annotated moves, manual mode after a take-back or a
// position, and lines typed ahead of the program's answer. The adapter's log
// shows what reached it.
#include "tests/support/console_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int REPLY_MS = 30000;

using Console = test_support::ConsoleDriver;
using test_support::index_of;

// Both pongs of a console ping: everything sent before it has reached
// the adapter and been answered.
std::string Sync(Console& c, const std::string& token) {
    c.Send("ping " + token);
    std::string shown = c.Until("pong " + token + "\n");
    shown += c.Until("pong " + token + "\n");
    return shown;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ConsoleRobustness, PositionTheEngineRefusesIsRefusedAndPlayGoesOn) {
    Console c;
    ASSERT_TRUE(c.Start());
    ASSERT_NE(c.Until("White (1) : "), "<White (1) :  not seen>");
    c.Send("depth 1");
    c.Send("setboard 4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1");
    c.Send("go");
    const std::string answer = c.Until("My move is : ");
    EXPECT_TRUE(Has(answer, "Illegal position\n")) << answer;
    EXPECT_EQ(index_of(c.AdapterReceived(), "setboard 4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1"), -1);
    // The start position stayed: the program played White's first move.
    EXPECT_TRUE(Has(answer, "\nblack  KQkq")) << answer;
    EXPECT_EQ(c.Quit(REPLY_MS), 0);
}

TEST(ConsoleRobustness, AnnotatedMoveIsAnsweredAndEchoedAsTyped) {
    Console c;
    ASSERT_TRUE(c.Start());
    c.Send("depth 1");
    c.Send("e4!");
    const std::string answer = c.Until("My move is : ");
    EXPECT_TRUE(Has(answer, "1. e4!\n")) << answer;
    EXPECT_FALSE(Has(answer, "Error")) << answer;
    EXPECT_GE(index_of(c.AdapterReceived(), "e2e4"), 0);

    // En passant written out, then the program's view of the game.
    c.Send("force\nnew\nforce\ne4\nf5\nexf5\ng5\nfxg6 e.p.");
    const std::string played = Sync(c, "1");
    EXPECT_FALSE(Has(played, "Error")) << played;
    EXPECT_FALSE(Has(played, "Illegal move")) << played;
    const std::vector<std::string> got = c.AdapterReceived();
    EXPECT_GE(index_of(got, "f5g6"), 0) << "the capture reached the adapter as found";
    EXPECT_EQ(c.Quit(REPLY_MS), 0);
}

// Manual mode is the user's: no move of the program's after "force", even
// when a take-back or a position load had owed one.
TEST(ConsoleRobustness, ForceCancelsTheReplyOwedAfterAPositionOrATakeBack) {
    const std::string REPLY = "<the program's reply>";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"position, then force", {"setboard 8/4P1k1/8/8/8/8/6K1/8 w - - 0 1", "force", "e8=Q"}},
        {"force, then take-back", {"force", "e4", "e5", "undo", "d5"}},
        {"take-back, then force", {"e4", REPLY, "undo", "force", "d5"}},
    };
    for (const Case& k : cases) {
        Console c;
        ASSERT_TRUE(c.Start());
        c.Send("depth 1");
        for (const std::string& line : k.lines) {
            if (line == REPLY)
                c.Until("My move is : ");
            else
                c.Send(line);
        }
        const std::string shown = Sync(c, "2");
        EXPECT_FALSE(Has(shown, "My move is")) << k.name << ": " << shown;
        EXPECT_FALSE(Has(shown, "Invalid move")) << k.name << ": " << shown;
        EXPECT_EQ(index_of(c.AdapterReceived(), "go"), -1) << k.name;
        EXPECT_EQ(c.Quit(REPLY_MS), 0) << k.name;
    }
}

TEST(ConsoleRobustness, MoveAfterTakeBackIsAnsweredAndTypedAheadLinesKept) {
    Console c;
    ASSERT_TRUE(c.Start());
    c.Send("depth 1");
    c.Send("e4");
    c.Until("My move is : ");
    c.Until("White (2) : ");
    c.Send("undo");
    c.Until("Black (1) : ");
    // Black's move, and a line typed before the program answers it.
    c.Send("e5\nhash off");
    const std::string answer = c.Until("My move is : ");
    EXPECT_TRUE(Has(answer, "Thinking...")) << answer;
    Sync(c, "3");
    const std::vector<std::string> got = c.AdapterReceived();
    const int move = index_of(got, "e7e5");
    ASSERT_GE(move, 0);
    ASSERT_LT(move + 2, static_cast<int>(got.size()));
    EXPECT_EQ(got[move + 1], "go");
    EXPECT_EQ(got[move + 2], "hashoff") << "the line typed ahead was lost";
    EXPECT_EQ(c.Quit(REPLY_MS), 0);
}

} // namespace
