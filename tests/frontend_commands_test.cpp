// The console command language from strings: word matching, what each
// command sends to the adapter and prints, the state it changes, the help
// lookup and the move path with its limits; and the turn-taking of the
// channel, with pipes standing in for the console and the adapter.
#include "tests/support/files.h"
#include "tests/support/frontend_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/console.h"
#include "frontend/engine_settings.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "frontend/turn_loop.h"
#include "engine/hash_table.h"

using namespace frontend;

namespace {

using test_support::interpret;
using test_support::interpret_captured;
using test_support::last_result;

// ---------------------------------------------------------------------------
// WordMatches

struct WordCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* text;
    const char* keyword;
    // True only when the keyword is the whole first word of the text, that is, when a blank, a
    // tab, a carriage return or the end of the text follows it.
    bool matches;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct. With it a failing row is reported by name and not as a dump of the struct's bytes.
void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.name;
}

class WordMatchTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordMatchTest, MatchesWholeFirstWordOnly) {
    const WordCase& c = GetParam();
    // The text is printed inside quotes so that a leading blank or an empty text can be seen in
    // the failure message.
    EXPECT_EQ(WordMatches(c.text, c.keyword), c.matches) << '"' << c.text << "\" vs " << c.keyword;
}

// The rows cover what may end a word, and the near misses on either side: "hel" is too short,
// "helper" too long, "HELP" differs in case, and " help" does not start with the word because the
// matcher skips no blanks.
INSTANTIATE_TEST_SUITE_P(
    Words, WordMatchTest,
    ::testing::Values(WordCase{"Exact", "help", "help", true},
                      WordCase{"FollowedByBlank", "help force", "help", true},
                      WordCase{"FollowedByTab", "help\tforce", "help", true},
                      WordCase{"FollowedByCarriageReturn", "help\r", "help", true},
                      WordCase{"Shortened", "hel", "help", false},
                      WordCase{"Capitals", "HELP", "help", false},
                      WordCase{"LettersAppended", "helper", "help", false},
                      WordCase{"EmptyText", "", "help", false},
                      WordCase{"DiffersInside", "hash", "help", false},
                      WordCase{"ShortKeywordPrefixOfWord", "onx", "on", false},
                      WordCase{"QuestionMark", "?", "?", true},
                      WordCase{"LeadingBlankIsNoWord", " help", "help", false}),
    [](const ::testing::TestParamInfo<WordCase>& param_info) {
        // Gives instances such as Words/WordMatchTest.MatchesWholeFirstWordOnly/Exact, which can
        // be picked with a test filter. Without it the rows would only be numbered.
        return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------------------
// parse_input

void FreshGame() {
    // The flags are cleared before "new" is interpreted, since "new" acts on the mode it finds: in
    // analysis mode it keeps manual mode, as the row NewInAnalysisKeepsForce shows. A mode left by
    // the previous test would otherwise leak into this one.
    FrontFlags = 0;
    ResetLogStream();
    ::testing::internal::CaptureStdout();
    // Runs the real command, so history, board, ratings and prompt state are reset by the code
    // under test. What it prints is captured and dropped.
    interpret("new");
    // A take-back or a "setboard" in an earlier test can leave a "go" owed. Cleared here, it
    // cannot be paid by the first move of this test.
    AutoGoPending = false;
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    // "new" leaves the clocks alone (the row NewResetsGame expects 5 seconds to survive it), so
    // they are zeroed by hand. Rows that print "Old TimeLimit = 0" and the channel tests'
    // "TimeLimit[0] = 0" lines rely on it.
    TimeLimit[0] = TimeLimit[1] = 0.0f;
    // The refused-argument tests compare this with 0 to show that a bad "level" changed nothing.
    TCMove = 0;
    ControlMinutes = 0.0f;
    // A "level" whose scan stops early prints the increment already stored, so a value left over
    // from another test would show up in the expected text.
    ControlIncrement = 0;
    EngineIdle = false;
}

// How the printed text is compared with the expected one. PREFIX serves rows where a board or a
// longer text follows. An empty expectation needs EXACT, because every text begins with and
// contains the empty string.
enum class Match { EXACT, PREFIX, CONTAINS };

struct CommandCase {
    // Used as the test's name, so unique and made of letters, digits and underscores only.
    const char* name;
    // They run in the same game as the tested line and their output is dropped, so a row can set
    // up a mode, a position or a clock without spelling out what that prints.
    std::vector<std::string> before; // lines interpreted first
    std::string line;
    // What the interpreter hands over for the adapter, without the last line feed, which the
    // channel adds when it sends. Several commands are separated by line feeds: "undo" gives
    // "force\nundo". Empty means that nothing is sent.
    std::string sends;
    std::string prints;
    Match match;
    // Runs right after the tested line, while the globals and last_result() still describe it.
    // nullptr makes an empty function, which the test skips.
    std::function<void()> check; // further state the line must leave
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs each table row in a fresh game and inside a scratch directory. The front end's state is
// global, so the isolation between rows rests on SetUp.
class CommandTest : public ::testing::TestWithParam<CommandCase> {
  protected:
    // Done once before the suite's first test, because FreshGame already interprets a command that
    // sets up the board.
    static void SetUpTestSuite() { InitFrontTables(); }
    // "remove" saves the game to game.log: in a directory of the test's own.
    void SetUp() override {
        // The directory is entered before FreshGame so that every command of the test, "new"
        // included, runs inside it. A fatal failure here skips the test body, so no row writes
        // into the directory the tests were started from.
        ASSERT_TRUE(test_support::enter_scratch_dir(work_, "commands"));
        FreshGame();
    }
    void TearDown() override { ASSERT_TRUE(test_support::leave_scratch_dir(work_)); }

  private:
    // Filled on entering the scratch directory and handed back on leaving it, so it has to live as
    // long as the test.
    test_support::WorkingDir work_;
};

// Plays the preparing lines, then the tested line, then compares what is sent, what is printed and
// the state left behind, in that order. All three checks are non-fatal, so one run shows every
// part that differs.
TEST_P(CommandTest, SendsPrintsAndChangesState) {
    const CommandCase& c = GetParam();
    ::testing::internal::CaptureStdout();
    // Captured apart from the tested line, so that text printed by the preparation is not mistaken
    // for that line's answer.
    for (const std::string& line : c.before)
        interpret(line);
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();

    const std::string printed = interpret_captured(c.line);
    // last_result() holds the outcome of the latest line interpreted, so nothing else may be
    // interpreted between the tested line and these checks.
    EXPECT_EQ(std::string(last_result().send), c.sends);
    switch (c.match) {
    case Match::EXACT: EXPECT_EQ(printed, c.prints); break;
    // substr cuts at the end of the text, so an output shorter than the expected prefix fails the
    // comparison and does not throw.
    case Match::PREFIX: EXPECT_EQ(printed.substr(0, c.prints.size()), c.prints) << printed; break;
    case Match::CONTAINS: EXPECT_NE(printed.find(c.prints), std::string::npos) << printed; break;
    }
    // An empty function counts as false, which covers the rows that give nullptr.
    if (c.check) c.check();
}

const std::string START_BOARD_ROWS = "r n b q k b n r \n"
                                     "p p p p p p p p \n";

// Twenty half-moves of knights going out and back.
std::vector<std::string> KnightShuffle(int halfMoves) {
    // Four half-moves bring both knights home, so after any multiple of four the pieces stand as
    // at the start with White to move. The line list can thus be of any length without a move
    // becoming illegal.
    const char* cycle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    // Manual mode comes first, so no answer is expected between the moves and the lines play both
    // sides. The result therefore holds halfMoves + 1 lines.
    std::vector<std::string> lines = {"force"};
    // With 20 half-moves each side has made 10 moves, which is why the row LevelAfterTenMovesEach
    // expects 40 - 10 = 30 moves left to the time control.
    for (int i = 0; i < halfMoves; ++i)
        lines.push_back(cycle[i % 4]);
    return lines;
}

// One row per command behaviour (a table outside the macro, which the
// formatter cannot lay out).
const CommandCase COMMAND_CASES[] = {
    CommandCase{"QuestionMark", {}, "?", "?", "", Match::EXACT, nullptr},
    CommandCase{
        "AcceptedForwardsLine", {}, "accepted san", "accepted san", "", Match::EXACT, nullptr},
    CommandCase{"Activate",
                {},
                "activate",
                "",
                "'activate' not currently supported\n",
                Match::EXACT,
                nullptr},
    CommandCase{
        "Black", {}, "black", "", "'black' not currently supported\n", Match::EXACT, nullptr},
    CommandCase{
        "White", {}, "white", "", "'white' not currently supported\n", Match::EXACT, nullptr},
    CommandCase{
        "Switch", {}, "switch", "", "'switch' not currently supported\n", Match::EXACT, nullptr},
    CommandCase{
        "Test", {}, "test movelist", "", "'test' not currently supported\n", Match::EXACT, nullptr},
    CommandCase{"RandomPrintsAndForwards",
                {},
                "random",
                "random",
                "'random' not currently supported\n",
                Match::EXACT,
                nullptr},
    CommandCase{"Analyze",
                {"force"},
                "analyze",
                "hard\npost\nanalyze",
                "",
                Match::EXACT,
                [] {
                    EXPECT_TRUE(FlagSet(AnalysisMode));
                    // The flags are saved before analysis mode is switched on. Were the bit part
                    // of the saved copy, "exit" would restore it and analysis could not be left.
                    EXPECT_EQ(SavedFlags & AnalysisMode, 0u);
                    // The "force" typed before "analyze" has to be in the saved copy, so that
                    // leaving analysis returns to manual mode.
                    EXPECT_NE(SavedFlags & ForceMode, 0u);
                }},
    CommandCase{"ExitInAnalysisRestoresFlags",
                {"analyze", "hash off", "new"},
                "exit",
                "exit",
                "",
                Match::EXACT,
                [] {
                    EXPECT_FALSE(FlagSet(AnalysisMode));
                    // "exit" has two meanings: in analysis it only leaves that mode and is passed
                    // on to the adapter, outside it the program quits and nothing is sent. The
                    // "new" among the preparing lines shows that a new game does not end analysis.
                    EXPECT_FALSE(FlagSet(QuitRequested));
                    EXPECT_TRUE(FlagSet(HashEnabled)); // the change made while analysing is undone
                }},
    CommandCase{"NewInAnalysisKeepsForce",
                {"force", "analyze"},
                "new",
                "new",
                "",
                Match::EXACT,
                [] { EXPECT_TRUE(FlagSet(ForceMode)); }},
    CommandCase{"ExitOutsideAnalysisQuits",
                {},
                "exit",
                "",
                "",
                Match::EXACT,
                [] { EXPECT_TRUE(FlagSet(QuitRequested)); }},
    CommandCase{"Quit",
                {"analyze"},
                "quit",
                "",
                "",
                Match::EXACT,
                [] { EXPECT_TRUE(FlagSet(QuitRequested)); }},
    CommandCase{"Bk", {}, "bk", "bk", "", Match::EXACT, nullptr},
    CommandCase{"Depth", {}, "depth 7", "sd 7", "Search to a depth of 7\n", Match::EXACT, nullptr},
    CommandCase{"ShowFenCountsOnFromTheTypedCounters",
                {"setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 7 40", "Kd2", "Kd8"},
                "show fen",
                "",
                "3k4/8/8/8/8/8/3KP3/8 w - - 9 41\n"
                "",
                Match::EXACT,
                nullptr},
    CommandCase{"DepthWithoutNumberInEngineMode",
                {"xboard"},
                "depth",
                "sd 0",
                "Search to a depth of 0\n",
                Match::EXACT,
                nullptr},
    CommandCase{"EditAtConsoleSilent", {}, "edit", "", "", Match::EXACT, nullptr},
    CommandCase{"EditInEngineMode",
                {"xboard"},
                "edit",
                "",
                "tellusererror command 'edit' not implemented\n",
                Match::EXACT,
                nullptr},
    CommandCase{
        "Force", {}, "force", "force", "", Match::EXACT, [] { EXPECT_TRUE(FlagSet(ForceMode)); }},
    CommandCase{"ManualSendsForce",
                {},
                "manual",
                "force",
                "",
                Match::EXACT,
                [] { EXPECT_TRUE(FlagSet(ForceMode)); }},
    CommandCase{"GoWithExtraWordsForwardsLine",
                {"force", "e4"},
                "go now please",
                "go now please",
                "",
                Match::EXACT,
                [] {
                    // "go" ends the manual mode that the preparing "force" had set.
                    EXPECT_FALSE(FlagSet(ForceMode));
                    EXPECT_TRUE(FlagSet(EngineToMove));
                    // After e4 Black is to move, and "go" gives the computer the side to move.
                    EXPECT_EQ(ComputerSide, BLACK);
                    EXPECT_TRUE(last_result().replyExpected);
                    // The side and ply shown by the prompt have to be taken from the board again
                    // after "go".
                    EXPECT_TRUE(PromptResync);
                    // An answer is expected although the user made no move, so the two results
                    // cannot be derived from each other.
                    EXPECT_FALSE(last_result().userMoveMade);
                }},
    CommandCase{"HashOff",
                {},
                "hash off",
                "hashoff",
                "Hashing off\n",
                Match::EXACT,
                [] { EXPECT_FALSE(FlagSet(HashEnabled)); }},
    CommandCase{"HashOn",
                {"hash off"},
                "hash on",
                "hashon",
                "Hashing on\n",
                Match::EXACT,
                [] { EXPECT_TRUE(FlagSet(HashEnabled)); }},
    CommandCase{"HashOtherWordOnlyReports",
                {"hash off"},
                "hash offline",
                "",
                "Hashing off\n",
                Match::EXACT,
                nullptr},
    CommandCase{"HashAloneReports", {}, "hash", "", "Hashing on\n", Match::EXACT, nullptr},
    CommandCase{"NullOff",
                {},
                "null off",
                "nulloff",
                "Null moves off\n",
                Match::EXACT,
                [] { EXPECT_FALSE(FlagSet(NullMoveEnabled)); }},
    CommandCase{
        "NullOn", {"null off"}, "null on", "nullon", "Null moves on\n", Match::EXACT, nullptr},
    CommandCase{"HardEasyForwarded", {}, "easy", "easy", "", Match::EXACT, nullptr},
    CommandCase{"Hint", {}, "hint", "hint", "", Match::EXACT, nullptr},
    CommandCase{"Ics", {}, "ics chess.example", "ics chess.example", "", Match::EXACT, nullptr},
    CommandCase{"Otim", {}, "otim 500", "otim 500", "", Match::EXACT, nullptr},
    CommandCase{"Nopost",
                {},
                "nopost",
                "nopost",
                "",
                Match::EXACT,
                [] { EXPECT_FALSE(last_result().replyExpected); }},
    CommandCase{"PostExpectsReply",
                {},
                "post",
                "post",
                "",
                Match::EXACT,
                [] { EXPECT_TRUE(last_result().replyExpected); }},
    CommandCase{"Protover", {}, "protover 2", "protover 2", "", Match::EXACT, nullptr},
    CommandCase{"Rejected", {}, "rejected usermove", "", "", Match::EXACT, nullptr},
    CommandCase{"Variant", {}, "variant fischerandom", "", "", Match::EXACT, nullptr},
    CommandCase{"LevelAtStart",
                {},
                "level 40 5 0",
                "level 40 5 0",
                "Time Control: 40 moves in 300.00 secs\nFischer increment of 0 seconds\n",
                Match::EXACT,
                [] {
                    EXPECT_EQ(TCMove, 40);
                    // 5 minutes are 300 seconds, and "level" sets the clock of both sides, unlike
                    // "time", which sets one.
                    EXPECT_FLOAT_EQ(TimeLimit[0], 300.0f);
                    EXPECT_FLOAT_EQ(TimeLimit[1], 300.0f);
                }},
    CommandCase{"LevelAfterTenMovesEach", KnightShuffle(20), "level 40 5 0", "level 40 5 0",
                "Time Control: 30 moves in 300.00 secs\n", Match::PREFIX, nullptr},
    CommandCase{"LevelZeroMinutes",
                {},
                "level 0 0 5",
                "level 0 0 5",
                "TCMove = 35\nFischer increment of 5 seconds\n",
                Match::EXACT,
                [] {
                    // Zero moves per control are replaced by 35.
                    EXPECT_EQ(TCMove, 35);
                    // With zero minutes the search time comes from the increment: 5 seconds give
                    // 2.5.
                    EXPECT_FLOAT_EQ(SearchSeconds, 2.5f);
                }},
    CommandCase{"LevelInEngineModeSilent",
                {"xboard"},
                "level 40 5 0",
                "level 40 5 0",
                "",
                Match::EXACT,
                nullptr},
    CommandCase{"LevelZeroMinutesInEngineModeReportsIncrement",
                {"xboard", "level 40 5 0"},
                "level 40 0 3",
                "level 40 0 3",
                "Fischer increment of 3 seconds\n",
                Match::EXACT,
                nullptr},
    CommandCase{"LevelMinutesAndSecondsStopsScan",
                {"level 40 1 7"},
                "level 20 5:30 2",
                "level 20 5:30 2",
                "Time Control: 20 moves in 300.00 secs\nFischer increment of 7 seconds\n",
                Match::EXACT,
                [] { EXPECT_EQ(ControlIncrement, 7); }},
    CommandCase{"TimeSetsSideNotToMove",
                {},
                "time 30000",
                "time 30000",
                "Old TimeLimit = 0\nNew TimeLimit = 300\n",
                Match::EXACT,
                [] {
                    // The argument is in hundredths of a second: 30000 is 300 seconds. At the
                    // start White is to move, so the value goes to Black, the side not to move.
                    EXPECT_FLOAT_EQ(TimeLimit[BLACK], 300.0f);
                    EXPECT_FLOAT_EQ(TimeLimit[WHITE], 0.0f);
                }},
    CommandCase{"TimeFractional",
                {"force", "e4", "time 1250"},
                "time 99",
                "time 99",
                "Old TimeLimit = 12.5\nNew TimeLimit = 0.99\n",
                Match::EXACT,
                nullptr},
    CommandCase{"St",
                {},
                "st 10",
                "st 10",
                "",
                Match::EXACT,
                [] {
                    // "st" keeps its number in the same variable as the increment of "level", so
                    // either command overwrites the other's value.
                    EXPECT_EQ(ControlIncrement, 10);
                    // Nine tenths of the given time: 10 seconds allow a search of 9.
                    EXPECT_FLOAT_EQ(SearchSeconds, 9.0f);
                }},
    CommandCase{"StrengthInElo", {}, "strength 1600", "strength 1600", "", Match::EXACT, nullptr},
    CommandCase{"StrengthOff", {}, "strength off", "strength off", "", Match::EXACT, nullptr},
    CommandCase{"StrengthNotANumber",
                {},
                "strength 16x",
                "",
                "Invalid strength: give a rating in Elo, or off\n",
                Match::EXACT,
                nullptr},
    CommandCase{"StrengthMissing",
                {},
                "strength",
                "",
                "Invalid strength: give a rating in Elo, or off\n",
                Match::EXACT,
                nullptr},
    CommandCase{"StNoNumberKeepsIncrementInEngineMode",
                {"st 4", "xboard"},
                "st soon",
                "st 0",
                "",
                Match::EXACT,
                [] {
                    // In engine mode a word that is no number is not refused: "st 0" is sent, but
                    // the earlier "st 4" stays in force here.
                    EXPECT_EQ(ControlIncrement, 4);
                    // Nine tenths of the kept 4 seconds.
                    EXPECT_FLOAT_EQ(SearchSeconds, 3.6f);
                }},
    CommandCase{"MemoryAloneAsks",
                {},
                "memory",
                "memory",
                "",
                Match::EXACT,
                [] { EXPECT_TRUE(last_result().replyExpected); }},
    CommandCase{"MemorySetsAndAsks",
                {},
                "memory 32",
                "memory 32\nmemory",
                "",
                Match::EXACT,
                [] { EXPECT_FALSE(last_result().replyExpected); }},
    CommandCase{
        "MemoryNoNumberInEngineMode", {"xboard"}, "memory lots", "", "", Match::EXACT, nullptr},
    CommandCase{"MemoryInEngineModeSetsAndAsksAsAtTheConsole",
                {"xboard"},
                "memory 32",
                "memory 32\nmemory",
                "",
                Match::EXACT,
                nullptr},
    CommandCase{"NewResetsGame",
                {"force", "e4", "e5", "rating 2000 1800", "time 500"},
                "new",
                "new",
                "",
                Match::EXACT,
                [] {
                    // HistoryIndex is the index of the last half-move played, so -1 means an empty
                    // game and 0 means that one half-move is recorded.
                    EXPECT_EQ(HistoryIndex, -1);
                    EXPECT_EQ(Board.sideToMove, WHITE);
                    // Squares count from a1 = 0 along the ranks, so e2 is 1 * 8 + 4 = 12. The pawn
                    // is back although e4 had been played.
                    EXPECT_EQ(PieceOn[12], PAWN); // e2
                    EXPECT_FALSE(FlagSet(ForceMode));
                    EXPECT_EQ(ComputerRating, 0);
                    EXPECT_EQ(OpponentRating, 0);
                    // A new game gives the computer Black, whoever had which side before.
                    EXPECT_EQ(ComputerSide, BLACK);
                    // The prompt's ply follows the numbering of HistoryIndex, so it too starts at
                    // -1.
                    EXPECT_EQ(PromptPly, -1);
                    EXPECT_EQ(PromptSide, WHITE);
                    EXPECT_FLOAT_EQ(TimeLimit[BLACK], 5.0f); // never reset
                }},
    CommandCase{"Ping", {}, "ping 7", "ping 7", "pong 7\n", Match::EXACT, nullptr},
    CommandCase{"Rating",
                {},
                "rating 2100 1900",
                "",
                "my rating = 2100, opponent rating = 1900\n",
                Match::EXACT,
                [] {
                    // The computer's rating comes first on the line and the opponent's second.
                    EXPECT_EQ(ComputerRating, 2100);
                    EXPECT_EQ(OpponentRating, 1900);
                }},
    CommandCase{"RemoveEmpty", {}, "remove", "remove", "No moves to undo! ", Match::EXACT, nullptr},
    CommandCase{"RemoveOneMoveShowsNoBoard",
                {"force", "e4"},
                "remove",
                "remove",
                "",
                Match::EXACT,
                [] {
                    // "remove" takes back a move of each side, but with a single half-move in the
                    // game it takes back just that one and prints no board.
                    EXPECT_EQ(HistoryIndex, -1);
                    EXPECT_EQ(PieceOn[12], PAWN);
                }},
    CommandCase{"RemoveTwoMoves",
                {"force", "e4", "e5", "Nf3"},
                "remove",
                "remove",
                "\nblack  KQkq",
                Match::PREFIX,
                [] {
                    // Of the three half-moves e4, e5 and Nf3 the last two are taken back. Only e4
                    // is left, at index 0, with Black to move.
                    EXPECT_EQ(HistoryIndex, 0);
                    EXPECT_EQ(Board.sideToMove, BLACK);
                    // Square 52 is 6 * 8 + 4, so the black pawn has returned from e5.
                    EXPECT_EQ(PieceOn[52], PAWN); // e7
                }},
    CommandCase{"UndoEmptyStillSendsAndShows",
                {},
                "undo",
                "force\nundo",
                "No moves to undo! \nwhite  KQkq",
                Match::PREFIX,
                [] {
                    // With nothing to take back the command still runs its course: the adapter
                    // gets both lines, the board is shown and a "go" is owed after the next move.
                    EXPECT_TRUE(AutoGoPending);
                    EXPECT_TRUE(PromptResync);
                }},
    CommandCase{"UndoTakesBackOne",
                {"force", "e4", "e5"},
                "undo",
                "force\nundo",
                "\nblack  KQkq",
                Match::PREFIX,
                [] {
                    // One half-move is taken back, where "remove" would take two.
                    EXPECT_EQ(HistoryIndex, 0);
                    EXPECT_FALSE(AutoGoPending) << "manual mode wants no reply";
                }},
    CommandCase{"UndoInEngineModeNoBoard",
                {"xboard", "force", "e4"},
                "undo",
                "force\nundo",
                "",
                Match::EXACT,
                [] { EXPECT_FALSE(AutoGoPending); }},
    CommandCase{"UndoInEngineModeOwesNoGo",
                {"xboard", "e4"},
                "undo",
                "force\nundo",
                "",
                Match::EXACT,
                [] { EXPECT_FALSE(AutoGoPending) << "the interface says go itself"; }},
    CommandCase{"UndoInPlayOwesGo",
                {"e4"},
                "undo",
                "force\nundo",
                "\nwhite  KQkq",
                Match::PREFIX,
                [] { EXPECT_TRUE(AutoGoPending); }},
    CommandCase{"ForceCancelsGoOwedAfterUndo",
                {"e4", "undo"},
                "force",
                "force",
                "",
                Match::EXACT,
                [] {
                    // The preparing "undo" left a "go" owed. Manual mode has to drop it, or the
                    // next move typed would start the engine against the user's wish.
                    EXPECT_FALSE(AutoGoPending);
                    EXPECT_TRUE(FlagSet(ForceMode));
                    // Tells the caller that the running game was broken off by manual mode. "new"
                    // and "result" report ENDED instead.
                    EXPECT_EQ(last_result().breaksGame, GameBreak::FORCED);
                }},
    CommandCase{"ManualCancelsGoOwedAfterSetboard",
                {"setboard 8/4P1k1/8/8/8/8/6K1/8 w - - 0 1"},
                "manual",
                "force",
                "",
                Match::EXACT,
                [] {
                    // An accepted "setboard" owes a "go" just as "undo" does, and "manual" cancels
                    // it in the same way as "force".
                    EXPECT_FALSE(AutoGoPending);
                    EXPECT_EQ(last_result().breaksGame, GameBreak::FORCED);
                }},
    CommandCase{"ResultInEngineModeGoesToTheAdapter",
                {"xboard"},
                "result 1-0 {White mates}",
                "result 1-0 {White mates}",
                "",
                Match::EXACT,
                [] { EXPECT_EQ(last_result().breaksGame, GameBreak::ENDED); }},
    CommandCase{"NewEndsTheAdaptersGame",
                {"xboard", "e4"},
                "new",
                "new",
                "",
                Match::EXACT,
                [] { EXPECT_EQ(last_result().breaksGame, GameBreak::ENDED); }},
    CommandCase{"PingInEngineModeLeavesThePongToTheAdapter",
                {"xboard"},
                "ping 7",
                "ping 7",
                "",
                Match::EXACT,
                nullptr},
    CommandCase{"Usage", {}, "usage", "", "\nUsage: ", Match::PREFIX, nullptr},
    CommandCase{"Version", {}, "version", "", "Quarn Chess 6.0.2\n", Match::EXACT, nullptr},
    CommandCase{"VersionInEngineMode", {"xboard"}, "version", "", "Chess\n", Match::EXACT, nullptr},
    CommandCase{"XboardOn",
                {},
                "xboard",
                "xboard",
                "",
                Match::EXACT,
                [] { EXPECT_TRUE(FlagSet(XboardMode)); }},
    CommandCase{"XboardOffStillSends",
                {"xboard"},
                "xboard off",
                "xboard",
                "",
                Match::EXACT,
                [] { EXPECT_FALSE(FlagSet(XboardMode)); }},
    CommandCase{"BookAddExistingFile",
                {},
                "book add " QUARN_TEST_DATA_DIR "/perft.epd",
                "book add " QUARN_TEST_DATA_DIR "/perft.epd",
                "",
                Match::EXACT,
                nullptr},
    CommandCase{"BookAddSeveralFiles",
                {},
                "book add " QUARN_TEST_DATA_DIR "/perft.epd " QUARN_TEST_DATA_DIR "/games",
                "book add " QUARN_TEST_DATA_DIR "/perft.epd " QUARN_TEST_DATA_DIR "/games",
                "",
                Match::EXACT,
                nullptr},
    CommandCase{"BookAddSeveralFilesOneMissing",
                {},
                "book add " QUARN_TEST_DATA_DIR "/perft.epd no-such-book.pgn",
                "book ",
                "The syntax to add a new book is:\n\n\tbook add file.pgn\n",
                Match::EXACT,
                nullptr},
    CommandCase{"BookAddMissingFile",
                {},
                "book add no-such-book.pgn",
                "book ",
                "The syntax to add a new book is:\n\n\tbook add file.pgn\n",
                Match::EXACT,
                nullptr},
    CommandCase{"BookAddWithoutName",
                {},
                "book add",
                "book ",
                "The syntax to add a new book is:\n\n\tbook add file.pgn\n",
                Match::EXACT,
                nullptr},
    CommandCase{
        "BookPrefer", {}, "book prefer", "book on", "book now on.\n", Match::EXACT, nullptr},
    CommandCase{"BookOn", {}, "book on", "book on", "book now on.\n", Match::EXACT, nullptr},
    CommandCase{"BookOff", {}, "book off", "book off", "book now off.\n", Match::EXACT, nullptr},
    CommandCase{
        "BookBest", {}, "book best", "book best", "book now best.\n", Match::EXACT, nullptr},
    CommandCase{
        "BookWorst", {}, "book worst", "book worst", "book now worst.\n", Match::EXACT, nullptr},
    CommandCase{"BookRandom",
                {},
                "book random",
                "book random",
                "book now random.\n",
                Match::EXACT,
                nullptr},
    CommandCase{
        "BookUnknown", {}, "book often", "", "Incorrect book option\n", Match::EXACT, nullptr},
    CommandCase{
        "CapitalsAreNoCommand", {}, "HELP", "", "Invalid move: HELP\n", Match::EXACT, nullptr},
    CommandCase{
        "ShortenedIsNoCommand", {}, "hel", "", "Invalid move: hel\n", Match::EXACT, nullptr},
    CommandCase{"BlankLineIsIgnored", {}, "  \t ", "", "", Match::EXACT, nullptr},
    CommandCase{
        "TrailingBlanksCut", {}, "ping 7   \t", "ping 7", "pong 7\n", Match::EXACT, nullptr},
    CommandCase{"WhiteMove",
                {},
                "e4",
                "e2e4",
                "1. e4\n\nblack  KQkq",
                Match::PREFIX,
                [] {
                    EXPECT_TRUE(last_result().userMoveMade);
                    EXPECT_TRUE(last_result().replyExpected);
                    // Outside manual mode a user's move hands the turn to the engine, which is why
                    // an answer is expected as well.
                    EXPECT_TRUE(FlagSet(EngineToMove));
                    // The history keeps the move in SAN however it was typed: "e7e5" is stored as
                    // "e5" and "usermove g1f3" as "Nf3".
                    EXPECT_STREQ(GameHistory[0].san, "e4");
                }},
    CommandCase{"BlackMoveEchoedWithoutDots",
                {"force", "e2e4"},
                "e7e5",
                "e7e5",
                "1. e7e5\n",
                Match::PREFIX,
                [] { EXPECT_STREQ(GameHistory[1].san, "e5"); }},
    CommandCase{
        "MoveInEngineModeNoBoard", {"xboard"}, "e4", "e2e4", "1. e4\n", Match::EXACT, nullptr},
    CommandCase{"InvalidMove",
                {},
                "e5",
                "",
                "Invalid move: e5\n",
                Match::EXACT,
                [] {
                    // No white pawn reaches e5 in one move, so the word is read as an illegal
                    // move. The turn stays with the user and the history stays empty.
                    EXPECT_FALSE(last_result().userMoveMade);
                    EXPECT_FALSE(last_result().replyExpected);
                    EXPECT_EQ(HistoryIndex, -1);
                }},
    CommandCase{"UsermoveLegal",
                {},
                "usermove g1f3",
                "usermove g1f3",
                "1. g1f3\n",
                Match::PREFIX,
                [] { EXPECT_STREQ(GameHistory[0].san, "Nf3"); }},
    CommandCase{
        "UsermoveIllegal", {}, "usermove g1g3", "", "Invalid move: g1g3\n", Match::EXACT, nullptr},
    CommandCase{"AmbiguousMove",
                {"setboard 4k3/8/8/8/8/8/8/N1N1K3 w - -"},
                "Nb3",
                "",
                "Invalid move: Nb3\n",
                Match::CONTAINS,
                [] { EXPECT_EQ(HistoryIndex, -1); }},
    CommandCase{"SetboardAccepted",
                {"force", "e4"},
                "setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 3 40",
                "setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 3 40",
                "",
                Match::EXACT,
                [] {
                    // A new position starts its own history, so the e4 played before it can no
                    // longer be taken back.
                    EXPECT_EQ(HistoryIndex, -1);
                    EXPECT_EQ(Board.sideToMove, BLACK);
                    EXPECT_EQ(PieceOn[12], PAWN);
                    // The "go" is owed although "force" was typed earlier, whereas "undo" in
                    // manual mode owes none.
                    EXPECT_TRUE(AutoGoPending);
                }},
    CommandCase{"SetboardRewrittenForTheAdapter",
                {},
                "setboard  rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR   b   KQkq   e3",
                "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
                "",
                Match::EXACT,
                [] { EXPECT_EQ(Board.epSquare, 20); }},
    CommandCase{"SetboardRightsWithoutRookDropped",
                {},
                "setboard 4k3/8/8/8/8/8/8/4K3 w KQkq -",
                "setboard 4k3/8/8/8/8/8/8/4K3 w - -",
                "",
                Match::EXACT,
                nullptr},
    CommandCase{"SetboardInEngineModeNoAutoGo",
                {"xboard"},
                "setboard 4k3/8/8/8/8/8/8/4K3 w - -",
                "setboard 4k3/8/8/8/8/8/8/4K3 w - -",
                "",
                Match::EXACT,
                [] { EXPECT_FALSE(AutoGoPending); }},
    CommandCase{"SetboardSideNotToMoveInCheckRefused",
                {"force", "e4"},
                "setboard 4k3/8/8/8/8/8/8/4K2q b - -",
                "",
                "Illegal position\n",
                Match::EXACT,
                [] {
                    EXPECT_EQ(HistoryIndex, 0); // the game before it is kept
                    // The position is checked before it replaces the current one. Square 28 is 3 *
                    // 8 + 4 = e4, where the pawn of the earlier game still stands.
                    EXPECT_EQ(PieceOn[28], PAWN);
                    EXPECT_EQ(Board.sideToMove, BLACK);
                }},
    CommandCase{"SetboardInEngineModeRefusalTellsUser",
                {"xboard"},
                "setboard 8/8/8/8/8/8/8/8 w - -",
                "",
                "tellusererror Illegal position\n",
                Match::EXACT,
                nullptr},
    CommandCase{"SetboardMalformedRefused",
                {},
                "setboard 8/8/8/8/8/8/8/4K2k w -",
                "",
                "Illegal position\n",
                Match::EXACT,
                [] { EXPECT_EQ(PieceOn[4], KING); }},
    CommandCase{"SetboardPawnOnBackRankRefused",
                {},
                "setboard 4k2P/8/8/8/8/8/8/4K3 w - -",
                "",
                "Illegal position\n",
                Match::EXACT,
                nullptr},
    CommandCase{"SetboardTooManyPiecesRefused",
                {},
                "setboard 4k3/8/8/8/8/QQQQQQQQ/QQQQQQQQ/QQQQK3 b - -",
                "",
                "Illegal position\n",
                Match::EXACT,
                nullptr},
    CommandCase{
        "SetboardEmptyRefused", {}, "setboard", "", "Illegal position\n", Match::EXACT, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, ::testing::ValuesIn(COMMAND_CASES),
                         [](const ::testing::TestParamInfo<CommandCase>& param_info) {
                             // Puts the row's name at the end of the test's name, for example
                             // Commands/CommandTest.SendsPrintsAndChangesState/Quit.
                             return std::string(param_info.param.name);
                         });

// Needs a fresh game but no scratch directory, as its lines are only moves, "force" and "undo".
class MoveLimitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    void SetUp() override { FreshGame(); }
};

// The game history has a fixed room: a move past it is refused with a
// message, and nothing is sent or recorded.
TEST_F(MoveLimitTest, MovePastTheHistoryIsRefused) {
    ::testing::internal::CaptureStdout();
    // Fills the history exactly, in manual mode. The start position recurs every four half-moves,
    // so the game can be made as long as needed.
    for (const std::string& line : KnightShuffle(MAX_HISTORY))
        interpret(line);
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    // Fatal, because everything below tests the full history and would mean nothing with room
    // left.
    ASSERT_EQ(HistoryIndex, MAX_HISTORY - 1);

    // The last expectations put the limit at Black's 300th move, or 600 half-moves. That is a
    // multiple of four, so the knights are home, White is to move and Nf3 would be legal: only the
    // lack of room can refuse it.
    const std::string printed = interpret_captured("Nf3");
    EXPECT_EQ(printed, std::string(HISTORY_FULL_MESSAGE) + "\n");
    EXPECT_STREQ(last_result().send, "");
    // A refused move must not look like a made one, or the caller would wait for an answer from
    // the engine.
    EXPECT_FALSE(last_result().userMoveMade);
    EXPECT_FALSE(last_result().replyExpected);
    EXPECT_EQ(HistoryIndex, MAX_HISTORY - 1);

    // A take-back makes room again.
    interpret_captured("undo");
    // The take-back freed the last slot, which Black's 300th move fills again. Ten characters
    // cover the echoed move and the blank line after it, so the board that follows is not
    // compared.
    EXPECT_EQ(interpret_captured("Ng8").substr(0, 10), "300. Ng8\n\n");
    EXPECT_EQ(HistoryIndex, MAX_HISTORY - 1);
}

// ---------------------------------------------------------------------------
// Bad arguments at the console: answered, nothing sent, nothing changed.

struct BadArgumentCase {
    // Also streamed into each failure message, since these rows have no names and their tests are
    // only numbered.
    const char* line;
    std::string prints;
};

// Serves the table and the two TEST_F cases further down. Those get no parameter, so they must not
// call GetParam().
class BadArgumentTest : public ::testing::TestWithParam<BadArgumentCase> {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    void SetUp() override { FreshGame(); }
};

TEST_P(BadArgumentTest, IsAnsweredAndSendsNothing) {
    const BadArgumentCase& c = GetParam();
    // Gives the increment a value other than zero. A refused line that stored 0 for its unreadable
    // number would then be caught by the comparison with 4 below.
    interpret_captured("st 4");
    const std::string printed = interpret_captured(c.line);
    EXPECT_EQ(printed, c.prints) << c.line;
    // An empty text means that the adapter never hears of the line, so front end and engine cannot
    // drift apart over a refused value.
    EXPECT_STREQ(last_result().send, "") << c.line;
    EXPECT_EQ(ControlIncrement, 4) << c.line;
    // FreshGame set this to 0, and a "level" refused at any of its fields must not have stored the
    // fields before it.
    EXPECT_EQ(TCMove, 0) << c.line;
}

// These endings follow the quoted argument directly, hence the leading blank, and they close the
// line, hence the line feed.
constexpr const char* ST_FORM = " (st N: N whole seconds, 0 or more)\n";
constexpr const char* DEPTH_FORM = " (depth N: N ply, 1 or more)\n";
// The bounds named here are tested on both sides: 3 and 1025 are refused by the table below, 4 and
// 1024 are taken in LimitsAreTaken.
constexpr const char* MEMORY_FORM = " (memory N: N MB, 4 to 1024, what the engine can allocate)\n";
constexpr const char* LEVEL_FORM =
    " (level MOVES MINUTES INCREMENT: whole moves, minutes and seconds, none below 0)\n";

constexpr const char* RATING_FORM = " (rating MINE OPPONENTS: two whole numbers)\n";

// Two string literals cannot be added with +, so one of them is made a std::string first.
std::string S(const char* a, const char* b) {
    return std::string(a) + b;
}

// An argument that is there but unusable is quoted whole after "Invalid", while an absent one gets
// "Missing". Numbers must be read to their end ("3x" is refused) and must fit
// ("99999999999999999999" exceeds 64 bits). The same lines can fare differently in engine mode,
// where "depth" without a number sends "sd 0".
const BadArgumentCase BAD_ARGUMENT_CASES[] = {
    {"st abc", S("Invalid search time: abc", ST_FORM)},
    {"st -1", S("Invalid search time: -1", ST_FORM)},
    {"st 1.5", S("Invalid search time: 1.5", ST_FORM)},
    {"st 99999999999999999999", S("Invalid search time: 99999999999999999999", ST_FORM)},
    {"st", S("Missing search time", ST_FORM)},
    {"depth x", S("Invalid depth: x", DEPTH_FORM)},
    {"depth 0", S("Invalid depth: 0", DEPTH_FORM)},
    {"depth 3x", S("Invalid depth: 3x", DEPTH_FORM)},
    {"depth", S("Missing depth", DEPTH_FORM)},
    {"memory 999999", S("Invalid hash size: 999999", MEMORY_FORM)},
    {"memory 1025", S("Invalid hash size: 1025", MEMORY_FORM)},
    {"memory 3", S("Invalid hash size: 3", MEMORY_FORM)},
    {"memory lots", S("Invalid hash size: lots", MEMORY_FORM)},
    {"level abc", S("Invalid time control: abc", LEVEL_FORM)},
    {"level 40 -5 0", S("Invalid time control: 40 -5 0", LEVEL_FORM)},
    {"level 40 5 x", S("Invalid time control: 40 5 x", LEVEL_FORM)},
    {"level", S("Missing time control", LEVEL_FORM)},
    // The adapter takes only all three fields.
    {"level 40 5", S("Invalid time control: 40 5", LEVEL_FORM)},
    {"level 40", S("Invalid time control: 40", LEVEL_FORM)},
    {"rating x", S("Invalid ratings: x", RATING_FORM)},
    {"rating 2100", S("Invalid ratings: 2100", RATING_FORM)},
    {"rating 2100 1900x", S("Invalid ratings: 2100 1900x", RATING_FORM)},
    {"rating", S("Missing ratings", RATING_FORM)},
    {"xboard zzz", "Invalid mode: zzz (xboard [on|off])\n"},
    {"board shiny", "Invalid board style: shiny (board plain|coords|figures)\n"},
    {"show foo", "Incorrect show option: foo (see help show)\n"},
    {"redo", "No moves to redo!\n"},
};

// Without a name function the tests are called /0, /1 and so on by their place in the table, so a
// row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Console, BadArgumentTest, ::testing::ValuesIn(BAD_ARGUMENT_CASES));

// "memory" is bounded by what the engine's Hash takes.
static_assert(MEMORY_MAX_MEGABYTES == engine::HASH_MAX_MEGABYTES);

// A refused line leaves the ratings and the mode as they were.
TEST_F(BadArgumentTest, RefusedRatingsAndModeKeepTheirValues) {
    // Valid ratings are stored first, so that a refused line which reset them to 0 would be
    // noticed.
    interpret_captured("rating 2100 1900");
    ASSERT_EQ(ComputerRating, 2100);
    interpret_captured("rating x");
    EXPECT_EQ(ComputerRating, 2100);
    EXPECT_EQ(OpponentRating, 1900);
    interpret_captured("xboard zzz");
    // An unknown word after "xboard" is refused and does not count as the bare command, which
    // would switch the mode on.
    EXPECT_FALSE(FlagSet(XboardMode));
    interpret_captured("xboard on");
    EXPECT_TRUE(FlagSet(XboardMode));
    // The adapter gets the bare word: "on" is understood by the front end alone.
    EXPECT_STREQ(last_result().send, "xboard");
    interpret_captured("xboard off");
    EXPECT_FALSE(FlagSet(XboardMode));
}

// The edges of what is taken are taken.
TEST_F(BadArgumentTest, LimitsAreTaken) {
    // Zero is the lowest value "st" takes. It also sets the stored increment to 0, which the
    // "level" line at the end of this test prints.
    EXPECT_EQ(interpret_captured("st 0"), "");
    EXPECT_STREQ(last_result().send, "st 0");
    EXPECT_EQ(interpret_captured("depth 1"), "Search to a depth of 1\n");
    EXPECT_EQ(interpret_captured("memory 4"), "");
    // Setting the size is followed by a question for it, so the adapter gets two lines for the one
    // typed.
    EXPECT_STREQ(last_result().send, "memory 4\nmemory");
    EXPECT_EQ(interpret_captured("memory 1024"), "");
    EXPECT_STREQ(last_result().send, "memory 1024\nmemory");
    // MIN:SEC is taken and read as before: its minutes, and there the reading stops.
    EXPECT_EQ(interpret_captured("level 40 5:30 2"), "Time Control: 40 moves in 300.00 secs\n"
                                                     "Fischer increment of 0 seconds\n");
    // The typed increment of 2 is not read, because the scan stops at the colon, and the 0 printed
    // above is the value stored before. The adapter still gets the line as typed.
    EXPECT_STREQ(last_result().send, "level 40 5:30 2");
}

// ---------------------------------------------------------------------------
// Help

// The list as it begins; the commands added since follow on the last line.
const std::string COMMAND_LIST =
    "List of commands: (help COMMAND to get more help)\n"
    "quit  exit  help  book  version  pgnsave  pgnload  force  manual  \n"
    "white  black  go  post  nopost  name  result  activate  rating  \n"
    "new  time  hash  memory  null  xboard  depth  level  load  epdload  \n"
    "save  epdsave  switch  solve  solveepd  remove  undo  usage  \n"
    "show  test  bk  ";

struct HelpCase {
    const char* name;
    // The word given after "help". An empty one asks for the list of commands.
    const char* topic;
    std::string prints;
    bool listFollows = false; // prints is followed by the rest of the list
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

// Calls PrintHelp directly, so these tests depend on no game state and need no set-up.
class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, PrintsEntry) {
    const HelpCase& c = GetParam();
    ::testing::internal::CaptureStdout();
    PrintHelp(c.topic);
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The list goes on after the text given here, so such rows compare only its beginning. The
    // others compare the whole entry, trailing blanks included.
    if (c.listFollows)
        EXPECT_EQ(printed.substr(0, c.prints.size()), c.prints) << printed;
    else
        EXPECT_EQ(printed, c.prints);
}

// The lookup takes the first header that begins with the topic, so "s" finds "save" although other
// commands begin with that letter too. Case counts, and a topic without an entry is answered with
// a message followed by the list.
INSTANTIATE_TEST_SUITE_P(
    Entries, HelpTest,
    ::testing::Values(
        HelpCase{"ForceSharesWithManual", "force",
                 "force\n Makes the program stop moving. You may now enter moves\n"
                 " to reach some position in the future.\n \n"},
        HelpCase{"ManualItself", "manual",
                 "manual\n Makes the program stop moving. You may now enter moves\n"
                 " to reach some position in the future.\n \n"},
        HelpCase{"PrefixFindsFirstHeader", "s",
                 "save\n Saves game position into EPD format from memory to disk.\n"},
        HelpCase{"LoadSharesWithEpdload", "load",
                 "load\n Loads a position in EPD format from disk into memory.\n"},
        HelpCase{"HeaderWithArguments", "level",
                 "level MOVES MINUTES INCREMENT\n"
                 " Sets time control to be MOVES in MINUTES with each move giving\n"
                 " an INCREMENT (in seconds, i.e. Fischer-style clock).\n"},
        HelpCase{"DescriptionKeepsTrailingBlank", "depth",
                 "depth N\n Sets the program to look N ply (half-moves) deep for every\n"
                 " search it performs. If there is a checkmate or other condition\n"
                 " that does not allow that depth, then it will not be \n"},
        HelpCase{"LastEntry", "bk", "bk\n show moves from opening book.\n"},
        HelpCase{"CaseMatters", "Quit", "Help for command Quit not found\n\n" + COMMAND_LIST, true},
        HelpCase{"NoTopicListsCommands", "", COMMAND_LIST, true},
        HelpCase{"CommandWithArgument", "st",
                 "st N\n Sets the time to think for every move to N seconds\n"}),
    [](const ::testing::TestParamInfo<HelpCase>& param_info) {
        return std::string(param_info.param.name);
    });

// Every command the console takes has help of its own: "help WORD" finds
// that command's entry (no earlier header shadows it), each line of the text
// begins with a blank, and the list names the word.
TEST(HelpTable, EveryCommandHasItsOwnEntryAndIsListed) {
    ::testing::internal::CaptureStdout();
    // The list is captured once and then read word by word alongside the command table, which
    // checks its order as well as its contents.
    PrintHelp("");
    std::fflush(stdout);
    std::istringstream list(::testing::internal::GetCapturedStdout());
    std::string listed;
    std::getline(list, listed); // the list's title
    int rows = 0;
    // The table is walked by index until an entry without a word marks its end.
    for (; CommandCompletion(rows).word != nullptr; ++rows) {
        const std::string word = CommandCompletion(rows).word;
        // If the list runs out early, the extraction fails and leaves the string as it was.
        // Clearing it first keeps the previous word from being shown as the one read.
        listed.clear();
        list >> listed;
        EXPECT_EQ(listed, word);
        ::testing::internal::CaptureStdout();
        PrintHelp(word.c_str());
        std::fflush(stdout);
        const std::string entry = ::testing::internal::GetCapturedStdout();
        // The first line of an entry is its header, the command with any arguments, and the text
        // starts after this line feed.
        const std::size_t header = entry.find('\n');
        ASSERT_NE(header, std::string::npos) << word;
        // After the word the header must either end or go on with a blank. "level MOVES MINUTES
        // INCREMENT" thus counts for "level", but a longer command that merely begins with the
        // word does not.
        EXPECT_TRUE(entry.compare(0, word.size(), word) == 0 &&
                    (header == word.size() || entry[word.size()] == ' '))
            << word << " finds " << entry.substr(0, header);
        // Asks for at least two characters after the header's line feed, the leading blank and
        // something behind it. For "bk" the line feed is at index 2, so the entry must be longer
        // than 4.
        ASSERT_GT(entry.size(), header + 2) << word << " has no text";
        // Steps from line to line by going one past the next line feed. After the last line that
        // is the entry's size, which ends the loop.
        for (std::size_t line = header + 1; line < entry.size();
             line = entry.find('\n', line) + 1) {
            EXPECT_EQ(entry[line], ' ') << word << ": " << entry;
            // Without a closing line feed the search would return npos, and adding 1 wraps it to
            // 0, so the loop would start again at the header and never end. Hence the failure and
            // the break.
            if (entry.find('\n', line) == std::string::npos) {
                ADD_FAILURE() << word << ": text not ended by a line feed";
                break;
            }
        }
    }
    // Guards against a walk that ends too soon: with an empty table the loop above would check
    // nothing and pass.
    EXPECT_GE(rows, 57);
    // Every listed word was consumed by a table row, so one more successful read means that the
    // list names something the table lacks.
    EXPECT_FALSE(list >> listed) << "listed beyond the table: " << listed;
}

// ---------------------------------------------------------------------------
// Channel and game flow

// Pipes in place of the console (standard input) and the adapter.
class ChannelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }

    // The order matters: the pipes must exist before standard input and the channel are pointed at
    // them, and only then can the handlers be run to clear old input.
    void SetUp() override {
        FreshGame();
        ASSERT_EQ(pipe(console), 0);
        ASSERT_EQ(pipe(toAdapter), 0);
        ASSERT_EQ(pipe(fromAdapter), 0);
        // Lets Sent() stop when the pipe is empty. A blocking read would hang there, since the
        // write end stays open in this same process.
        fcntl(toAdapter[0], F_SETFL, O_NONBLOCK);
        savedStdin = dup(0);
        // The front end reads the console from descriptor 0, so the pipe takes its place. The
        // duplicate made just before is what TearDown puts back.
        ASSERT_EQ(dup2(console[0], 0), 0);
        // The descriptor to write to comes first, then the one to read from.
        SetEngineChannel(toAdapter[1], fromAdapter[0]);
        Drain(); // whatever an earlier test left pending
        // Set after Drain, whose passes may have changed it. Tests that expect the prompt to be
        // withheld start from true.
        PromptWanted = true;
    }

    void TearDown() override {
        // Standard input is restored before the pipes are closed, so later tests do not read from
        // a pipe whose writer is gone.
        dup2(savedStdin, 0);
        close(savedStdin);
        for (int* p : {console, toAdapter, fromAdapter}) {
            close(p[0]);
            close(p[1]);
        }
    }

    // Writer and reader are the same thread, so the text has to fit in the pipe: a write that
    // filled it would block for good. The assertion leaves only this helper, not the calling test.
    void Type(const std::string& text) {
        ASSERT_EQ(write(console[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void AdapterSays(const std::string& text) {
        ASSERT_EQ(write(fromAdapter[1], text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }

    // What the front end has sent to the adapter since the last call.
    std::string Sent() {
        std::string text;
        char buffer[8192];
        ssize_t n;
        // Reads until the non-blocking pipe reports that nothing is left, which makes n negative.
        // The text is consumed, so each call returns only what was sent after the previous one.
        while ((n = read(toAdapter[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    // One console line: read, interpreted and sent; returns what it printed.
    std::string UserPass() {
        ::testing::internal::CaptureStdout();
        // Takes in whatever has been typed. HandleUserLine then deals with at most one complete
        // line, and the rest waits for later passes, so several typed lines need several calls.
        PollConsole();
        HandleUserLine();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    // The counterpart of UserPass for the other pipe: one line from the adapter is read and
    // handled, and what the user would see of it is returned.
    std::string AdapterPass() {
        ::testing::internal::CaptureStdout();
        PollAdapter();
        HandleAdapterLine();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    void Drain() {
        ::testing::internal::CaptureStdout();
        // Input can be left over in the front end's own buffers, which outlive the pipes of the
        // earlier test. Each round handles one line from either side.
        for (int i = 0; i < 4; ++i) {
            PollConsole();
            HandleUserLine();
            PollAdapter();
            HandleAdapterLine();
        }
        std::fflush(stdout);
        ::testing::internal::GetCapturedStdout();
        // Throws away what the drained lines made the front end send, so that the test's first
        // Sent() holds only its own traffic.
        Sent();
        // Comes last because the drained lines may themselves have played moves or changed modes.
        FreshGame();
    }

    // As pipe() fills them, index 0 is the end to read from and index 1 the end to write to, for
    // all three pairs.
    int console[2];
    int toAdapter[2];
    int fromAdapter[2];
    int savedStdin = -1;
};

TEST_F(ChannelTest, OneConsoleLinePerPassEachAfterTheTimeLines) {
    Type("ping 1\nping 2\n");
    // Each handled line first prints both clocks, then its answer. Only the first of the two typed
    // lines is answered in this pass.
    EXPECT_EQ(UserPass(), "TimeLimit[0] = 0\nTimeLimit[1] = 0\npong 1\n");
    EXPECT_EQ(Sent(), "ping 1\n");
    EXPECT_EQ(UserPass(), "TimeLimit[0] = 0\nTimeLimit[1] = 0\npong 2\n");
    EXPECT_EQ(Sent(), "ping 2\n");
    // With no line waiting, a pass prints nothing at all, not even the clocks.
    EXPECT_EQ(UserPass(), "");
    EXPECT_EQ(Sent(), "");
}

TEST_F(ChannelTest, PartialLineWaitsForItsLineFeed) {
    Type("ping");
    // Text without a line feed is kept and not interpreted. The next pass joins " 5" to it and
    // sees "ping 5".
    EXPECT_EQ(UserPass(), "");
    EXPECT_EQ(Sent(), "");
    Type(" 5\n");
    EXPECT_EQ(UserPass(), "TimeLimit[0] = 0\nTimeLimit[1] = 0\npong 5\n");
    EXPECT_EQ(Sent(), "ping 5\n");
}

TEST_F(ChannelTest, SeveralLineCommandGoesOutInOneWrite) {
    Type("undo\n");
    UserPass();
    // The interpreter's two commands reach the adapter in order, the last one now ended by a line
    // feed too.
    EXPECT_EQ(Sent(), "force\nundo\n");
    EXPECT_TRUE(PromptWanted);
}

TEST_F(ChannelTest, MoveAfterUndoIsFollowedByGoBeforeThePendingText) {
    // "undo" leaves a "go" owed, "e4" is the move that pays it, and the ping is there to show that
    // typed text survives the inserted command.
    Type("undo\ne4\nping 9\n");
    UserPass();
    Sent();
    // The move's pass reads everything typed so far; the move is sent, then
    // "go" is interpreted ahead of the rest, which is kept.
    const std::string moved = UserPass();
    EXPECT_NE(moved.find("1. e4\n"), std::string::npos) << moved;
    // Only the move has gone out so far. The owed "go" is interpreted as a line of its own in the
    // next pass.
    EXPECT_EQ(Sent(), "e2e4\n");
    // The engine is to answer the move, so no prompt may appear until it has.
    EXPECT_FALSE(PromptWanted);
    // The debt is cleared when the "go" is queued, or every later move would be followed by
    // another one.
    EXPECT_FALSE(AutoGoPending);
    EXPECT_EQ(UserPass(), "TimeLimit[0] = 0\nTimeLimit[1] = 0\n");
    EXPECT_EQ(Sent(), "go\n");
    EXPECT_EQ(UserPass(), "TimeLimit[0] = 0\nTimeLimit[1] = 0\npong 9\n");
    EXPECT_EQ(Sent(), "ping 9\n") << "the ping typed after the move is kept";
    EXPECT_EQ(UserPass(), "");
    EXPECT_EQ(Sent(), "");
}

TEST_F(ChannelTest, AdapterMoveAtTheConsoleShowsBoardAndSan) {
    Type("e4\n");
    UserPass();
    EXPECT_FALSE(PromptWanted);
    AdapterSays("move e7e5\n");
    const std::string shown = AdapterPass();
    // After Black's answer White is to move, and the board's heading says so.
    EXPECT_EQ(shown.substr(0, 8), "\nwhite  ") << shown;
    // The text closes with the move in SAN, though the adapter gave it in coordinates. These last
    // 18 characters include the two line feeds before it and the one after.
    EXPECT_EQ(shown.substr(shown.size() - 18), "\n\nMy move is : e5\n") << shown;
    EXPECT_TRUE(PromptWanted);
    // Two half-moves are recorded, so the last has index 1.
    EXPECT_EQ(PromptPly, 1);
    EXPECT_EQ(PromptSide, WHITE);
    EXPECT_STREQ(GameHistory[1].san, "e5");
    ::testing::internal::CaptureStdout();
    PrintPrompt();
    // One move of each side is complete, so White is asked for move 2.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "White (2) : ");
}

TEST_F(ChannelTest, AdapterMoveInEngineMode) {
    // The flag is set directly, so no "xboard" line is sent to the adapter and no pass is spent on
    // it.
    FrontFlags |= XboardMode;
    Type("e4\n");
    UserPass();
    AdapterSays("move e7e5\n");
    // In engine mode there is no board and the move stays in coordinates, where the console would
    // show "e5".
    EXPECT_EQ(AdapterPass(), "1. ... e7e5\nMy move is : e7e5\n");
    ::testing::internal::CaptureStdout();
    PrintPrompt();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ChannelTest, PromptFollowsTheBoardAfterGo) {
    Type("force\ne4\ngo\n");
    UserPass();
    UserPass();
    // Two passes have handled "force" and "e4". In manual mode the prompt moves on to Black at
    // once, as no answer is awaited.
    EXPECT_EQ(PromptSide, BLACK);
    UserPass();
    EXPECT_FALSE(PromptWanted);
    // "go" changes who plays the side but not whose turn it is, so the prompt's side stays Black
    // until the engine's move arrives.
    EXPECT_EQ(PromptSide, BLACK);
    AdapterSays("move e7e5\n");
    AdapterPass();
    EXPECT_EQ(PromptSide, WHITE);
    EXPECT_EQ(PromptPly, 1);
}

TEST_F(ChannelTest, AdapterLinesOtherThanLegalMovesPassUnchanged) {
    // A pawn cannot go from e2 to e5, so the move is neither played nor shown, and the history
    // stays empty.
    AdapterSays("move e2e5\n");
    EXPECT_EQ(AdapterPass(), "");
    EXPECT_EQ(HistoryIndex, -1);
    // Begins with the letters of "move" but is another word. It prints nothing either, and it must
    // not be taken for a move.
    AdapterSays("movement\n");
    EXPECT_EQ(AdapterPass(), "");
    AdapterSays("Illegal move: Qh5\n");
    EXPECT_EQ(AdapterPass(), "Illegal move: Qh5\n");
    AdapterSays("7 +25 120 45000 e2e4 e7e5");
    // The adapter's side buffers partial lines as the console's does: nothing is shown until the
    // line feed arrives, then the joined line appears once.
    EXPECT_EQ(AdapterPass(), "");
    AdapterSays(" Nf3\n");
    EXPECT_EQ(AdapterPass(), "7 +25 120 45000 e2e4 e7e5 Nf3\n");
}

TEST_F(ChannelTest, OverlongLinesAreDiscardedBothWays) {
    // A line longer than the buffer, followed by a good one, shows that reading resumes at the
    // right place after the discard.
    Type(std::string(BUF_SIZE + 100, 'x') + "\nping 4\n");
    std::string shown;
    // An overlong line takes more than one pass to get through, so more passes are made than there
    // are lines. A pass that finds nothing adds no text.
    for (int i = 0; i < 4; ++i)
        shown += UserPass();
    EXPECT_NE(shown.find("Input line too long: discarded.\n"), std::string::npos) << shown;
    // Had the tail of the discarded line been interpreted, it would have come back as an invalid
    // move.
    EXPECT_EQ(shown.find("Invalid move"), std::string::npos) << shown;
    EXPECT_NE(shown.find("pong 4\n"), std::string::npos) << shown;
    EXPECT_EQ(Sent(), "ping 4\n");

    AdapterSays(std::string(BUF_SIZE * 2, 'y') + "\npong 4\n");
    shown.clear();
    for (int i = 0; i < 5; ++i)
        shown += AdapterPass();
    // Although the line is twice the buffer's size, it is reported once, and the whole output is
    // compared to make sure no piece of it slips through.
    EXPECT_EQ(shown, "Adapter line too long: discarded.\npong 4\n");
}

TEST_F(ChannelTest, LongestLineThatFitsIsTaken) {
    // With its line feed this line is BUF_SIZE - 1 bytes long. It must be echoed in full by the
    // answer, which shows that nothing was cut off.
    Type(std::string(BUF_SIZE - 2, 'z') + "\n");
    const std::string shown = UserPass();
    EXPECT_NE(shown.find("Invalid move: " + std::string(BUF_SIZE - 2, 'z') + "\n"),
              std::string::npos);
    EXPECT_EQ(shown.find("too long"), std::string::npos);
}

TEST_F(ChannelTest, AdapterMovePastTheHistoryIsRefused) {
    ::testing::internal::CaptureStdout();
    // Fills the history through the interpreter and not through the pipes, so nothing of these
    // moves is left waiting in the channel.
    for (const std::string& line : KnightShuffle(MAX_HISTORY))
        interpret(line);
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(HistoryIndex, MAX_HISTORY - 1);
    // The knights are home again and White is to move, so g1f3 is legal and only the full history
    // can refuse it. The adapter's moves are held to the same limit as the user's.
    AdapterSays("move g1f3\n");
    EXPECT_EQ(AdapterPass(), std::string(HISTORY_FULL_MESSAGE) + "\n");
    EXPECT_EQ(HistoryIndex, MAX_HISTORY - 1);
}

} // namespace
