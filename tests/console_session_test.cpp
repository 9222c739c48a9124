// Whole-program console sessions: the real binary with its adapter and
// engine threads, driven over pipes as a person at the console would, with
// the adapter's log showing what reached it.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int REPLY_MS = 30000;

using Session = test_support::ConsoleDriver;
using test_support::index_of;

using test_support::count_of;

TEST(ConsoleSession, MoveIsEchoedAnsweredAndPromptAdvances) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("Quarn Chess 6.0.2\n"));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 2");
    ASSERT_TRUE(s.Expect("Search to a depth of 2\n"));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("e4");
    const std::string reply = s.Until("\nMy move is : ");
    // Each console line is preceded by the two time lines.
    EXPECT_EQ(reply.find("TimeLimit[0] = 0\nTimeLimit[1] = 0\n1. e4\n"), 0u) << reply;
    EXPECT_NE(reply.find("\nblack  KQkq"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Thinking...\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.find(" : "), std::string::npos) << "no prompt before the answer: " << reply;
    // The answer is a black move shown on a board with White to move.
    EXPECT_NE(reply.rfind("\nwhite  "), std::string::npos) << reply;
    ASSERT_TRUE(s.Expect("\n"));
    const std::string afterMove = s.Until("White (2) : ");
    EXPECT_EQ(afterMove, "") << "the prompt follows the announcement at once";
    EXPECT_TRUE(s.AdapterGot("e2e4")) << "the move found goes to the adapter";
}

TEST(ConsoleSession, UndoThenMoveIsFollowedByGo) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    s.Send("e4");
    ASSERT_TRUE(s.Expect("My move is : "));
    ASSERT_TRUE(s.Expect("White (2) : "));
    s.Send("undo");
    // Back to Black's first move, shown on the board, and the prompt says so.
    const std::string undone = s.Until("Black (1) : ");
    EXPECT_NE(undone.find("\nblack  KQkq"), std::string::npos) << undone;
    s.Send("e5");
    const std::string answered = s.Until("My move is : ");
    EXPECT_NE(answered.find("1. e5\n"), std::string::npos) << answered;
    EXPECT_NE(answered.find("Thinking...\n"), std::string::npos) << answered;
    ASSERT_TRUE(s.Expect("Black (2) : "));

    const std::vector<std::string> got = s.AdapterReceived();
    const int undo = index_of(got, "undo");
    ASSERT_GE(undo, 1);
    EXPECT_EQ(got[undo - 1], "force");
    const int move = index_of(got, "e7e5", undo);
    ASSERT_GT(move, undo);
    ASSERT_LT(move + 1, static_cast<int>(got.size()));
    EXPECT_EQ(got[move + 1], "go");
}

TEST(ConsoleSession, ForceModePromptsForBothSides) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("force");
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("e4");
    const std::string first = s.Until("Black (1) : ");
    EXPECT_NE(first.find("1. e4\n"), std::string::npos) << first;
    s.Send("e5");
    const std::string second = s.Until("White (2) : ");
    EXPECT_NE(second.find("1. e5\n"), std::string::npos) << second;
    s.Send("Nf3");
    const std::string third = s.Until("Black (2) : ");
    EXPECT_EQ(count_of(first + second + third, "Thinking..."), 0u);
    EXPECT_EQ(count_of(first + second + third, "My move is"), 0u);
}

TEST(ConsoleSession, CommandsAnsweredByTheFrontEnd) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));

    s.Send("help force");
    EXPECT_EQ(s.Until("White (1) : "), "TimeLimit[0] = 0\nTimeLimit[1] = 0\nforce\n"
                                       " Makes the program stop moving. You may now enter moves\n"
                                       " to reach some position in the future.\n \n");

    s.Send("hash off");
    EXPECT_EQ(s.Until("White (1) : "), "TimeLimit[0] = 0\nTimeLimit[1] = 0\nHashing off\n");
    EXPECT_TRUE(s.AdapterGot("hashoff"));

    s.Send("level 40 5 0");
    EXPECT_EQ(s.Until("White (1) : "), "TimeLimit[0] = 0\nTimeLimit[1] = 0\n"
                                       "Time Control: 40 moves in 300.00 secs\n"
                                       "Fischer increment of 0 seconds\n");
    EXPECT_TRUE(s.AdapterGot("level 40 5 0"));
    s.Send("version");
    EXPECT_EQ(s.Until("White (1) : "),
              "TimeLimit[0] = 300\nTimeLimit[1] = 300\nQuarn Chess 6.0.2\n");

    s.Send("Qh5");
    EXPECT_EQ(s.Until("White (1) : "),
              "TimeLimit[0] = 300\nTimeLimit[1] = 300\nInvalid move: Qh5\n");

    s.Send("setboard 4k3/8/8/8/8/8/8/N1N1K3 w - -");
    ASSERT_TRUE(s.Expect("White (1) : "));
    EXPECT_TRUE(s.AdapterGot("setboard 4k3/8/8/8/8/8/8/N1N1K3 w - -"));
    s.Send("Nb3");
    const std::string ambiguous = s.Until("White (1) : ");
    EXPECT_NE(ambiguous.find("Ambiguous move: Nb3"), std::string::npos) << ambiguous;
    EXPECT_NE(ambiguous.find("Invalid move: Nb3\n"), std::string::npos) << ambiguous;

    s.Send("ping 7");
    ASSERT_TRUE(s.Expect("pong 7\n"));
    ASSERT_TRUE(s.Expect("pong 7\n")) << "the adapter's own answer follows";

    EXPECT_EQ(s.Quit(), 0);
    const std::vector<std::string> got = s.AdapterReceived();
    EXPECT_EQ(index_of(got, "quit"), -1) << "quit is not passed on";
    EXPECT_EQ(index_of(got, "Nb3"), -1) << "a refused move is not sent";
    EXPECT_EQ(index_of(got, "Qh5"), -1);
    // Moves go out as coordinates, so look for those too.
    for (const char* move : {"a1b3", "c1b3", "d1h5"})
        EXPECT_EQ(index_of(got, move), -1) << move;
}

TEST(ConsoleSession, RefusedPositionKeepsTheGame) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("force");
    s.Send("e4");
    ASSERT_TRUE(s.Expect("Black (1) : "));
    // Black to move with White's king in check cannot arise.
    s.Send("setboard 4k3/8/8/8/8/8/8/4K2q b - -");
    EXPECT_EQ(s.Until("Black (1) : "), "TimeLimit[0] = 0\nTimeLimit[1] = 0\nIllegal position\n");
    s.Send("e5");
    EXPECT_NE(s.Until("White (2) : ").find("1. e5\n"), std::string::npos);
    EXPECT_EQ(s.Quit(), 0);
    for (const std::string& got : s.AdapterReceived())
        EXPECT_EQ(got.rfind("setboard", 0), std::string::npos) << got;
}

TEST(ConsoleSession, OverlongLineIsDiscardedAndPartialLineWaits) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send(std::string(9000, 'x'));
    ASSERT_TRUE(s.Expect("Input line too long: discarded.\n"));
    s.Send("ping 3");
    const std::string after = s.Until("pong 3\n");
    EXPECT_EQ(after.find("Invalid move"), std::string::npos)
        << "no tail of the long line is taken: " << after;

    // A line without its line feed is not looked at until the rest arrives.
    ASSERT_TRUE(s.Expect("pong 3\n"));
    // Lines already read from the pipe but not yet split off are no news.
    std::string pending_line;
    while (s.child.pending.find('\n') != std::string::npos &&
           test_support::read_line(s.child, pending_line, 0))
        s.transcript += pending_line + "\n";
    const size_t before = s.transcript.size() + s.child.pending.size();
    ASSERT_EQ(write(s.child.to_child, "pi", 2), 2);
    std::string line;
    EXPECT_FALSE(test_support::read_line(s.child, line, 400)) << line;
    EXPECT_EQ(s.transcript.size() + s.child.pending.size(), before);
    s.Send("ng 4");
    ASSERT_TRUE(s.Expect("pong 4\n"));
}

TEST(ConsoleSession, StartupCommandsReachTheAdapterInOrder) {
    Session s;
    ASSERT_TRUE(s.Start({"-e", "-M", "64", "-p", "-m"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("e4");
    const std::string moved = s.Until("Black (1) : ");
    EXPECT_EQ(moved.find("Thinking..."), std::string::npos) << "manual mode: " << moved;
    ASSERT_TRUE(s.AdapterGot("e2e4"));
    const std::vector<std::string> got = s.AdapterReceived();
    const std::vector<std::string> expected = {"easy", "memory 64", "post", "force", "e2e4"};
    EXPECT_EQ(got, expected);
}

TEST(ConsoleSession, BookAndQuitComeFirstAtStartup) {
    Session s;
    const std::string games = std::string(QUARN_TEST_DATA_DIR) + "/games/selfplay-stockfish15.pgn";
    ASSERT_TRUE(s.Start({"-a", games, "-e"}));
    // The adapter ends the program after the quit that follows the book.
    EXPECT_EQ(test_support::wait_exit(s.child, REPLY_MS), 0);
    const std::vector<std::string> got = s.AdapterReceived();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "book add " + games);
    EXPECT_EQ(got[1], "quit");
}

// Reads the process's user and system CPU time in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && (fields >> field); ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(ConsoleSession, WaitingForTheUserUsesNoProcessor) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    // Let the start-up work of the other threads (the engine's tables) end.
    s.Send("ping 1");
    ASSERT_TRUE(s.Expect("pong 1\n"));
    ASSERT_TRUE(s.Expect("pong 1\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = CpuSeconds(s.child.pid);
    ASSERT_GE(before, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const double idle = CpuSeconds(s.child.pid) - before;
    EXPECT_LT(idle, 0.2) << "a busy loop while idle";
    EXPECT_EQ(s.Quit(), 0);
}

TEST(ConsoleSession, EndOfInputWaitsForTheAnswerThenQuits) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("st 1");
    s.Send("d4");
    test_support::close_input(s.child);
    const std::string rest = s.Until("My move is : ");
    EXPECT_NE(rest.find("1. d4\n"), std::string::npos) << rest;
    EXPECT_TRUE(s.Expect("White (2) : "));
    // The rest of the output, to its end: nothing of the closing exchange.
    for (const std::string& line : test_support::read_all_lines(s.child, REPLY_MS))
        s.transcript += line + "\n";
    EXPECT_TRUE(s.child.eof);
    EXPECT_EQ(s.transcript.find("pong"), std::string::npos) << s.transcript;
    EXPECT_EQ(test_support::wait_exit(s.child, REPLY_MS), 0);
}

// A script that ends with a mating move ends too: the adapter reports the
// result and has no move to make.
TEST(ConsoleSession, EndOfInputAfterTheMatingMove) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    s.Send("Ra8");
    test_support::close_input(s.child);
    EXPECT_TRUE(s.Expect("1. Ra8\n"));
    const std::string rest = s.Until("1-0 {White mates}\n");
    EXPECT_EQ(rest.find("My move is"), std::string::npos) << rest;
    EXPECT_EQ(test_support::wait_exit(s.child, REPLY_MS), 0);
}

// The program plays both sides, one "go" per move, to the end of the game;
// the adapter reports the result and the console shows it.
TEST(ConsoleSession, WholeGameToItsResult) {
    Session s;
    ASSERT_TRUE(s.Start({"-q"}));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("depth 1");
    int moves = 0;
    std::string result;
    for (; moves < 590 && result.empty(); ++moves) {
        s.Send("go");
        ASSERT_TRUE(s.Expect("My move is : ")) << "move " << moves;
        // A result comes with the move, before the adapter answers the ping.
        const std::string pong = "pong " + std::to_string(moves) + "\n";
        s.Send("ping " + std::to_string(moves));
        ASSERT_TRUE(s.Expect(pong)); // the front end's own
        ASSERT_TRUE(s.Expect(pong)); // the adapter's
        const std::string seen = s.transcript + s.child.pending;
        for (const char* mark : {"1-0 {", "0-1 {", "1/2-1/2 {"}) {
            const size_t at = seen.find(mark);
            if (at != std::string::npos) result = seen.substr(at, seen.find('\n', at) - at);
        }
    }
    ASSERT_FALSE(result.empty()) << "no result after " << moves << " moves";
    const std::vector<std::string> results = {"1-0 {White mates}",
                                              "0-1 {Black mates}",
                                              "1/2-1/2 {Stalemate}",
                                              "1/2-1/2 {Draw by insufficient material}",
                                              "1/2-1/2 {Draw by fifty-move rule}",
                                              "1/2-1/2 {Draw by repetition}"};
    EXPECT_NE(index_of(results, result), -1) << result;
    // Once the game is over the adapter plays no more: "go" gets no move.
    s.Send("go");
    s.Send("ping end");
    ASSERT_TRUE(s.Expect("pong end\n"));
    ASSERT_TRUE(s.Expect("pong end\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(s.Expect("My move is", 200));
    EXPECT_EQ(s.Quit(), 0);
}

// "result" without a comment closes the game for the adapter too: no error,
// and a learning book counts the result for the computer's move.
TEST(ConsoleSession, ResultWithoutACommentIsLearned) {
    test_support::ScratchDir dir{"console-result"};
    // Three games won by Black: the book holds only Black's answer to e4.
    std::string games;
    for (int i = 0; i < 3; i++)
        games += "[Result \"0-1\"]\n1. e4 e5 0-1\n\n";
    test_support::write_file(dir.path("games.pgn"), games);
    std::string out;
    ASSERT_EQ(test_support::run_command({QUARN_BINARY, "-q", "-a", "games.pgn"}, "", out, REPLY_MS,
                                        {"DIDEVIDADI_RIRERADIDO=" + dir.dir}, dir.dir),
              0)
        << out;
    ASSERT_EQ(test_support::read_file(dir.path("book.bin")).size(), 16u);

    Session s;
    ASSERT_TRUE(s.Start({"-q"},
                        std::string("Book = true\nBookFile = book.bin\nBookLearn = true\n") +
                            test_support::LOGGING_INI,
                        dir.dir));
    ASSERT_TRUE(s.Expect("White (1) : "));
    s.Send("e4");
    ASSERT_TRUE(s.Expect("My move is : e5"));
    s.Send("result 0-1");
    s.Send("ping 1");
    // The front end's own answer, then the adapter's, which comes after
    // whatever the adapter made of "result".
    std::string shown = s.Until("pong 1\n");
    shown += s.Until("pong 1\n");
    EXPECT_EQ(shown.find("<text not seen>"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
    EXPECT_TRUE(s.AdapterGot("result 0-1"));
    const std::string book = test_support::read_file(dir.path("book.bin"));
    ASSERT_EQ(book.size(), 16u);
    EXPECT_EQ(book.substr(12), std::string("\x00\x01\x00\x02", 4)) << "one game won";
    EXPECT_EQ(s.Quit(), 0);
}

} // namespace
