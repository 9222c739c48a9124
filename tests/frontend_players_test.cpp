// Game logs and the players file in a scratch directory: the numbered slots,
// what the log receives, "result" closing the game, the players file kept
// whole through every update, and the "list" orders with their pause.
#include "tests/support/files.h"
#include "tests/support/frontend_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/players.h"

using namespace frontend;

namespace {

using test_support::captured_stdout;
using test_support::interpret;
using test_support::read_file;
using test_support::write_file;

// Uses lstat, so a symbolic link counts as present even when its target is missing. With stat a
// dangling link in a slot would look like a free name.
bool Exists(const std::string& name) {
    struct stat info;
    return lstat(name.c_str(), &info) == 0;
}

class PlayersTest : public ::testing::Test {
  protected:
    // googletest runs this once per suite, and the parameterized fixtures derived from this class
    // form suites of their own, so the tables are set up more than once in one process.
    static void SetUpTestSuite() { InitFrontTables(); }

    // The front end keeps its state in globals that outlive a test, so each one used here is put
    // back to a known value. The scratch directory comes first because the tests use relative file
    // names. An ASSERT that fails here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(test_support::enter_scratch_dir(work_, "players"));
        FrontFlags = 0;
        ResetLogStream();
        ResetFrontBoard();
        ComputerSide = BLACK;
        ComputerRating = OpponentRating = 0;
        SetOpponentName("");
    }

    void TearDown() override {
        // With no log open LogStream is stdout itself, and closing that would silence the rest of
        // the test program. The reset on the next line keeps a closed stream from staying in the
        // global.
        if (LogStream != stdout) std::fclose(LogStream);
        ResetLogStream();
        ASSERT_TRUE(test_support::leave_scratch_dir(work_));
    }

    test_support::WorkingDir work_;
};

// ---------------------------------------------------------------------------
// Log slots

TEST_F(PlayersTest, NameOpensTheFirstFreeSlotAndResultWritesItsGameFile) {
    // Numbers 0 and 1 are taken by their logs and number 2 by its game file, so the first number
    // with both names free is 3.
    write_file("log.000", "old\n");
    write_file("log.001", "old\n");
    // A slot is free only when its game file is free too.
    write_file("game.002", "[Event \"earlier\"]\n\n*\n\n");
    OpenGameLog();
    EXPECT_STREQ(LogFileName, "log.003");
    EXPECT_STREQ(GameFileName, "game.003");
    EXPECT_FALSE(Exists("log.002"));
    ASSERT_NE(LogStream, stdout);
    // The name has to be set before the game is finished. With an empty one FinishGame also prints
    // that the result is not counted, and the exact comparison below would fail.
    SetOpponentName("Fred");
    const std::string printed = captured_stdout([] { FinishGame("0-1"); });
    EXPECT_EQ(printed, "Save to game.003\n");
    // Finishing the game closes the log and hands the stream back to standard output, so the log
    // can be read whole below.
    EXPECT_EQ(LogStream, stdout);
    const std::string game = read_file("game.003");
    EXPECT_EQ(game.find("[Event "), 0u) << "a file of its own: " << game;
    EXPECT_NE(game.find("[Result \"0-1\"]"), std::string::npos) << game;
    EXPECT_EQ(read_file("log.003"), "result: 0-1\n");
    EXPECT_EQ(read_file("log.000"), "old\n");
    EXPECT_EQ(read_file("game.002"), "[Event \"earlier\"]\n\n*\n\n");
}

TEST_F(PlayersTest, ALinkInASlotIsNeverFollowed) {
    // Links by either name, to a missing file or to one that is there.
    ASSERT_EQ(symlink("planted-target", "log.000"), 0);
    // Slot 0 is blocked by a dangling log link, slot 1 by a dangling game link and slot 2 by a
    // game link to a real file, which leaves 3 as the first free number.
    ASSERT_EQ(symlink("planted-target", "game.001"), 0);
    write_file("kept", "kept\n");
    ASSERT_EQ(symlink("kept", "game.002"), 0);
    OpenGameLog();
    EXPECT_STREQ(LogFileName, "log.003");
    // In slots 1 and 2 the log name itself was free. The search must not leave an empty log behind
    // when the game name turns out to be taken.
    EXPECT_FALSE(Exists("log.001"));
    EXPECT_FALSE(Exists("log.002"));
    captured_stdout([] { FinishGame("1-0"); });
    // Opening a dangling link for writing would create its target, so the missing target shows
    // that the link was not written through.
    EXPECT_FALSE(Exists("planted-target"));
    EXPECT_EQ(read_file("kept"), "kept\n");
    EXPECT_NE(read_file("game.003").find("[Result \"1-0\"]"), std::string::npos);
}

// A link put in the game file's place while the game is played is not
// followed either: the game is not saved, and says so.
TEST_F(PlayersTest, ALinkPlantedDuringTheGameIsNotFollowed) {
    OpenGameLog();
    ASSERT_STREQ(GameFileName, "game.000");
    write_file("kept", "kept\n");
    // symlink fails on a name that exists, so this success also shows that OpenGameLog picks the
    // game file's name without creating the file.
    ASSERT_EQ(symlink("kept", "game.000"), 0);
    const std::string printed = captured_stdout([] { FinishGame("1-0"); });
    // The failed save does not end the work of FinishGame: it still goes on to the players file,
    // where the empty name from SetUp gives the last message.
    EXPECT_EQ(printed, "Save to game.000\nCannot write to file game.000\n"
                       "No opponent name: the result is not counted in players.dat.\n");
    EXPECT_EQ(read_file("kept"), "kept\n");
}

TEST_F(PlayersTest, AllSlotsTakenKeepsTheStreamAsItWas) {
    OpenGameLog();
    ASSERT_STREQ(LogFileName, "log.000");
    std::FILE* open = LogStream;
    // The first OpenGameLog made log.000, so filling 001 to 999 occupies all thousand three-digit
    // names.
    for (int i = 1; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "log.%03d", i);
        write_file(name, "");
    }
    ::testing::internal::CaptureStderr();
    OpenGameLog();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Could not create logfile, all slots occupied.\n"
                      "You may consider deleting or renaming your existing logfiles.\n");
    // The search for a slot must fail before the current log is given up. The stream and both
    // names still belong to slot 0, so a running game can go on logging.
    EXPECT_EQ(LogStream, open);
    EXPECT_STREQ(LogFileName, "log.000");
    EXPECT_STREQ(GameFileName, "game.000");
}

TEST_F(PlayersTest, ASecondNameClosesTheFirstLogWhole) {
    OpenGameLog();
    std::fprintf(LogStream, "first game\n");
    OpenGameLog();
    EXPECT_STREQ(LogFileName, "log.001");
    EXPECT_EQ(read_file("log.000"), "first game\n");
    std::fprintf(LogStream, "second game\n");
    // The second log is still open at this point, so its text can be read back only because the
    // finished line has already been flushed.
    EXPECT_EQ(read_file("log.001"), "second game\n") << "the log is written line by line";
}

TEST_F(PlayersTest, ALogThatCannotBeCreatedLeavesStandardOutput) {
    // A directory removed under the program: nothing can be created in it.
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    // The process stays inside the directory after it is removed. Path lookups for new files there
    // then fail with "No such file or directory", whatever the user's permissions, so the test
    // also works for root.
    ASSERT_EQ(rmdir("../gone"), 0);
    ::testing::internal::CaptureStderr();
    OpenGameLog();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Failed to open log.000 for writing: No such file or directory\n");
    EXPECT_EQ(LogStream, stdout);
    const std::string printed = captured_stdout([] { FinishGame("1-0"); });
    EXPECT_EQ(printed, "") << "no log open: result does nothing more";
    // The working directory no longer exists, so the way back has to be the stored path, and it
    // has to be taken before TearDown leaves the scratch directory.
    ASSERT_EQ(chdir(work_.dir.c_str()), 0);
}

TEST_F(PlayersTest, ConsoleGameFillsLogGameFileAndPlayersFile) {
    const std::string printed = captured_stdout([] {
        interpret("name Fred Blogs");
        EXPECT_STREQ(test_support::last_result().send, "name Fred Blogs");
        interpret("e4");
        interpret("rating 2100 1900");
        interpret("result 1-0 {White mates}");
        EXPECT_STREQ(test_support::last_result().send, "result 1-0 {White mates}");
        // The first result closed the log, so this repeat must do nothing. A second save would
        // print another line, and a second count would turn the row below into "FredBlogs 2 0 0".
        interpret("result 1-0 {White mates}");
    });
    EXPECT_STREQ(OpponentName, "Fred Blogs");
    EXPECT_EQ(printed, "1. e4\nSave to game.000\n") << "the board went to the log";
    const std::string log = read_file("log.000");
    // Comparing with position 0 means that the log begins with the move and the board after it.
    // Only the move line is echoed to the console.
    EXPECT_EQ(log.find("1. e4\n\nblack  KQkq  e3\n"), 0u) << log;
    EXPECT_NE(log.find("\nmy rating = 2100, opponent rating = 1900\nresult: 1-0 {White mates}\n"),
              std::string::npos)
        << log;
    const std::string game = read_file("game.000");
    // ComputerSide is BLACK from SetUp, so the opponent gets the White tag. The "rating" order
    // gives the program's rating first, which puts 2100 under BlackELO and 1900 under WhiteELO.
    EXPECT_NE(
        game.find("[White \"Fred Blogs\"]\n[Black \"Quarn Chess 6.0.2\"]\n[WhiteELO \"1900\"]\n"
                  "[BlackELO \"2100\"]\n[Result \"1-0\"]\n\n1. e4 {White mates} 1-0\n\n"),
        std::string::npos)
        << game;
    EXPECT_EQ(read_file("players.dat"), "FredBlogs 1 0 0\n");
}

// The rating line goes to whatever LogStream is. No name was given here, so no log is open and the
// line appears on standard output.
TEST_F(PlayersTest, RatingWithoutALogGoesToTheConsole) {
    const std::string printed = captured_stdout([] { interpret("rating 1 2"); });
    EXPECT_EQ(printed, "my rating = 1, opponent rating = 2\n");
}

// ---------------------------------------------------------------------------
// The players file

struct UpdateCase {
    const char* name;
    // A missing file needs a marker of its own, because an empty string would stand for an
    // existing file with no content.
    std::string before; // players.dat before, "<none>" for no file
    const char* player;
    const char* result;
    std::string after;
};
// googletest finds this function by argument-dependent lookup and uses it when it describes a
// parameter. Without it a failure would show the bytes of the struct.
void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateTest : public PlayersTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateTest, CountsTheGameAndKeepsEveryLine) {
    const UpdateCase& c = GetParam();
    if (c.before != "<none>") write_file("players.dat", c.before);
    bool updated = false;
    const std::string printed =
        captured_stdout([&] { updated = UpdatePlayers(c.player, c.result, WHITE); });
    EXPECT_TRUE(updated) << printed;
    EXPECT_EQ(printed, "");
    // The whole file is compared, so the order of the rows and the lines that are no rows count as
    // much as the updated figures.
    EXPECT_EQ(read_file("players.dat"), c.after);
    EXPECT_EQ(test_support::list_dir("."), std::vector<std::string>{"players.dat"})
        << "no temporary file left";
}

// Each row has one loss and so a file key of 0. A new player with one draw also has key 0, and
// rows with equal keys keep their order, which puts "Fresh" last.
std::string ManyRows(int n) {
    std::string rows;
    for (int i = 0; i < n; ++i)
        rows.append("P").append(std::to_string(i)).append(" 0 1 0\n");
    return rows;
}

// The expected files follow one rule: rows by descending file key, equal keys in their old order,
// then the other lines unchanged. With "A 0 1 0" and "B 2 0 0", a loss for A gives keys 0 and 1,
// so B moves to the front. A count too large for an int, or the sixty-letter name, makes a line no
// row: it is kept as text, and a player of that name starts a new row. A count already at
// 2147483647 stays there instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateTest,
    ::testing::Values(
        UpdateCase{"NewFileBlanksRemoved", "<none>", "Fred Blogs", "1-0 {mate}",
                   "FredBlogs 1 0 0\n"},
        UpdateCase{"OtherWhiteSpaceRemovedToo", "<none>", "Fred\tBlogs ", "1-0",
                   "FredBlogs 1 0 0\n"},
        UpdateCase{"LossInSecondColumn", "Fred 1 2 3\n", "Fred", "0-1", "Fred 1 3 3\n"},
        UpdateCase{"DrawInThirdColumn", "Fred 1 2 3\n", "Fred", "1/2-1/2", "Fred 1 2 4\n"},
        UpdateCase{"UnfinishedInThirdColumn", "Fred 1 2 3\n", "Fred", "*", "Fred 1 2 4\n"},
        UpdateCase{"RowNameThatBeginsTheKeyTakesTheGame", "Fred 0 0 0\n", "FredBlogs", "1-0",
                   "Fred 1 0 0\n"},
        UpdateCase{"LongerRowNameIsAnotherPlayer", "FredBlogs 0 0 0\n", "Fred", "1-0",
                   "Fred 1 0 0\nFredBlogs 0 0 0\n"},
        UpdateCase{"SortedByFileKey", "A 0 1 0\nB 2 0 0\n", "A", "0-1", "B 2 0 0\nA 0 2 0\n"},
        UpdateCase{"LinesThatAreNoRowsAreKeptAfterTheRows",
                   "garbage line\nFred 1 0 0\nonly 1 2\n\nBob 0 0 1\n" + std::string(60, 'N') +
                       " 1 1 1\n",
                   "Bob", "1-0",
                   "Fred 1 0 0\nBob 1 0 1\ngarbage line\nonly 1 2\n\n" + std::string(60, 'N') +
                       " 1 1 1\n"},
        UpdateCase{"CountsOutOfRangeAreNoRow", "Fred 99999999999 0 0\n", "Fred", "1-0",
                   "Fred 1 0 0\nFred 99999999999 0 0\n"},
        UpdateCase{"CountsStopAtTheLargest", "Fred 2147483647 0 0\n", "Fred", "1-0",
                   "Fred 2147483647 0 0\n"},
        UpdateCase{"LastRowWithoutLineFeed", "Fred 1 0 0", "Fred", "1-0", "Fred 2 0 0\n"},
        UpdateCase{"CarriageReturnsRead", "Fred 1 0 0\r\nBob 0 1 0\r\n", "Bob", "0-1",
                   "Fred 1 0 0\nBob 0 2 0\n"},
        UpdateCase{"NoRowLimit", ManyRows(600), "Fresh", "1/2-1/2",
                   ManyRows(600) + "Fresh 0 0 1\n"}),
    [](const ::testing::TestParamInfo<UpdateCase>& param_info) {
        // The returned text becomes part of the test's name, so each case needs a unique name made
        // of letters, digits or underscores.
        return std::string(param_info.param.name);
    });

TEST_F(PlayersTest, AFileThatCannotBeReadIsNotRewritten) {
    // A directory under this name exists but cannot be read as a file. That must not be taken for
    // a missing file, which would start a new one.
    ASSERT_EQ(mkdir("players.dat", 0755), 0);
    write_file("players.dat/inside", "kept\n");
    // Starts as true so that the false expected below has to come from the call.
    bool updated = true;
    const std::string printed =
        captured_stdout([&] { updated = UpdatePlayers("Fred", "1-0", WHITE); });
    EXPECT_FALSE(updated);
    EXPECT_EQ(printed, "Cannot read players.dat (Is a directory): the result is not counted.\n");
    EXPECT_EQ(read_file("players.dat/inside"), "kept\n");
    EXPECT_EQ(test_support::list_dir("."), std::vector<std::string>{"players.dat"});
}

TEST_F(PlayersTest, AFailedWriteIsReported) {
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    // In a removed directory players.dat is simply missing, which is the normal case of a first
    // game. Reading therefore raises no complaint and the failure comes at the write.
    ASSERT_EQ(rmdir("../gone"), 0);
    bool updated = true;
    const std::string printed =
        captured_stdout([&] { updated = UpdatePlayers("Fred", "1-0", WHITE); });
    EXPECT_FALSE(updated);
    EXPECT_EQ(printed, "Cannot write to file players.dat\n");
    ASSERT_EQ(chdir(work_.dir.c_str()), 0);
}

TEST_F(PlayersTest, AnEmptyNameCountsNothing) {
    write_file("players.dat", "Fred 1 0 0\n");
    bool updated = true;
    // White space is removed from names before they are used, so a blank and a tab leave an empty
    // key, which is refused before the file is changed.
    const std::string printed =
        captured_stdout([&] { updated = UpdatePlayers(" \t", "1-0", WHITE); });
    EXPECT_FALSE(updated);
    EXPECT_EQ(printed, "No opponent name: the result is not counted in players.dat.\n");
    EXPECT_EQ(read_file("players.dat"), "Fred 1 0 0\n");
}

TEST_F(PlayersTest, RewriteKeepsTheFileMode) {
    write_file("players.dat", "Fred 1 0 0\n");
    // A replacement file created afresh would take its mode from the umask, commonly giving 0644,
    // so 0640 shows whether the old mode is carried over.
    ASSERT_EQ(chmod("players.dat", 0640), 0);
    ASSERT_TRUE(UpdatePlayers("Fred", "1-0", WHITE));
    struct stat info;
    ASSERT_EQ(stat("players.dat", &info), 0);
    // st_mode also holds the file type, and the mask leaves just the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The counts are the named player's, by the colour that player had.
TEST_F(PlayersTest, ResultsCountFromThePlayersSide) {
    struct Game {
        // The colour of the named player, not of the program.
        int side;
        const char* result;
    };
    // The first two games are wins for Bob, the next three are losses, and the draw and the
    // unfinished game both go to the third column, which gives 2 3 2. Words in braces after the
    // result must not affect the count.
    const Game games[] = {{WHITE, "1-0 {White mates}"},
                          {BLACK, "0-1 {Black mates}"},
                          {WHITE, "0-1"},
                          {BLACK, "1-0 {White mates}"},
                          {BLACK, "1-0"},
                          {BLACK, "1/2-1/2 {Stalemate}"},
                          {WHITE, "*"}};
    for (const Game& game : games)
        ASSERT_TRUE(UpdatePlayers("Bob", game.result, game.side)) << game.result;
    EXPECT_EQ(read_file("players.dat"), "Bob 2 3 2\n");
}

// Through "result" at the console: the side the program played decides.
TEST_F(PlayersTest, ConsoleResultCountsTheOpponentsColour) {
    for (int side : {WHITE, BLACK}) {
        captured_stdout([&] {
            interpret("new");
            interpret("name Bob");
            // Set after "new" and "name", so that neither order can change it before "result"
            // reads it.
            ComputerSide = side; // as "go" leaves it
            // The program wins in both rounds, once as White and once as Black. Bob has the other
            // colour each time, so both games go to his loss column.
            interpret(side == WHITE ? "result 1-0 {White mates}" : "result 0-1 {Black mates}");
        });
    }
    EXPECT_EQ(read_file("players.dat"), "Bob 0 2 0\n") << "both games lost by Bob";
}

// Processes counting at once in one directory: every game is counted.
TEST_F(PlayersTest, ProgramsUpdatingAtOnceLoseNoRow) {
    constexpr int PROCESSES = 6;
    constexpr int GAMES = 25;
    // The pipe is a starting gate. A child blocks in read while any process holds the write end
    // open, and gets end of file when the last copy is closed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child inherited its own copy of the write end. If it stayed open, neither this
            // child nor the others would ever see end of file.
            close(ready[1]);
            char go;
            // All start together, when the parent closes the pipe.
            if (read(ready[0], &go, 1) < 0) _exit(2);
            char name[16];
            std::snprintf(name, sizeof name, "P%d", p);
            // Messages from the children would otherwise mix with the test program's output. A
            // failure is reported through the exit status instead.
            std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
            (void)quiet;
            // Of the game numbers 0 to 24, thirteen are even and count as wins, and twelve are odd
            // and count as draws. Each process therefore ends with the row 13 0 12, and one lost
            // update would change it.
            for (int g = 0; g < GAMES; ++g)
                if (!UpdatePlayers(name, g % 2 == 0 ? "1-0" : "1/2-1/2", WHITE)) _exit(1);
            // _exit skips the test framework's cleanup. A child that returned from here would run
            // TearDown on the scratch directory it shares with the parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    close(ready[0]);
    // This closes the last write end once all children exist, which lets them start together.
    close(ready[1]);
    for (pid_t pid : children) {
        int status = 0;
        // The file is read only after every child has ended, so no update is still under way when
        // the rows are checked.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string text = read_file("players.dat");
    for (int p = 0; p < PROCESSES; ++p) {
        char row[32];
        std::snprintf(row, sizeof row, "P%d 13 0 12\n", p);
        EXPECT_NE(text.find(row), std::string::npos) << row << text;
    }
    // The searches above would still pass if a player had a second, stale row. One line for each
    // process rules that out.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), PROCESSES) << text;
    EXPECT_EQ(test_support::list_dir("."), std::vector<std::string>{"players.dat"})
        << "no temporary file left";
}

// ---------------------------------------------------------------------------
// Scores and "list"

TEST_F(PlayersTest, ScoreKeys) {
    // Three wins and two draws are worth 4 points out of 6 games, or 66.67 percent. The score key
    // drops the fraction and is 66, and the file key drops everything below a full score and is 0.
    const PlayerRecord mixed{"M", 3, 1, 2};
    EXPECT_DOUBLE_EQ(ScorePercentage(mixed), 400.0 / 6.0);
    EXPECT_EQ(ScoreOrderKey(mixed), 66);
    EXPECT_EQ(FileOrderKey(mixed), 0);
    const PlayerRecord allWins{"W", 4, 0, 0};
    EXPECT_EQ(FileOrderKey(allWins), 1);
    EXPECT_EQ(ScoreOrderKey(allWins), 100);
    // With no games the divisor would be zero, so this record checks that all three functions
    // return 0 instead of dividing.
    const PlayerRecord none{"Z", 0, 0, 0};
    EXPECT_EQ(ScorePercentage(none), 0.0);
    EXPECT_EQ(ScoreOrderKey(none), 0);
    EXPECT_EQ(FileOrderKey(none), 0);
    // The key halves the draws in whole numbers: 2147483647 / 2 is 1073741823, and the wins bring
    // it to 3221225470. The lost half point makes the result 74 where the exact share is 75. The
    // sums do not fit in 32 signed bits, so the arithmetic has to be wider.
    const PlayerRecord huge{"H", 2147483647, 0, 2147483647};
    EXPECT_EQ(ScoreOrderKey(huge), 74) << "no overflow: 3221225470 * 100 / 4294967294";
}

// The rows are deliberately not in file-key order, so an order that leaves them alone can be told
// from one that sorts. The line that is no row must be skipped in the listing but stay in the
// file.
const char* const LIST_FILE =
    "Mixed 3 1 2\nWins 4 0 0\nAlice 0 2 0\nnot a row\nZero 0 0 0\nDraws 0 0 3\n";

struct ListCase {
    const char* name;
    const char* command;
    const char* printed;
};
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class ListTest : public PlayersTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, PrintsTheRowsInTheOrderAsked) {
    write_file("players.dat", LIST_FILE);
    const ListCase& c = GetParam();
    const std::string printed = captured_stdout([&] { interpret(c.command); });
    EXPECT_EQ(printed, c.printed);
    // "list" is answered by the front end alone, so nothing is passed on to the engine.
    EXPECT_STREQ(test_support::last_result().send, "");
    // Listing sorts a copy at most: the file keeps its order and its odd line, unlike after an
    // update.
    EXPECT_EQ(read_file("players.dat"), LIST_FILE);
}

// The printed percentage is rounded, so Mixed shows 67% although its score key is 66. Zero comes
// last in both "score" and "reverse": a player without games is not ranked by the 0% shown. An
// unknown order word falls back to the order of the file.
INSTANTIATE_TEST_SUITE_P(
    Orders, ListTest,
    ::testing::Values(
        ListCase{
            "FileOrderByDefault", "list",
            "Mixed 67% 3 1 2\nWins 100% 4 0 0\nAlice  0% 0 2 0\nZero  0% 0 0 0\nDraws 50% 0 0 3\n"},
        // The counts are the players': the program did best against Alice,
        // who lost every game; Zero has played none.
        ListCase{
            "Score", "list score",
            "Alice  0% 0 2 0\nDraws 50% 0 0 3\nMixed 67% 3 1 2\nWins 100% 4 0 0\nZero  0% 0 0 0\n"},
        ListCase{
            "Name", "list name",
            "Alice  0% 0 2 0\nDraws 50% 0 0 3\nMixed 67% 3 1 2\nWins 100% 4 0 0\nZero  0% 0 0 0\n"},
        ListCase{
            "Reverse", "list reverse",
            "Wins 100% 4 0 0\nMixed 67% 3 1 2\nDraws 50% 0 0 3\nAlice  0% 0 2 0\nZero  0% 0 0 0\n"},
        ListCase{
            "UnknownOrderIsTheFile", "list whatever",
            "Mixed 67% 3 1 2\nWins 100% 4 0 0\nAlice  0% 0 2 0\nZero  0% 0 0 0\nDraws 50% 0 0 3\n"},
        ListCase{"Help", "list ?",
                 "name    - list known players alphabetically\nscore   - list by Quarn best result "
                 "first \n"
                 "reverse - list by Quarn worst result first\n"}),
    [](const ::testing::TestParamInfo<ListCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(PlayersTest, ListWithoutAFilePrintsNothing) {
    EXPECT_EQ(captured_stdout([] { interpret("list"); }), "");
    // A directory in place of the file is met with the same silence as a missing file, whereas an
    // update reports it.
    ASSERT_EQ(mkdir("players.dat", 0755), 0);
    EXPECT_EQ(captured_stdout([] { interpret("list"); }), "");
}

// Standard input replaced by a pipe, or by a pseudo-terminal, holding the
// given characters.
class ConsoleInput {
  public:
    // If a step fails before descriptor 0 is replaced, the constructor returns with saved_ still
    // -1. Standard input is then untouched, and the destructor closes just the writing end, if
    // there is one.
    ConsoleInput(const std::string& typed, bool terminal) {
        int reader = -1;
        if (terminal) {
            // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the
            // test program. grantpt and unlockpt must both succeed before the other side can be
            // opened.
            writer_ = posix_openpt(O_RDWR | O_NOCTTY);
            if (writer_ < 0 || grantpt(writer_) != 0 || unlockpt(writer_) != 0) return;
            reader = open(ptsname(writer_), O_RDWR | O_NOCTTY);
        } else {
            int fds[2];
            if (pipe(fds) != 0) return;
            reader = fds[0];
            writer_ = fds[1];
        }
        if (reader < 0) return;
        // The text is written before anything reads it, so it must be short enough for the buffer.
        // At a terminal it should end with a line feed, because in the default line mode input
        // becomes readable one finished line at a time.
        if (write(writer_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
            return;
        // The original input is duplicated before dup2 overwrites descriptor 0, since the
        // destructor could not restore it otherwise.
        saved_ = dup(0);
        dup2(reader, 0);
        close(reader);
    }
    ~ConsoleInput() {
        if (saved_ >= 0) {
            dup2(saved_, 0);
            close(saved_);
        }
        // The writing end stays open for the object's whole life, because closing the master side
        // early would hang up the terminal under its reader.
        if (writer_ >= 0) close(writer_);
    }
    // What is left unread, without waiting.
    std::string Rest() {
        const int flags = fcntl(0, F_GETFL);
        // The writing end is still open, so a blocking read on empty input would wait forever. The
        // old flags are put back after the read.
        fcntl(0, F_SETFL, flags | O_NONBLOCK);
        char buffer[64];
        const ssize_t n = read(0, buffer, sizeof buffer);
        fcntl(0, F_SETFL, flags);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

  private:
    int saved_ = -1;
    // The write end of the pipe or the master side of the pseudo-terminal, or -1 when neither was
    // opened.
    int writer_ = -1;
};

// At a terminal the list pauses after every tenth row for one character;
// from a pipe it runs through and leaves the input alone.
TEST_F(PlayersTest, ListPausesAfterEveryTenthRowOnlyAtATerminal) {
    std::string rows;
    // Twenty-one equal rows keep their file order in any sort by score, and the one row after the
    // twentieth shows that the listing goes on after the second pause.
    for (int i = 0; i < 21; ++i)
        rows.append("P").append(std::to_string(i)).append(" 1 0 0\n");
    write_file("players.dat", rows);
    for (const bool terminal : {true, false}) {
        // Built anew in each round, so its destructor restores standard input before the next kind
        // of input is set up.
        ConsoleInput typed("ab\n", terminal);
        const std::string printed = captured_stdout([] { ListPlayers("rscore"); });
        std::string expected;
        for (int i = 0; i < 21; ++i) {
            expected.append("P").append(std::to_string(i)).append(" 100% 1 0 0\n");
            // Rows are numbered from 0, so the tenth and twentieth are 9 and 19.
            if (terminal && (i == 9 || i == 19)) expected += "[Type a character to continue.]";
        }
        EXPECT_EQ(printed, expected) << terminal;
        // The two pauses take "a" and "b" and leave the line feed. Rest reads the descriptor
        // directly, so a pause that read ahead into a stdio buffer would leave nothing here and
        // fail the test.
        EXPECT_EQ(typed.Rest(), terminal ? "\n" : "ab\n") << "one character taken a pause";
    }
}

} // namespace
