// A child program on pipes: its command split without a shell, a command that
// cannot run reported at once, and its end forced and reaped whatever it does.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/child_process.h"

namespace {

std::vector<std::string> split(const char* command, bool* ok, std::string* error = nullptr) {
    platform::CommandWords words;
    char message[128] = "";
    *ok = platform::split_command(command, words, message, sizeof message);
    if (error != nullptr) *error = message;
    std::vector<std::string> out;
    if (*ok)
        for (int i = 0; i < words.count; ++i)
            out.emplace_back(words.argv[i]);
    return out;
}

TEST(SplitCommand, SplitsAsAShellSplitsWordsAndQuotesWithoutExpanding) {
    struct Case {
        const char* command;
        std::vector<std::string> words;
    } cases[] = {
        {"stockfish", {"stockfish"}},
        {"  engine  -x\t--hash 16 ", {"engine", "-x", "--hash", "16"}},
        {"'/opt/my engine/run' a", {"/opt/my engine/run", "a"}},
        {"\"a \\\"b\\\" \\$HOME \\n\"", {"a \"b\" $HOME \\n"}},
        {"a\\ b c", {"a b", "c"}},
        {"x;rm -rf $HOME `id`", {"x;rm", "-rf", "$HOME", "`id`"}},
        {"pre'mid dle'post", {"premid dlepost"}},
        {"''", {""}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(split(c.command, &ok), c.words) << c.command;
        EXPECT_TRUE(ok) << c.command;
    }
}

TEST(SplitCommand, RefusesWhatCannotBeSplit) {
    std::string long_command(platform::COMMAND_TEXT_SIZE + 10, 'a');
    std::string many;
    for (int i = 0; i <= platform::COMMAND_WORDS_MAX; ++i)
        many += "w ";
    for (const char* command :
         {"", "   ", "'open", "\"open", "end\\", long_command.c_str(), many.c_str()}) {
        bool ok = true;
        std::string error;
        split(command, &ok, &error);
        EXPECT_FALSE(ok) << command;
        EXPECT_FALSE(error.empty()) << command;
    }
}

platform::CommandWords words_of(const char* command) {
    platform::CommandWords words;
    char error[64];
    EXPECT_TRUE(platform::split_command(command, words, error, sizeof error)) << command;
    return words;
}

TEST(ChildProcess, ACommandThatCannotRunIsReportedAtOnceAndLeavesNothing) {
    platform::ChildProcess child;
    int error = 0;
    EXPECT_FALSE(
        platform::child_start(child, words_of("no-such-program-here-at-all"), nullptr, -1, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(child.pid, -1);
    EXPECT_FALSE(platform::child_start(child, words_of("true"), "/no/such/directory", -1, &error));
    EXPECT_EQ(error, ENOENT);
    // Nothing of ours is left to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, TalksOverItsPipesInItsDirectory) {
    char dir[] = "/tmp/child-process-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    platform::ChildProcess child;
    int error = 0;
    ASSERT_TRUE(platform::child_start(child, words_of("sh -c 'read line; echo \"$line\"; pwd'"),
                                      dir, -1, &error));
    ASSERT_EQ(write(child.to_child, "hello\n", 6), 6);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(child.from_child, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    char real[4096];
    ASSERT_NE(realpath(dir, real), nullptr);
    EXPECT_EQ(out, std::string("hello\n") + real + "\n");
    int status = platform::child_stop(child, 1000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(child.to_child, -1);
    EXPECT_EQ(child.from_child, -1);
    rmdir(dir);
}

// A child that ignores the end of its input and SIGTERM is killed after the
// grace periods, and it never held other pipes of this process open.
TEST(ChildProcess, AChildThatWillNotEndIsKilledAndReaped) {
    int other[2];
    ASSERT_EQ(pipe(other), 0); // not close-on-exec, as the program's own pipes
    platform::ChildProcess child;
    int error = 0;
    ASSERT_TRUE(platform::child_start(child, words_of("sh -c 'trap \"\" TERM; exec sleep 30'"),
                                      nullptr, -1, &error));
    close(other[1]);
    char c;
    EXPECT_EQ(read(other[0], &c, 1), 0); // the child does not hold the write end
    close(other[0]);
    pid_t pid = child.pid;
    int status = platform::child_stop(child, 100);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(child.pid, -1);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(platform::child_stop(child, 100), -1); // twice is harmless
}

// What the child started in turn ends with it: the child leads its own
// process group, which the signals reach.
TEST(ChildProcess, TheSignalsReachWhatTheChildStarted) {
    platform::ChildProcess child;
    int error = 0;
    ASSERT_TRUE(platform::child_start(
        child, words_of("sh -c 'trap \"\" TERM; sleep 30 & echo $!; wait'"), nullptr, -1, &error));
    EXPECT_EQ(getpgid(child.pid), child.pid);
    char buf[32] = {};
    ASSERT_GT(read(child.from_child, buf, sizeof buf - 1), 0);
    pid_t grandchild = static_cast<pid_t>(std::atoi(buf));
    ASSERT_GT(grandchild, 0);
    platform::child_stop(child, 100);
    // The grandchild is not ours to reap; once killed it goes to init.
    for (int i = 0; i < 100 && kill(grandchild, 0) == 0; ++i)
        usleep(20000);
    EXPECT_EQ(kill(grandchild, 0), -1);
}

#ifdef __linux__
// When the thread that started a child ends without stopping it, the child
// gets the signal asked for: SIGKILL ends even a child that ignores SIGTERM;
// SIGTERM is left to a child to act on.
TEST(ChildProcess, TheEndOfTheStartingThreadSendsTheSignalAskedFor) {
    struct Case {
        int death_signal;
        bool ends;
    } cases[] = {{SIGKILL, true}, {SIGTERM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.death_signal);
        platform::ChildProcess child;
        bool started = false;
        std::thread starter([&] {
            int error = 0;
            started = platform::child_start(
                child, words_of("sh -c 'trap \"\" TERM; echo ready; exec sleep 30'"), nullptr, -1,
                &error, c.death_signal);
            // The thread ends once the child ignores SIGTERM.
            char buf[8] = {};
            started = started && read(child.from_child, buf, sizeof buf) > 0;
        });
        starter.join();
        ASSERT_TRUE(started);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = platform::child_ended(child, &status);
            if (!ended) usleep(20000);
        }
        EXPECT_EQ(ended, c.ends);
        if (ended) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        platform::child_stop(child, 100);
    }
}
#endif

} // namespace
