// The command line of book making beyond one file: -j and --book-memory,
// -a given several times, and a quiet compile that waits without using the
// processor while its games are slow to come.
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Starts the program in the directory with the arguments, standard input
// from the null device and the output into out.txt.
pid_t start(const ScratchDir& s, const std::vector<std::string>& args) {
    const std::string out = s.path("out.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(s.dir.c_str()) != 0) _exit(120);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(o, 2);
        setenv("DIDEVIDADI_RIRERADIDO", s.dir.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(QUARN_BINARY)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(QUARN_BINARY, argv.data());
        _exit(121);
    }
    return pid;
}

Outcome finish(const ScratchDir& s, pid_t pid) {
    Outcome outcome;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = read_file(s.path("out.txt"));
    return outcome;
}

Outcome run_program(const ScratchDir& s, const std::vector<std::string>& args) {
    return finish(s, start(s, args));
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
    const pid_t pid = start(s, {"-q", "-a", "games.pgn"});
    ASSERT_GT(pid, 0);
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
    const Outcome r = finish(s, pid);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("all done!\n"), std::string::npos) << r.out;
}

} // namespace
