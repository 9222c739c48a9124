// The installed program: the build tree installed the way a user or a
// package build installs it, staged below DESTDIR and into a prefix chosen
// only at install time, and the installed binary run from a directory that
// holds none of its data, to show which data directory it reads.
#include "tests/support/files.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ChildProcess;
using test_support::read_file;

constexpr int INSTALL_MS = 120000;
constexpr int REPLY_MS = 30000;

std::string MakeTempDir(const char* what) {
    std::string pattern = std::string("/tmp/quarn-") + what + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? made : "";
}

struct TempDir {
    std::string path;
    explicit TempDir(const char* what) : path(MakeTempDir(what)) {}
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

bool IsFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsExecutable(const std::string& path) {
    return IsFile(path) && access(path.c_str(), X_OK) == 0;
}

// Runs cmake --install on this build tree with the extra arguments and environment.
void Install(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {QUARN_CMAKE_COMMAND, "--install", QUARN_BUILD_DIR};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    ASSERT_EQ(test_support::run_command(argv, "", output, INSTALL_MS, env), 0) << output;
}

// Gives the installed ini an engine name of its own, so that the name the
// program reports shows which ini file it read.
void MarkIni(const std::string& data_dir, const std::string& name) {
    const std::string path = data_dir + "/viduruveda.ini";
    std::string ini = read_file(path);
    const std::string section = "[Adapter]\n";
    const size_t at = ini.find(section);
    ASSERT_NE(at, std::string::npos) << path;
    ini.insert(at + section.size(), "EngineName = " + name + "\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ini;
}

// Switches the adapter's book on in the installed ini, where it is not on yet.
void TurnBookOn(const std::string& data_dir) {
    const std::string path = data_dir + "/viduruveda.ini";
    std::string ini = read_file(path);
    if (ini.find("\nBook = true\n") != std::string::npos) return;
    const size_t at = ini.find("\nBook = false\n");
    ASSERT_NE(at, std::string::npos) << path;
    ini.replace(at, 14, "\nBook = true\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ini;
}

struct Program {
    ChildProcess child;
    std::vector<std::string> seen;

    ~Program() {
        if (child.pid > 0) test_support::kill_child(child);
    }

    // Starts the binary in an empty working directory, so that no data file
    // is found there; the environment variable is set only when given.
    bool Start(const std::string& binary, const std::string& mode, const std::string& cwd,
               const std::string& data_env) {
        unsetenv("DIDEVIDADI_RIRERADIDO");
        std::vector<std::string> env;
        if (!data_env.empty()) env.push_back("DIDEVIDADI_RIRERADIDO=" + data_env);
        return test_support::start_child(child, {binary, mode}, true, env, cwd);
    }

    void Send(const std::string& line) { ASSERT_TRUE(test_support::send_line(child, line)); }

    bool Next(const std::function<bool(const std::string&)>& pred, std::string* matched = nullptr) {
        return test_support::wait_for_line(child, pred, REPLY_MS, &seen, matched);
    }

    bool NextStarting(const std::string& prefix, std::string* matched = nullptr) {
        return Next([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, matched);
    }
};

// What the console shows from start to "quit": a missing ini file is
// reported there (engine mode keeps quiet about it).
std::vector<std::string> ConsoleSession(const std::string& binary, const std::string& cwd,
                                        const std::string& data_env) {
    Program p;
    EXPECT_TRUE(p.Start(binary, "-q", cwd, data_env));
    p.Send("quit");
    std::vector<std::string> lines = test_support::read_all_lines(p.child, REPLY_MS);
    EXPECT_EQ(test_support::wait_exit(p.child, REPLY_MS), 0);
    return lines;
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// In engine mode the interface's "protover" is answered with the engine name
// of the ini file the adapter read, and the console reports no missing one.
void ExpectIniRead(const std::string& binary, const std::string& cwd, const std::string& data_env,
                   const std::string& name) {
    Program p;
    ASSERT_TRUE(p.Start(binary, "-x", cwd, data_env));
    p.Send("xboard");
    p.Send("protover 2");
    std::string feature;
    ASSERT_TRUE(p.NextStarting("feature myname=", &feature));
    EXPECT_EQ(feature, "feature myname=\"" + name + "\"");
    p.Send("quit");
    EXPECT_EQ(test_support::wait_exit(p.child, REPLY_MS), 0);

    const std::vector<std::string> console = ConsoleSession(binary, cwd, data_env);
    EXPECT_TRUE(AnyLineHas(console, "Quarn Chess 6.0.2"));
    EXPECT_FALSE(AnyLineHas(console, "Can't open file")) << "the ini file was not found";
}

// With the book switched on, "bk" lists the moves of the start position.
void ExpectAdapterBook(const std::string& binary, const std::string& cwd,
                       const std::string& data_env) {
    Program p;
    ASSERT_TRUE(p.Start(binary, "-x", cwd, data_env));
    p.Send("xboard");
    p.Send("protover 2");
    p.Send("new");
    p.Send("bk");
    std::string entry;
    // A book line is a move and its share: " e4 (40%)".
    ASSERT_TRUE(p.Next(
        [](const std::string& l) {
            return l.size() > 4 && l[0] == ' ' && l.back() == ')' &&
                   l.find(" (") != std::string::npos;
        },
        &entry));
    p.Send("quit");
    EXPECT_EQ(test_support::wait_exit(p.child, REPLY_MS), 0);
}

// The engine plays the start position from its own book: its only thinking
// line is the book move's, at depth 1, where a search would go deeper.
void ExpectEngineBook(const std::string& binary, const std::string& cwd,
                      const std::string& data_env) {
    Program p;
    ASSERT_TRUE(p.Start(binary, "-u", cwd, data_env));
    p.Send("uci");
    ASSERT_TRUE(p.NextStarting("uciok"));
    p.Send("setoption name OwnBook value true");
    p.Send("isready");
    ASSERT_TRUE(p.NextStarting("readyok"));
    p.Send("position startpos");
    p.Send("go depth 6");
    std::string best;
    ASSERT_TRUE(p.NextStarting("bestmove ", &best));
    for (const std::string& line : p.seen) {
        const std::string depth = "info depth ";
        if (line.rfind(depth, 0) != 0) continue;
        const std::string rest = line.substr(depth.size());
        EXPECT_TRUE(rest == "1" || rest.rfind("1 ", 0) == 0)
            << "the start position was searched, not taken from the book: " << line;
    }
    p.Send("quit");
    EXPECT_EQ(test_support::wait_exit(p.child, REPLY_MS), 0);
}

// The books the build installed into the data directory; they exist only
// when the build or the source tree provides them.
void ExpectBooksUsable(const std::string& binary, const std::string& cwd,
                       const std::string& data_dir, const std::string& data_env) {
    const bool adapter_book = IsFile(data_dir + "/book.bin");
    const bool engine_book = IsFile(data_dir + "/book_small.bin");
    if (engine_book) ExpectEngineBook(binary, cwd, data_env);
    if (adapter_book) {
        TurnBookOn(data_dir);
        ExpectAdapterBook(binary, cwd, data_env);
    }
    if (!adapter_book || !engine_book)
        std::printf("No %s installed: not checked\n", !adapter_book && !engine_book
                                                          ? "book.bin or book_small.bin"
                                                      : !adapter_book ? "book.bin"
                                                                      : "book_small.bin");
}

TEST(Install, StagedBelowDestdirWithTheDataDirectoryGivenByTheEnvironment) {
    TempDir stage("stage"), cwd("stage-cwd");
    ASSERT_FALSE(stage.path.empty());
    ASSERT_FALSE(cwd.path.empty());
    Install({}, {"DESTDIR=" + stage.path});

    const std::string root = stage.path + QUARN_INSTALL_PREFIX;
    const std::string binary = root + "/bin/quarnchess";
    const std::string data_dir = root + "/share/viduruveda";
    EXPECT_TRUE(IsExecutable(binary));
    EXPECT_TRUE(IsFile(root + "/share/man/man6/quarnchess.6"));
    EXPECT_TRUE(IsFile(root + "/share/doc/quarnchess/README.md"));
    EXPECT_TRUE(IsFile(root + "/share/doc/quarnchess/LICENSE"));
    ASSERT_TRUE(IsFile(data_dir + "/viduruveda.ini"));
    EXPECT_EQ(read_file(data_dir + "/viduruveda.ini"),
              read_file(QUARN_TEST_DATA_DIR "/viduruveda.ini"));
    EXPECT_EQ(read_file(root + "/share/man/man6/quarnchess.6"),
              read_file(QUARN_TEST_DATA_DIR "/../doc/quarnchess.6"));

    MarkIni(data_dir, "Staged Quarn");
    ExpectIniRead(binary, cwd.path, data_dir, "Staged Quarn");
    ExpectBooksUsable(binary, cwd.path, data_dir, data_dir);
}

TEST(Install, IntoAPrefixChosenAtInstallTimeFindsItsDataWithoutTheEnvironment) {
    TempDir prefix("prefix"), cwd("prefix-cwd");
    ASSERT_FALSE(prefix.path.empty());
    ASSERT_FALSE(cwd.path.empty());
    Install({"--prefix", prefix.path}, {});

    const std::string binary = prefix.path + "/bin/quarnchess";
    const std::string data_dir = prefix.path + "/share/viduruveda";
    ASSERT_TRUE(IsExecutable(binary));
    ASSERT_TRUE(IsFile(data_dir + "/viduruveda.ini"));

#ifdef QUARN_FIXED_DATA_DIR
    // A data directory fixed at configure time wins over the install's.
    const std::vector<std::string> console = ConsoleSession(binary, cwd.path, "");
    if (!IsFile(QUARN_FIXED_DATA_DIR "/viduruveda.ini")) {
        EXPECT_TRUE(AnyLineHas(console, "\"" QUARN_FIXED_DATA_DIR "/viduruveda.ini\""));
    }
    EXPECT_FALSE(AnyLineHas(console, data_dir));
#else
    MarkIni(data_dir, "Prefix Quarn");
    ExpectIniRead(binary, cwd.path, "", "Prefix Quarn");
    ExpectBooksUsable(binary, cwd.path, data_dir, "");
#endif
}

TEST(Install, TheEnvironmentOverridesTheInstalledDataDirectory) {
    TempDir prefix("override"), other("override-data"), cwd("override-cwd");
    ASSERT_FALSE(prefix.path.empty());
    ASSERT_FALSE(other.path.empty());
    ASSERT_FALSE(cwd.path.empty());
    Install({"--prefix", prefix.path}, {});

    std::ofstream(other.path + "/viduruveda.ini")
        << "[Adapter]\nEngineName = Other Quarn\n[Engine]\n";
    ExpectIniRead(prefix.path + "/bin/quarnchess", cwd.path, other.path, "Other Quarn");
}

} // namespace
