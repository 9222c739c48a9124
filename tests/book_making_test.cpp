// Book making as a user meets it in the built program: -a compiles and ends
// (status 1 when the compile fails), the console's and a graphical
// interface's "book add" report a failed compile and go on with the game, a
// book in use is replaced by the new one, and neither a failed write nor a
// signal in the middle of writing harms the old book.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using test_support::read_file;
using test_support::repeat;
using test_support::ScratchDir;
using test_support::write_file;

constexpr int RUN_MS = 60000;

const std::string WON_E4 = "[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n\n";
const std::string WON_D4 = "[Result \"1-0\"]\n1. d4 d5 2. c4 1-0\n\n";
const std::string OLD_BOOK =
    std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x01\x1c\x00\x06\x00\x00\x00\x00", 16);

// How a run of `quarnchess -q -a games.pgn` in the scratch directory ended.
struct CompileRun {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

enum class FileLimit { none, signal, error };

// Runs -a with no ini and no book but the directory's own; with a file-size
// limit the write runs into it, which raises SIGXFSZ (or, with the signal
// ignored, fails the write).
CompileRun compile(const ScratchDir& s, FileLimit limit = FileLimit::none, rlim_t bytes = 0) {
    CompileRun run;
    const std::string out = s.path("out.txt");
    const std::string err = s.path("err.txt");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(s.dir.c_str()) != 0) _exit(120);
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (limit != FileLimit::none) {
            // Past the output files' own lines: only the book can reach it.
            rlimit r{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &r);
            signal(SIGXFSZ, limit == FileLimit::signal ? SIG_DFL : SIG_IGN);
        }
        setenv("DIDEVIDADI_RIRERADIDO", s.dir.c_str(), 1);
        execl(QUARN_BINARY, QUARN_BINARY, "-q", "-a", "games.pgn", static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = read_file(out);
    run.err = read_file(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

bool contains_in_order(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

const std::vector<std::string> PROGRESS = {"inserting games ...\n", "filtering entries ...\n",
                                           "sorting entries ...\n", "saving entries ...\n",
                                           "all done!\n"};

TEST(AddBookOption, CompilesTheBookAndEnds) {
    ScratchDir s{"book"};
    write_file(s.path("games.pgn"), repeat(WON_E4, 3) + WON_D4);
    const CompileRun run = compile(s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains_in_order(run.out, PROGRESS)) << run.out;
    EXPECT_NE(run.out.find("4 games.\n6 entries.\n"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(s.path("book.bin")).size(), 2u * 16);
}

// With -q, book making prints its own lines alone: no version line, no
// prompt, nothing of the console.
TEST(AddBookOption, QuietPrintsOnlyWhatBookMakingPrints) {
    ScratchDir s{"book"};
    write_file(s.path("games.pgn"), repeat(WON_E4, 3) + WON_D4);
    const CompileRun run = compile(s);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(PROGRESS.front(), 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("Quarn Chess"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" : "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - PROGRESS.back().size()), PROGRESS.back()) << run.out;
}

TEST(AddBookOption, AFailedCompileEndsWithStatusOneAndKeepsTheBook) {
    ScratchDir s{"book"};
    write_file(s.path("book.bin"), OLD_BOOK);
    write_file(s.path("games.pgn"), repeat(WON_E4, 3) + "1. e4 e5 2. Ke3 *\n");
    const CompileRun run = compile(s);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("book_insert(): illegal move \"Ke3\" at line 10, column 12\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("saving entries"), std::string::npos);
    EXPECT_EQ(read_file(s.path("book.bin")), OLD_BOOK);
}

// Files saved by some editors begin with a UTF-8 byte-order mark.
TEST(AddBookOption, AByteOrderMarkAtTheStartIsSkipped) {
    ScratchDir s{"book"};
    write_file(s.path("games.pgn"), "\xEF\xBB\xBF" + repeat(WON_E4, 3) + WON_D4);
    const CompileRun run = compile(s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("4 games.\n6 entries.\n"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(s.path("book.bin")).size(), 2u * 16);
}

TEST(AddBookOption, AMissingFileEndsWithStatusOne) {
    ScratchDir s{"book"};
    const CompileRun run = compile(s);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find("pgn_open(): can't open file \"games.pgn\": No such file or directory\n"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(s.files(), std::vector<std::string>{});
}

// Games that give no entry would write an empty book, which no later start
// could open: the old book stays (or there stays none) and -a fails.
TEST(AddBookOption, ACompileWithoutEntriesEndsWithStatusOneAndKeepsTheBook) {
    const std::pair<const char*, std::string> CASES[] = {
        {"empty file", ""},
        {"tags only", "[Event \"x\"]\n[Result \"1-0\"]\n\n1-0\n"},
        {"two games", repeat(WON_E4, 2)},
    };
    for (const auto& [name, games] : CASES) {
        for (bool had_book : {true, false}) {
            SCOPED_TRACE(std::string(name) + (had_book ? ", over a book" : ", no book"));
            ScratchDir s{"book"};
            if (had_book) write_file(s.path("book.bin"), OLD_BOOK);
            write_file(s.path("games.pgn"), games);
            const CompileRun run = compile(s);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(
                run.err.find("book_make(): no entries to save, \"book.bin\" left unchanged\n"),
                std::string::npos)
                << run.err;
            EXPECT_EQ(run.out.find("all done!"), std::string::npos) << run.out;
            if (had_book) {
                EXPECT_EQ(read_file(s.path("book.bin")), OLD_BOOK);
                EXPECT_EQ(s.files(), (std::vector<std::string>{"book.bin", "games.pgn"}));
            } else {
                EXPECT_EQ(s.files(), std::vector<std::string>{"games.pgn"});
            }
        }
    }
}

// A book large enough that writing it runs into the limit: the real games.
std::string collections() {
    const std::string data = QUARN_TEST_DATA_DIR;
    return read_file(data + "/games/historical-masters-1749-1941.pgn") +
           read_file(data + "/games/selfplay-stockfish15.pgn");
}

TEST(AddBookOption, ASignalDuringTheWriteLeavesTheOldBook) {
    ScratchDir s{"book"};
    write_file(s.path("book.bin"), OLD_BOOK);
    write_file(s.path("games.pgn"), collections());
    const CompileRun run = compile(s, FileLimit::signal, 4096);
    EXPECT_EQ(run.status, 128 + SIGXFSZ) << run.out << run.err;
    EXPECT_TRUE(contains_in_order(run.out, {"saving entries ...\n"}));
    EXPECT_EQ(run.out.find("all done!"), std::string::npos);
    EXPECT_EQ(read_file(s.path("book.bin")), OLD_BOOK);
    // The killed run leaves its partial temporary file, never a partial book.
    for (const std::string& name : s.files()) {
        if (name == "book.bin" || name == "games.pgn") continue;
        EXPECT_EQ(name.rfind("book.bin.tmp-", 0), 0u) << name;
        EXPECT_EQ(read_file(s.path(name)).size(), 4096u);
    }
}

TEST(AddBookOption, TheNextCompileRemovesWhatAKilledOneLeft) {
    ScratchDir s{"book"};
    write_file(s.path("book.bin"), OLD_BOOK);
    write_file(s.path("games.pgn"), collections());
    ASSERT_EQ(compile(s, FileLimit::signal, 4096).status, 128 + SIGXFSZ);
    ASSERT_EQ(s.files().size(), 3u) << "the killed run's temporary book";
    write_file(s.path("games.pgn"), repeat(WON_E4, 3));
    const CompileRun run = compile(s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(s.files(), (std::vector<std::string>{"book.bin", "games.pgn"}));
    EXPECT_EQ(read_file(s.path("book.bin")).size(), 2u * 16);
}

TEST(AddBookOption, AFailedWriteEndsWithStatusOneAndLeavesNoTrace) {
    ScratchDir s{"book"};
    write_file(s.path("book.bin"), OLD_BOOK);
    write_file(s.path("games.pgn"), collections());
    const CompileRun run = compile(s, FileLimit::error, 4096);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("book_save(): write(): File too large\n"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(s.path("book.bin")), OLD_BOOK);
    EXPECT_EQ(s.files(), (std::vector<std::string>{"book.bin", "games.pgn"}));
}

TEST(AddBookOption, TheSameGamesGiveTheSameBytes) {
    ScratchDir s{"book"};
    write_file(s.path("games.pgn"), collections());
    ASSERT_EQ(compile(s).status, 0);
    const std::string first = read_file(s.path("book.bin"));
    ASSERT_GT(first.size(), 1000u * 16);
    ASSERT_EQ(compile(s).status, 0);
    EXPECT_EQ(read_file(s.path("book.bin")), first);
}

// A session of the program in a scratch directory whose ini turns on the
// book "book.bin" found there.
struct Program {
    ScratchDir s{"book"}; // made before the program starts, removed after it ends
    test_support::ConsoleDriver console{RUN_MS};

    bool Start(const std::vector<std::string>& args) {
        return console.Start(
            args, "Book = true\nBookFile = book.bin\nBookRandom = false\n[Engine]\n", s.dir);
    }
    void Send(const std::string& line) { console.Send(line); }
    bool Expect(const std::string& text) { return console.Expect(text); }
};

TEST(ConsoleBookAdd, AFailedCompileKeepsTheGameAndTheBook) {
    Program p;
    write_file(p.s.path("book.bin"), read_file(QUARN_TEST_DATA_DIR "/books/performance.bin"));
    write_file(p.s.path("bad.pgn"), repeat(WON_E4, 3) + "[Result \"*\"]\n1. e4 {open\n");
    ASSERT_TRUE(p.Start({"-q"}));
    ASSERT_TRUE(p.Expect("White (1) : "));
    p.Send("book add bad.pgn");
    ASSERT_TRUE(p.Expect("pgn_skip_blanks(): EOF in comment at line 12, column 0\n"));
    // The game goes on from the old book: its first moves are e4, d4 and c4.
    p.Send("bk");
    ASSERT_TRUE(p.Expect(" e4 (33%)\n d4 (33%)\n c4 (33%)\n"));
    p.Send("e4");
    ASSERT_TRUE(p.Expect("My move is : "));
    EXPECT_EQ(read_file(p.s.path("book.bin")),
              read_file(QUARN_TEST_DATA_DIR "/books/performance.bin"));
}

TEST(ConsoleBookAdd, ACompileWithoutEntriesKeepsTheBookInUse) {
    Program p;
    write_file(p.s.path("book.bin"), read_file(QUARN_TEST_DATA_DIR "/books/performance.bin"));
    write_file(p.s.path("empty.pgn"), "");
    ASSERT_TRUE(p.Start({"-q"}));
    ASSERT_TRUE(p.Expect("White (1) : "));
    p.Send("book add empty.pgn");
    ASSERT_TRUE(p.Expect("book_make(): no entries to save, \"book.bin\" left unchanged\n"));
    p.Send("bk");
    ASSERT_TRUE(p.Expect(" e4 (33%)\n d4 (33%)\n c4 (33%)\n"));
    EXPECT_EQ(read_file(p.s.path("book.bin")),
              read_file(QUARN_TEST_DATA_DIR "/books/performance.bin"));
}

TEST(ConsoleBookAdd, TheNewBookIsPlayedFromAtOnce) {
    Program p;
    write_file(p.s.path("book.bin"), read_file(QUARN_TEST_DATA_DIR "/books/performance.bin"));
    write_file(p.s.path("games.pgn"), repeat(WON_D4, 3));
    ASSERT_TRUE(p.Start({"-q"}));
    ASSERT_TRUE(p.Expect("White (1) : "));
    p.Send("book add games.pgn");
    ASSERT_TRUE(p.Expect("all done!\n"));
    p.Send("bk");
    ASSERT_TRUE(p.Expect(" d4 (100%)\n"));
    // The computer plays White from the new book.
    p.Send("go");
    ASSERT_TRUE(p.Expect("My move is : d4"));
}

TEST(EngineModeBookAdd, AFailedCompileKeepsTheSession) {
    Program p;
    write_file(p.s.path("book.bin"), OLD_BOOK);
    write_file(p.s.path("bad.pgn"), "1. e4 e5 2. Ke3 *\n");
    ASSERT_TRUE(p.Start({"-x"}));
    p.Send("xboard");
    p.Send("protover 2");
    p.Send("book add bad.pgn");
    ASSERT_TRUE(p.Expect("book_insert(): illegal move \"Ke3\" at line 1, column 12\n"));
    p.Send("ping 7");
    ASSERT_TRUE(p.Expect("pong 7"));
    EXPECT_EQ(p.s.files(), (std::vector<std::string>{"bad.pgn", "book.bin", "viduruveda.ini"}));
    EXPECT_EQ(read_file(p.s.path("book.bin")), OLD_BOOK);
}

} // namespace
