// Whole-program console sessions about the record of a game: games ended by
// mate, from the start and from a typed position, saved and read back by
// another PGN reader with the same moves, result and final position; two
// games against a named opponent with each colour and the players list; and
// take-backs after a loaded game, with the adapter's position compared with
// the console's after them. The real binary runs in a scratch directory,
// with the adapter's log on.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_support::read_file;
using test_support::write_file;

using Session = test_support::ConsoleDriver;

std::string PgnExtract() {
    const char* const places[] = {"/usr/games/pgn-extract", "/usr/bin/pgn-extract",
                                  "/usr/local/bin/pgn-extract"};
    for (const char* place : places)
        if (access(place, X_OK) == 0) return place;
    return "";
}

// The first four fields of a FEN or EPD text.
std::string Fields(const std::string& text) {
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field)
        at = text.find(' ', at + 1);
    return text.substr(0, at);
}

// What pgn-extract makes of a saved game: accepted without complaint, with
// its ply count, its result, the comment the result came with (a part of the
// game only before the result) and (as a comment after the last move) the
// FEN of its final position.
void ExpectReadBack(const std::string& file, int plies, const std::string& result,
                    const std::string& comment, const std::string& finalFen) {
    const std::string extract = PgnExtract();
    ASSERT_FALSE(extract.empty()) << "pgn-extract missing; install it with\n"
                                     "  apt-get install --no-install-recommends pgn-extract";
    std::string output;
    ASSERT_EQ(
        test_support::run_command({extract, "-s", "--plycount", "-F", file}, "", output, 60000), 0)
        << output;
    for (const char* fault : {"Missing", "Unknown", "not allowed", "Failed", "illegal", "Illegal"})
        EXPECT_EQ(output.find(fault), std::string::npos) << output;
    EXPECT_NE(output.find("[PlyCount \"" + std::to_string(plies) + "\"]"), std::string::npos)
        << output;
    EXPECT_NE(output.find("[Result \"" + result + "\"]"), std::string::npos) << output;
    EXPECT_NE(output.find("{ " + comment + " }"), std::string::npos) << output;
    EXPECT_NE(output.find("{ \"" + Fields(finalFen) + " "), std::string::npos) << output;
    EXPECT_NE(output.find(" " + result + "\n"), std::string::npos) << output;
}

// The console's position, as epdsave writes it.
std::string ConsolePosition(Session& s, const std::string& name) {
    s.Send("epdsave " + name);
    EXPECT_TRUE(s.Expect(" : "));
    return Fields(read_file(s.dir + "/" + name));
}

// The position the adapter logged (set up or searched) as its count-th, once
// it has; "<none>" when that does not come.
std::string AdapterPosition(const Session& s, int count) {
    for (int waited = 0; waited < 10000; waited += 20) {
        const std::string log = read_file(s.dir + "/adapter.log");
        size_t at = std::string::npos;
        int seen = 0;
        for (size_t p = log.find("VARLOCK FEN "); p != std::string::npos;
             p = log.find("VARLOCK FEN ", p + 1))
            if (++seen == count) at = p;
        if (at != std::string::npos) {
            const size_t start = at + 12;
            return Fields(log.substr(start, log.find('\n', start) - start));
        }
        usleep(20000);
    }
    return "<none>";
}

TEST(ConsoleGameRecord, MateTypedFromTheStartIsSavedWithItsResult) {
    Session s;
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("force");
    for (const char* move : {"f3", "e5", "g4", "Qh4#"}) {
        s.Send(move);
        ASSERT_TRUE(s.Expect(std::string(move) + "\n")) << move;
    }
    ASSERT_TRUE(s.Expect("0-1 {Black mates}\n"));
    s.Send("pgnsave mate.pgn");
    ASSERT_TRUE(s.Expect(" : "));
    EXPECT_EQ(s.Quit(), 0);
    const std::string text = read_file(s.dir + "/mate.pgn");
    EXPECT_NE(text.find("[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# {Black mates} 0-1\n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("SetUp"), std::string::npos) << text;
    ExpectReadBack(s.dir + "/mate.pgn", 4, "0-1", "Black mates",
                   "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -");
}

TEST(ConsoleGameRecord, ProgramMatesFromATypedPosition) {
    Session s;
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 2");
    ASSERT_TRUE(s.Expect(" : "));
    s.Send("setboard 4r1k1/5ppp/8/8/8/8/P4PPP/7K w - - 0 1");
    ASSERT_TRUE(s.Expect(" : "));
    s.Send("a3");
    ASSERT_TRUE(s.Expect("My move is : Re1#\n"));
    ASSERT_TRUE(s.Expect("0-1 {Black mates}\n"));
    s.Send("pgnsave mate.pgn");
    ASSERT_TRUE(s.Expect(" : "));
    EXPECT_EQ(s.Quit(), 0);
    const std::string text = read_file(s.dir + "/mate.pgn");
    EXPECT_NE(text.find("[Result \"0-1\"]\n[SetUp \"1\"]\n"
                        "[FEN \"4r1k1/5ppp/8/8/8/8/P4PPP/7K w - - 0 1\"]\n\n"
                        "1. a3 Re1# {Black mates} 0-1\n\n"),
              std::string::npos)
        << text;
    ExpectReadBack(s.dir + "/mate.pgn", 2, "0-1", "Black mates",
                   "6k1/5ppp/8/8/8/P7/5PPP/4r2K w - -");
}

// Bob loses twice, once with each colour: the program mates him in both.
TEST(ConsoleGameRecord, TwoGamesWithEachColourAreCountedForThePlayer) {
    Session s;
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 2");
    struct Game {
        const char* position;
        const char* bobsMove;
        const char* mate;
        const char* result;
        const char* game;
    };
    const Game games[] = {
        {"4r1k1/5ppp/8/8/8/8/P4PPP/7K w - - 0 1", "a3", "Re1#", "0-1 {Black mates}", "game.000"},
        {"7k/p4ppp/8/8/8/8/5PPP/4R1K1 b - - 0 1", "a6", "Re8#", "1-0 {White mates}", "game.001"},
    };
    for (const Game& game : games) {
        s.Send("new");
        s.Send("name Bob");
        s.Send(std::string("setboard ") + game.position);
        s.Send(game.bobsMove);
        ASSERT_TRUE(s.Expect(std::string("My move is : ") + game.mate + "\n"));
        ASSERT_TRUE(s.Expect(std::string(game.result) + "\n"));
        s.Send(std::string("result ") + game.result);
        ASSERT_TRUE(s.Expect(std::string("Save to ") + game.game + "\n"));
    }
    s.Send("list");
    ASSERT_TRUE(s.Expect("Bob  0% 0 2 0\n"));
    EXPECT_EQ(s.Quit(), 0);
    EXPECT_EQ(read_file(s.dir + "/players.dat"), "Bob 0 2 0\n");
    EXPECT_NE(read_file(s.dir + "/game.000").find("[White \"Bob\"]\n[Black \"Quarn Chess"),
              std::string::npos);
    EXPECT_NE(read_file(s.dir + "/game.001").find("[White \"Quarn Chess 6.0.2\"]\n[Black \"Bob\"]"),
              std::string::npos);
}

// After every command the adapter's position is the console's: a take-back
// never goes below the loaded position, which the adapter was given alone.
TEST(ConsoleGameRecord, TakeBacksAfterALoadedGameKeepBothBoardsTogether) {
    Session s;
    // No pondering: the adapter logs only the positions it is given and
    // searches for its own moves.
    ASSERT_TRUE(s.Start({"-q", "-e"}));
    write_file(s.dir + "/g.pgn", "1. e4 c5 2. Nf3 *\n");
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    ASSERT_TRUE(s.Expect(" : "));
    s.Send("pgnload g.pgn");
    ASSERT_TRUE(s.Expect("Black (2) : "));
    const std::string loaded = ConsolePosition(s, "loaded.epd");
    EXPECT_EQ(AdapterPosition(s, 1), loaded);
    for (int i = 0; i < 2; ++i) {
        s.Send("undo");
        ASSERT_TRUE(s.Expect("No moves to undo! "));
        ASSERT_TRUE(s.Expect(" : "));
    }
    EXPECT_EQ(ConsolePosition(s, "after-undo.epd"), loaded);
    s.Send("Nc6");
    ASSERT_TRUE(s.Expect("My move is : "));
    ASSERT_TRUE(s.Expect(" : "));
    for (int i = 0; i < 2; ++i) {
        s.Send("undo");
        ASSERT_TRUE(s.Expect(" : "));
    }
    s.Send("undo");
    ASSERT_TRUE(s.Expect("No moves to undo! "));
    ASSERT_TRUE(s.Expect(" : "));
    EXPECT_EQ(ConsolePosition(s, "back.epd"), loaded);
    // The program moves from the console's position: it searched that one.
    s.Send("go");
    ASSERT_TRUE(s.Expect("My move is : "));
    EXPECT_EQ(AdapterPosition(s, 3), loaded);
    ASSERT_TRUE(s.Expect(" : "));
    s.Send("remove");
    ASSERT_TRUE(s.Expect("No moves to undo! ")) << "one move above the loaded position";
    ASSERT_TRUE(s.Expect(" : "));
    s.Send("d4");
    ASSERT_TRUE(s.Expect(" : "));
    EXPECT_EQ(s.Quit(), 0);
}

// Three programs in one directory finish their named games together, round
// after round: every result is counted.
TEST(ConsoleGameRecord, ProgramsFinishingAtOnceEachCountTheirResult) {
    constexpr int ROUNDS = 8;
    // Each starts once the one before it is up: starting writes the ini
    // file the one before it may still be reading.
    Session first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.Expect("White (1) : "));
    Session second;
    ASSERT_TRUE(second.Start({"-q"}, test_support::LOGGING_INI, first.dir));
    ASSERT_TRUE(second.Expect("White (1) : "));
    Session third;
    ASSERT_TRUE(third.Start({"-q"}, test_support::LOGGING_INI, first.dir));
    ASSERT_TRUE(third.Expect("White (1) : "));
    Session* const programs[] = {&first, &second, &third};
    const char* const names[] = {"Ann", "Ben", "Cas"};
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < 3; ++i) {
            programs[i]->Send(std::string("name ") + names[i]);
            ASSERT_TRUE(programs[i]->Expect(" : "));
        }
        for (Session* p : programs)
            p->Send("result 1-0 {x}");
        for (Session* p : programs)
            ASSERT_TRUE(p->Expect("Save to game."));
        for (Session* p : programs)
            ASSERT_TRUE(p->Expect(" : "));
    }
    for (Session* p : programs)
        EXPECT_EQ(p->Quit(), 0);
    const std::string rows = read_file(first.dir + "/players.dat");
    for (const char* name : names)
        EXPECT_NE(rows.find(std::string(name) + " " + std::to_string(ROUNDS) + " 0 0\n"),
                  std::string::npos)
            << rows;
}

} // namespace
