// The command line of the program: version, notice and usage texts, option
// errors and their exit statuses.

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

using test_support::run_command;

// A newline at the end adds no empty last line, but empty lines within the text count: "a\n\n"
// gives "a" and "". The line counts below rest on this.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string output; // the whole output, exactly
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramExit : public ::testing::TestWithParam<ExitCase> {};

// The program gets empty input and the whole output is compared, so even one extra line fails a
// case.
TEST_P(ProgramExit, PrintsExactlyAndExits) {
    const ExitCase& c = GetParam();
    std::vector<std::string> argv = {QUARN_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string output;
    EXPECT_EQ(run_command(argv, "", output, 10000), c.status);
    EXPECT_EQ(output, c.output);
}

// The usage tests spell this text out again without the newline, so a new version number has to be
// changed there too.
const std::string VERSION_LINE = "Quarn Chess 6.0.2\n";

// The cases mark edges of the option scan. "-v -x" prints the short name, so the version is
// written only after later options are read. "--vers" passes as an unambiguous prefix, while
// "xboards" does not count as the word xboard. A memory size must be a number to its last
// character, yet an empty one is accepted. A book name may have 128 characters and not 129.
INSTANTIATE_TEST_SUITE_P(
    Options, ProgramExit,
    ::testing::Values(
        ExitCase{"Version", {"-v"}, 0, VERSION_LINE},
        ExitCase{"VersionLong", {"--version"}, 0, VERSION_LINE},
        ExitCase{"VersionLongPrefix", {"--vers"}, 0, VERSION_LINE},
        ExitCase{"VersionXboardShort", {"-v", "-x"}, 0, "Chess\n"},
        ExitCase{"VersionBareXboardWord", {"xboard", "-v"}, 0, "Chess\n"},
        ExitCase{"WordOnlyBeginningWithXboard", {"-v", "xboards"}, 0, VERSION_LINE},
        ExitCase{"ClusteredQuietVersion", {"-qv"}, 0, VERSION_LINE},
        ExitCase{"MemoryTrailingLetters", {"-M", "64k"}, 1, "Memory out of Range or Invalid\n"},
        ExitCase{"MemoryTooLarge", {"--memory=99999999999"}, 1, "Memory out of Range or Invalid\n"},
        ExitCase{"MemoryEmptyIsZero", {"--memory=", "-v"}, 0, VERSION_LINE},
        ExitCase{"BookNameOf128Accepted", {"-a", std::string(128, 'b'), "-v"}, 0, VERSION_LINE},
        ExitCase{"BookNameOf129Refused",
                 {"-a", std::string(129, 'b')},
                 1,
                 "File name is too long (max = 128)\n"}),
    [](const ::testing::TestParamInfo<ExitCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(ProgramUsage, HelpPrintsVersionNoticeAndUsage) {
    std::string output;
    // Asking for help also ends with status 1, the same as a wrong option.
    ASSERT_EQ(run_command({QUARN_BINARY, "-h"}, "", output, 10000), 1);
    auto lines = split_lines(output);
    ASSERT_EQ(lines.size(), 1u + 4u + 34u);
    EXPECT_EQ(lines[0], "Quarn Chess 6.0.2");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], std::string("Usage: ") + QUARN_BINARY + " [OPTION]...");
    EXPECT_EQ(lines[8], "Play the game of chess");
    EXPECT_EQ(lines[21], " -M size, --memory=size   specify memory usage in MB for hashtable");
    EXPECT_EQ(lines[23],
              "     --engine=CMD   play with the UCI engine CMD instead of the built-in one");
    EXPECT_EQ(lines[24], "     --engine-dir=DIR   start that engine in directory DIR (default: .)");
    EXPECT_EQ(lines[25],
              " -j threads, --jobs=threads   threads of a book compile (default 1, 0: all)");
    EXPECT_EQ(lines[26], "     --book-memory=MB   memory in MB for a book compile's counts");
    EXPECT_EQ(lines[37], " DIDEVIDADI_RIRERADIDO.");
    EXPECT_EQ(lines[38], "");
}

// Without the 4 notice lines everything moves up: the "Usage: " line, at index 6 above, is at 2
// here.
TEST(ProgramUsage, QuietLeavesOutTheNotice) {
    std::string output;
    ASSERT_EQ(run_command({QUARN_BINARY, "-q", "--help"}, "", output, 10000), 1);
    auto lines = split_lines(output);
    ASSERT_EQ(lines.size(), 1u + 34u);
    EXPECT_EQ(lines[0], "Quarn Chess 6.0.2");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], std::string("Usage: ") + QUARN_BINARY + " [OPTION]...");
}

// The -q stands after the unknown option and still removes the notice, so the scan goes on past an
// error before the usage is printed.
TEST(ProgramUsage, UnknownOptionComplainsThenShowsUsage) {
    std::string output;
    ASSERT_EQ(run_command({QUARN_BINARY, "--bogus", "-q"}, "", output, 10000), 1);
    auto lines = split_lines(output);
    ASSERT_EQ(lines.size(), 1u + 1u + 34u); // the scanner's complaint comes first
    // Only the option's name is looked for, since the wording around it belongs to the scanner.
    EXPECT_NE(lines[0].find("bogus"), std::string::npos);
    EXPECT_EQ(lines[1], "Quarn Chess 6.0.2");
}

TEST(ProgramUsage, MissingArgumentShowsUsage) {
    std::string output;
    // -M comes last, so there is no following word it could take as its size.
    ASSERT_EQ(run_command({QUARN_BINARY, "-q", "-M"}, "", output, 10000), 1);
    EXPECT_NE(output.find("Usage: "), std::string::npos);
}

// A graphical interface takes "No such file" in an engine's output for a
// failed start; at the console the missing configuration is worth a word.
TEST(ProgramStartup, MissingIniIsReportedAtTheConsoleButNotToAnInterface) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char dir[] = "/tmp/quarn-startup-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Names a path inside the new, empty directory, so it cannot exist and no configuration of the
    // user's is picked up.
    const std::vector<std::string> env = {std::string("DIDEVIDADI_RIRERADIDO=") + dir + "/absent"};
    std::string console, interface;
    // Status 0 in both modes: a missing configuration is no failed start, and "quit" ends the
    // program normally.
    EXPECT_EQ(run_command({QUARN_BINARY, "-q"}, "quit\n", console, 20000, env, dir), 0);
    EXPECT_NE(console.find("Can't open file"), std::string::npos) << console;
    EXPECT_EQ(run_command({QUARN_BINARY, "-x"}, "quit\n", interface, 20000, env, dir), 0);
    EXPECT_EQ(interface.find("No such file"), std::string::npos) << interface;
    // rfind with position 0 can match only at the very beginning, so "Chess" must be the first
    // line and nothing may be printed before it.
    EXPECT_EQ(interface.rfind("Chess\n", 0), 0u) << interface;
    rmdir(dir);
}

} // namespace
