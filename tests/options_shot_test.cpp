// tools/xboard-options-shot on a machine without the programs it needs: it
// names each missing one with its package and the command that installs
// them, ends with a failure, and leaves no picture behind.
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::read_file;

const char* const TOOL = QUARN_TEST_DATA_DIR "/../tools/xboard-options-shot";

// The tool's own needs, not under test: found on the machine's PATH.
const char* const BASICS[] = {"bash",   "realpath", "mktemp", "dirname", "cat", "chmod",
                              "rm",     "timeout",  "sleep",  "tail",    "mv",  "env",
                              "getopt", "mcookie",  "sed",    "kill"};

// One program the tool needs and the package that brings it. Several commands may share a package,
// as xwdtopnm and pnmtopng share netpbm, so the checks below go by command and not by package.
struct Need {
    const char* command;
    const char* package;
};
const Need NEEDS[] = {{"xvfb-run", "xvfb"},   {"Xvfb", "xvfb"},    {"xauth", "xauth"},
                      {"xdotool", "xdotool"}, {"xwd", "x11-apps"}, {"xwdtopnm", "netpbm"},
                      {"pnmtopng", "netpbm"}};

// The command's path on this machine, or "".
std::string found(const std::string& command) {
    // An unset PATH falls back to two standard directories, since getenv then returns null.
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The last entry has no colon after it, so its end is set to the string's length and the next
    // start lies past it, which ends the loop. With "/usr/bin:/bin" (13 characters) the entries
    // start at 0 and 9, then start becomes 14.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + command;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

struct ShotCase {
    const char* name;
    std::set<std::string> hidden; // commands of NEEDS left off the PATH
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ShotCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionsShot : public ::testing::TestWithParam<ShotCase> {};

// Builds a directory of symlinks to the machine's own programs, leaves out the hidden ones, and
// runs the tool with that directory as its whole PATH. A hidden command is thus missing for the
// tool even where the machine has it.
TEST_P(OptionsShot, NamesWhatIsMissingAndLeavesNoFile) {
    test_support::ScratchDir scratch("options-shot");
    ASSERT_FALSE(scratch.dir.empty());
    const std::string bin = scratch.path("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::vector<std::string> linked;
    for (const char* command : BASICS)
        linked.push_back(command);
    for (const Need& need : NEEDS)
        if (!GetParam().hidden.count(need.command)) linked.push_back(need.command);
    std::set<std::string> absent; // what the machine itself lacks
    for (const std::string& command : linked) {
        const std::string target = found(command);
        if (target.empty()) {
            // An empty target cannot be linked; the command is noted so that the checks on the
            // messages allow for it.
            absent.insert(command);
            continue;
        }
        ASSERT_EQ(symlink(target.c_str(), (bin + "/" + command).c_str()), 0) << command;
    }
    // The run below starts bash by its full path, which would be empty here.
    ASSERT_FALSE(absent.count("bash"));

    const std::string picture = scratch.path("shot.png");
    // The PATH assignment holds for this one command only; the shell that std::system starts keeps
    // the test's own.
    const std::string run = "PATH='" + bin + "' '" + found("bash") + "' '" + TOOL + "' '" +
                            QUARN_BINARY + "' '" + picture + "' >'" + scratch.path("out") +
                            "' 2>'" + scratch.path("err") + "'";
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = read_file(scratch.path("err"));
    const size_t install = err.find("install them with: tools/install-deps.sh ");
    ASSERT_NE(install, std::string::npos) << err;
    // The space added at the end lets the last package match as a whole word between spaces, like
    // the others.
    const std::string install_line = err.substr(install, err.find('\n', install) - install) + " ";
    for (const Need& need : NEEDS) {
        const std::string named = std::string(need.command) + " (package " + need.package + ")";
        if (GetParam().hidden.count(need.command)) {
            EXPECT_NE(err.find(named), std::string::npos) << need.command << ":\n" << err;
            const std::string package = std::string(" ") + need.package + " ";
            EXPECT_NE(install_line.find(package), std::string::npos) << install_line;
        } else if (!absent.count(need.command)) {
            // A command the machine itself lacks is skipped, as the tool may rightly name it too.
            EXPECT_EQ(err.find(named), std::string::npos) << need.command << ":\n" << err;
        }
    }
    EXPECT_EQ(read_file(scratch.path("out")), "");
    struct stat info;
    EXPECT_NE(stat(picture.c_str(), &info), 0) << "a picture was left behind";
}

// NetpbmAlone hides one of netpbm's two commands, so the package must be offered while xwdtopnm,
// if present, goes unnamed.
INSTANTIATE_TEST_SUITE_P(Tools, OptionsShot,
                         ::testing::Values(ShotCase{"XdotoolAlone", {"xdotool"}},
                                           ShotCase{"NetpbmAlone", {"pnmtopng"}},
                                           ShotCase{"Everything",
                                                    {"xvfb-run", "Xvfb", "xauth", "xdotool", "xwd",
                                                     "xwdtopnm", "pnmtopng"}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
