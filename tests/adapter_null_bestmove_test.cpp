// The engine's answer when it has no legal move, "bestmove 0000", as the
// adapter meets it: parsed as no move rather than as a bad move, and never
// played on the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "adapter/board.h"
#include "adapter/io.h"
#include "adapter/move.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/uci_client.h"
#include "tests/support/adapter_harness.h"

namespace {

// Upper limit in milliseconds for each wait on the adapter session. The waits end as soon as the
// line arrives, so it costs time only on failure.
constexpr int REPLY_MS = 20000;

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(NullBestMove, IsReadAsNoMove) {
    adapter::options_defaults();
    // The pipes stand in for an engine process. Both ends stay open in the test, so whatever the
    // adapter writes stays in the pipe and no write meets a closed reader.
    int to_engine[2];
    int from_engine[2];
    ASSERT_EQ(pipe(to_engine), 0);
    ASSERT_EQ(pipe(from_engine), 0);
    adapter::io_init(&adapter::engine_stream, "ENGINE", from_engine[0], to_engine[1]);
    adapter::uci_init(&adapter::engine_stream);
    for (const char* line : {"bestmove 0000", "bestmove 0000 ponder e7e5"}) {
        // Each line needs a fresh search: the position first, then the reset, then the mark that a
        // go was sent. Without this the second line would meet the state left by the first.
        adapter::board_from_fen(adapter::uci_engine.board, START_FEN);
        adapter::uci_reset_search();
        adapter::uci_go_sent();
        // The result is a set of event bits, so the move bit is masked out and others may be set
        // beside it.
        EXPECT_EQ(adapter::uci_read_line(line) & adapter::UCI_EVENT_MOVE, adapter::UCI_EVENT_MOVE)
            << line;
        EXPECT_EQ(adapter::uci_engine.best_move, adapter::NO_MOVE) << line;
        // In the second line the engine names e7e5 to ponder on. With no best move to precede it,
        // that move must be dropped as well.
        EXPECT_EQ(adapter::uci_engine.ponder_move, adapter::NO_MOVE) << line;
        EXPECT_FALSE(adapter::uci_engine.searching) << line;
    }
    for (int fd : {to_engine[0], to_engine[1], from_engine[0], from_engine[1]})
        close(fd);
}

// A peer engine that answers every "go" with the null move.
const char* const NULL_MOVE_ENGINE = "#!/bin/sh\n"
                                     "while read line; do\n"
                                     "  case \"$line\" in\n"
                                     "    uci) echo 'id name Null Peer'; echo uciok;;\n"
                                     "    isready) echo readyok;;\n"
                                     "    go*) echo 'bestmove 0000';;\n"
                                     "    quit) exit 0;;\n"
                                     "  esac\n"
                                     "done\n";

TEST(NullBestMove, FromTheEngineLeavesTheGameGoingWithoutAMove) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array.
    char path[] = "/tmp/quarn_null_engine_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const size_t length = std::strlen(NULL_MOVE_ENGINE);
    ASSERT_EQ(write(fd, NULL_MOVE_ENGINE, length), ssize_t(length));
    // Must be closed before the session starts: Linux refuses to execute a file that is still open
    // for writing.
    close(fd);
    // mkstemp creates the file without execute permission, and the script has to be run as a
    // program.
    ASSERT_EQ(chmod(path, 0700), 0);

    test_support::AdapterSessionOptions options;
    options.external_engine = path;
    test_support::AdapterSession s;
    std::string error;
    bool started = test_support::start_session(s, options, &error);
    // Removed before the result is checked, so a failed start leaves no file behind.
    unlink(path);
    ASSERT_TRUE(started) << error;
    for (const char* line : {"new", "easy", "go", "ping 3"})
        ASSERT_TRUE(test_support::send_line(s, line));
    std::vector<std::string> seen;
    ASSERT_TRUE(test_support::wait_for_line(
        s, [](const std::string& l) { return l == "pong 3"; }, REPLY_MS, &seen))
        << test_support::session_file(s, "stderr.txt");
    // rfind with position 0 tests the start of the line only. No reply up to the pong may be a
    // move.
    for (const std::string& line : seen)
        EXPECT_NE(line.rfind("move ", 0), 0u) << line;
    // Waits until the log shows that the empty answer was dealt with, so the next commands meet a
    // game whose search is over.
    EXPECT_GE(test_support::wait_for_log(
                  s, [](const std::string& l) { return l == "VARLOCK NO MOVE"; }, REPLY_MS),
              0);
    // The game is still the start position: White's move is taken.
    for (const char* line : {"force", "e2e4", "ping 4"})
        ASSERT_TRUE(test_support::send_line(s, line));
    // Emptied so that the check below sees only the replies to e2e4.
    seen.clear();
    ASSERT_TRUE(test_support::wait_for_line(
        s, [](const std::string& l) { return l == "pong 4"; }, REPLY_MS, &seen));
    // Had a move been played for White, it would be Black's turn and e2e4 would be refused as
    // illegal.
    for (const std::string& line : seen)
        EXPECT_EQ(line.find("Illegal"), std::string::npos) << line;
    ASSERT_TRUE(test_support::send_line(s, "quit"));
    EXPECT_EQ(test_support::wait_exit(s, REPLY_MS), 0);
}

} // namespace
