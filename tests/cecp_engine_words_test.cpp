// Engine mode with the real binary: the CECP words the features announce or
// interfaces send ("playother", "draw", "sd", "computer", ...) reach the
// adapter and work, and every word of the adapter's table that the console
// has no command of its own for is passed on, never answered as a bad move.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/xboard.h"

namespace {

using Session = test_support::ConsoleDriver;

bool StartEngineMode(Session& s) {
    if (!s.Start({"-x"})) return false;
    s.Send("xboard");
    s.Send("protover 2");
    return s.Expect("feature done=1\n");
}

TEST(CecpEngineWords, AnnouncedWordsWork) {
    Session s;
    ASSERT_TRUE(StartEngineMode(s));
    s.Send("new");
    s.Send("sd 1");
    s.Send("computer");
    s.Send("draw");
    s.Send("playother");
    s.Send("e2e4");
    ASSERT_TRUE(s.Expect("My move is : ")) << "the engine plays the other side";
    s.Send("ping 7");
    ASSERT_TRUE(s.Expect("pong 7\n"));
    EXPECT_EQ(s.transcript.find("Invalid move"), std::string::npos) << s.transcript;
    for (const char* line : {"sd 1", "computer", "draw", "playother"})
        EXPECT_TRUE(s.AdapterGot(line)) << line;
    // The depth limit is the engine's.
    const std::string log = test_support::read_file(s.dir + "/adapter.log");
    EXPECT_NE(log.find(" depth 1\n"), std::string::npos) << log;
    EXPECT_EQ(s.Quit(), 0);
}

TEST(CecpEngineWords, EveryWordOfTheAdaptersTableThatIsNoConsoleCommandIsPassedOn) {
    // The console's own words are its commands' (tested with them); these
    // are the others, and white and black, which engine mode passes on.
    const std::vector<std::string> console = {
        "accepted", "analyze", "bk",       "book",    "easy",   "edit",     "exit",
        "force",    "go",      "hard",     "hint",    "ics",    "level",    "name",
        "new",      "nopost",  "otim",     "ping",    "post",   "protover", "quit",
        "random",   "rating",  "rejected", "remove",  "result", "setboard", "st",
        "time",     "undo",    "usermove", "variant", "xboard", "?",        "memory"};
    Session s;
    ASSERT_TRUE(StartEngineMode(s));
    int n = 0;
    for (int i = 0; adapter::xboard_command_pattern(i) != nullptr; ++i) {
        const std::string pattern = adapter::xboard_command_pattern(i);
        const std::string word = pattern.substr(0, pattern.find(' '));
        bool own = false;
        for (const std::string& c : console)
            own = own || c == word;
        if (own) continue;
        std::string line;
        for (char c : pattern)
            line += c == '*' ? std::string("1") : std::string(1, c);
        s.Send(line);
        const std::string pong = "pong w" + std::to_string(++n);
        s.Send("ping w" + std::to_string(n));
        const std::string between = s.Until(pong + "\n");
        EXPECT_EQ(between.find("Invalid move"), std::string::npos) << line << ":\n" << between;
        EXPECT_TRUE(s.AdapterGot(line)) << line;
    }
    EXPECT_GE(n, 12);
    EXPECT_EQ(s.Quit(), 0);
}

} // namespace
