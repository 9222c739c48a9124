// Book making from small PGN texts and from the repository's game
// collections: points and counts, the filter, the sort, the progress lines,
// failures that leave the old book as it was, skipped set-up games, and a
// compiled book checked byte for byte against an independent count made by
// walking the same games, then read back through the book lookup.
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "adapter/board.h"
#include "adapter/book.h"
#include "adapter/book_maker.h"
#include "adapter/game.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/pgn_reader.h"

namespace {

using test_support::read_file;
using test_support::repeat;
using test_support::write_file;

using namespace adapter;

// Holds what a compiled book must say about one move: the key of the position before the move, the
// move and its points. The learn fields are left out because entries_of checks them as it reads.
struct Entry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    bool operator==(const Entry&) const = default;
};

// gtest calls this when a comparison fails, so a mismatch shows key and move in hex and the weight
// in decimal instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* os) {
    char text[64];
    std::snprintf(text, sizeof text, "{%016llx %04x %u}", static_cast<unsigned long long>(e.key),
                  e.move, e.weight);
    *os << text;
}

// Reads the most significant byte first, so the bytes 01 02 give 0x0102, or 258. The cast to
// unsigned char keeps a byte of 0x80 or more from being sign-extended over the bytes already
// gathered. The caller must keep at + size within the string, and size at most 8.
uint64_t big_endian(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; i++)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return value;
}

// The entries of a book file; learn fields must be 0 and the size whole.
std::vector<Entry> entries_of(const std::string& bytes) {
    EXPECT_EQ(bytes.size() % 16, 0u);
    std::vector<Entry> entries;
    // A torn last entry is not read: the bound needs 16 whole bytes, so a file of 20 bytes yields
    // one entry besides the failed size check.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        // An entry is 16 bytes: key at 0 (8 bytes), move at 8 (2), weight at 10 (2) and the learn
        // fields at 12 (4).
        entries.push_back({big_endian(bytes, at, 8), uint16_t(big_endian(bytes, at + 8, 2)),
                           uint16_t(big_endian(bytes, at + 10, 2))});
        EXPECT_EQ(big_endian(bytes, at + 12, 4), 0u) << "learn fields at entry " << at / 16;
    }
    return entries;
}

AdapterBoard start_board() {
    AdapterBoard board;
    board_from_fen(board, StartPositionFen);
    return board;
}

// The entry of a move given as SAN after a line of SAN moves from the start.
Entry entry_after(const std::vector<std::string>& line, const std::string& san, uint16_t weight) {
    AdapterBoard board = start_board();
    for (const std::string& m : line)
        play_move(board, san_to_move(m.c_str(), board));
    // The key is taken before the move is played, since a book entry belongs to the position in
    // which the move is chosen. With the line e4 e5 and the move Nf3, it is the key after 1... e5.
    return {board.key, san_to_move(san.c_str(), board), weight};
}

// Gives the order a compiled book must have: keys ascending, then weights descending, then moves
// ascending.
std::vector<Entry> sorted(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Swapping a and b for the weight alone turns that one comparison round. For the same key
        // with weights 8 and 6, 6 < 8 holds when a is the 8, so the 8 comes first. The move
        // settles equal weights, which makes the order complete.
        return std::tie(a.key, b.weight, a.move) < std::tie(b.key, a.weight, b.move);
    });
    return entries;
}

// Standard output and error of book_make, through files.
struct Captured {
    bool ok;
    std::string out;
    std::string err;
};

class BookMakerTest : public ::testing::Test {
  protected:
    std::string dir;
    std::string pgn;
    std::string book;

    void SetUp() override {
        options_defaults();
        book_reset();
        dir = test_support::make_scratch_dir("adapter-book-maker");
        // A fatal failure here makes gtest skip the test body, so no test runs with paths built on
        // an empty directory name.
        ASSERT_NE(dir, "");
        pgn = dir + "/games.pgn";
        book = dir + "/book.bin";
    }
    void TearDown() override {
        // The book is reset before its directory is removed, so that no open book still refers to
        // a file in it.
        book_reset();
        test_support::remove_tree(dir);
    }

    // The tests compare this with whole lists in sorted order, so one left-over temporary file is
    // enough to fail them.
    std::vector<std::string> files() const { return test_support::list_dir(dir, true); }

    Captured make(const std::string& games_text) {
        write_file(pgn, games_text);
        return make_from(pgn);
    }

    Captured make_from(const std::string& path) {
        const test_support::CapturedOutput printed = test_support::capture_output(
            dir, [&] { return book_make(path.c_str(), book.c_str()); });
        return Captured{printed.ok, printed.out, printed.err};
    }
};

const std::string WON_GAME = "[Result \"1-0\"]\n1. e4 e5 2. Nf3 Nc6 1-0\n\n";
const std::string DRAWN_GAME = "[Result \"1/2-1/2\"]\n1. d4 d5 2. c4 e6 1/2-1/2\n\n";

// A win is worth 2 points and a loss 0, so three games give e4 and Nf3 3 * 2 = 6 each. Black's e5
// and Nc6 end with 0 points, and the filter takes the 4 entries down to 2.
TEST_F(BookMakerTest, ThreeWonGamesGiveTheWinnersMovesSixPoints) {
    const Captured c = make(repeat(WON_GAME, 3));
    ASSERT_TRUE(c.ok) << c.err;
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.out,
              "inserting games ...\n3 games.\n4 entries.\nfiltering entries ...\n2 entries.\n"
              "sorting entries ...\nsaving entries ...\nall done!\n");
    EXPECT_EQ(entries_of(read_file(book)),
              sorted({entry_after({}, "e4", 6), entry_after({"e4", "e5"}, "Nf3", 6)}));
}

// A draw gives 1 point to the moves of both sides. For d4 that is 3 * 1 + 3 * 0 = 3, and for d5 it
// is 3 * 1 + 3 * 2 = 9. The moves c4 and e6 occur in the three draws only, which is just enough
// games to be kept.
TEST_F(BookMakerTest, DrawsGiveEveryMoveAPointAGame) {
    const Captured c = make(repeat(DRAWN_GAME, 3) + repeat("[Result \"0-1\"]\n1. d4 d5 0-1\n", 3));
    ASSERT_TRUE(c.ok) << c.err;
    // After d4 the lost games add nothing to White's move and 6 to Black's.
    EXPECT_EQ(
        entries_of(read_file(book)),
        sorted({entry_after({}, "d4", 3), entry_after({"d4"}, "d5", 9),
                entry_after({"d4", "d5"}, "c4", 3), entry_after({"d4", "d5", "c4"}, "e6", 3)}));
}

// Games that leave no entry (no moves, or too few games for every move)
// would make an empty book, which cannot be opened: the old book stays as it
// was, or there stays none, and the compile fails with its message.
struct NoEntryCase {
    const char* name;
    // When this is empty, the games text is written to games.pgn and compiled from there;
    // otherwise the file is read where it lies and games is not used.
    std::string path; // a file of the data directory's samples, or ""
    std::string games;
};

void PrintTo(const NoEntryCase& c, std::ostream* os) {
    *os << c.name;
}

// The bool says whether a book is already there, so every input is tried both over an old book and
// without one.
class BookMakerNoEntry : public BookMakerTest,
                         public ::testing::WithParamInterface<std::tuple<NoEntryCase, bool>> {};

TEST_P(BookMakerNoEntry, LeavesTheOldBookOrNone) {
    const auto& [c, had_book] = GetParam();
    // Two entries long, with one repeated byte, so that any write to the file would show in the
    // comparison.
    const std::string old_book = std::string(32, '\x5a');
    if (had_book) write_file(book, old_book);
    const Captured run = c.path.empty() ? make(c.games) : make_from(c.path);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.err, "book_make(): no entries to save, \"" + book + "\" left unchanged\n");
    EXPECT_NE(run.out.find("filtering entries ...\n0 entries.\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("saving"), std::string::npos) << run.out;
    if (had_book) {
        EXPECT_EQ(read_file(book), old_book);
    }
    // Starts from both names and drops what the case lacks: book.bin when there was no book,
    // games.pgn when the input came from a path. A text case without a book expects only
    // games.pgn; /dev/null over a book expects only book.bin.
    std::vector<std::string> expected = {"book.bin", "games.pgn"};
    if (!had_book) expected.erase(expected.begin());
    if (!c.path.empty()) expected.pop_back();
    EXPECT_EQ(files(), expected);
}

const std::string SAMPLES = QUARN_TEST_DATA_DIR "/pgn-samples/";

// Eleven inputs times two gives 22 tests. OneGame and TwoGames stay below the three games a move
// needs to be kept.
INSTANTIATE_TEST_SUITE_P(
    Games, BookMakerNoEntry,
    ::testing::Combine(
        ::testing::Values(
            NoEntryCase{"EmptyFile", "", ""}, NoEntryCase{"NullDevice", "/dev/null", ""},
            NoEntryCase{"TagsOnly", "", "[Event \"x\"]\n[Result \"*\"]\n\n*\n"},
            NoEntryCase{"OneGame", "", WON_GAME}, NoEntryCase{"TwoGames", "", repeat(WON_GAME, 2)},
            NoEntryCase{"CommentsNagsVariations", SAMPLES + "01-comments-nags-variations.pgn", ""},
            NoEntryCase{"ByteOrderMarkCrlf", SAMPLES + "02-bom-crlf.pgn", ""},
            NoEntryCase{"NoTagsEscapeLines", SAMPLES + "03-no-tags-escape-lines.pgn", ""},
            NoEntryCase{"FenSetup", SAMPLES + "04-fen-setup.pgn", ""},
            NoEntryCase{"EdgeCases", SAMPLES + "05-edge-cases.pgn", ""},
            NoEntryCase{"CrlfOnly", SAMPLES + "06-crlf-only.pgn", ""}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<NoEntryCase, bool>>& param_info) {
        // Test names must be unique within the suite, so the suffix tells the two runs of one
        // input apart, as in OneGame_NoBook and OneGame_OverABook.
        return std::string(std::get<0>(param_info.param).name) +
               (std::get<1>(param_info.param) ? "_OverABook" : "_NoBook");
    });

// Points and game counts are set against each other: e4 has 4 * 2 = 8, c4 3 * 2 = 6 and d4 5 * 1 =
// 5, so the most played move comes last. The expected order is written out rather than taken from
// sorted().
TEST_F(BookMakerTest, WithinAPositionMorePointsComeFirst) {
    const Captured c = make(repeat("[Result \"1-0\"]\n1. c4 1-0\n", 3) +
                            repeat("[Result \"1-0\"]\n1. e4 1-0\n", 4) +
                            repeat("[Result \"1/2-1/2\"]\n1. d4 1/2-1/2\n", 5));
    ASSERT_TRUE(c.ok) << c.err;
    const std::vector<Entry> got = entries_of(read_file(book));
    EXPECT_EQ(got, (std::vector<Entry>{entry_after({}, "e4", 8), entry_after({}, "c4", 6),
                                       entry_after({}, "d4", 5)}));
}

struct FailureCase {
    const char* name;
    std::string games;
    // The whole of standard error, including the position in the combined text. Lines count from 1
    // and columns from 0: in "1. e4 hello" the bad move starts at column 6.
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class BookMakerFailure : public BookMakerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BookMakerFailure, LeavesTheOldBookAsItWas) {
    const std::string old_book = std::string(32, '\x5a');
    write_file(book, old_book);
    // The three good games before the bad text would make a book by themselves, so it is the
    // error, not a lack of entries, that keeps the old one in place.
    const Captured c = make(repeat(WON_GAME, 3) + GetParam().games);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.err, GetParam().message);
    EXPECT_EQ(c.out.find("saving"), std::string::npos);
    EXPECT_EQ(read_file(book), old_book);
    EXPECT_EQ(files(), (std::vector<std::string>{"book.bin", "games.pgn"}));
}

// In AmbiguousMove both white rooks stand on the third rank, on a3 and h3, and either can reach
// b3. A SAN move that fits two pieces is therefore refused like an illegal one.
INSTANTIATE_TEST_SUITE_P(
    Errors, BookMakerFailure,
    ::testing::Values(FailureCase{"IllegalMove", "[Result \"*\"]\n\n1. e4 e5 2. Ke3 *\n",
                                  "book_insert(): illegal move \"Ke3\" at line 12, column 12\n"},
                      FailureCase{"AmbiguousMove",
                                  "1. a4 a5 2. h4 h5 3. Ra3 Ra6 4. Rhh3 Rhh6 5. Rb3 *\n",
                                  "book_insert(): illegal move \"Rb3\" at line 10, column 45\n"},
                      FailureCase{"NotAMove", "1. e4 hello *\n",
                                  "book_insert(): illegal move \"hello\" at line 10, column 6\n"},
                      FailureCase{"SyntaxError", "1. e4 {never closed\n",
                                  "pgn_skip_blanks(): EOF in comment at line 11, column 0\n"},
                      FailureCase{"NoFinalResult", "1. e4 e5\n",
                                  "pgn_next_move(): malformed move at line 11, column 0\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A process id that was in use and is not any more.
pid_t ended_process() {
    const pid_t pid = fork();
    // _exit leaves the child at once, without running the exit handlers or flushing the stdio
    // buffers it copied from the test process.
    if (pid == 0) _exit(0);
    int status = 0;
    // Until it is waited for, an ended child stays in the process table and its id still counts as
    // in use. The wait frees the id.
    waitpid(pid, &status, 0);
    return pid;
}

// A compile killed while saving leaves book.bin.tmp-PID-N; the next compile
// removes such files of processes that have gone, and nothing else.
TEST_F(BookMakerTest, StaleTemporaryBooksOfEndedProcessesAreRemoved) {
    const std::string dead = std::to_string(ended_process());
    // The parent of the test process serves as a running process other than the one that compiles.
    const std::string alive = std::to_string(getppid());
    const std::string stale[] = {"book.bin.tmp-" + dead + "-0", "book.bin.tmp-" + dead + "-17"};
    // Apart from the first and the last, each name breaks the pattern in one place: a letter after
    // the number, no number, no process id, no second dash, another book's name, a letter before
    // the id. They guard against a match that is too loose.
    const std::vector<std::string> kept_files = {"book.bin.tmp-" + alive +
                                                     "-0", // its process may still be saving
                                                 "book.bin.tmp-" + dead + "-0x",
                                                 "book.bin.tmp-" + dead + "-",
                                                 "book.bin.tmp--0",
                                                 "book.bin.tmp-" + dead,
                                                 "other.bin.tmp-" + dead + "-0",
                                                 "book.bin.tmp-x" + dead + "-0",
                                                 "target"};
    for (const std::string& name : stale)
        write_file(dir + "/" + name, "partial");
    for (const std::string& name : kept_files)
        write_file(dir + "/" + name, "kept");
    // A link or a directory of the name is left alone, and so is a link's target.
    const std::string link = "book.bin.tmp-" + dead + "-1";
    const std::string directory = "book.bin.tmp-" + dead + "-2";
    // The link target is a relative name, so it resolves to the file "target" in the same
    // directory, whose text is checked at the end.
    ASSERT_EQ(symlink("target", (dir + "/" + link).c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/" + directory).c_str(), 0755), 0);

    const Captured c = make(repeat(WON_GAME, 3));
    ASSERT_TRUE(c.ok) << c.err;
    std::vector<std::string> expected = kept_files;
    expected.insert(expected.end(), {"book.bin", "games.pgn", link, directory});
    // files() is compared element by element, so the names appended above have to be sorted in.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
    for (const std::string& name : kept_files)
        EXPECT_EQ(read_file(dir + "/" + name), "kept") << name;
}

TEST_F(BookMakerTest, MissingPgnFileLeavesTheOldBook) {
    write_file(book, std::string(16, 'x'));
    const Captured c = make_from(dir + "/none.pgn");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.err,
              "pgn_open(): can't open file \"" + dir + "/none.pgn\": No such file or directory\n");
    EXPECT_EQ(read_file(book), std::string(16, 'x'));
}

TEST_F(BookMakerTest, UnwritableDirectoryIsReported) {
    write_file(pgn, repeat(WON_GAME, 3));
    // The member is changed after the PGN is written, as make_from hands it to book_make. The
    // games do give entries, so the compile gets as far as saving, and the message names the book
    // path itself.
    book = dir + "/missing/book.bin";
    const Captured c = make_from(pgn);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.err, "book_save(): can't open file \"" + book +
                         "\" for writing: No such file or directory\n");
}

// A book is only ever a regular file: a directory or a FIFO of the name
// (also behind a link) stays as it is, and so does a device.
TEST_F(BookMakerTest, ABookThatIsNoRegularFileIsRefused) {
    write_file(pgn, repeat(WON_GAME, 3));
    ASSERT_EQ(mkdir((dir + "/directory").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", (dir + "/to-fifo").c_str()), 0);
    const std::vector<std::string> before = files();
    const std::pair<const char*, const char*> cases[] = {{"directory", "Is a directory"},
                                                         {"fifo", "Operation not permitted"},
                                                         {"to-fifo", "Operation not permitted"}};
    for (const auto& [name, error] : cases) {
        book = dir + "/" + name;
        const Captured c = make_from(pgn);
        EXPECT_FALSE(c.ok) << name;
        EXPECT_EQ(c.err, std::string("book_save(): rename(): ") + error + "\n");
        EXPECT_EQ(files(), before) << name;
    }
    struct stat status;
    ASSERT_EQ(lstat((dir + "/fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(BookMakerTest, SetUpGamesAreSkippedAndCounted) {
    // Its moves are legal from the start too: read from there they would
    // count for positions the game never had.
    const std::string setup = "[FEN \"rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 "
                              "1\"]\n[Result \"1-0\"]\n1... e5 2. e4 1-0\n\n";
    // A set-up game stands both before and after the counted ones, so skipping has to work at the
    // start of the text and after ordinary games. The two are reported on their own line and are
    // not part of the 3 games.
    const Captured c = make(setup + repeat(WON_GAME, 3) + setup);
    ASSERT_TRUE(c.ok) << c.err;
    EXPECT_EQ(
        c.out,
        "inserting games ...\n3 games.\n2 games with a set-up position skipped.\n4 entries.\n"
        "filtering entries ...\n2 entries.\nsorting entries ...\nsaving entries ...\nall done!\n");
    EXPECT_EQ(entries_of(read_file(book)),
              sorted({entry_after({}, "e4", 6), entry_after({"e4", "e5"}, "Nf3", 6)}));
}

// A FEN tag alone does not make a set-up game: when it gives the standard start, the game counts
// as usual and leaves the same two entries, e4 and Nf3.
TEST_F(BookMakerTest, TheStandardStartGivenAsFenIsRead) {
    const std::string tagged = "[FEN \"" + std::string(StartPositionFen) + "\"]\n" + WON_GAME;
    const Captured c = make(repeat(tagged, 3));
    ASSERT_TRUE(c.ok) << c.err;
    EXPECT_EQ(c.out.find("skipped"), std::string::npos);
    EXPECT_EQ(entries_of(read_file(book)).size(), 2u);
}

TEST_F(BookMakerTest, OnlyTheFirstPliesAreCounted) {
    // 1024 plies of knights going out and back, then a move that would be
    // illegal: it is past the limit, so it is neither read nor counted.
    const std::string game = "[Result \"1-0\"]\n" + repeat("Nf3 Nf6 Ng1 Ng8 ", 256) + "Ke5 1-0\n";
    const Captured c = make(repeat(game, 3));
    ASSERT_TRUE(c.ok) << c.err;
    // Each white move was played 256 times a game.
    EXPECT_EQ(entries_of(read_file(book)),
              sorted({entry_after({}, "Nf3", 1536), entry_after({"Nf3", "Nf6"}, "Ng1", 1536)}));
}

// The 10 games with d4 bring 20 points, halved to 10. The 16384 games with e4 bring 32768, halved
// to 16384. If only the move that passed the limit were halved, d4 would keep 20 and the shares
// within the position would shift.
TEST_F(BookMakerTest, LargeCountsHalveTheirPosition) {
    // d4 first: when e4 passes 16383 games, d4's counts of the same position
    // are halved with it; progress every 10000 games.
    const Captured c = make(repeat("[Result \"1-0\"]\n1. d4 1-0\n", 10) +
                            repeat("[Result \"1-0\"]\n1. e4 1-0\n", 16384));
    ASSERT_TRUE(c.ok) << c.err;
    EXPECT_NE(c.out.find("inserting games ...\n10000 games ...\n16394 games.\n2 entries.\n"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(entries_of(read_file(book)),
              (std::vector<Entry>{entry_after({}, "e4", 16384), entry_after({}, "d4", 10)}));
}

// The independent count: the games walked with the adapter's library, every
// (position, move) with its games and points.
struct Count {
    // Times the move was played in the position; a game that comes back to the position adds to it
    // again.
    int n = 0;
    int points = 0;
};

// Plays each game through from the standard start, so the file must not hold set-up games. It
// neither filters nor halves; the caller filters, and checks that no count is high enough for
// halving. The number of games is returned through the pointer.
std::map<std::pair<uint64_t, uint16_t>, Count> count_games(const std::string& path, int* games) {
    std::map<std::pair<uint64_t, uint16_t>, Count> counts;
    PgnReader* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    EXPECT_TRUE(pgn_open(*reader, path.c_str()));
    *games = 0;
    while (pgn_next_game(*reader) == PGN_ITEM) {
        const std::string result = reader->result;
        // Points for White's moves: 2, 0 or 1. A result other than a win for either side, "*"
        // included, counts as a draw.
        int white = result == "1-0" ? 2 : result == "0-1" ? 0 : 1;
        AdapterBoard board = start_board();
        char text[PGN_STRING_SIZE];
        while (pgn_next_move(*reader, text, sizeof text) == PGN_ITEM) {
            AdapterMoveList legal;
            moves_legal(legal, board);
            AdapterMove move = san_to_move(text, board);
            // The move is looked up in the generated legal moves, so a text that san_to_move
            // cannot resolve is reported here with its SAN.
            EXPECT_TRUE(list_contains(legal, move)) << text;
            Count& c = counts[{board.key, move}];
            c.n++;
            // The side to move is read before play_move changes it. Black gets the complement: 2 -
            // 0 = 2 after a 0-1 game, 1 after a draw.
            c.points += board.turn == WHITE ? white : 2 - white;
            play_move(board, move);
        }
        ++*games;
    }
    pgn_finish(*reader);
    std::free(reader);
    return counts;
}

TEST_F(BookMakerTest, GameCollectionsMatchAnIndependentCount) {
    const std::string data = QUARN_TEST_DATA_DIR;
    write_file(pgn, read_file(data + "/games/historical-masters-1749-1941.pgn") +
                        read_file(data + "/games/selfplay-stockfish15.pgn"));
    int games = 0;
    const auto counts = count_games(pgn, &games);
    // A fixed total makes sure the collections were really read to the end; otherwise two equally
    // short counts could still agree.
    ASSERT_EQ(games, 1630);
    std::vector<Entry> want;
    for (const auto& [pair, count] : counts) {
        ASSERT_LE(count.n, 16383); // no halving in these games
        // The same rule the compile applies: at least 3 games and more than 0 points. With at most
        // 16383 games the points reach at most 32766, so they fit the 16-bit weight.
        if (count.n >= 3 && count.points > 0)
            want.push_back({pair.first, pair.second, uint16_t(count.points)});
    }

    const Captured c = make_from(pgn);
    ASSERT_TRUE(c.ok) << c.err;
    // Both entry totals come from the independent count, before and after the filter, so a
    // position merged or lost during insertion shows even when the filter would hide it.
    EXPECT_EQ(c.out, "inserting games ...\nallocating 1.5MB ...\nallocating 3MB ...\nallocating "
                     "6MB ...\n1630 games.\n" +
                         std::to_string(counts.size()) + " entries.\nfiltering entries ...\n" +
                         std::to_string(want.size()) +
                         " entries.\nsorting entries ...\nsaving entries ...\nall done!\n");
    const std::string bytes = read_file(book);
    EXPECT_EQ(entries_of(bytes), sorted(want));

    // The same games give the same bytes.
    ASSERT_TRUE(make_from(pgn).ok);
    EXPECT_EQ(read_file(book), bytes);

    // Read back through the book lookup: the "bk" listing of the start
    // position has every counted first move with its share of the points.
    AdapterBoard start = start_board();
    std::vector<Entry> first;
    int sum = 0;
    // Going through the sorted entries puts the start position's moves in descending order of
    // points, which is the order the listing must have.
    for (const Entry& e : sorted(want)) {
        if (e.key != start.key) continue;
        first.push_back(e);
        sum += e.weight;
    }
    ASSERT_GE(first.size(), 3u);
    std::string expected;
    for (const Entry& e : first) {
        char san[16];
        ASSERT_TRUE(move_to_san(e.move, start, san, sizeof san));
        char line[64];
        // The share is of the points of the start position only, rounded to a whole percent: a
        // weight of 30 out of 120 prints as 25%.
        std::snprintf(line, sizeof line, " %s (%.0f%%)\n", san, 100.0 * e.weight / sum);
        expected += line;
    }
    expected += "\n";
    book_open(book.c_str(), false);
    FILE* out = std::tmpfile();
    book_list(start, out);
    // book_list leaves the file position at the end of what it wrote, so the file is rewound
    // before reading.
    std::rewind(out);
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, n), expected);
    // With both flags false the lookup must give the move with the most points, the first of the
    // list.
    EXPECT_EQ(book_pick(start, false, false), first[0].move);
}

TEST_F(BookMakerTest, ABookInUseIsReopenedWhenReplaced) {
    ASSERT_TRUE(make(repeat("[Result \"1-0\"]\n1. c4 1-0\n", 3)).ok);
    book_open(book.c_str(), true);
    const AdapterBoard start = start_board();
    // Only the move of the expected entry is used here, so its weight of 0 has no meaning.
    EXPECT_EQ(book_pick(start, false, false), entry_after({}, "c4", 0).move);

    ASSERT_TRUE(make(repeat("[Result \"1-0\"]\n1. e4 1-0\n", 3)).ok);
    // The compile puts a new file at the path while the old book is open; after this call the
    // lookups must answer from the new one, with e4 instead of c4.
    book_reopen_replaced(book.c_str());
    EXPECT_EQ(book_pick(start, false, false), entry_after({}, "e4", 0).move);
    // Learning now goes into the new file.
    book_record_result(start, entry_after({}, "e4", 0).move, 1);
    // Flushed before the file is read, so that the recorded result is in it.
    book_flush();
    const std::string bytes = read_file(book);
    ASSERT_EQ(bytes.size(), 16u);
    // The learn fields are read straight from the bytes, as entries_of expects them to be 0. One
    // recorded result of 1 must leave 1 in the field at 12 and 2 in the field at 14.
    EXPECT_EQ(big_endian(bytes, 12, 2), 1u);
    EXPECT_EQ(big_endian(bytes, 14, 2), 2u);

    // A compile without entries leaves the book in use as it was.
    ASSERT_FALSE(make(WON_GAME).ok);
    book_reopen_replaced(book.c_str());
    EXPECT_EQ(book_pick(start, false, false), entry_after({}, "e4", 0).move);

    // A file without entries put in its place leaves none open.
    const std::string empty = dir + "/empty.bin";
    write_file(empty, "");
    // The rename puts the empty file in the book's place in one step, just as a replaced book
    // would appear.
    ASSERT_EQ(std::rename(empty.c_str(), book.c_str()), 0);
    book_reopen_replaced(book.c_str());
    EXPECT_FALSE(book_is_open());
}

TEST_F(BookMakerTest, AnotherBookInUseIsKept) {
    const std::string other = dir + "/other.bin";
    ASSERT_TRUE(make(repeat("[Result \"1-0\"]\n1. c4 1-0\n", 3)).ok);
    // Moving the first book away gives it a path of its own and leaves book.bin free for the
    // second compile.
    ASSERT_EQ(std::rename(book.c_str(), other.c_str()), 0);
    book_open(other.c_str(), false);
    ASSERT_TRUE(make(repeat("[Result \"1-0\"]\n1. e4 1-0\n", 3)).ok);
    // The path given is not that of the open book, so the call must change nothing and c4 is still
    // the answer, although book.bin now holds e4.
    book_reopen_replaced(book.c_str());
    EXPECT_EQ(book_pick(start_board(), false, false), entry_after({}, "c4", 0).move);
}

} // namespace
