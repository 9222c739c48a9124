// The command line of book making beyond one file: -j and --book-memory,
// -a given several times, and a quiet compile that waits without using the
// processor while its games are slow to come.
#include "tests/support/child_process.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

struct Outcome {
    int status = -1;
    std::string out;
};

// A compile may be long under the sanitizers, never for ever.
constexpr int RUN_MS = 300000;

// The program's environment and directory: the scratch directory for both.
bool start(test_support::ChildProcess& child, const ScratchDir& s,
           const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUARN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!test_support::start_child(child, argv, true, {"DIDEVIDADI_RIRERADIDO=" + s.dir}, s.dir))
        return false;
    test_support::close_input(child);
    return true;
}

Outcome finish(test_support::ChildProcess& child) {
    Outcome outcome;
    for (const std::string& line : test_support::read_all_lines(child, RUN_MS))
        outcome.out += line + "\n";
    outcome.status = test_support::wait_exit(child, RUN_MS);
    return outcome;
}

Outcome run_program(const ScratchDir& s, const std::vector<std::string>& args) {
    test_support::ChildProcess child;
    if (!start(child, s, args)) return Outcome{};
    return finish(child);
}

const std::string DATA = QUARN_TEST_DATA_DIR;

TEST(BookCompileOptions, ThreadsMemoryAndSeveralFilesGiveTheSameBook) {
    ScratchDir s("book-compile-options");
    const std::string first = read_file(DATA + "/games/historical-masters-1749-1941.pgn");
    const std::string second = read_file(DATA + "/games/selfplay-stockfish15.pgn");
    write_file(s.path("all.pgn"), first + second);
    ASSERT_EQ(run_program(s, {"-q", "-a", "all.pgn"}).status, 0);
    const std::string book = read_file(s.path("book.bin"));
    ASSERT_FALSE(book.empty());
    unlink(s.path("book.bin").c_str());
    write_file(s.path("first.pgn"), first);
    write_file(s.path("second.pgn"), second);
    const std::vector<std::vector<std::string>> ways = {
        {"-q", "-j", "3", "-a", "first.pgn", "-a", "second.pgn"},
        {"-q", "--jobs=2", "--book-memory=1", "-a", "first.pgn", "--addbook=second.pgn"},
        {"-q", "-j", "0", "-a", "all.pgn"},
    };
    for (const auto& way : ways) {
        const Outcome r = run_program(s, way);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(read_file(s.path("book.bin")) == book) << way[1] << " " << way[2];
        unlink(s.path("book.bin").c_str());
    }
}

TEST(BookCompileOptions, BadNumbersEndWithStatusOne) {
    ScratchDir s("book-compile-options");
    write_file(s.path("games.pgn"), "[Result \"1-0\"]\n1. e4 1-0\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"-j", "x", "-a", "games.pgn"}, "Threads out of Range or Invalid\n"},
        {{"-j", "-2", "-a", "games.pgn"}, "Threads out of Range or Invalid\n"},
        {{"--book-memory=1M", "-a", "games.pgn"}, "Memory out of Range or Invalid\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run_program(s, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(test_support::read_file(s.path("book.bin")).size() > 0);
    }
}

// User and system time of the process so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    // After the name: state, then fields 4 to 13; utime and stime follow.
    long utime = 0;
    long stime = 0;
    if (std::sscanf(stat.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                    &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

TEST(BookCompileOptions, AQuietCompileWaitsWithoutSpinning) {
    ScratchDir s("book-compile-options");
    // The games come through a FIFO that nobody writes yet: the compile
    // waits to open it, and so must the console.
    ASSERT_EQ(mkfifo(s.path("games.pgn").c_str(), 0600), 0);
    test_support::ChildProcess child;
    ASSERT_TRUE(start(child, s, {"-q", "-a", "games.pgn"}));
    const pid_t pid = child.pid;
    usleep(300 * 1000); // start-up done
    const long before = cpu_ticks(pid);
    usleep(500 * 1000);
    const long after = cpu_ticks(pid);
    EXPECT_GE(before, 0);
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    // A spinning thread would take the whole half second.
    EXPECT_LT(after - before, ticks_per_second / 8);

    const int fifo = open(s.path("games.pgn").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    std::string games;
    for (int i = 0; i < 3; i++)
        games += "[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n\n";
    ASSERT_EQ(write(fifo, games.data(), games.size()), ssize_t(games.size()));
    close(fifo);
    const Outcome r = finish(child);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("all done!\n"), std::string::npos) << r.out;
}

} // namespace
