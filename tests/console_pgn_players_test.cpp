// Whole-program console sessions with files: a game against a named opponent
// leaves its log, game file and players row; a saved game is read move for
// move by another PGN reader and loads back; "list" pauses after ten rows.
// The real binary runs in a scratch directory, with the adapter's log on.
#include "tests/support/files.h"
#include "tests/support/console_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::read_file;
using test_support::write_file;

constexpr int REPLY_MS = 30000;

using Session = test_support::ConsoleDriver;

// The other PGN reader: pgn-extract, from the Debian package of that name.
std::string PgnExtract() {
    // The paths are tried in this order and the first one the test process may execute is
    // returned.
    const char* const places[] = {"/usr/games/pgn-extract", "/usr/bin/pgn-extract",
                                  "/usr/local/bin/pgn-extract"};
    for (const char* place : places)
        if (access(place, X_OK) == 0) return place;
    // An empty path is no reason to skip: the caller asserts on it, so the test fails with the
    // install hint.
    return "";
}

// Plays White's moves, each answered by the program.
void PlayMoves(Session& s, const std::vector<std::string>& moves) {
    for (const std::string& move : moves) {
        // The first wait ends just past "My move is : ", so the second " : " can only come from
        // the prompt after it. Without that second wait the next move could be typed ahead. An
        // ASSERT here leaves only this helper, and the calling test runs on.
        s.Send(move);
        ASSERT_TRUE(s.Expect("My move is : ")) << move;
        ASSERT_TRUE(s.Expect(" : ")) << "the next prompt";
    }
}

TEST(ConsoleFiles, NamedGameLeavesLogGameFileAndPlayersRow) {
    Session s;
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("name Fred Blogs");
    ASSERT_TRUE(s.Expect("White (1) : "));
    PlayMoves(s, {"e4", "d4", "Nc3"});
    s.Send("result 1-0 {White resigns... no, wins}");
    ASSERT_TRUE(s.Expect("Save to game.000\n"));
    s.Send("list");
    ASSERT_TRUE(s.Expect("FredBlogs 100% 1 0 0\n"));
    EXPECT_EQ(s.Quit(), 0);

    const std::string log = read_file(s.dir + "/log.000");
    const std::regex typed("^1\\. e4\n[^]*\n2\\. d4\n[^]*\n3\\. Nc3\n[^]*result: 1-0 \\{White "
                           "resigns\\.\\.\\. no, wins\\}\n$");
    EXPECT_TRUE(std::regex_match(log, typed)) << log;
    size_t diagrams = 0;
    for (const char* status : {"\nwhite  ", "\nblack  "})
        for (size_t at = log.find(status); at != std::string::npos; at = log.find(status, at + 1))
            ++diagrams;
    EXPECT_EQ(diagrams, 6u) << "one after every move of either side: " << log;
    const std::string game = read_file(s.dir + "/game.000");
    EXPECT_NE(game.find("[White \"Fred Blogs\"]\n[Black \"Quarn Chess 6.0.2\"]\n"),
              std::string::npos)
        << game;
    EXPECT_NE(game.find("[Result \"1-0\"]\n\n1. e4 "), std::string::npos) << game;
    EXPECT_NE(game.find(" {White resigns... no, wins} 1-0\n\n"), std::string::npos) << game;
    EXPECT_EQ(read_file(s.dir + "/players.dat"), "FredBlogs 1 0 0\n");
    EXPECT_TRUE(s.AdapterGot("name Fred Blogs"));
}

TEST(ConsoleFiles, SavedGameIsReadByAnotherReaderAndLoadsBack) {
    const std::string extract = PgnExtract();
    ASSERT_FALSE(extract.empty()) << "pgn-extract missing; install it with\n"
                                     "  apt-get install --no-install-recommends pgn-extract";
    Session s;
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    // Both sides played at the console.
    s.Send("force");
    // Both sides castle, and two moves need their file letter: Nbd7, since the knight on f6 also
    // reaches d7, and Nbd2, since the one on f3 also reaches d2. The 22 plies are 11 full moves,
    // hence the prompt for move 12 below.
    const char* const moves[] = {"e4",  "e5",  "Nf3", "Nc6",  "Bb5",  "a6", "Ba4", "Nf6",
                                 "O-O", "Be7", "Re1", "b5",   "Bb3",  "d6", "c3",  "O-O",
                                 "h3",  "Nb8", "d4",  "Nbd7", "Nbd2", "Bb7"};
    for (const char* move : moves) {
        s.Send(move);
        ASSERT_TRUE(s.Expect(std::string(move) + "\n")) << move;
    }
    ASSERT_TRUE(s.Expect("White (12) : "));
    s.Send("pgnsave game.pgn");
    ASSERT_TRUE(s.Expect(" : "));
    s.Send("show game");
    const std::string listing = s.Until(" : ");
    EXPECT_EQ(s.Quit(), 0);
    const std::string saved = s.dir + "/game.pgn";

    // Accepted as it stands, all 22 plies.
    std::string output;
    ASSERT_EQ(test_support::run_command({extract, "-r", saved}, "", output, 60000), 0) << output;
    EXPECT_NE(output.find("1 game matched out of 1."), std::string::npos) << output;
    // A complaint in the output fails the test even when the exit status is 0.
    for (const char* fault : {"Missing", "Unknown", "not allowed", "Failed", "illegal", "Illegal"})
        EXPECT_EQ(output.find(fault), std::string::npos) << output;
    // This run writes the game out with a ply count, which shows that the reader followed the
    // moves to the last one.
    ASSERT_EQ(test_support::run_command({extract, "-s", "--plycount", saved}, "", output, 60000),
              0);
    EXPECT_NE(output.find("[PlyCount \"22\"]"), std::string::npos) << output;

    // Loaded back: the adapter gets the final position, the game saves again
    // to the same text, and the program plays on from there.
    Session again;
    // Started in the first session's directory, after that one has quit, so "game.pgn" is found by
    // its bare name.
    ASSERT_TRUE(again.Start({"-q"}, test_support::LOGGING_INI, s.dir));
    ASSERT_TRUE(again.Expect("White (1) : "));
    again.Send("depth 1");
    again.Send("pgnload game.pgn");
    ASSERT_TRUE(again.Expect("White (12) : ")) << "the prompt follows the loaded game";
    again.Send("show game");
    EXPECT_EQ(again.Until(" : "), listing);
    again.Send("pgnsave again.pgn");
    ASSERT_TRUE(again.Expect(" : "));
    EXPECT_EQ(read_file(s.dir + "/again.pgn"), read_file(saved));
    again.Send("go");
    ASSERT_TRUE(again.Expect("My move is : "));
    EXPECT_EQ(again.Quit(), 0);

    const std::vector<std::string> got = again.AdapterReceived();
    int setboard = -1;
    // The last setboard is kept, the one in force when "go" arrives.
    for (int i = 0; i < static_cast<int>(got.size()); ++i)
        if (got[i].rfind("setboard ", 0) == 0) setboard = i;
    ASSERT_GE(setboard, 0);
    // White is to move after 22 plies, and the castling field is "-" because both kings have
    // castled.
    EXPECT_TRUE(std::regex_match(got[setboard],
                                 std::regex("setboard [1-8pnbrqkPNBRQK/]+ w - - bm 1; id 1;")))
        << got[setboard];
    ASSERT_LT(setboard + 1, static_cast<int>(got.size()));
    // Nothing may come between the two lines: "show game" and "pgnsave" are not passed to the
    // adapter.
    EXPECT_EQ(got[setboard + 1], "go");
    struct stat info;
    EXPECT_NE(stat((s.dir + "/.tmp.epd").c_str(), &info), 0) << "no temporary file";
}

// Only a person at a terminal is asked for a character after the tenth row:
// from a pipe the list runs through, and the next line is read whole.
TEST(ConsoleFiles, ListFromAPipeRunsThroughAndLeavesTheNextLine) {
    Session s;
    ASSERT_TRUE(s.Start());
    std::string rows;
    for (int i = 0; i < 11; ++i)
        rows += "Player" + std::to_string(i) + " " + std::to_string(i) + " 1 0\n";
    write_file(s.dir + "/players.dat", rows);
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("list name\nversion");
    const std::string listed = s.Until("White (1) : ");
    EXPECT_NE(listed.find("Player0  0% 0 1 0\nPlayer1 50% 1 1 0\nPlayer10 91% 10 1 0\n"),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("Player8 89% 8 1 0\nPlayer9 90% 9 1 0\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("[Type a character"), std::string::npos) << listed;
    EXPECT_EQ(s.Until("White (1) : "), "TimeLimit[0] = 0\nTimeLimit[1] = 0\nQuarn Chess 6.0.2\n");
    s.Send("list ?");
    EXPECT_EQ(s.Until("White (1) : "), "TimeLimit[0] = 0\nTimeLimit[1] = 0\n"
                                       "name    - list known players alphabetically\n"
                                       "score   - list by Quarn best result first \n"
                                       "reverse - list by Quarn worst result first\n");
    EXPECT_EQ(s.Quit(), 0);
}

} // namespace
