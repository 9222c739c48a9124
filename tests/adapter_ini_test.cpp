// The adapter's option table and ini file: line syntax, value reading, where
// the file is looked up, and the whole start-up conversation with a scripted
// engine over real pipes (which options reach the engine, the log, fatal
// cases in a child process).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "adapter/io.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "adapter/startup.h"
#include "adapter/uci_client.h"
#include "tests/support/files.h"
#include "tests/support/adapter_harness.h"
#include "tests/support/param_names.h"

namespace {

using test_support::read_file;
using test_support::write_file;

// mkdtemp writes the final name into its argument, which therefore has to be a writable array and
// not a literal. The result is copied into the returned string before the array goes out of scope.
std::string make_temp_dir() {
    char pattern[] = "/tmp/adapter_ini_XXXXXX";
    char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    return dir != nullptr ? dir : "/tmp";
}

// A final newline adds no empty line at the end, and a last line without a newline is still
// returned. Empty lines in between are kept, so comparisons with whole logs are exact.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------- line syntax

struct SplitCase {
    // For rows that are no option line the key and value are placeholders; the test does not
    // compare them.
    const char* name;
    const char* line;
    bool option_line;
    const char* key;
    const char* value;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of the type. Without it a failing row would be shown as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class IniSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(IniSplitTest, SplitsAsExpected) {
    const SplitCase& c = GetParam();
    // The splitter takes a mutable line, so the literal is copied into a string of its own first.
    std::string buffer = c.line;
    char* name = nullptr;
    char* value = nullptr;
    bool got = adapter::ini_split_line(buffer.data(), &name, &value);
    ASSERT_EQ(got, c.option_line);
    // The two pointers are looked at only after a successful split; for other lines they may still
    // be null.
    if (got) {
        EXPECT_STREQ(name, c.key);
        EXPECT_STREQ(value, c.value);
    }
}

// A comment is cut off before the equals sign is looked for: "Log # = true" shrinks to "Log " and
// is no option line, while "Book = true ; switched on" still gives "Book" and "true". The first
// equals sign divides name and value, so "a=b" survives as a value. Spaces are trimmed at both
// ends, tabs are not.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniSplitTest,
    ::testing::Values(
        SplitCase{"Plain", "Book=true", true, "Book", "true"},
        SplitCase{"BlanksTrimmed", "   Book File   =   my book.bin   ", true, "Book File",
                  "my book.bin"},
        SplitCase{"SemicolonComment", "Book = true ; switched on", true, "Book", "true"},
        SplitCase{"HashComment", "Log = false # not now", true, "Log", "false"},
        SplitCase{"CommentBeforeEquals", "Log # = true", false, "", ""},
        SplitCase{"WholeLineComment", "; Book = true", false, "", ""},
        SplitCase{"EmptyValue", "Book =   ", false, "", ""},
        SplitCase{"EmptyName", "  = true", false, "", ""},
        SplitCase{"NoEquals", "[Engine]", false, "", ""},
        SplitCase{"ValueKeepsLaterEquals", "UCI_Opponent = a=b", true, "UCI_Opponent", "a=b"},
        SplitCase{"OnlyBlanksAreTrimmed", "\tName\t=\tv\t", true, "\tName\t", "\tv\t"}),
    [](const ::testing::TestParamInfo<SplitCase>& param_info) {
        // The row names become part of the test names, so they have to be unique and made of
        // letters and digits.
        return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------- option table

struct BoolCase {
    // The text is stored as it stands, without passing through the ini line splitter and its
    // trimming.
    const char* value;
    bool expected;
};

// The quotes make a leading blank visible, as in the row " true".
void PrintTo(const BoolCase& c, std::ostream* os) {
    *os << '"' << c.value << '"';
}

class OptionBoolTest : public ::testing::TestWithParam<BoolCase> {};

// The value is stored under "Resign" and read back as "resign", so each row also relies on names
// matching in any case.
TEST_P(OptionBoolTest, ReadsTruthAsDocumented) {
    adapter::options_defaults();
    ASSERT_TRUE(adapter::option_store("Resign", GetParam().value));
    EXPECT_EQ(adapter::option_bool("resign"), GetParam().expected) << GetParam().value;
}

// True is "true" or "yes" in any case, or exactly "1". Everything else in the list reads as false
// without an error, including near misses such as "01", "yess" and a "true" with a blank before
// it.
INSTANTIATE_TEST_SUITE_P(Values, OptionBoolTest,
                         ::testing::Values(BoolCase{"true", true}, BoolCase{"TRUE", true},
                                           BoolCase{"yes", true}, BoolCase{"YES", true},
                                           BoolCase{"Yes", true}, BoolCase{"1", true},
                                           BoolCase{"false", false}, BoolCase{"no", false},
                                           BoolCase{"0", false}, BoolCase{"2", false},
                                           BoolCase{"01", false}, BoolCase{"yess", false},
                                           BoolCase{"on", false}, BoolCase{" true", false}),
                         [](const ::testing::TestParamInfo<BoolCase>& param_info) {
                             // Values such as " true" hold characters that a test name may not
                             // contain, so the name is derived from the text by a helper.
                             return test_support::param_name_from_text(param_info.param.value);
                         });

TEST(OptionTable, DefaultsOfEveryRow) {
    // The table is shared by the whole process and other tests store into it, so it has to be put
    // back before its defaults can be compared.
    adapter::options_defaults();
    const std::vector<std::pair<const char*, const char*>> defaults = {
        {"EngineName", "Quarn Chess"},
        {"EngineDir", "."},
        {"EngineCommand", "<empty>"},
        {"Log", "false"},
        {"LogFile", "adapter.log"},
        {"Chess960", "false"},
        {"Resign", "false"},
        {"ResignMoves", "3"},
        {"ResignScore", "600"},
        {"MateScore", "10000"},
        {"Book", "false"},
        {"BookFile", "book.bin"},
        {"BookRandom", "true"},
        {"BookWorst", "false"},
        {"BookLearn", "false"},
        {"KibitzMove", "false"},
        {"KibitzPV", "false"},
        {"KibitzCommand", "tellall"},
        {"KibitzDelay", "5"},
        {"ShowPonder", "true"},
        {"UCIVersion", "2"},
        {"CanPonder", "false"},
        {"SyncStop", "false"},
        {"PromoteWorkAround", "false"},
    };
    for (const auto& [name, value] : defaults)
        EXPECT_STREQ(adapter::option_get(name), value) << name;
    // Where the ini file is looked up depends on the current directory and the environment, so
    // just the file name is checked here. The location tests below cover the directory.
    EXPECT_NE(std::string(adapter::option_get("OptionFile")).find("viduruveda.ini"),
              std::string::npos);
}

TEST(OptionTable, NamesMatchInAnyCaseAndUnknownNamesAreRefused) {
    adapter::options_defaults();
    // Storing and reading use different spellings of one row. An unknown name is reported through
    // the return value when storing, whereas asking for one ends the program, as the death test
    // below shows.
    EXPECT_TRUE(adapter::option_store("bookfile", "other.bin"));
    EXPECT_STREQ(adapter::option_get("BOOKFILE"), "other.bin");
    EXPECT_STREQ(adapter::option_text("BookFile"), "other.bin");
    EXPECT_FALSE(adapter::option_store("NoSuchOption", "1"));
    // Replacing a value many times keeps only the latest (and frees the rest under the sanitizer).
    for (int i = 0; i < 100; i++)
        adapter::option_store("KibitzDelay", std::to_string(i).c_str());
    // The loop stores 0 to 99, so the last value is the one that has to remain.
    EXPECT_EQ(adapter::option_int("KibitzDelay"), 99);
}

// Conversion stops at the first character that does not fit: "-250 centipawns" gives -250, and
// text without a leading number gives 0. One stored text can be read in both ways, so "2.75" is
// 2.75 as a double and 2 as an integer.
TEST(OptionTable, NumbersAreReadFromTheLeadingText) {
    adapter::options_defaults();
    adapter::option_store("ResignScore", "-250 centipawns");
    EXPECT_EQ(adapter::option_int("ResignScore"), -250);
    adapter::option_store("ResignScore", "none");
    EXPECT_EQ(adapter::option_int("ResignScore"), 0);
    adapter::option_store("KibitzDelay", "2.75");
    EXPECT_DOUBLE_EQ(adapter::option_double("KibitzDelay"), 2.75);
    EXPECT_EQ(adapter::option_int("KibitzDelay"), 2);
}

TEST(OptionTableDeathTest, UnknownNameAskedForIsFatal) {
    // In this style the child runs the test program afresh up to the fatal statement, instead of
    // continuing from a plain fork in which other threads would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    adapter::options_defaults();
    EXPECT_EXIT(adapter::option_get("Bogus"), ::testing::ExitedWithCode(1),
                "option_get\\(\\): unknown option \"Bogus\"");
}

// ---------------------------------------------------------------- ini location

class IniLocationTest : public ::testing::Test {
  protected:
    // The lookup depends on the current directory and an environment variable, both of which
    // belong to the whole process. They are remembered here and put back in TearDown, so later
    // tests start from the same surroundings. The new directory is empty, so no ini file is found
    // by accident.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        const char* env = std::getenv("DIDEVIDADI_RIRERADIDO");
        had_env = env != nullptr;
        // The text is copied, because the pointer from getenv need not stay valid once a test
        // calls setenv.
        if (had_env) old_env = env;
        dir = make_temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // The process leaves the temporary directory before it is removed. The ini file has to go
        // first as well, since rmdir removes empty directories only.
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        if (had_env) {
            setenv("DIDEVIDADI_RIRERADIDO", old_env.c_str(), 1);
        } else {
            unsetenv("DIDEVIDADI_RIRERADIDO");
        }
        std::remove((dir + "/viduruveda.ini").c_str());
        rmdir(dir.c_str());
    }
    std::string old_cwd, old_env, dir;
    // Tells a variable that was not set from one that was set to an empty text, so that TearDown
    // restores the right state.
    bool had_env = false;
};

// Both places are on offer here, and the file in the current directory wins. Its name is then kept
// relative, without a directory.
TEST_F(IniLocationTest, CurrentDirectoryFirst) {
    write_file("viduruveda.ini", "[Engine]\n");
    setenv("DIDEVIDADI_RIRERADIDO", "/some/where", 1);
    adapter::options_defaults();
    EXPECT_STREQ(adapter::option_get("OptionFile"), "viduruveda.ini");
}

// No ini file is in the current directory, so the path is built from the variable. The test does
// not create a file there: the path is formed without one.
TEST_F(IniLocationTest, ThenTheDirectoryOfTheEnvironment) {
    setenv("DIDEVIDADI_RIRERADIDO", "/some/where", 1);
    adapter::options_defaults();
    EXPECT_STREQ(adapter::option_get("OptionFile"), "/some/where/viduruveda.ini");
}

TEST_F(IniLocationTest, ALongDirectoryIsKeptWhole) {
    // The directory has 902 characters and the file name with its slash 15, so a path of 917
    // characters has to come through uncut.
    std::string deep = "/" + std::string(600, 'd') + "/" + std::string(300, 'e');
    setenv("DIDEVIDADI_RIRERADIDO", deep.c_str(), 1);
    adapter::options_defaults();
    EXPECT_EQ(std::string(adapter::option_get("OptionFile")), deep + "/viduruveda.ini");
}

TEST_F(IniLocationTest, ThenTheBuiltInDataDirectory) {
    unsetenv("DIDEVIDADI_RIRERADIDO");
    adapter::options_defaults();
    std::string path = adapter::option_get("OptionFile");
    // If the last occurrence of the name starts at the length of the path less the length of the
    // name, the path ends in it. The built-in directory itself is not known to the test, which
    // asks only that the path be absolute.
    EXPECT_EQ(path.rfind("/viduruveda.ini"), path.size() - std::string("/viduruveda.ini").size());
    EXPECT_EQ(path[0], '/');
}

// ---------------------------------------------------------------- start-up conversation

// The engine side of the conversation: what it will say is written into its
// output pipe before the adapter starts, what the adapter sent is read back.
struct ScriptedEngine {
    // In both pairs index 0 is the reading end and index 1 the writing end, as pipe() fills them.
    int to_adapter[2] = {-1, -1};   // engine -> adapter
    int from_adapter[2] = {-1, -1}; // adapter -> engine

    // The script is written before anybody reads, so it has to fit into the pipe's buffer;
    // otherwise write would block the test. With end_output set the writing end is closed, and the
    // adapter meets the end of the stream after the script instead of waiting for more.
    void open(const std::string& script, bool end_output) {
        ASSERT_EQ(pipe(to_adapter), 0);
        ASSERT_EQ(pipe(from_adapter), 0);
        ASSERT_EQ(write(to_adapter[1], script.data(), script.size()), ssize_t(script.size()));
        if (end_output) {
            close(to_adapter[1]);
            to_adapter[1] = -1;
        }
    }
    // The writing end is still open in this process, so a blocking read would hang once the pipe
    // is empty; O_NONBLOCK makes it return instead. Reading drains the pipe, so a second call
    // returns just what was sent since the first.
    std::vector<std::string> sent() {
        fcntl(from_adapter[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(from_adapter[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
        return split_lines(text);
    }
    // Closed descriptors are marked with -1, so a test may close the engine itself and TearDown
    // can still call this again. Loops need it before the next open(), which overwrites the stored
    // descriptors.
    void close_all() {
        for (int fd : {to_adapter[0], to_adapter[1], from_adapter[0], from_adapter[1]}) {
            if (fd >= 0) close(fd);
        }
        to_adapter[0] = to_adapter[1] = from_adapter[0] = from_adapter[1] = -1;
    }
};

// A complete answer to "uci". The defaults declared here decide what the tests expect to be sent:
// Hash 16, NullMove Pruning Always and Ponder false are already the engine's values, so an ini
// line repeating them has no effect. There is no "readyok", so the start-up's "isready" stays
// unanswered unless a test adds one.
const std::string ENGINE_SCRIPT =
    "id name Scripted Engine 2\n"
    "id author Someone\n"
    "option name Hash type spin default 16 min 1 max 1024\n"
    "option name NullMove Pruning type combo default Always var Always var Never\n"
    "option name Ponder type check default false\n"
    "option name BookFile type string default book_small.bin\n"
    "uciok\n";

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The child must share this process's pipes, so it is forked, not re-run.
        GTEST_FLAG_SET(death_test_style, "fast");
        dir = make_temp_dir();
        adapter::options_defaults();
        // The hash size is a global that outlives a test; starting from zero shows that the
        // start-up really set it.
        adapter::hash_size = 0;
    }
    // Not every test writes both files. Removing one that is absent just fails quietly, and the
    // directory has to be empty before rmdir.
    void TearDown() override {
        engine.close_all();
        for (const char* name : {"/viduruveda.ini", "/adapter.log"})
            std::remove((dir + name).c_str());
        rmdir(dir.c_str());
    }
    // The path is kept in the option table, so this has to come after options_defaults(), which
    // would put OptionFile back to its default.
    void use_ini(const std::string& text) {
        write_file(dir + "/viduruveda.ini", text);
        adapter::option_store("OptionFile", (dir + "/viduruveda.ini").c_str());
    }
    // Runs the start-up in the test process itself, so the option table and globals can be
    // inspected afterwards. Cases that end the program call parse_option inside EXPECT_EXIT
    // instead.
    void start(const std::string& script = ENGINE_SCRIPT, bool end_output = false) {
        engine.open(script, end_output);
        adapter::parse_option(engine.to_adapter[0], engine.from_adapter[1]);
    }
    std::string dir;
    ScriptedEngine engine;
};

TEST_F(StartupTest, AdapterAndEngineSectionsAreApplied) {
    // Each odd line has its own outcome. "BookFile = =" is split at the first sign and stores "=".
    // "Resign =" has no value and leaves the default, and the lines without a name or with an
    // unknown one are passed over. In the engine section just Hash and Ponder differ from a
    // declared value, so those two are sent; "Undeclared" is not an option the engine announced.
    use_ini("; the adapter's own options come first\n"
            "[Adapter]\n"
            "Book = true ; switched on\n"
            "BookFile = =\n"
            "EngineName = <empty>\n"
            "MateScore=5000\n"
            "Resign =\n"
            " = orphan value\n"
            "NotAnOption = 3\n"
            "[engine]\n"
            "Hash = 64\n"
            "nullmove pruning = Always   ; same as the engine's value: not sent\n"
            "Ponder=true\n"
            "Undeclared = 5\n"
            "this line is no option\n");
    start();
    EXPECT_STREQ(adapter::option_get("Book"), "true");
    EXPECT_STREQ(adapter::option_get("BookFile"), "=");
    EXPECT_STREQ(adapter::option_get("MateScore"), "5000");
    EXPECT_STREQ(adapter::option_get("Resign"), "false");
    // The ini value "<empty>" makes room for the name from the engine's "id name" line.
    EXPECT_STREQ(adapter::option_get("EngineName"), "Scripted Engine 2");
    // The 64 from the ini file replaces the 16 that the engine declared.
    EXPECT_EQ(adapter::hash_size, 64);
    EXPECT_EQ(engine.sent(),
              (std::vector<std::string>{"uci", "setoption name Hash value 64",
                                        "setoption name Ponder value true", "isready"}));
    // The script holds no "readyok", so the one "isready" is still counted as outstanding.
    EXPECT_EQ(adapter::uci_engine.isready_count, 1);
}

TEST_F(StartupTest, EngineSectionHeaderInAnyCase) {
    for (const char* header : {"[ENGINE]", "[Engine]", "[eNgInE]"}) {
        // The table and the ini path carry over from the previous round, so the defaults are
        // restored first and use_ini sets the path again.
        adapter::options_defaults();
        // The header line ends in a carriage return, as in a file written on Windows, and still
        // has to be recognised. The "Log" line before it has no section header above it.
        use_ini(std::string("Log=false\n") + header + "\r\nHash=32\n");
        start();
        EXPECT_EQ(engine.sent(),
                  (std::vector<std::string>{"uci", "setoption name Hash value 32", "isready"}))
            << header;
        engine.close_all();
    }
}

TEST_F(StartupTest, EngineOptionEqualToTheEnginesValueIsNotSent) {
    // Both spellings name the engine's option, and both repeat its value of 16, so neither leads
    // to a "setoption".
    use_ini("[Engine]\nHash=16\nHASH=16\n");
    start();
    EXPECT_EQ(adapter::hash_size, 16);
    EXPECT_EQ(engine.sent(), (std::vector<std::string>{"uci", "isready"}));
}

TEST_F(StartupTest, HashSizeComesFromTheEnginesDefaultWithoutAnIniLine) {
    use_ini("[Engine]\n");
    start();
    EXPECT_EQ(adapter::hash_size, 16);
}

TEST_F(StartupTest, OnlyTheExactNameHashSetsTheAdaptersHashSize) {
    use_ini("[Engine]\nhash=48\n");
    start();
    EXPECT_EQ(adapter::hash_size, 16); // from the engine's declaration only
    // The engine's option is still found and set, and the command carries the spelling of the ini
    // line.
    EXPECT_EQ(engine.sent(),
              (std::vector<std::string>{"uci", "setoption name hash value 48", "isready"}));
}

TEST_F(StartupTest, EngineNameIsKeptUnlessEmpty) {
    // A name given in the ini file takes precedence over the engine's "id name" line.
    use_ini("EngineName = My Own\n[Engine]\n");
    start();
    EXPECT_STREQ(adapter::option_get("EngineName"), "My Own");
}

TEST_F(StartupTest, MissingIniFileMeansDefaultsAndTheEngineIsStillStarted) {
    adapter::option_store("OptionFile", (dir + "/absent.ini").c_str());
    ::testing::internal::CaptureStderr();
    start();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Can't open file \"" + dir +
                       "/absent.ini\": No such file or directory - using defaults\n");
    EXPECT_EQ(engine.sent(), (std::vector<std::string>{"uci", "isready"}));
    EXPECT_STREQ(adapter::option_get("Book"), "false");
    // The engine's own name is not taken over here: the default "Quarn Chess" counts as a name,
    // and just "<empty>" gives way.
    EXPECT_STREQ(adapter::option_get("EngineName"), "Quarn Chess");
}

TEST_F(StartupTest, LogRecordsStartAndTheEngineTraffic) {
    std::string log_path = dir + "/adapter.log";
    // "yes" switches the log on as "true" does. The log has its own path in the temporary
    // directory, so TearDown finds and removes it.
    use_ini("Log = yes\nLogFile = " + log_path + "\n[Engine]\nPonder = true\n");
    start();
    std::vector<std::string> log = split_lines(read_file(log_path));
    std::vector<std::string> expected = {
        "VARLOCK *** START ***",
        "VARLOCK INI file \"" + dir + "/viduruveda.ini\"",
        "> ENGINE uci",
        "< ENGINE id name Scripted Engine 2",
        "< ENGINE id author Someone",
        "< ENGINE option name Hash type spin default 16 min 1 max 1024",
        "< ENGINE option name NullMove Pruning type combo default Always var Always var Never",
        "< ENGINE option name Ponder type check default false",
        "< ENGINE option name BookFile type string default book_small.bin",
        "< ENGINE uciok",
        "> ENGINE setoption name Ponder value true",
        "> ENGINE isready",
    };
    // The file is line-buffered: everything is there without a flush.
    EXPECT_EQ(log, expected);

    // A line built from queued pieces is logged once, whole.
    adapter::to_engine_queue("position");
    // Both queued pieces wait until to_engine runs. Its own text is empty here, so the line sent
    // is just what was queued.
    adapter::to_engine_queue(" startpos");
    adapter::to_engine("%s", "");
    // The end of a stream is logged with the stream's name.
    int front[2];
    // Closing the writing end at once means that the first read meets the end of the stream,
    // without any input before it.
    ASSERT_EQ(pipe(front), 0);
    close(front[1]);
    adapter::io_init(&adapter::xboard_stream, "XBOARD", front[0], engine.from_adapter[1]);
    adapter::io_get_update(&adapter::xboard_stream);
    char line[adapter::IO_LINE_SIZE];
    // At the end of the stream no line is delivered, and the return value says so.
    EXPECT_FALSE(adapter::io_get_line(&adapter::xboard_stream, line, sizeof line));
    close(front[0]);
    // Two more lines are expected after the start-up's, which also shows that the queued pieces
    // were not logged one by one.
    expected.push_back("> ENGINE position startpos");
    expected.push_back("< XBOARD EOF");
    EXPECT_EQ(split_lines(read_file(log_path)), expected);
}

TEST_F(StartupTest, LogFileThatCannotBeOpenedLeavesLoggingOff) {
    // The directory does not exist, so the file cannot be created. The conversation with the
    // engine has to run as if logging had not been asked for.
    use_ini("Log = true\nLogFile = " + dir + "/no/such/dir/adapter.log\n[Engine]\n");
    ::testing::internal::CaptureStderr();
    start();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), ""); // no message either
    EXPECT_EQ(engine.sent(), (std::vector<std::string>{"uci", "isready"}));
}

TEST_F(StartupTest, LongValuesAreKeptWhole) {
    // The path has 710 characters and is used twice, once as the adapter's own option and once in
    // a command to the engine. It differs from the declared book_small.bin, so it has to be sent,
    // and in full.
    std::string long_path = "/" + std::string(700, 'p') + "/book.bin";
    use_ini("BookFile = " + long_path + "\n[Engine]\nBookFile = " + long_path + "\n");
    start();
    EXPECT_EQ(std::string(adapter::option_get("BookFile")), long_path);
    EXPECT_EQ(engine.sent(), (std::vector<std::string>{
                                 "uci", "setoption name BookFile value " + long_path, "isready"}));
}

TEST_F(StartupTest, MissingEngineSectionEndsTheProgramWithStatusOne) {
    // A section header has to fill its line. With the comment behind it the line is not taken as a
    // header, so the file counts as having no engine section.
    use_ini("Book = true\n[Engine] ; a comment makes this no section line\n");
    engine.open(ENGINE_SCRIPT, true);
    // The child shares the pipes with this process, so what it sent could be read here afterwards.
    // Nothing is there, because the ini file is checked for the section before "uci" goes out.
    EXPECT_EXIT(adapter::parse_option(engine.to_adapter[0], engine.from_adapter[1]),
                ::testing::ExitedWithCode(1), "parse_option\\(\\): missing \\[Engine\\] section");
    // The engine was never addressed.
    EXPECT_TRUE(engine.sent().empty());
}

TEST_F(StartupTest, SecondSectionIsFatalAndTheEngineIsToldToQuit) {
    // Engine options are sent while the file is being read. Hash 8 is therefore already on its way
    // when [Other] is met, but the closing "isready" is not reached.
    use_ini("[Engine]\nHash = 8\n[Other]\nHash = 9\n");
    engine.open(ENGINE_SCRIPT, true); // the engine's output ends after its script
    EXPECT_EXIT(adapter::parse_option(engine.to_adapter[0], engine.from_adapter[1]),
                ::testing::ExitedWithCode(1), "parse_option\\(\\): unknown section \\[Other\\]");
    // Whatever the child sent is still in the pipe: the handshake, the first
    // option and, at the shutdown, "quit".
    EXPECT_EQ(engine.sent(),
              (std::vector<std::string>{"uci", "setoption name Hash value 8", "quit"}));
}

// ---------------------------------------------------------------- shutdown

TEST_F(StartupTest, ShutdownStopsARunningSearchThenTellsTheEngineToQuit) {
    // The engine has to see the same commands with SyncStop on and off.
    for (const char* sync : {"false", "true"}) {
        adapter::options_defaults();
        use_ini(std::string("SyncStop = ") + sync + "\n[Engine]\n");
        // The engine answers the stop, then its output ends as it quits.
        engine.open(ENGINE_SCRIPT + "info depth 3 pv e2e4\nbestmove e2e4\n", true);
        adapter::parse_option(engine.to_adapter[0], engine.from_adapter[1]);
        // Marks a search as running without sending a "go", which is why none appears in the list
        // below. It is this state that makes the shutdown send "stop" before "quit".
        adapter::uci_go_sent();
        // The empty pattern accepts whatever is on stderr; the exit status is what counts.
        EXPECT_EXIT(adapter::adapter_quit(), ::testing::ExitedWithCode(0), "")
            << "SyncStop " << sync;
        // The pipe holds the lines of both processes in order: "uci" and "isready" from the
        // start-up here, "stop" and "quit" from the child.
        EXPECT_EQ(engine.sent(), (std::vector<std::string>{"uci", "isready", "stop", "quit"}))
            << "SyncStop " << sync;
        engine.close_all();
    }
}

TEST_F(StartupTest, FatalErrorEndsThroughTheEngineWithStatusOne) {
    use_ini("[Engine]\n");
    engine.open(ENGINE_SCRIPT + "readyok\n", true);
    adapter::parse_option(engine.to_adapter[0], engine.from_adapter[1]);
    // The anchors at both ends require the formatted message to be the whole of stderr, so the
    // shutdown through the engine must add nothing.
    EXPECT_EXIT(adapter::fatal_error("some_function(): it broke (%d)\n", 42),
                ::testing::ExitedWithCode(1), "^some_function\\(\\): it broke \\(42\\)\n$");
    // No search is marked as running, so "quit" follows without a "stop".
    EXPECT_EQ(engine.sent(), (std::vector<std::string>{"uci", "isready", "quit"}));
}

TEST_F(StartupTest, FatalErrorDuringTheShutdownEndsWithStatusOne) {
    std::string log_path = dir + "/adapter.log";
    use_ini("Log = true\nLogFile = " + log_path + "\n[Engine]\n");
    // After the handshake the engine writes more than a line may hold, so the
    // shutdown's own reading fails too.
    engine.open(ENGINE_SCRIPT + std::string(adapter::IO_BUFFER_SIZE + 100, 'x'), true);
    adapter::parse_option(engine.to_adapter[0], engine.from_adapter[1]);
    // Two failures are expected in order: the one reported here, then the overflow met while the
    // shutdown reads the engine's output. The second must end the program at once with status 1
    // and not begin another shutdown.
    EXPECT_EXIT(adapter::fatal_error("first(): failure\n"), ::testing::ExitedWithCode(1),
                "first\\(\\): failure\nio_get_update\\(\\): buffer overflow");
    // The log was opened before the fork, so the child's lines are found in the same file.
    std::vector<std::string> log = split_lines(read_file(log_path));
    // Guards the step back of five lines from the end below, which would be undefined on a shorter
    // log.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"first(): failure", "VARLOCK *** QUIT ***", "> ENGINE quit",
                                        "io_get_update(): buffer overflow",
                                        "VARLOCK *** RECURSIVE ERROR ***"}));
}

TEST(AdapterExit, DoesNotWaitForAThreadBlockedReadingAStream) {
    // The engine thread spends its idle time inside a stream read, holding
    // that stream's lock; ending the process must not wait for it. The scene
    // is set up in a child of its own (a fork would not carry the blocked
    // thread along).
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10); // a hang fails the test instead of stalling it
        int channel[2];
        // Set-up failures get status numbers of their own, so they cannot be mistaken for the
        // expected 7. _exit is used because it skips the exit handlers inherited from the test
        // program.
        if (pipe(channel) != 0) _exit(100);
        FILE* input = fdopen(channel[0], "r");
        if (input == nullptr) _exit(101);
        std::setvbuf(input, nullptr, _IONBF, 0);
        // The child keeps the writing end open and writes nothing, so fgets neither gets a line
        // nor meets the end of the stream. The thread is detached because joining it would wait
        // for ever, and destroying a joinable std::thread ends the program.
        std::thread([input] {
            char text[16];
            if (std::fgets(text, sizeof text, input) == nullptr) text[0] = '\0';
        }).detach();
        usleep(200 * 1000); // time to block inside the read
        // Has to end the child with the status given, although the other thread still holds the
        // lock of the stream.
        adapter::adapter_exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // If the exit hangs, the alarm kills the child and the message names the signal instead of an
    // exit status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7)
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit status " + std::to_string(WEXITSTATUS(status)));
}

// ---------------------------------------------------------------- the whole start-up

// The adapter's entry with the real engine thread, driven over the front
// end's channel (the session runs in a child process and directory).

const int REPLY_MS = 20000;

// Compares whole lines, so a longer line that merely contains the wanted text does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

TEST(AdapterStart, WithoutIniFileDefaultsRuleAndTheEngineIsReady) {
    test_support::AdapterSession session;
    test_support::AdapterSessionOptions options;
    options.ini = "";
    std::string error;
    ASSERT_TRUE(test_support::start_session(session, options, &error)) << error;
    // The message about the missing file is the whole of stderr, so the start-up printed nothing
    // else.
    EXPECT_EQ(test_support::session_file(session, "stderr.txt"),
              "Can't open file \"" + session.dir +
                  "/viduruveda.ini\": No such file or directory - using defaults\n");
    // "feature done=1" needs the engine's answer to the "isready" of the start-up.
    ASSERT_TRUE(test_support::send_line(session, "protover 2"));
    std::vector<std::string> seen;
    // The lines read while waiting are collected in seen, since the features checked next come
    // before "feature done=1".
    ASSERT_TRUE(test_support::wait_for_line(
        session, [](const std::string& line) { return line == "feature done=1"; }, REPLY_MS,
        &seen));
    EXPECT_TRUE(has_line(seen, "feature myname=\"Quarn Chess\""));
    EXPECT_TRUE(test_support::log_lines(session).empty()); // logging is off by default
    test_support::send_line(session, "quit");
    EXPECT_EQ(test_support::wait_exit(session, REPLY_MS), 0);
}

TEST(AdapterStart, EmptyEngineNameTakesTheEnginesOwnAndTheLogShowsTheWholeRun) {
    test_support::AdapterSession session;
    test_support::AdapterSessionOptions options;
    options.ini = "Log = true\nLogFile = adapter.log\nEngineName = <empty>\n[Engine]\n";
    std::string error;
    ASSERT_TRUE(test_support::start_session(session, options, &error)) << error;
    // The log is read while the session is still running. The start-up is over by now, so the
    // handshake is already in it.
    std::vector<std::string> log = test_support::log_lines(session);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "VARLOCK *** START ***");
    // The file was found in the session's own directory, so it is logged by its bare name.
    EXPECT_EQ(log[1], "VARLOCK INI file \"viduruveda.ini\"");
    EXPECT_EQ(log[2], "> ENGINE uci");
    std::string engine_name;
    for (const std::string& line : log) {
        // The prefix "< ENGINE id name " has 17 characters; what follows it is the name.
        if (line.rfind("< ENGINE id name ", 0) == 0) engine_name = line.substr(17);
    }
    ASSERT_FALSE(engine_name.empty());
    EXPECT_TRUE(has_line(log, "< ENGINE uciok"));
    EXPECT_TRUE(has_line(log, "> ENGINE isready"));

    test_support::send_line(session, "protover 2");
    std::vector<std::string> seen;
    ASSERT_TRUE(test_support::wait_for_line(
        session, [](const std::string& line) { return line == "feature done=1"; }, REPLY_MS,
        &seen));
    // Expecting the name taken from the log keeps the test independent of what the real engine
    // calls itself.
    EXPECT_TRUE(has_line(seen, "feature myname=\"" + engine_name + "\""));

    test_support::send_line(session, "quit");
    EXPECT_EQ(test_support::wait_exit(session, REPLY_MS), 0);
    // The log is read again after the exit, when the shutdown lines have been written as well.
    log = test_support::log_lines(session);
    // The shutdown goes through the engine, which ends its output on "quit".
    ASSERT_GE(log.size(), 4u);
    // The order matters: the request is logged first, then the start of the shutdown, the "quit"
    // passed on, and last the end of the engine's output, for which the adapter waited.
    EXPECT_EQ(log[log.size() - 4], "VARLOCK *** \"quit\" from XBoard ***");
    EXPECT_EQ(log[log.size() - 3], "VARLOCK *** QUIT ***");
    EXPECT_EQ(log[log.size() - 2], "> ENGINE quit");
    EXPECT_EQ(log[log.size() - 1], "< ENGINE EOF");
}

TEST(AdapterStart, BookNamedInTheIniIsOpenBeforeTheFrontEndIsSignalled) {
    // One entry: 1. e4 in the start position, stored as in the book format.
    const uint64_t start_key = 0x463B96181691FC9CULL;
    // Squares count from a1 as 0 along the ranks: e2 is 1 * 8 + 4 = 12 and e4 is 3 * 8 + 4 = 28.
    // The origin goes into the upper bits, so the move is 12 * 64 + 28 = 796.
    const uint16_t e2e4 = uint16_t((12 << 6) | 28);
    std::string book;
    for (int i = 7; i >= 0; i--)
        book += char((start_key >> (8 * i)) & 0xFF);
    // The key and the four 16-bit fields are stored with the high byte first, which makes one
    // entry of 16 bytes. Writing the bytes singly keeps the file independent of the machine's byte
    // order.
    for (uint16_t field : {e2e4, uint16_t(5), uint16_t(0), uint16_t(0)}) {
        book += char(field >> 8);
        book += char(field & 0xFF);
    }
    test_support::AdapterSession session;
    test_support::AdapterSessionOptions options;
    options.ini = "Book = true\nBookFile = opening.bin\n[Engine]\n";
    options.files = {{"opening.bin", book}};
    std::string error;
    ASSERT_TRUE(test_support::start_session(session, options, &error)) << error;
    // This is the first command after the start, so an answer from the book shows that it was
    // already open. The stored move e2e4 comes back in SAN.
    test_support::send_line(session, "hint");
    std::string reply;
    ASSERT_TRUE(test_support::read_line(session, reply, REPLY_MS));
    EXPECT_EQ(reply, "Hint: e4");
    test_support::send_line(session, "quit");
    EXPECT_EQ(test_support::wait_exit(session, REPLY_MS), 0);
}

TEST(AdapterStart, MissingBookEndsTheProgramBeforeTheSignal) {
    test_support::AdapterSession session;
    test_support::AdapterSessionOptions options;
    options.ini = "Book = true\nBookFile = nowhere.bin\n[Engine]\n";
    std::string error;
    // The start fails because the program ends before it signals the front end.
    EXPECT_FALSE(test_support::start_session(session, options, &error));
    EXPECT_EQ(test_support::wait_exit(session, REPLY_MS), 1); // after the engine's orderly quit
    // The ini file gives a bare name, but the message shows the path in the session's directory.
    // The text is searched for and not compared whole, so other output on stderr does not disturb
    // the test.
    EXPECT_NE(test_support::session_file(session, "stderr.txt")
                  .find("book_open(): can't open file \"" + session.dir +
                        "/nowhere.bin\": No such file or directory"),
              std::string::npos);
}

TEST(AdapterStart, MissingEngineSectionEndsTheProgramWithStatusOne) {
    test_support::AdapterSession session;
    test_support::AdapterSessionOptions options;
    // Book is on and names no file of its own, yet the message expected below is the whole of
    // stderr: the missing section is met before the book is tried.
    options.ini = "Log = true\nBook = true\n";
    std::string error;
    EXPECT_FALSE(test_support::start_session(session, options, &error));
    EXPECT_EQ(test_support::wait_exit(session, REPLY_MS), 1);
    EXPECT_EQ(test_support::session_file(session, "stderr.txt"),
              "parse_option(): missing [Engine] section\n");
}

} // namespace
