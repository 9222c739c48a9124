// Engine mode, from strings: every command of the adapter's own table typed
// by an interface reaches the adapter or is the console's own command, and
// none is answered as a bad move; the console follows the sides that
// "playother", "white" and "black" give; and random lines of those words
// keep these rules (a property test with a fixed seed).
#include "tests/support/files.h"
#include "tests/support/frontend_console.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "adapter/xboard.h"
#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/line_editor.h"
#include "frontend/position.h"

using namespace frontend;

namespace {

using test_support::interpret_captured;

// The adapter's table as words and sample lines: each "*" of a pattern
// filled with "1".
struct EngineCommand {
    std::string word;
    std::string line;
};

std::vector<EngineCommand> EngineCommands() {
    std::vector<EngineCommand> commands;
    for (int i = 0; adapter::xboard_command_pattern(i) != nullptr; ++i) {
        const std::string pattern = adapter::xboard_command_pattern(i);
        std::string line;
        for (char c : pattern)
            line += c == '*' ? std::string("1") : std::string(1, c);
        commands.push_back({pattern.substr(0, pattern.find(' ')), line});
    }
    return commands;
}

std::set<std::string> ConsoleWords() {
    std::set<std::string> words;
    for (int i = 0; CommandCompletion(i).word != nullptr; ++i)
        words.insert(CommandCompletion(i).word);
    return words;
}

class EngineWordsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }

    void SetUp() override {
        ASSERT_TRUE(test_support::enter_scratch_dir(work_, "words"));
        FrontFlags = 0;
        ResetLogStream();
        interpret_captured("new");
        FrontFlags |= XboardMode;
        SetEngineCommandPatterns(adapter::xboard_command_pattern);
    }

    void TearDown() override {
        SetEngineCommandPatterns(nullptr);
        if (LogStream != stdout) std::fclose(LogStream);
        ResetLogStream();
        FrontFlags = 0;
        ASSERT_TRUE(test_support::leave_scratch_dir(work_));
    }

    test_support::WorkingDir work_;
};

TEST_F(EngineWordsTest, EveryWordOfTheAdaptersTableReachesItOrIsTheConsoles) {
    const std::set<std::string> console = ConsoleWords();
    const std::vector<EngineCommand> commands = EngineCommands();
    ASSERT_GT(commands.size(), 40u);
    int passedOn = 0;
    for (const EngineCommand& command : commands) {
        // Annotation holds a conversation of its own with the adapter; its
        // sessions are tested with the program.
        if (command.word == "annotate") continue;
        interpret_captured("new");
        FrontFlags = XboardMode;
        const std::string printed = interpret_captured(command.line);
        EXPECT_EQ(printed.find("Invalid move: " + command.line + "\n"), std::string::npos)
            << command.line << ": " << printed;
        if (console.count(command.word) == 0 || command.word == "white" ||
            command.word == "black") {
            EXPECT_EQ(std::string(test_support::last_result().send), command.line)
                << "passed on as typed";
            EXPECT_EQ(printed, "") << command.line;
            ++passedOn;
        }
    }
    // The words the features announce or interfaces send that the console
    // has no row for.
    for (const char* word : {"playother", "draw", "sd", "computer", "pause", "resume", "."}) {
        bool found = false;
        for (const EngineCommand& command : commands)
            found = found || command.word == word;
        EXPECT_TRUE(found) << word << " in the adapter's table";
    }
    EXPECT_GE(passedOn, 12);
}

// A word the adapter does not know, or one only like its words, stays what
// it was: tried as a move.
TEST_F(EngineWordsTest, OtherWordsAreStillTriedAsMoves) {
    for (const char* line : {"nps 100", "playotherx", "sdd 1", "Draw", "e2e5"}) {
        const std::string printed = interpret_captured(line);
        EXPECT_EQ(printed, std::string("Invalid move: ") + line + "\n");
        EXPECT_STREQ(test_support::last_result().send, "");
    }
    FrontFlags &= ~XboardMode;
    EXPECT_EQ(interpret_captured("playother"), "Invalid move: playother\n")
        << "at the console the words stay unknown";
    EXPECT_EQ(interpret_captured("white"), "'white' not currently supported\n");
}

TEST_F(EngineWordsTest, SidesFollowPlayotherWhiteAndBlack) {
    interpret_captured("force");
    ASSERT_TRUE(FlagSet(ForceMode));
    interpret_captured("playother");
    EXPECT_EQ(ComputerSide, BLACK) << "White to move: the engine plays Black";
    EXPECT_FALSE(FlagSet(ForceMode));
    EXPECT_FALSE(EngineHolds);
    interpret_captured("e2e4");
    EXPECT_TRUE(EngineThinks());

    interpret_captured("force");
    interpret_captured("white");
    EXPECT_EQ(ComputerSide, BLACK) << "Black to move: white changes nothing";
    EXPECT_TRUE(FlagSet(ForceMode));
    interpret_captured("black");
    EXPECT_EQ(ComputerSide, WHITE);
    EXPECT_TRUE(EngineHolds);
    EXPECT_FALSE(FlagSet(ForceMode));
}

// Random lines of the adapter's words, their arguments and moves: a line
// whose word is the adapter's is never a bad move; what a line passes on is
// the line; the board stays one the adapter can take.
TEST_F(EngineWordsTest, RandomLinesOfEngineWordsKeepTheRules) {
    const std::set<std::string> console = ConsoleWords();
    std::vector<std::string> words;
    for (const EngineCommand& command : EngineCommands())
        if (command.word != "quit" && command.word != "exit" && command.word != "name" &&
            command.word != "annotate")
            words.push_back(command.word);
    const char* const arguments[] = {"",
                                     "1",
                                     "0",
                                     "-3",
                                     "40 5 0",
                                     "0 2:30 12",
                                     "x",
                                     "e2e4",
                                     "fischerandom",
                                     "1-0 {x}",
                                     "8/8/8/8/8/8/8/8 w - -",
                                     "4k3/8/8/8/8/8/8/4K3 w - -",
                                     "  ",
                                     "99999999999"};
    std::mt19937 random(20261221);
    for (int i = 0; i < 4000; ++i) {
        std::string line = words[random() % words.size()];
        const char* argument = arguments[random() % (sizeof arguments / sizeof arguments[0])];
        if (argument[0] != '\0') line += std::string(" ") + argument;
        if (line.rfind("memory", 0) == 0 || line.rfind("book", 0) == 0) continue;
        const std::string printed = interpret_captured(line);
        std::string trimmed = line;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        const std::string word = trimmed.substr(0, trimmed.find(' '));
        ASSERT_EQ(printed.find("Invalid move: " + trimmed + "\n"), std::string::npos)
            << i << ": " << line;
        if (console.count(word) == 0) {
            ASSERT_EQ(std::string(test_support::last_result().send), trimmed) << i << ": " << line;
        }
        ASSERT_TRUE(PlayablePosition()) << i << ": " << line;
        FrontFlags = (FrontFlags & ~(QuitRequested | AnalysisMode)) | XboardMode;
    }
}

} // namespace
