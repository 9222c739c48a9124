// The option table, the parsing of "setoption", "position" and "go" lines,
// and the line output, driven in-process without running a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/io.h"
#include "engine/options.h"
#include "engine/search_state.h"
#include "engine/strength.h"
#include "engine/uci_loop.h"
#include "engine/util.h"
#include "platform/stop_watch.h"
#include "tests/support/param_names.h"

namespace {

using namespace engine;

// The engine's output goes to a pipe the test reads back.
struct CapturedOutput {
    // Index 0 is the end the engine reads its commands from, index 1 the end a test writes to.
    // Most tests skip this pipe and call the line handler directly; the long-line input test
    // writes to it. The -1 values mark descriptors that are not open yet.
    int input_pipe[2] = {-1, -1};
    // The direction is reversed here: the engine writes to index 1 and take_output() reads from
    // index 0. Both ends belong to this one process, so a test that writes more than the pipe
    // holds before reading it would block itself.
    int output_pipe[2] = {-1, -1};
};

// The function-local static is built on the first call, so the pipes can be reached from the
// environment and from tests without depending on the initialisation order of namespace-scope
// objects.
CapturedOutput& captured() {
    static CapturedOutput pipes;
    return pipes;
}

// googletest runs this SetUp once before the first test, not once per test. The streams, the
// board, the option table and the hash table are therefore shared by the whole run, and a test has
// to put the state it needs in place itself.
class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        CapturedOutput& pipes = captured();
        ASSERT_EQ(pipe(pipes.input_pipe), 0);
        ASSERT_EQ(pipe(pipes.output_pipe), 0);
        // Room for the longest line a test writes before it reads the output back.
        ASSERT_GE(fcntl(pipes.output_pipe[1], F_SETPIPE_SZ, 1 << 20), 1 << 17);
        // The engine gets the read end of the input pipe and the write end of the output pipe.
        // This has to follow the pipe() calls, which replace the -1 placeholders with real
        // descriptors.
        uci_open_streams(pipes.input_pipe[0], pipes.output_pipe[1]);
        engine_build_tables();
        board_from_fen(game_board, START_FEN);
    }
};

// Initialising a namespace-scope constant makes the registration happen before main() runs, so no
// main() of its own is needed here. googletest takes ownership of the environment object, which is
// why it is never deleted in this code.
const ::testing::Environment* const engine_environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Everything the engine has written so far, split into lines.
std::vector<std::string> take_output() {
    // Output is gathered as one text first and split afterwards, because a read may end in the
    // middle of a line. A line cut by the 65536-byte buffer is joined again by the next append.
    std::string text;
    char buffer[65536];
    for (;;) {
        // The timeout of 0 makes poll() return at once when nothing is waiting, so the read()
        // below cannot block on an empty pipe. The price is that only output already written is
        // seen: it works because the commands run on the calling thread and have finished by then.
        struct pollfd entry = {captured().output_pipe[0], POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0) break;
        ssize_t n = read(captured().output_pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // The start index moves past each newline found. For "a\nb\n" the pieces are [0,1) and [2,3),
    // and start ends at 4, the size of the text, so no empty line is added after the last newline.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Whatever follows the last newline is not returned, so it must be empty. With "a\nb" start
    // stops at 2 while the size is 3, and the check fails; with no output at all both are 0 and it
    // passes.
    EXPECT_EQ(start, text.size()) << "output ends in the middle of a line";
    return lines;
}

// Serves one command as the loop would (the handler may modify the line).
void command(const std::string& line) {
    // The copy gives the handler a writable buffer of its own, so it can cut the line into pieces
    // without touching the caller's string. The terminator has to be added by hand because the
    // iterator range of a std::string leaves it out.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    uci_handle_line(text.data());
}

// The option table is global, so it is reset on both sides of a test: before, so that earlier
// tests cannot leak in, and after, so that tests without this fixture find the defaults again.
class OptionTable : public ::testing::Test {
  protected:
    void SetUp() override { option_reset_all(); }
    void TearDown() override { option_reset_all(); }
};

// The lookup must compare whole names, ignoring only the case. The refused names also must not
// touch the option they resemble, which is why "Hash" is read once more at the end.
TEST_F(OptionTable, NamesAreMatchedIgnoringCase) {
    EXPECT_STREQ(option_get("Hash"), "16");
    EXPECT_STREQ(option_get("hASH"), "16");
    EXPECT_TRUE(option_set_value("nullmove pruning", "Never"));
    EXPECT_STREQ(option_get("NullMove Pruning"), "Never");
    EXPECT_STREQ(option_as_string("NULLMOVE PRUNING"), "Never");
    // A prefix or an extended name is another name.
    EXPECT_FALSE(option_set_value("Has", "1"));
    // A trailing blank is part of the name, so the caller has to cut the name exactly before it
    // looks it up.
    EXPECT_FALSE(option_set_value("Hash ", "1"));
    EXPECT_FALSE(option_set_value("NullMove", "1"));
    EXPECT_STREQ(option_get("Hash"), "16");
}

// The three rows differ in type and place: a spin in the first row, a string, and a spin further
// down the table. A reset that restored only numbers or only texts would be caught.
TEST_F(OptionTable, ResetRestoresEveryDefault) {
    ASSERT_TRUE(option_set_value("Hash", "64"));
    ASSERT_TRUE(option_set_value("BookFile", "other.bin"));
    ASSERT_TRUE(option_set_value("Passed Pawns", "250"));
    option_reset_all();
    EXPECT_STREQ(option_get("Hash"), "16");
    EXPECT_STREQ(option_get("BookFile"), "book_small.bin");
    EXPECT_STREQ(option_get("Passed Pawns"), "100");
}

TEST_F(OptionTable, SettingAValueToItselfKeepsIt) {
    ASSERT_TRUE(option_set_value("BookFile", "mine.bin"));
    // The new value is the very pointer that option_get() returned. A setter that released or
    // overwrote the old text before copying the new one would read its own damaged storage here.
    ASSERT_TRUE(option_set_value("BookFile", option_get("BookFile")));
    EXPECT_STREQ(option_get("BookFile"), "mine.bin");
}

struct BoolCase {
    const char* text;
    bool expected;
};

// googletest finds this overload by argument type and uses it when it describes the parameter.
// Without it, a struct that has no stream operator is shown as raw bytes.
void PrintTo(const BoolCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

// The fixture already derives from ::testing::Test, so only WithParamInterface is added.
// TestWithParam would bring in Test a second time and make the base ambiguous.
class OptionBool : public OptionTable, public ::testing::WithParamInterface<BoolCase> {};

// Setting succeeds for any of these texts, including ones that are no boolean, such as "on" or the
// empty text. The decision falls when the value is read, not when it is stored.
TEST_P(OptionBool, ReadsTheTrueForms) {
    ASSERT_TRUE(option_set_value("Ponder", GetParam().text));
    EXPECT_EQ(option_as_bool("Ponder"), GetParam().expected)
        << "value \"" << GetParam().text << "\"";
}

// True are "true", "yes" and "1", in any mix of case, and the whole text has to match. So "10",
// "truex" and "true " with its trailing blank are false, just as plain "no" is; nothing here is
// reported as an error.
INSTANTIATE_TEST_SUITE_P(Forms, OptionBool,
                         ::testing::Values(BoolCase{"true", true}, BoolCase{"TRUE", true},
                                           BoolCase{"True", true}, BoolCase{"yes", true},
                                           BoolCase{"YeS", true}, BoolCase{"1", true},
                                           BoolCase{"false", false}, BoolCase{"no", false},
                                           BoolCase{"0", false}, BoolCase{"", false},
                                           BoolCase{"true ", false}, BoolCase{"10", false},
                                           BoolCase{"on", false}, BoolCase{"truex", false}),
                         [](const ::testing::TestParamInfo<BoolCase>& param_info) {
                             // googletest accepts only letters, digits and underscores in the name
                             // of a parameterised test and wants the names to be unique. Texts
                             // such as the empty one or "true " cannot serve directly, so a helper
                             // builds the name from them.
                             return test_support::param_name_from_text(param_info.param.text);
                         });

struct IntCase {
    const char* text;
    int expected;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class OptionInt : public OptionTable, public ::testing::WithParamInterface<IntCase> {};

// option_as_int() reads the stored text and does not apply the bounds of the row. The range of
// "History Threshold" is 0 to 100, yet "-7" gives -7 here, while option_print_all() shows 0 for
// the same input.
TEST_P(OptionInt, TakesTheLeadingNumber) {
    ASSERT_TRUE(option_set_value("History Threshold", GetParam().text));
    EXPECT_EQ(option_as_int("History Threshold"), GetParam().expected)
        << "value \"" << GetParam().text << "\"";
}

// Leading blanks and one sign are accepted and reading stops at the first character that is no
// digit, so "12abc" is 12, "3.9" is 3 and "abc" is 0. Numbers too large for an int stop at its
// limits instead of wrapping. The lowest one is written as -2147483647 - 1 because the literal
// 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Texts, OptionInt,
                         ::testing::Values(IntCase{"60", 60}, IntCase{"  42", 42},
                                           IntCase{"-7", -7}, IntCase{"+9", 9},
                                           IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"", 0},
                                           IntCase{"3.9", 3},
                                           IntCase{"99999999999999999999", 2147483647},
                                           IntCase{"-99999999999999999999", -2147483647 - 1}),
                         [](const ::testing::TestParamInfo<IntCase>& param_info) {
                             return test_support::param_name_from_text(param_info.param.text);
                         });

// These are the defaults read through the converting functions, so a change to the default text in
// a row shows up here as a changed number or truth value.
TEST_F(OptionTable, DefaultsConvertAsTheSearchReadsThem) {
    EXPECT_EQ(option_as_int("Hash"), 16);
    EXPECT_FALSE(option_as_bool("Ponder"));
    EXPECT_TRUE(option_as_bool("OwnBook"));
    EXPECT_TRUE(option_as_bool("History Pruning"));
    EXPECT_FALSE(option_as_bool("Futility Pruning"));
    EXPECT_EQ(option_as_int("Verification Reduction"), 5);
    EXPECT_EQ(option_as_int("Quiescence Check Plies"), 1);
    EXPECT_STREQ(option_as_string("Verification Search"), "Endgame");
}

// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
// The pattern is a regular expression matched against the child's stderr, which is why the
// parentheses are escaped.
TEST_F(OptionTable, AskingForAnUnknownNameIsFatal) {
    EXPECT_EXIT(option_get("Contempt"), ::testing::ExitedWithCode(1),
                "option_get\\(\\): unknown option \"Contempt\"");
    // The typed readers must fail the same way as option_get(). A silent 0 for a misspelt name
    // would pass for a real setting.
    EXPECT_EXIT(option_as_int("Hash Size"), ::testing::ExitedWithCode(1),
                "unknown option \"Hash Size\"");
}

TEST_F(OptionTable, PrintsEveryRowWithCurrentValues) {
    // Output left over from earlier tests is thrown away first, since the line count and the fixed
    // indexes below hold only for a single listing.
    take_output();
    ASSERT_TRUE(option_set_value("hash", "64"));
    option_print_all();
    std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), size_t(OPTION_COUNT));
    // The row prints the spelling of the table, "Hash", although the value was set through "hash".
    // The word "default" is followed by the current value, 64, not by the built-in 16.
    EXPECT_EQ(lines[0], "option name Hash type spin default 64 min 4 max 1024");
    EXPECT_EQ(lines[1], "option name Ponder type check default false");
    EXPECT_EQ(lines[3], "option name BookFile type string default book_small.bin");
    EXPECT_EQ(lines[4], "option name NullMove Pruning type combo default Fail High var Always var "
                        "Fail High var Never");
    EXPECT_EQ(lines[14], "option name Quiescence Check Plies type spin default 1 min 0 max 2");
    EXPECT_EQ(lines[19], "option name Passed Pawns type spin default 100 min 0 max 400");
}

TEST_F(OptionTable, ALongValueIsPrintedWhole) {
    take_output();
    // The value is far longer than any ordinary line, so an implementation that formats rows into
    // a fixed buffer would cut it or lose its newline. The test also checks that the next row
    // still starts on a line of its own.
    const std::string value(20000, 'x');
    ASSERT_TRUE(option_set_value("BookFile", value.c_str()));
    option_print_all();
    std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), size_t(OPTION_COUNT));
    EXPECT_EQ(lines[3], "option name BookFile type string default " + value);
    // rfind() with position 0 can match only at the start of the string, so comparing the result
    // with 0 is a test for a prefix.
    EXPECT_EQ(lines[4].rfind("option name NullMove Pruning", 0), 0u);
}

// After "setoption", "uci" reports the value the engine uses, held to the
// option's type and bounds, not the text that was sent.
TEST_F(OptionTable, PrintsTheValueInUse) {
    // The upper bound of this row depends on the machine, so the expected line is built from the
    // table instead of being spelled out.
    const std::string threads_max = std::to_string(option_table[OPTION_THREADS].max);
    // Examples of the path from text to printed value: "0064MB" is read as 64, "-7" is raised to
    // the minimum 0, and Hash 2 falls back to the default 16 instead of the minimum 4. A combo
    // prints the table's spelling, so "never" comes back as "Never", and an unknown choice leaves
    // the default.
    const struct {
        const char* line;
        OptionId id;
        std::string printed;
    } cases[] = {
        {"setoption name Threads value 99999999999999999999", OPTION_THREADS,
         "option name Threads type spin default " + threads_max + " min 1 max " + threads_max},
        {"setoption name UCI_Chess960 value maybe", OPTION_CHESS960,
         "option name UCI_Chess960 type check default false"},
        {"setoption name Ponder value YES", OPTION_PONDER,
         "option name Ponder type check default true"},
        {"setoption name Hash value 2", OPTION_HASH,
         "option name Hash type spin default 16 min 4 max 1024"},
        {"setoption name Hash value 0064MB", OPTION_HASH,
         "option name Hash type spin default 64 min 4 max 1024"},
        {"setoption name History Threshold value -7", OPTION_HISTORY_THRESHOLD,
         "option name History Threshold type spin default 0 min 0 max 100"},
        {"setoption name NullMove Pruning value never", OPTION_NULL_PRUNING,
         "option name NullMove Pruning type combo default Never var Always var Fail High var "
         "Never"},
        {"setoption name Verification Search value Sometimes", OPTION_VERIFY_SEARCH,
         "option name Verification Search type combo default Endgame var Always var Endgame var "
         "Never"},
        {"setoption name BookFile value my book.bin", OPTION_BOOK_FILE,
         "option name BookFile type string default my book.bin"},
    };
    for (const auto& c : cases) {
        // The cases share one table, and several of them set Hash, so each one starts from the
        // defaults.
        option_reset_all();
        command(c.line);
        // Some of these commands answer with an "info string" line about the value. It is removed
        // here so that the next read holds nothing but the option list.
        take_output();
        option_print_all();
        const std::vector<std::string> lines = take_output();
        ASSERT_EQ(lines.size(), size_t(OPTION_COUNT));
        // The option's id doubles as the index of its printed line, which holds only while the
        // rows are printed in the order of the table with one line per row.
        EXPECT_EQ(lines[c.id], c.printed) << c.line;
    }
}

// "setoption" lines as the loop reads them.
struct SetoptionCase {
    // This is the suffix of the test name. The struct also carries the option to read back,
    // because an ignored line is judged by an option that must have kept its default.
    const char* name;
    const char* line;
    const char* option;
    const char* expected;
};

void PrintTo(const SetoptionCase& c, std::ostream* os) {
    *os << c.name;
}

class SetoptionLine : public OptionTable, public ::testing::WithParamInterface<SetoptionCase> {};

// For a line that must be ignored, the expected text is the default the fixture has just restored,
// so "nothing changed" and "set to this value" are checked by the same comparison.
TEST_P(SetoptionLine, SetsOrIgnores) {
    command(GetParam().line);
    EXPECT_STREQ(option_get(GetParam().option), GetParam().expected) << GetParam().line;
}

// The line needs "name" first and then "value" followed by a blank. That blank decides the empty
// case: "BookFile value " stores an empty text, while "Hash value" without it changes nothing. The
// name is all that stands between the two words, so blanks inside it are kept, and "Hash Size" is
// an unknown name, not Hash. A carriage return stays in the stored value.
INSTANTIATE_TEST_SUITE_P(
    Lines, SetoptionLine,
    ::testing::Values(
        SetoptionCase{"Plain", "setoption name Hash value 64", "Hash", "64"},
        SetoptionCase{"BlankInName", "setoption name NullMove Pruning value Never",
                      "NullMove Pruning", "Never"},
        SetoptionCase{"LowerCaseName", "setoption name futility margin value 250",
                      "Futility Margin", "250"},
        SetoptionCase{"BlankInValue", "setoption name BookFile value my book.bin", "BookFile",
                      "my book.bin"},
        SetoptionCase{"EmptyValue", "setoption name BookFile value ", "BookFile", ""},
        SetoptionCase{"NoValueWord", "setoption name Hash", "Hash", "16"},
        SetoptionCase{"ValueWithoutBlank", "setoption name Hash value", "Hash", "16"},
        SetoptionCase{"ValueBeforeName", "setoption value 64 name Hash", "Hash", "16"},
        SetoptionCase{"NoNameWord", "setoption Hash value 64", "Hash", "16"},
        SetoptionCase{"UnknownName", "setoption name Hash Size value 64", "Hash", "16"},
        SetoptionCase{"NoBlankAfterCommand", "setoptionname Hash value 64", "Hash", "16"},
        SetoptionCase{"CarriageReturnStays", "setoption name Ponder value true\r", "Ponder",
                      "true\r"}),
    [](const ::testing::TestParamInfo<SetoptionCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The upper bound of "Threads" is the machine's: the number of cores, at least 64.
TEST_F(OptionTable, ThreadsAreHeldToOneAndTheMachinesBound) {
    // hardware_concurrency() may return 0 when the number is unknown; the maximum with 64 covers
    // that too. A machine with 8 cores gets 64, one with 128 cores gets 128.
    const int bound = std::max(64, int(std::thread::hardware_concurrency()));
    take_output();
    command("setoption name Threads value 0");
    // option_spin() gives the number after the bounds were applied, unlike option_as_int(), which
    // converts the text that was sent.
    EXPECT_EQ(option_spin(OPTION_THREADS), 1);
    command("setoption name Threads value 100000");
    EXPECT_EQ(option_spin(OPTION_THREADS), bound);
    const std::string range = "is out of range 1.." + std::to_string(bound);
    const std::vector<std::string> expected = {"info string Threads 0 " + range + ", 1 is used",
                                               "info string Threads 100000 " + range + ", " +
                                                   std::to_string(bound) + " is used"};
    // Both reports are read together, so their order and their number count as well: one line for
    // each value out of range, and none from the calls to option_spin() between them.
    EXPECT_EQ(take_output(), expected);
    command("setoption name Threads value 8");
    EXPECT_EQ(option_spin(OPTION_THREADS), 8);
    EXPECT_TRUE(take_output().empty());
}

// A button's line has no value part; "Clear Hash" empties the table when
// idle and is ignored while a best move is held, as every "setoption".
TEST_F(OptionTable, ClearHashIsAButtonThatEmptiesTheTable) {
    // The table is stored to and probed directly below, so the engine is brought to its
    // initialised state first, and the "readyok" this produces is discarded.
    command("isready");
    ASSERT_TRUE(initialised);
    take_output();
    const uint64_t key = 0x123456789abcdef0ULL;
    // These only receive what table_probe() finds. The test looks at its return value alone:
    // whether the key is still in the table.
    int move, min_depth, max_depth, min_value, max_value;
    table_store(key, 0x0c1c, 5, 10, 10);
    // The flag is set by hand to imitate a finished search whose answer is being held back. The
    // command must then leave the entry alone, which the probe after it confirms.
    delay_best_move = true;
    command("setoption name Clear Hash");
    delay_best_move = false;
    EXPECT_TRUE(table_probe(key, &move, &min_depth, &max_depth, &min_value, &max_value));
    for (const char* line : {"setoption name Clear Hash", "setoption name clear hash value x"}) {
        // The entry is stored again in each round because the round before has emptied the table;
        // otherwise the second line would pass without doing anything. That second line also shows
        // that a value part after the button's name is tolerated.
        table_store(key, 0x0c1c, 5, 10, 10);
        command(line);
        EXPECT_FALSE(table_probe(key, &move, &min_depth, &max_depth, &min_value, &max_value))
            << line;
    }
    // A prefix of the name is no button; other options still need their value.
    table_store(key, 0x0c1c, 5, 10, 10);
    // One name is too short and the other too long, so neither is the button. As neither has a
    // value part, they cannot set anything else either, and the stored entry survives.
    command("setoption name Clear");
    command("setoption name Clear Hash x");
    EXPECT_TRUE(table_probe(key, &move, &min_depth, &max_depth, &min_value, &max_value));
    // This covers everything since the last drain: the button says nothing when it works, when it
    // is held off and when its name is wrong.
    EXPECT_TRUE(take_output().empty());
    EXPECT_TRUE(option_is_button("CLEAR HASH"));
    EXPECT_FALSE(option_is_button("Hash"));
}

TEST_F(OptionTable, CarriageReturnValueReadsAsFalse) {
    // Lines are not trimmed, so the stored text is "true" plus a carriage return. That is none of
    // the accepted true forms, and Ponder stays off.
    command("setoption name Ponder value true\r");
    EXPECT_FALSE(option_as_bool("Ponder"));
}

TEST(UciOutput, UciAnswerListsIdsOptionsAndUciok) {
    option_reset_all();
    take_output();
    command("uci");
    std::vector<std::string> lines = take_output();
    // The three extra lines are the two "id" lines in front of the options and "uciok" behind
    // them.
    ASSERT_EQ(lines.size(), size_t(OPTION_COUNT) + 3);
    EXPECT_EQ(lines[0], "id name Quarn Chess 6.0.2");
    EXPECT_EQ(lines[1], "id author Quarn Chess team");
    for (size_t i = 2; i < lines.size() - 1; ++i)
        EXPECT_EQ(lines[i].rfind("option name ", 0), 0u) << lines[i];
    EXPECT_EQ(lines.back(), "uciok");
}

// The lines every option had before the options added since: the same, in
// the same order, at default values; the added options follow them.
TEST(UciOutput, TheFirstLinesOfTheAnswerAreTheOriginalOptions) {
    // The lines are written out in full instead of being built from the table, so that a changed
    // name, bound, default or order is noticed here.
    static const char* const ORIGINAL[] = {
        "option name Hash type spin default 16 min 4 max 1024",
        "option name Ponder type check default false",
        "option name OwnBook type check default true",
        "option name BookFile type string default book_small.bin",
        "option name NullMove Pruning type combo default Fail High var Always var Fail High var "
        "Never",
        "option name NullMove Reduction type spin default 3 min 1 max 3",
        "option name Verification Search type combo default Endgame var Always var Endgame var "
        "Never",
        "option name Verification Reduction type spin default 5 min 1 max 6",
        "option name History Pruning type check default true",
        "option name History Threshold type spin default 60 min 0 max 100",
        "option name Futility Pruning type check default false",
        "option name Futility Margin type spin default 100 min 0 max 500",
        "option name Delta Pruning type check default false",
        "option name Delta Margin type spin default 50 min 0 max 500",
        "option name Quiescence Check Plies type spin default 1 min 0 max 2",
        "option name Material type spin default 100 min 0 max 400",
        "option name Piece Activity type spin default 100 min 0 max 400",
        "option name King Safety type spin default 100 min 0 max 400",
        "option name Pawn Structure type spin default 100 min 0 max 400",
        "option name Passed Pawns type spin default 100 min 0 max 400",
    };
    option_reset_all();
    take_output();
    command("uci");
    std::vector<std::string> lines = take_output();
    // The count is only a lower limit, since further options may follow. It also keeps the indexes
    // of the loop below inside the vector.
    ASSERT_GE(lines.size(), std::size(ORIGINAL) + 3);
    for (size_t i = 0; i < std::size(ORIGINAL); ++i)
        EXPECT_EQ(lines[i + 2], ORIGINAL[i]);
    const int cores = int(std::thread::hardware_concurrency());
    const std::vector<std::string> added = {
        "option name Threads type spin default 1 min 1 max " + std::to_string(std::max(64, cores)),
        "option name Clear Hash type button",
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1350 min 1350 max " +
            std::to_string(STRENGTH_ELO_MAX),
        "option name UCI_Chess960 type check default false",
    };
    // The added options are searched for, not indexed, so their order among themselves is free.
    // The search starts behind the two "id" lines and the block above, so an added option placed
    // among the older ones would not be found.
    for (const std::string& line : added)
        EXPECT_NE(std::find(lines.begin() + 2 + std::size(ORIGINAL), lines.end(), line),
                  lines.end())
            << line;
}

// Values outside a row's bounds: the typed value is held to them (a "Hash"
// below its minimum keeps the default size) and "setoption" says so in one
// "info string" line; a value in bounds, a check or a string says nothing.
struct ClampCase {
    const char* name;
    const char* line;
    OptionId id;
    // What this number means depends on the type of the row: the value held to the bounds for a
    // spin, 0 or 1 for a check, and the index of the choice for a combo. "never" is 2 because the
    // choices are Always, Fail High, Never.
    int expected;
    const char* info; // null: no line
};

void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << c.name;
}

class SetoptionClamp : public OptionTable, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(SetoptionClamp, HoldsTheValueAndReportsIt) {
    const ClampCase& c = GetParam();
    take_output();
    command(c.line);
    // The number is read straight from the row, which lets one test cover spins, combos and checks
    // without choosing an accessor.
    EXPECT_EQ(option_table[c.id].number, c.expected) << c.line;
    std::vector<std::string> lines = take_output();
    if (c.info == nullptr) {
        EXPECT_TRUE(lines.empty()) << lines[0];
    } else {
        // This stops the test when the count is wrong, so that lines[0] is not read from an empty
        // vector.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.info);
    }
}

// A text without digits counts as 0 and is then held to the bounds, so "many" becomes 1 in the
// range 1..6. The report repeats the text as it was sent. The top of UCI_Elo appears both as a
// constant and as 2050 inside the expected text, so a change of STRENGTH_ELO_MAX has to be made in
// that text too.
INSTANTIATE_TEST_SUITE_P(
    Lines, SetoptionClamp,
    ::testing::Values(
        ClampCase{"InRange", "setoption name NullMove Reduction value 2", OPTION_NULL_REDUCTION, 2,
                  nullptr},
        ClampCase{"AtMaximum", "setoption name Passed Pawns value 400", OPTION_PASSED_PAWNS, 400,
                  nullptr},
        ClampCase{"AboveMaximum", "setoption name History Threshold value 2147483647",
                  OPTION_HISTORY_THRESHOLD, 100,
                  "info string History Threshold 2147483647 is out of range 0..100, 100 is used"},
        ClampCase{"BelowMinimum", "setoption name NullMove Reduction value -5",
                  OPTION_NULL_REDUCTION, 1,
                  "info string NullMove Reduction -5 is out of range 1..3, 1 is used"},
        ClampCase{"NoNumber", "setoption name Verification Reduction value many",
                  OPTION_VERIFY_REDUCTION, 1,
                  "info string Verification Reduction many is out of range 1..6, 1 is used"},
        ClampCase{"HashAboveMaximum", "setoption name Hash value 4096", OPTION_HASH, 1024,
                  "info string Hash 4096 is out of range 4..1024, 1024 is used"},
        ClampCase{"HashBelowMinimumIsTheDefault", "setoption name Hash value 2", OPTION_HASH, 16,
                  "info string Hash 2 is out of range 4..1024, 16 is used"},
        ClampCase{"MultiPvZero", "setoption name MultiPV value 0", OPTION_MULTI_PV, 1,
                  "info string MultiPV 0 is out of range 1..256, 1 is used"},
        ClampCase{"EloAboveTheTop", "setoption name UCI_Elo value 3000", OPTION_ELO,
                  STRENGTH_ELO_MAX,
                  "info string UCI_Elo 3000 is out of range 1350..2050, 2050 is used"},
        ClampCase{"ComboIgnoringCase", "setoption name NullMove Pruning value never",
                  OPTION_NULL_PRUNING, 2, nullptr},
        ClampCase{"ComboNoChoice", "setoption name Verification Search value Sometimes",
                  OPTION_VERIFY_SEARCH, 1,
                  "info string Verification Search Sometimes is not a choice, Endgame is used"},
        ClampCase{"CheckAnyText", "setoption name Ponder value maybe", OPTION_PONDER, 0, nullptr},
        ClampCase{"CheckTrue", "setoption name Ponder value yes", OPTION_PONDER, 1, nullptr}),
    [](const ::testing::TestParamInfo<ClampCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A command has to match exactly: a trailing blank, a carriage return, capitals or a missing last
// letter turn it into an unknown word. Unknown words get no answer at all, and "go" with a
// carriage return must not start anything that prints.
TEST(UciOutput, NearMissesOfCommandsAreIgnored) {
    take_output();
    for (const char* line :
         {"", "uci ", "uci\r", "isready\r", "UCI", "go\r", "debug", "xyzzy", "ucinewgam"}) {
        command(line);
    }
    EXPECT_TRUE(take_output().empty());
}

TEST(UciOutput, SendLineHandlesLinesAroundTheBufferSize) {
    take_output();
    // The first four lengths lie on both sides of 4096, where a buffer has or lacks room for the
    // newline and the terminator. The last one is longer than a default Linux pipe of 65536 bytes,
    // and it is written completely before it is read, which needs the pipe enlarged in SetUp.
    for (size_t length : {4094u, 4095u, 4096u, 4097u, 70000u}) {
        // The letter changes with the length: 4094 % 26 is 12, giving 'm', and 4095 gives 'n'.
        // Characters left over from the line before would therefore show up in the comparison.
        const std::string text(length, 'a' + char(length % 26));
        // The text goes through "%s", so the formatting itself has to cope with the length, not
        // just the final write.
        send_line("%s", text.c_str());
        std::vector<std::string> lines = take_output();
        ASSERT_EQ(lines.size(), 1u) << length;
        EXPECT_EQ(lines[0], text) << length;
    }
}

TEST(UciState, IsreadyInitialisesAndAnswers) {
    take_output();
    command("isready");
    EXPECT_TRUE(initialised);
    std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "readyok");
}

TEST(UciState, HashSwitchesAreServedInEveryState) {
    command("hashoff");
    EXPECT_FALSE(hash_enabled);
    // The flag is set directly and no search is running. It only makes the command handler take
    // the path it would take during one.
    searching = true;
    command("hashon");
    EXPECT_TRUE(hash_enabled);
    command("hashoff");
    EXPECT_FALSE(hash_enabled);
    searching = false;
    // The switch is left on, because the setting is global and later tests run with whatever state
    // this one leaves.
    command("hashon");
    EXPECT_TRUE(hash_enabled);
}

TEST(UciState, CommandsNeedingAnIdleEngineWaitWhileABestMoveIsHeld) {
    option_reset_all();
    command("position startpos");
    take_output();
    // While an answer is held, the two commands that would change state are dropped: Hash keeps
    // 16, and White is still to move although e2e4 would have passed the turn to Black. "isready"
    // is answered all the same.
    delay_best_move = true;
    command("setoption name Hash value 32");
    command("position startpos moves e2e4");
    command("isready");
    EXPECT_STREQ(option_get("Hash"), "16");
    EXPECT_EQ(game_board.side_to_move, WHITE);
    std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "readyok");
    // No fixture restores this flag, and tests that run later expect a handler that accepts
    // "setoption" and "position".
    delay_best_move = false;
}

struct BestMoveCase {
    const char* name;
    const char* best;
    // The moves are kept as text because they can be turned into move words only when the board is
    // set up, which happens inside the test and not where the parameters are created.
    std::vector<const char*> variation;
    const char* expected;
};

void PrintTo(const BestMoveCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldBestMove : public ::testing::TestWithParam<BestMoveCase> {};

// "null" and "-" stand for the two special words that no ordinary move text yields. Other texts
// are read against game_board, so the position has to be set before this is called.
uint16_t move_word(const char* text) {
    if (std::strcmp(text, "null") == 0) return MOVE_NULL;
    if (std::strcmp(text, "-") == 0) return MOVE_NONE;
    return move_from_text(text, game_board);
}

TEST_P(HeldBestMove, StopSendsItWithThePonderMoveWhenThereIsOne) {
    const BestMoveCase& c = GetParam();
    command("isready");
    command("position startpos");
    take_output();
    // The result of a search is written into the shared status by hand, so the release of a held
    // move can be tested without running one. This comes after "position" because move_word()
    // needs that board.
    search_status.best_move = move_word(c.best);
    size_t i = 0;
    for (; i < c.variation.size(); ++i)
        search_status.principal_variation[i] = move_word(c.variation[i]);
    // MOVE_NONE ends the variation. Without it, moves left by an earlier, longer case could be
    // taken as part of this one: after the three moves of "WithPonder", the single move of
    // "VariationOfOne" would still be followed by e7e5.
    search_status.principal_variation[i] = MOVE_NONE;
    // Both commands release the held move in the same way. The best move and the variation are not
    // set again for the second round, so sending the answer must leave them intact.
    for (const char* release : {"stop", "ponderhit"}) {
        delay_best_move = true;
        command(release);
        EXPECT_FALSE(delay_best_move);
        std::vector<std::string> lines = take_output();
        // The order is fixed: a line with the times, a line with the fill of the hash table, then
        // the answer itself. The first two contain figures that vary from run to run, so only
        // their beginnings and one keyword are compared.
        ASSERT_EQ(lines.size(), 3u) << release;
        EXPECT_EQ(lines[0].rfind("info time ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(" cpuload "), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1].rfind("info hashfull ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], c.expected) << release;
        // Nothing is held any more: a second release says nothing.
        command(release);
        EXPECT_TRUE(take_output().empty());
    }
}

// The second move of the variation is sent as the ponder move only if the first is the best move
// and the second is a real move. With e2e4 as best move, the variation d2d4 d7d5 belongs to
// another move and gives no ponder part. Without any move the answer is 0000. Replies such as e7e5
// are also converted on the starting board.
INSTANTIATE_TEST_SUITE_P(
    Variations, HeldBestMove,
    ::testing::Values(
        BestMoveCase{"WithPonder", "e2e4", {"e2e4", "e7e5", "g1f3"}, "bestmove e2e4 ponder e7e5"},
        BestMoveCase{"VariationOfOne", "e2e4", {"e2e4"}, "bestmove e2e4"},
        BestMoveCase{"VariationOfAnotherMove", "e2e4", {"d2d4", "d7d5"}, "bestmove e2e4"},
        BestMoveCase{"NullSecondMove", "e2e4", {"e2e4", "null"}, "bestmove e2e4"},
        BestMoveCase{"NoMoveAtAll", "-", {}, "bestmove 0000"}),
    [](const ::testing::TestParamInfo<BestMoveCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(LineInput, LinesLongerThanTheBufferAreReadInPieces) {
    option_reset_all();
    const std::string value(70000, 'c');
    const std::string text = "setoption name BookFile value " + value + "\nisready\n";
    // The text is longer than a default Linux pipe holds, so a single thread would block in
    // write() with nobody reading. The second thread feeds the pipe while uci_step() empties it.
    std::thread writer([&] {
        size_t done = 0;
        while (done < text.size()) {
            // write() may accept only part of the data, so the offset moves on by what was taken.
            // The loop gives up on an error instead of spinning.
            ssize_t n = write(captured().input_pipe[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    });
    take_output();
    uci_step(); // the first 65535 characters
    uci_step(); // the rest of the long line: no command
    uci_step(); // isready
    // The thread uses text by reference, so it has to end before that string goes out of scope.
    // The three steps have consumed the whole text by now, so the join does not wait for more
    // reading.
    writer.join();
    const std::string stored = option_get("BookFile");
    // The words in front of the value take 30 characters, so the first piece carries 65535 - 30 =
    // 65505 characters of it. The remaining 4495 arrive as the second piece, which is no known
    // command and is neither appended nor answered.
    EXPECT_EQ(stored.size(), 65535u - std::string("setoption name BookFile value ").size());
    EXPECT_EQ(stored.find_first_not_of('c'), std::string::npos);
    std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "readyok");
    // This test has no fixture, so the very long value has to be removed by hand before another
    // test prints the options.
    option_reset_all();
}

// "position" lines: the board after them, as FEN.
struct PositionCase {
    const char* name;
    const char* line;
    const char* expected_fen;
};

void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << c.name;
}

class PositionLine : public ::testing::TestWithParam<PositionCase> {};

// The board is compared as text, which covers the pieces, the side to move, the castling rights,
// the en passant square and the counters in one go and makes a failure readable.
std::string board_fen() {
    char fen[128];
    EXPECT_TRUE(board_to_fen(game_board, fen, sizeof fen));
    return fen;
}

TEST_P(PositionLine, SetsTheBoard) {
    command("position fen 8/8/8/4k3/8/8/8/4K2R w K - 0 1"); // something else first
    command(GetParam().line);
    // When moves follow the position, the result is the board after the last one that could be
    // played, so a line with a bad move still has a definite outcome.
    EXPECT_EQ(board_fen(), GetParam().expected_fen) << GetParam().line;
    // "position" brings the engine to the initialised state just as "isready" does, so a caller
    // may send it first.
    EXPECT_TRUE(initialised);
}

// The en passant field is "-" after a double step that no enemy pawn can answer by capturing, and
// the last counter stays at 1 although two moves were played. The expected texts further down
// follow the same pattern.
const char* const AFTER_E4_E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1";
const char* const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// Moves are applied one by one, and the first that cannot be played ends the line: what came
// before stays, and what follows is not tried, even if it would be legal. Rook letters on the
// corner files mean the usual rights, and a right without its rook is dropped: "HAha" with rooks
// on h1 and a8 only becomes "Kq".
INSTANTIATE_TEST_SUITE_P(
    Lines, PositionLine,
    ::testing::Values(
        PositionCase{"Startpos", "position startpos", START_FEN},
        PositionCase{"AnyWordMeansStart", "position whatever", START_FEN},
        PositionCase{"StartposTwoMoves", "position startpos moves e2e4 e7e5", AFTER_E4_E5},
        PositionCase{"ExtraBlanks", "position startpos moves e2e4   e7e5  ", AFTER_E4_E5},
        PositionCase{"FenWithMoves", "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1 e8d7",
                     "8/3k4/8/8/8/8/8/5RK1 w - - 2 1"},
        PositionCase{"Promotion", "position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1 moves a7a8n",
                     "N7/8/8/8/8/8/8/k1K5 b - - 0 1"},
        PositionCase{"EnPassant", "position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
                     "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        PositionCase{"IllegalMoveStops", "position startpos moves e2e4 e2e4 e7e5", AFTER_E4},
        PositionCase{"WrongSideStops", "position startpos moves e2e4 d2d4 e7e5", AFTER_E4},
        PositionCase{"GarbageStops", "position startpos moves e2e4 zz99 e7e5", AFTER_E4},
        PositionCase{"BadPromotionLetterStops",
                     "position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1 moves a7a8x",
                     "8/P7/8/8/8/8/8/k1K5 w - - 0 1"},
        PositionCase{"PromotionWithoutLetterStops",
                     "position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1 moves a7a8",
                     "8/P7/8/8/8/8/8/k1K5 w - - 0 1"},
        PositionCase{"NullStops", "position startpos moves null e2e4", START_FEN},
        PositionCase{"ShortTextAtEnd", "position startpos moves e2e4 e7", AFTER_E4},
        PositionCase{"OneCharacterAtEnd", "position startpos moves e2e4 e", AFTER_E4},
        PositionCase{"NoMoves", "position startpos moves ", START_FEN},
        PositionCase{"CornerRookFiles",
                     "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
                     START_FEN},
        PositionCase{"CornerRookFilesOfAbsentRooks",
                     "position fen r3k3/8/8/8/8/8/8/4K2R w HAha - 0 1",
                     "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1"},
        PositionCase{"CornerRookFilesMixed",
                     "position fen r3k2r/8/8/8/8/8/8/R3K2R b Hq - 0 1 moves e8c8",
                     "2kr3r/8/8/8/8/8/8/R3K2R w K - 1 1"}),
    [](const ::testing::TestParamInfo<PositionCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A "position" the engine cannot hold is refused with one line naming what
// was wrong; the board stays the position set before.
struct RefusedPositionCase {
    const char* name;
    const char* line;
    // This is the complete answer. The reason in it is part of what is checked, so rewording a
    // message means changing it here as well.
    const char* answer;
};

void PrintTo(const RefusedPositionCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedPosition : public ::testing::TestWithParam<RefusedPositionCase> {};

TEST_P(RefusedPosition, KeepsTheBoardAndSaysWhy) {
    // The position differs from the start in its pieces, side to move, rights and move counter. A
    // refused line that reset the board or filled it halfway would be visible in the final
    // comparison.
    const char* const before = "8/8/8/4k3/8/8/8/4K2R b K - 3 1";
    command(std::string("position fen ") + before);
    take_output();
    command(GetParam().line);
    // Comparing the whole vector also requires that this is the only line, so a refused position
    // must not be followed by a second complaint about its moves.
    EXPECT_EQ(take_output(), std::vector<std::string>{GetParam().answer});
    EXPECT_EQ(board_fen(), before);
}

// Positions in the messages count from 0 at the first character of the FEN. In "BadSide" the
// placement takes 19 characters and a blank follows, so the bad letter is at 20. In "BadEnPassant"
// the letter e is at 24 and the wrong rank at 25. In "RookFilesOutOfOrder" the A is accepted and
// the H after it, at 27, is refused. Positions that parse but cannot occur get a reason instead of
// a number.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedPosition,
    ::testing::Values(
        RefusedPositionCase{"Garbage", "position fen garbage",
                            "info string position refused: bad FEN at pos 0 (piece placement)"},
        RefusedPositionCase{"EmptyFen", "position fen ",
                            "info string position refused: bad FEN at pos 0 (piece placement)"},
        RefusedPositionCase{"EndsInPlacement", "position fen rnbqkbnr/pppppppp/8 moves e2e4",
                            "info string position refused: bad FEN at pos 19 (piece placement)"},
        RefusedPositionCase{"BadSide", "position fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1",
                            "info string position refused: bad FEN at pos 20 (side to move)"},
        RefusedPositionCase{"BadEnPassant", "position fen 4k3/8/8/8/8/8/8/4K3 w - e3 0 1",
                            "info string position refused: bad FEN at pos 25 (en passant square)"},
        RefusedPositionCase{"EmptyBoard", "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
                            "info string position refused: illegal position (White has no king "
                            "or more than one)"},
        RefusedPositionCase{"TwoBlackKings", "position fen 3kk3/8/8/8/8/8/8/4K3 w - - 0 1",
                            "info string position refused: illegal position (Black has no king "
                            "or more than one)"},
        RefusedPositionCase{"SideNotToMoveInCheck", "position fen 4k3/8/8/8/B7/8/8/4K3 w - - 0 1",
                            "info string position refused: illegal position (the side not to "
                            "move is in check)"},
        RefusedPositionCase{"PawnOnTheLastRank", "position fen 3Pk3/8/8/8/8/8/8/4K3 w - - 0 1",
                            "info string position refused: illegal position (a pawn stands on "
                            "the first or the last rank)"},
        RefusedPositionCase{"NinePawns", "position fen 4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",
                            "info string position refused: illegal position (White has more "
                            "than 8 pawns)"},
        RefusedPositionCase{"InnerRookFile", "position fen 1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GB - 0 1",
                            "info string position refused: bad FEN at pos 30 (castling rights; a "
                            "rook outside the corners needs UCI_Chess960)"},
        RefusedPositionCase{"RookFilesOutOfOrder",
                            "position fen r3k2r/8/8/8/8/8/8/R3K2R w AH - 0 1",
                            "info string position refused: bad FEN at pos 27 (castling rights)"}),
    [](const ::testing::TestParamInfo<RefusedPositionCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(PositionLongLine, AVeryLongGameIsAppliedWholeWithRoomLeftForTheSearch) {
    // Knights out and back: a legal game of any length; one move more at the end.
    std::string line = "position startpos moves";
    // Each round is four moves that lead back to the starting position, 6000 in total. With the
    // last knight move that makes 6001 moves without a capture or a pawn move, the number expected
    // in the FEN.
    for (int i = 0; i < 1500; ++i)
        line += " g1f3 g8f6 f3g1 f6g8";
    line += " g1f3";
    command(line);
    EXPECT_EQ(board_fen(), "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 6001 1");
    // The game is longer than the history is allowed to grow, so older entries have to go. More
    // than 100 must remain, and at least 512 places must stay free for the positions a search adds
    // on top.
    EXPECT_GT(game_board.history_size, 100);
    EXPECT_LE(game_board.history_size, KEY_HISTORY_SIZE - 512);
    // The history still ends with the position before the last move.
    EngineBoard before;
    board_from_fen(before, START_FEN);
    // After 6000 moves the board is back at the start, so the newest entry must carry the key of
    // the starting position. The current position is not in the history itself; dropping old
    // entries must not disturb this newest one.
    EXPECT_EQ(game_board.key_history[game_board.history_size - 1], before.hash_key);
}

// "go" lines: the limits they set, without starting a search.
struct GoCase {
    const char* name;
    // The side to move in this position decides which clock applies: wtime and winc for White,
    // btime and binc for Black.
    const char* fen;
    const char* line;
    bool ponder_option;
    bool has_depth_limit;
    // A mate in n moves is searched as 2n - 1 half moves, so "mate 2" gives 3. An explicit depth
    // on the same line takes precedence over it.
    int depth_limit;
    bool has_time_limit;
    double soft_time;
    // In seconds, like the soft limit. For "movetime" the hard limit is the time less a tenth of
    // it, at most 0.1 s: 1000 ms gives 0.9, 250 ms gives 0.225 and 60000 ms gives 59.9. The soft
    // limit is then five times the move time, well beyond the hard one.
    double hard_time;
    bool infinite;
};

void PrintTo(const GoCase& c, std::ostream* os) {
    *os << c.name;
}

class GoLine : public ::testing::TestWithParam<GoCase> {};

TEST_P(GoLine, SetsTheLimits) {
    const GoCase& c = GetParam();
    option_reset_all();
    if (c.ponder_option) {
        ASSERT_TRUE(option_set_value("Ponder", "true"));
    }
    board_from_fen(game_board, c.fen);
    // Stale values from an earlier "go" must not survive.
    search_limits = {true, true, 99, true, 99.0, 99.0, true, 99};
    // The flag starts as the opposite of what is expected, so the test passes only if parse_go()
    // really writes it in both directions.
    pending_delay = !c.infinite;
    parse_go(c.line);
    EXPECT_EQ(search_limits.has_depth_limit, c.has_depth_limit);
    // The number behind a limit that is switched off has no defined content, so it is compared
    // only when its flag is set.
    if (c.has_depth_limit) {
        EXPECT_EQ(search_limits.depth_limit, c.depth_limit);
    }
    EXPECT_EQ(search_limits.has_time_limit, c.has_time_limit);
    if (c.has_time_limit) {
        EXPECT_NEAR(search_limits.soft_time, c.soft_time, 1e-9);
        EXPECT_NEAR(search_limits.hard_time, c.hard_time, 1e-9);
    }
    EXPECT_EQ(search_limits.infinite, c.infinite);
    // The delay goes together with the infinite flag, which "go ponder" sets as well as "go
    // infinite". In both cases a finished search has to keep its move until it is released.
    EXPECT_EQ(pending_delay, c.infinite);
    option_reset_all();
}

const char* const BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// The clock cases fit one sum in seconds: 95% of the mover's clock less 1, not below 0, plus the
// increment for the moves to go except one. With 60 s, 1 s increment and 10 moves that is 56 + 9 =
// 65: soft 65 / 10 = 6.5, hard 65 / 2 = 32.5. Moves to go default to 30 and are capped there. The
// Ponder option lengthens the soft limit by a quarter, but never past the hard one.
INSTANTIATE_TEST_SUITE_P(
    Lines, GoLine,
    ::testing::Values(
        GoCase{"Depth", START_FEN, "go depth 5", false, true, 5, false, 0, 0, false},
        GoCase{"MateTwoIsDepthThree", START_FEN, "go mate 2", false, true, 3, false, 0, 0, false},
        GoCase{"DepthBeatsMate", START_FEN, "go mate 2 depth 7", false, true, 7, false, 0, 0,
               false},
        GoCase{"NoLimits", START_FEN, "go ", false, false, 0, false, 0, 0, false},
        GoCase{"OneMinuteEach", START_FEN, "go wtime 60000 btime 60000", false, false, 0, true,
               56.0 / 30, 28.0, false},
        GoCase{"BlackUsesItsOwnClock", BLACK_TO_MOVE, "go wtime 60000 btime 30000 winc 5000", false,
               false, 0, true, 27.5 / 30, 13.75, false},
        GoCase{"IncrementAndMovesToGo", START_FEN,
               "go wtime 60000 btime 1000 winc 1000 binc 0 movestogo 10", false, false, 0, true,
               6.5, 32.5, false},
        GoCase{"NegativeIncrementIsZero", START_FEN, "go wtime 10000 winc -500", false, false, 0,
               true, 8.5 / 30, 4.25, false},
        GoCase{"MovesToGoZeroIsThirty", START_FEN, "go wtime 10000 movestogo 0", false, false, 0,
               true, 8.5 / 30, 4.25, false},
        GoCase{"MovesToGoAboveThirtyIsThirty", START_FEN, "go wtime 10000 movestogo 31", false,
               false, 0, true, 8.5 / 30, 4.25, false},
        GoCase{"LastMoveBeforeControl", START_FEN, "go wtime 10000 movestogo 1", false, false, 0,
               true, 8.5, 8.5, false},
        GoCase{"AlmostNoTime", START_FEN, "go wtime 500 btime 500", false, false, 0, true, 0.0, 0.0,
               false},
        GoCase{"PonderOptionStretches", START_FEN, "go wtime 60000 btime 60000", true, false, 0,
               true, 56.0 / 30 * 1.25, 28.0, false},
        GoCase{"PonderStretchIsCapped", START_FEN, "go wtime 10000 movestogo 1", true, false, 0,
               true, 8.5, 8.5, false},
        // A tenth of the move time, at most 0.1 s, is kept for the answer's way back.
        GoCase{"MoveTime", START_FEN, "go movetime 1000", false, false, 0, true, 5.0, 0.9, false},
        GoCase{"MoveTimeBeatsClock", START_FEN, "go wtime 60000 movetime 250", false, false, 0,
               true, 1.25, 0.225, false},
        GoCase{"LongMoveTimeKeepsATenthOfASecond", START_FEN, "go movetime 60000", false, false, 0,
               true, 300.0, 59.9, false},
        GoCase{"Infinite", START_FEN, "go infinite", false, false, 0, false, 0, 0, true},
        GoCase{"PonderWithClock", START_FEN, "go ponder wtime 60000 btime 60000", false, false, 0,
               true, 56.0 / 30, 28.0, true},
        GoCase{"UnknownWordsSkipped", START_FEN, "go foo depth 3 bar", false, true, 3, false, 0, 0,
               false},
        GoCase{"SearchMovesSkipped", START_FEN, "go searchmoves e2e4 d2d4 depth 2", false, true, 2,
               false, 0, 0, false},
        GoCase{"NodesReadAndDiscarded", START_FEN, "go nodes 123456789012 depth 4", false, true, 4,
               false, 0, 0, false},
        GoCase{"RepeatedBlanks", START_FEN, "go   depth   6  ", false, true, 6, false, 0, 0,
               false}),
    [](const ::testing::TestParamInfo<GoCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A keyword without its number refuses the whole line, naming the keyword,
// and leaves the limits of the last "go" as they were.
TEST(GoLineRefused, KeywordWithoutItsNumberIsNamed) {
    // The keyword named is the one whose number is missing, not the first of the line. A word such
    // as "infinite" or a lone minus sign in the place of the number does not count as one.
    const struct {
        const char* line;
        const char* keyword;
    } cases[] = {{"go depth", "depth"},          {"go wtime 1000 btime", "btime"},
                 {"go nodes", "nodes"},          {"go movetime  ", "movetime"},
                 {"go depth infinite", "depth"}, {"go mate x", "mate"},
                 {"go winc - depth 3", "winc"}};
    for (const auto& c : cases) {
        board_from_fen(game_board, START_FEN);
        // These stand for the limits of an earlier "go". In "go wtime 1000 btime" the first pair
        // is valid, so the parser must not store anything before the whole line has been accepted.
        search_limits = {false, true, 7, true, 3.0, 2.0, false, 0};
        pending_delay = false;
        take_output();
        EXPECT_FALSE(parse_go(c.line)) << c.line;
        EXPECT_EQ(take_output(), std::vector<std::string>{std::string("info string go refused: ") +
                                                          c.keyword + " needs a number"})
            << c.line;
        EXPECT_TRUE(search_limits.has_depth_limit && search_limits.depth_limit == 7) << c.line;
        EXPECT_TRUE(search_limits.has_time_limit && search_limits.hard_time == 2.0) << c.line;
        EXPECT_FALSE(search_limits.infinite || pending_delay) << c.line;
    }
    // Signs are allowed. A negative depth is accepted and raised to 0 rather than refused, and
    // nothing is printed about it.
    EXPECT_TRUE(parse_go("go depth -3 movetime +20"));
    EXPECT_EQ(search_limits.depth_limit, 0);
    EXPECT_TRUE(take_output().empty());
}

TEST(Utilities, RandomBelowStaysInRange) {
    // A bound of zero or less leaves no number to choose from; the result is then 0, so callers
    // need no check of their own.
    EXPECT_EQ(random_below(0), 0);
    EXPECT_EQ(random_below(-5), 0);
    // 7000 draws over 7 values give about 1000 each with a standard deviation near 29. The floor
    // of 700 is about ten deviations below that, so a working generator practically never fails,
    // while one that favours or misses a value does.
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        int r = random_below(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        ++seen[r];
    }
    for (int count : seen)
        EXPECT_GT(count, 700);
}

TEST(Utilities, ClocksAdvance) {
    double real = now_real();
    double cpu = platform::now_cpu(engine_fatal);
    // The volatile variable forces the loop to be carried out. Otherwise the compiler could drop
    // it, and hardly any time would pass between the two readings.
    volatile double sink = 0;
    for (int i = 0; i < 20000000; ++i)
        sink = sink + i * 0.5;
    EXPECT_GT(now_real(), real);
    // Processor time may equal the first reading where that clock ticks coarsely, so only a step
    // backwards is an error; the wall clock above has to have moved.
    EXPECT_GE(platform::now_cpu(engine_fatal), cpu);
    EXPECT_GT(real, 1.6e9); // seconds since 1970
}

TEST(Utilities, FileLineReaderKeepsCarriageReturnAndSplitsLongLines) {
    // mkstemp() replaces the six X characters in place, so the name has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/quarn_lines_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The text holds one example of each edge: a carriage return before the newline, an empty
    // line, a line longer than the buffer, and a last line without a newline.
    const std::string content = "one\r\n\ntwo\n" + std::string(100, 'z') + "\nlast";
    ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
    close(fd);
    FILE* file = fopen(name, "r");
    ASSERT_NE(file, nullptr);
    // With 64 bytes one call returns at most 63 characters and the terminator, so the 100 letters
    // arrive as 63 and 37.
    char buffer[64];
    std::vector<std::string> lines;
    while (my_file_read_line(file, buffer, sizeof buffer))
        lines.push_back(buffer);
    fclose(file);
    unlink(name);
    // Five lines in the file become six pieces because the long one is split. The empty line
    // counts as a piece, so an empty result must not be mistaken for the end of the file.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "one\r");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "two");
    EXPECT_EQ(lines[3], std::string(63, 'z'));
    EXPECT_EQ(lines[4], std::string(37, 'z'));
    EXPECT_EQ(lines[5], "last");
}

TEST(Utilities, FatalPrintsAndExitsWithOne) {
    // The arguments check that the message is formatted like printf() before the process ends. The
    // pattern may match anywhere in stderr, so text around the message would not matter.
    EXPECT_EXIT(engine_fatal("my_test(): %s %d\n", "broken", 7), ::testing::ExitedWithCode(1),
                "my_test\\(\\): broken 7");
}

} // namespace
