// Whole-program EPD sessions: the real binary with its adapter and engine
// threads, driven over pipes as at the console, with the adapter's log
// showing what reached it. Positions are loaded and played from, and a small
// file of positions is solved.
#include "tests/support/console_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int REPLY_MS = 60000;

const std::string DATA_DIR = QUARN_TEST_DATA_DIR;

using Session = test_support::ConsoleDriver;

// The numbered position is loaded into both the console and the adapter:
// the program then plays a move there that both accept.
TEST(ConsoleEpd, LoadedPositionIsPlayedOnBothSides) {
    Session s(REPLY_MS);
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("st 1");
    s.Send("epdload " + DATA_DIR + "/wac.epd 2");
    const std::string loaded = s.Until("Black (1) : ");
    EXPECT_NE(loaded.find("\"WAC.002\" : Best move = Rxb2\n"), std::string::npos) << loaded;
    EXPECT_TRUE(s.AdapterGot("setboard 8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -"));
    s.Send("go");
    const std::string played = s.Until("My move is : ");
    EXPECT_EQ(played.find("Illegal"), std::string::npos) << played;
    ASSERT_TRUE(s.Expect("\n"));
    // The history starts at the loaded position, Black's first move, so
    // that White's next one is the second, as its FEN says.
    ASSERT_TRUE(s.Expect("White (2) : "));

    // From a file whose first line is a comment, and on with "next": the
    // adapter gets each position loaded, and answers the next move there.
    s.Send("epdload " + DATA_DIR + "/solve-mates.epd 1");
    ASSERT_TRUE(s.Expect("\"M.1\" : Best move = Ra8#\n"));
    s.Send("epdload next");
    ASSERT_TRUE(s.Expect("\"M.2\" : Best move = Rh8#\n"));
    EXPECT_TRUE(s.AdapterGot("setboard 1k6/ppp5/8/8/8/8/8/K6R w - -"));
    s.Send("go");
    EXPECT_TRUE(s.Expect("\nMy move is : Rh8#\n"));
    EXPECT_EQ(s.Quit(), 0);
    for (const std::string& got : s.AdapterReceived())
        EXPECT_EQ(got.find("#"), std::string::npos) << got;
}

TEST(ConsoleEpd, SolveScoresAndTotals) {
    Session s(REPLY_MS);
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("st 1");
    s.Send("solve " + DATA_DIR + "/solve-mates.epd");
    const std::string run = s.Until("\nTotal nodes = ");
    // The nodes the engine searched, though its thinking was not shown.
    const std::string total = s.Until("\n");
    EXPECT_GT(std::atoll(total.c_str()), 1000) << total;
    for (const char* thinking : {"\n1 +", "\n2 +", "\n3 +"})
        EXPECT_EQ(run.find(thinking), std::string::npos) << run;
    // Each mate's result is shown in its own position's block.
    const std::string mate = "My move is : ";
    const std::vector<std::string> expected = {
        mate +
            "Ra8#\n1-0 {White mates}\n\nid: \"M.1\" : Correct:  <Ra8#> Ra8#\nCorrect=1 Total=1\n",
        "Solve position:\n\t1k6/ppp5/8/8/8/8/8/K6R w - - bm Rh8#; id \"M.2\";\n\n\nblack  ",
        mate +
            "Rh8#\n1-0 {White mates}\n\nid: \"M.2\" : Correct:  <Rh8#> Rh8#\nCorrect=2 Total=2\n",
        "Solve position:\n\t6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Kf2; id \"M.3\";\n\n\nblack  ",
        mate +
            "Ra8#\n1-0 {White mates}\n\nid: \"M.3\" : Incorrect:  <Ra8#> Kf2\nCorrect=2 Total=3\n",
    };
    size_t at = 0;
    for (const std::string& part : expected) {
        const size_t found = run.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << run;
        at = found + part.size();
    }
    EXPECT_TRUE(s.AdapterGot("st 1"));
    // The console is answered again after the run.
    s.Send("ping 5");
    ASSERT_TRUE(s.Expect("pong 5\n"));
    EXPECT_EQ(s.Quit(), 0);
}

// Files that are no position files are reported and the session goes on.
TEST(ConsoleEpd, BadFilesAreReported) {
    Session s(REPLY_MS);
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    {
        std::ofstream binary(s.dir + "/binary.epd", std::ios::binary);
        for (int i = 0; i < 100000; ++i)
            binary.put(static_cast<char>((i * 7919) & 0xFF));
    }
    s.Send("depth 1");
    s.Send("epdload " + s.dir);
    EXPECT_TRUE(s.Expect("Error opening file " + s.dir + "\n"));
    s.Send("epdload binary.epd 3");
    EXPECT_TRUE(s.Expect("File position exceeded\n"));
    s.Send("solve no-such.epd");
    EXPECT_TRUE(s.Expect("Error opening file no-such.epd\n\nTotal nodes = 0\n"));
    s.Send("epdsave " + s.dir);
    EXPECT_TRUE(s.Expect("Error opening file " + s.dir + "\n"));
    s.Send("e4");
    EXPECT_TRUE(s.Expect("My move is : "));
    EXPECT_EQ(s.Quit(), 0);
    for (const std::string& got : s.AdapterReceived())
        EXPECT_EQ(got.rfind("setboard", 0), std::string::npos) << got;
}

} // namespace
