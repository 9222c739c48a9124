// The whole program started the way careless users and scripts start it: with
// standard input closed, with a broken ini file or book, and with a clock
// already run out.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using test_support::SLOW;

constexpr int REPLY_MS = 20000;

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/quarn-robust-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr) path = made;
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
};

// Runs the program with its standard input closed (not merely empty) and
// returns its exit status, or -1 when it has not ended within the time (it is
// then killed). Its output goes into output.
int run_with_input_closed(const std::vector<std::string>& args, const std::string& dir,
                          std::string& output) {
    int out[2];
    if (pipe(out) != 0) return -2;
    pid_t pid = fork();
    if (pid < 0) return -2;
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DIDEVIDADI_RIRERADIDO", dir.c_str(), 1);
        close(0);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(REPLY_MS * SLOW);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{out[0], POLLIN, 0};
        if (poll(&entry, 1, int(left.count())) <= 0) break;
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break; // end of output: the program has ended (or closed it)
        output.append(buffer, size_t(n));
    }
    close(out[0]);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
}

struct ModeCase {
    const char* name;
    std::vector<std::string> args;
};
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosedInput : public ::testing::TestWithParam<ModeCase> {};

// Without a standard input the program must not take its own pipe for it
// and wait on itself: no input ends it as the end of input does.
TEST_P(ClosedInput, EndsAsAtTheEndOfInput) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    dir.write("viduruveda.ini", "[Engine]\n");
    std::vector<std::string> args{QUARN_BINARY};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    std::string output;
    EXPECT_EQ(run_with_input_closed(args, dir.path, output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Modes, ClosedInput,
                         ::testing::Values(ModeCase{"Uci", {"-u"}}, ModeCase{"EngineMode", {"-x"}},
                                           ModeCase{"Console", {"-q"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

struct StartFailureCase {
    const char* name;
    const char* ini;
    const char* book_name; // written into the directory: "" none
    bool directory;        // a directory of that name instead of a file
    std::string bytes;     // the file's contents
    bool read_only;        // the book is read-only and the program runs as an ordinary user
    const char* message;   // expected in the output
};
void PrintTo(const StartFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class StartFailure : public ::testing::TestWithParam<StartFailureCase> {};

// Each of these is printed and then reported as failure, in both front-end modes.
TEST_P(StartFailure, EndsWithStatusOne) {
    const StartFailureCase& c = GetParam();
    if (c.read_only && geteuid() != 0 && access("/", W_OK) == 0)
        GTEST_SKIP() << "cannot test as an ordinary user";
    for (const char* mode : {"-x", "-q"}) {
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        dir.write("viduruveda.ini", c.ini);
        if (c.book_name[0] != '\0') {
            const std::string path = dir.path + "/" + c.book_name;
            if (c.directory) {
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            } else {
                dir.write(c.book_name, c.bytes);
                if (c.read_only) {
                    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
                }
            }
        }
        std::vector<std::string> argv{QUARN_BINARY, mode};
        if (c.read_only && geteuid() == 0) {
            // The super-user may write any file: run as nobody, who can read the directory.
            ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
            ASSERT_EQ(chmod((dir.path + "/viduruveda.ini").c_str(), 0644), 0);
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                    "--clear-groups",   QUARN_BINARY,    mode};
            if (access(argv[0].c_str(), X_OK) != 0)
                GTEST_SKIP() << "no setpriv to run as an ordinary user";
        }
        std::string output;
        const int status =
            test_support::run_command(argv, "quit\n", output, REPLY_MS * SLOW,
                                      {"DIDEVIDADI_RIRERADIDO=" + dir.path}, dir.path);
        EXPECT_EQ(status, 1) << mode << ": " << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << mode << ": " << output;
    }
}

// One record of 16 bytes: the start position's key and a weight, enough to be a book.
const std::string BOOK_RECORD("\x46\x3B\x96\x18\x16\x91\xFC\x9C\x03\x1C\x00\x01\x00\x00\x00\x00",
                              16);

INSTANTIATE_TEST_SUITE_P(
    Files, StartFailure,
    ::testing::Values(
        StartFailureCase{"NoEngineSection", "Book = false\n", "", false, "", false,
                         "parse_option(): missing [Engine] section"},
        StartFailureCase{"UnknownSection", "[Engine]\nHash = 8\n[Other]\n", "", false, "", false,
                         "parse_option(): unknown section [Other]"},
        StartFailureCase{"BookMissing", "Book = true\nBookFile = nowhere.bin\n[Engine]\n", "",
                         false, "", false, "book_open(): can't open file"},
        StartFailureCase{"BookIsADirectory", "Book = true\nBookFile = shelf\n[Engine]\n", "shelf",
                         true, "", false, "Is a directory"},
        StartFailureCase{"BookIsADirectoryWithLearning",
                         "Book = true\nBookLearn = true\nBookFile = shelf\n[Engine]\n", "shelf",
                         true, "", false, "Is a directory"},
        StartFailureCase{"BookEmpty", "Book = true\nBookFile = empty.bin\n[Engine]\n", "empty.bin",
                         false, "", false, "book_open(): empty file"},
        StartFailureCase{"BookShorterThanARecord", "Book = true\nBookFile = short.bin\n[Engine]\n",
                         "short.bin", false, BOOK_RECORD.substr(0, 15), false,
                         "book_open(): empty file"},
        StartFailureCase{"BookReadOnlyWithLearning",
                         "Book = true\nBookLearn = true\nBookFile = book.bin\n[Engine]\n",
                         "book.bin", false, BOOK_RECORD, true, "is read only"}),
    [](const ::testing::TestParamInfo<StartFailureCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A healthy start still ends with status 0 on "quit", through the engine.
TEST(StartFailure, HealthyStartStillEndsWithStatusZero) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    dir.write("viduruveda.ini", "Book = true\nBookFile = book.bin\n[Engine]\n");
    dir.write("book.bin", BOOK_RECORD);
    for (const char* mode : {"-x", "-q"}) {
        std::string output;
        EXPECT_EQ(test_support::run_command({QUARN_BINARY, mode}, "quit\n", output, REPLY_MS * SLOW,
                                            {"DIDEVIDADI_RIRERADIDO=" + dir.path}, dir.path),
                  0)
            << mode << ": " << output;
    }
}

// In engine mode a time per move already below zero answers at once.
TEST(SpentClock, NegativeTimePerMoveAnswersAtOnce) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    dir.write("viduruveda.ini", "[Engine]\n");
    test_support::ChildProcess child;
    ASSERT_TRUE(test_support::start_child(child, {QUARN_BINARY, "-x"}, true,
                                          {"DIDEVIDADI_RIRERADIDO=" + dir.path}, dir.path));
    for (const char* line : {"xboard", "protover 2", "new", "easy", "st -5", "go"})
        ASSERT_TRUE(test_support::send_line(child, line));
    std::string matched;
    EXPECT_TRUE(test_support::wait_for_line(
        child, [](const std::string& l) { return l.rfind("My move is : ", 0) == 0; }, 10000 * SLOW,
        nullptr, &matched));
    ASSERT_TRUE(test_support::send_line(child, "quit"));
    EXPECT_EQ(test_support::wait_exit(child, REPLY_MS * SLOW), 0);
}

} // namespace
