// The console with an engine named on the command line (--engine,
// --engine-dir): the game survives the engine's death and is saved, and
// UCI mode says that the option does not apply.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using test_support::ConsoleDriver;

// Answers the handshake, then dies at its first search.
const char* const DYING_ENGINE = "while read line; do\n"
                                 "  case \"$line\" in\n"
                                 "    uci) echo 'id name Frail'; echo uciok;;\n"
                                 "    isready) echo readyok;;\n"
                                 "    go*) kill -9 $$;;\n"
                                 "  esac\n"
                                 "done\n";

// The scratch directory is handed to the session, so the relative engine directory and the saved
// game can both be reached through it from the test.
TEST(ConsoleExternalEngine, AGameWhoseEngineDiedIsStillSaved) {
    test_support::ScratchDir scratch("external");
    ASSERT_EQ(mkdir(scratch.path("engines").c_str(), 0755), 0);
    test_support::write_file(scratch.path("engines/frail.sh"), DYING_ENGINE);
    ConsoleDriver console;
    ASSERT_TRUE(console.Start({"-q", "--engine=sh frail.sh", "--engine-dir=engines"},
                              test_support::LOGGING_INI, scratch.dir));
    // White's move makes the program think for Black; the "go" that reaches the script runs kill
    // -9 on its own shell, hence signal 9 in the message.
    console.Send("e4");
    EXPECT_TRUE(console.Expect(
        "Engine \"sh frail.sh\" ended (killed by signal 9, Killed); the game so far is kept\n"));
    console.Send("pgnsave g.pgn");
    std::string saved;
    // The save is watched through the file itself, which may be absent or half written at first:
    // up to 200 reads 25 ms apart, about 5 seconds. The "*" is PGN's mark for an unfinished game,
    // so the engine's death must not count as a result.
    for (int i = 0; i < 200 && saved.find("1. e4 *") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        saved = test_support::read_file(scratch.path("g.pgn"));
    }
    EXPECT_NE(saved.find("1. e4 *"), std::string::npos) << saved;
    EXPECT_EQ(console.Quit(), 0);
}

// Both input lines are given at once, and "quit" lets the process end by itself with status 0.
TEST(ConsoleExternalEngine, UciModeSaysTheEngineOptionDoesNotApply) {
    std::string output;
    ASSERT_EQ(test_support::run_command({QUARN_BINARY, "-u", "--engine=stockfish"}, "uci\nquit\n",
                                        output, 10000),
              0);
    EXPECT_NE(output.find("--engine and --engine-dir do not apply to -u: the built-in engine "
                          "answers in UCI mode\n"),
              std::string::npos);
    // The notice alone is not enough: the UCI handshake must still complete with the option given.
    EXPECT_NE(output.find("uciok"), std::string::npos);
}

} // namespace
