// The safe replacement of a file, in a scratch directory: the target changes
// only on a commit, a failure or a signal that ends the process leaves it
// whole and no temporary file behind, and what is not a regular file is
// never replaced.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/safe_file.h"
#include "tests/support/files.h"

namespace {

using test_support::list_dir;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Old and new text have the same length, 13 bytes, so a file's size could not tell them apart; the
// tests compare the whole contents.
const std::string OLD_CONTENT = "old contents\n";
const std::string NEW_CONTENT = "new contents\n";

// Each test starts from a scratch directory that holds just book.bin with the old text. A listing
// of exactly book.bin at the end therefore shows that no temporary file stayed behind.
class SafeFileTest : public ::testing::Test {
  protected:
    // Declared before target, because members are initialized in this order and target's
    // initializer calls scratch.path().
    ScratchDir scratch{"safe-file"};
    std::string target = scratch.path("book.bin");

    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without its directory.
        ASSERT_FALSE(scratch.dir.empty());
        write_file(target, OLD_CONTENT);
    }
};

bool write_text(platform::SafeFile& file, const std::string& text) {
    return platform::safe_file_write(file, text.data(), text.size());
}

TEST_F(SafeFileTest, TheTargetChangesOnlyOnTheCommit) {
    platform::SafeFile file;
    ASSERT_TRUE(platform::safe_file_open(file, target.c_str()));
    ASSERT_TRUE(write_text(file, NEW_CONTENT));
    EXPECT_EQ(read_file(target), OLD_CONTENT);
    // The name is pinned down here: in process 4711 it is book.bin.tmp-4711-0. It lies beside the
    // target, so the final rename stays within one directory.
    const std::string temporary = "book.bin.tmp-" + std::to_string(getpid()) + "-0";
    // The vectors are compared in order, so the expected names are written in ascending order.
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"book.bin", temporary}));
    ASSERT_TRUE(platform::safe_file_commit(file));
    EXPECT_EQ(read_file(target), NEW_CONTENT);
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"book.bin"});
}

TEST_F(SafeFileTest, ADiscardedFileLeavesTheTarget) {
    platform::SafeFile file;
    ASSERT_TRUE(platform::safe_file_open(file, target.c_str()));
    // The second way to write: through a stdio stream on the same temporary file. The text may
    // still sit in the stream's buffer when the discard comes, and must not reach the target
    // either way.
    std::FILE* stream = platform::safe_file_stream(file);
    ASSERT_NE(stream, nullptr);
    std::fputs(NEW_CONTENT.c_str(), stream);
    platform::safe_file_discard(file);
    EXPECT_EQ(read_file(target), OLD_CONTENT);
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"book.bin"});
}

TEST_F(SafeFileTest, AFileThatCannotBeCreatedIsReported) {
    struct Case {
        std::string target;
        int error;
    };
    // The open does not create a missing directory, hence ENOENT. In the second case the file name
    // alone has SAFE_FILE_PATH_SIZE characters and the directory still comes before it, so the
    // path cannot fit.
    const Case cases[] = {
        {scratch.path("missing/book.bin"), ENOENT},
        {scratch.path(std::string(platform::SAFE_FILE_PATH_SIZE, 'x')), ENAMETOOLONG}};
    for (const Case& c : cases) {
        platform::SafeFile file;
        EXPECT_FALSE(platform::safe_file_open(file, c.target.c_str()));
        EXPECT_EQ(file.failed_step, platform::SAFE_FILE_OPEN);
        EXPECT_EQ(file.error, c.error) << std::strerror(file.error);
    }
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"book.bin"});
}

// A file size limit makes the writes fail, through the descriptor at once
// and through the stream at the commit's flush.
TEST_F(SafeFileTest, AFailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
    struct rlimit found;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &found), 0);
    // By default SIGXFSZ ends a process that writes past its limit. Ignored, it lets the write
    // fail with EFBIG instead, which is the error the test looks for.
    void (*found_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = found;
    // Only the soft limit is lowered. The hard limit stays as found, so an ordinary user can raise
    // the soft one again at the end.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Of these 100 bytes 4 fit under the limit. A first write may thus come back short without an
    // error, and EFBIG shows only when the rest is tried.
    const std::string big(100, 'z');
    for (const bool through_stream : {false, true}) {
        platform::SafeFile file;
        ASSERT_TRUE(platform::safe_file_open(file, target.c_str()));
        if (through_stream) {
            std::FILE* stream = platform::safe_file_stream(file);
            ASSERT_NE(stream, nullptr);
            // 100 bytes normally fit into the stream's buffer, so nothing fails here yet and the
            // result is not looked at.
            std::fputs(big.c_str(), stream);
            EXPECT_FALSE(platform::safe_file_commit(file));
        } else {
            EXPECT_FALSE(write_text(file, big));
        }
        EXPECT_EQ(file.failed_step, platform::SAFE_FILE_WRITE);
        EXPECT_EQ(file.error, EFBIG) << std::strerror(file.error);
        // No discard was called after the failure, so the failing write or commit itself must have
        // removed the temporary file.
        EXPECT_EQ(scratch.files(), std::vector<std::string>{"book.bin"}) << through_stream;
    }
    // The limit and the signal's disposition belong to the whole process and would otherwise carry
    // over into later tests.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &found), 0);
    std::signal(SIGXFSZ, found_handler);
    EXPECT_EQ(read_file(target), OLD_CONTENT);
}

// What is not a regular file, also behind a link, stays as it is; a link to
// a regular file is replaced by the new file and its target kept.
TEST_F(SafeFileTest, OnlyARegularFileIsReplaced) {
    ASSERT_EQ(mkdir(scratch.path("directory").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(scratch.path("fifo").c_str(), 0644), 0);
    // The link texts are relative and resolve from the scratch directory, where the links
    // themselves lie.
    ASSERT_EQ(symlink("directory", scratch.path("to-directory").c_str()), 0);
    ASSERT_EQ(symlink("fifo", scratch.path("to-fifo").c_str()), 0);
    ASSERT_EQ(symlink("book.bin", scratch.path("to-book").c_str()), 0);
    struct Case {
        const char* name;
        int error; // 0: replaced
    };
    const Case cases[] = {{"directory", EISDIR},
                          {"fifo", EPERM},
                          {"to-directory", EISDIR},
                          {"to-fifo", EPERM},
                          {"to-book", 0}};
    for (const Case& c : cases) {
        const std::string path = scratch.path(c.name);
        struct stat before;
        // lstat looks at the name itself and does not follow a link, so the checks below can tell
        // a kept link from one that was replaced.
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        platform::SafeFile file;
        // Open and write succeed even for a directory or a fifo, since they touch only the
        // temporary file. The refusal comes at the commit, as a failed rename step.
        ASSERT_TRUE(platform::safe_file_open(file, path.c_str()));
        ASSERT_TRUE(write_text(file, NEW_CONTENT));
        EXPECT_EQ(platform::safe_file_commit(file), c.error == 0) << c.name;
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        if (c.error == 0) {
            EXPECT_TRUE(S_ISREG(after.st_mode)) << c.name;
            EXPECT_EQ(read_file(path), NEW_CONTENT);
            continue;
        }
        EXPECT_EQ(file.failed_step, platform::SAFE_FILE_RENAME) << c.name;
        EXPECT_EQ(file.error, c.error) << c.name << ": " << std::strerror(file.error);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        // The same inode means that the entry was left alone, not removed and made anew with the
        // same mode.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    }
    EXPECT_EQ(read_file(target), OLD_CONTENT);
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"book.bin", "directory", "fifo", "to-book",
                                                         "to-directory", "to-fifo"}));
}

// Writers on several threads at once, more than the signal table holds.
TEST_F(SafeFileTest, ThreadsReplaceTheirFilesAtOnce) {
    constexpr int THREADS = 12;
    constexpr int ROUNDS = 40;
    std::vector<std::thread> threads;
    // Each thread counts in an element of its own, so no lock is needed. A vector<bool> would not
    // do, as its elements share bytes.
    std::vector<int> committed(THREADS, 0);
    for (int t = 0; t < THREADS; t++) {
        // t is captured by value, because the loop goes on changing it while the threads run; the
        // rest outlives them through the join.
        threads.emplace_back([&, t] {
            const std::string path = scratch.path("out" + std::to_string(t));
            for (int round = 0; round < ROUNDS; round++) {
                platform::SafeFile file;
                // A failed open or commit just leaves the count short of ROUNDS, which the main
                // thread reports after the join.
                if (!platform::safe_file_open(file, path.c_str())) continue;
                if (write_text(file, std::to_string(round)) && platform::safe_file_commit(file))
                    committed[t]++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(committed[t], ROUNDS) << t;
        EXPECT_EQ(read_file(scratch.path("out" + std::to_string(t))), std::to_string(ROUNDS - 1));
    }
    // The 12 output files and book.bin make 13; one more would be a temporary file left over.
    EXPECT_EQ(scratch.files().size(), std::size_t(THREADS + 1));
    struct sigaction now;
    // With a null new action sigaction only reads the current one. The check counts on SIGTERM
    // having its default action when the test began.
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the disposition is put back";
}

// A signal while the file is written, in a child process, with what the
// signal did before: the default (the process ends), a handler that returns
// (the console's Ctrl-C: the write goes on), one that ends the process by
// putting the default back and raising the signal again, or none (ignored).
enum class Before { DEFAULT, HANDLER, ENDING_HANDLER, IGNORED };

struct SignalCase {
    const char* name;
    int signal;
    Before before;
    bool ends;
};

// gtest finds this by argument lookup and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

// The type a signal handler may write portably. Every case runs in a newly forked child, so it
// starts at 0 there.
volatile std::sig_atomic_t caught = 0;

void catch_signal(int) {
    caught = 1;
}

// The process then ends by the signal itself, not by an exit status, and the parent can read the
// signal's number from the wait status.
void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// The child's checks, as its exit status: 0 when all held.
int write_through_signal(const SignalCase& c, const std::string& target) {
    if (c.before == Before::HANDLER) std::signal(c.signal, catch_signal);
    if (c.before == Before::ENDING_HANDLER) std::signal(c.signal, end_by_signal);
    if (c.before == Before::IGNORED) std::signal(c.signal, SIG_IGN);
    struct sigaction found;
    // Noted before the open, to be compared after the commit: whatever is done with the signal in
    // between must be undone by then.
    sigaction(c.signal, nullptr, &found);
    platform::SafeFile file;
    if (!platform::safe_file_open(file, target.c_str())) return 10;
    if (!write_text(file, NEW_CONTENT)) return 11;
    // raise returns only after a handler has run, so the checks below see its effect without
    // waiting.
    raise(c.signal);
    // Only a signal that does not end the process comes here.
    if (c.before == Before::HANDLER && caught != 1) return 12;
    // A signal the process survives must not take the temporary file away, or the commit would
    // have nothing to rename.
    if (access(file.temporary, F_OK) != 0) return 13;
    if (!platform::safe_file_commit(file)) return 14;
    struct sigaction now;
    sigaction(c.signal, nullptr, &now);
    if (now.sa_handler != found.sa_handler) return 15;
    return 0;
}

class SafeFileSignal : public SafeFileTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SafeFileSignal, RemovesTheTemporaryFileOnlyWhenTheProcessEnds) {
    const SignalCase& c = GetParam();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors and exit handlers, so the child neither cleans up the parent's
    // scratch directory nor goes on with the remaining tests.
    if (child == 0) _exit(write_through_signal(c, target));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.ends) {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        // The parent must see the signal that was sent, also when the program's own handler raised
        // it again.
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(read_file(target), OLD_CONTENT);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_file(target), NEW_CONTENT);
    }
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"book.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileSignal,
    ::testing::Values(SignalCase{"TermByDefault", SIGTERM, Before::DEFAULT, true},
                      SignalCase{"HangupByDefault", SIGHUP, Before::DEFAULT, true},
                      SignalCase{"InterruptByDefault", SIGINT, Before::DEFAULT, true},
                      SignalCase{"InterruptCaught", SIGINT, Before::HANDLER, false},
                      SignalCase{"TermCaughtAndEnding", SIGTERM, Before::ENDING_HANDLER, true},
                      SignalCase{"TermIgnored", SIGTERM, Before::IGNORED, false}),
    [](const ::testing::TestParamInfo<SignalCase>& param_info) {
        // gtest takes only letters, digits and underscores in these names, so a new case needs a
        // name of that kind.
        return std::string(param_info.param.name);
    });

} // namespace
