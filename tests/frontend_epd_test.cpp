// EPD and FEN positions in the front end, from strings and from scratch
// files: the line parser and what a failed parse leaves, the plausibility
// test, the file reader with its counting, comments, bad lines, long lines
// and files that cannot be read, the writer, and the commands that use them.
#include "tests/support/files.h"
#include "tests/support/frontend_console.h"
#include "tests/support/frontend_snapshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/epd.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/position.h"

using namespace frontend;

namespace {

using test_support::captured_stdout;
using test_support::interpret;
using test_support::last_result;

// The four fields FrontBoardFen gives for the start position, without move counters. Parse cases
// that must fail expect exactly this text, because their fixture resets the board first.
const char* const START_FIELDS = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Turns the global board back into text, so a comparison made with it exercises the writer as well
// as the parser. The longest result is 81 characters: 64 pieces, 7 slashes and " w KQkq e3", which
// leaves room in the 128 bytes.
std::string BoardFields() {
    char text[128];
    FrontBoardFen(text, sizeof text);
    return text;
}

using Snapshot = test_support::FrontSnapshot;
using test_support::take_front_snapshot;

// Compares the state that a refused line or file must not touch. The byte comparison takes in the
// whole of Board, so a field added to it later is covered too; PieceOn and HistoryIndex lie
// outside Board and need checks of their own. The entries of the game history are not compared,
// only the index of the last one.
void ExpectUnchanged(const Snapshot& before, const std::string& where) {
    EXPECT_EQ(std::memcmp(&before.board, &Board, sizeof Board), 0) << where;
    EXPECT_EQ(std::memcmp(before.pieceOn, PieceOn, sizeof PieceOn), 0) << where;
    EXPECT_EQ(before.historyIndex, HistoryIndex) << where;
}

// The front end keeps its state in globals, so each test starts by bringing flags, log, EPD file,
// board and history to known values. Every test also gets a scratch directory of its own.
class EpdTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    void SetUp() override {
        FrontFlags = 0;
        ResetLogStream();
        // The reader keeps its file open between calls, so a file left open by an earlier test
        // would be read on instead of the one named next.
        CloseEpdFile();
        ResetFrontBoard();
        ClearGameHistory();
        AutoGoPending = false;
        dir = test_support::make_scratch_dir("epd");
        // A fatal failure here in SetUp makes GoogleTest skip the test body, so no test writes to
        // a path built on an empty directory name.
        ASSERT_NE(dir, "");
    }
    void TearDown() override {
        CloseEpdFile();
        test_support::remove_tree(dir);
    }
    // Puts the text into the scratch directory and returns its path. Binary mode keeps "\r\n" and
    // arbitrary bytes as given, and the temporary stream is closed at the end of its statement, so
    // the file is complete before anything reads it.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir;
};

// ---------------------------------------------------------------------------
// ParseEpdLine

struct ParseCase {
    const char* name;
    std::string line;
    EpdParse result;
    std::string fields; // the board afterwards, as written back
    // The expected EpdBestMove, and below it the expected EpdId. A failed parse must keep the
    // "old" texts the fixture put there; a successful one without that operation must leave an
    // empty string.
    std::string bm;
    std::string id;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseEpdLineTest : public ::testing::TestWithParam<ParseCase> {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    void SetUp() override {
        FrontFlags = 0;
        ResetFrontBoard();
        // Marker texts in both buffers let a case tell "left alone" from "emptied": without them
        // an untouched buffer could pass for a cleared one.
        std::snprintf(EpdBestMove, sizeof EpdBestMove, "%s", "old bm");
        std::snprintf(EpdId, sizeof EpdId, "%s", "old id");
    }
};

// Runs one line through the parser and checks the result code, the board and both operand buffers.
TEST_P(ParseEpdLineTest, SetsTheBoardOrLeavesItAsItWas) {
    const ParseCase& c = GetParam();
    const Snapshot before = take_front_snapshot();
    EXPECT_EQ(ParseEpdLine(c.line.c_str()), c.result);
    EXPECT_EQ(BoardFields(), c.fields);
    EXPECT_EQ(std::string(EpdBestMove), c.bm);
    EXPECT_EQ(std::string(EpdId), c.id);
    // The text fields alone would miss a change in the derived boards or in PieceOn, so a failed
    // parse is also held to the byte comparison.
    if (c.result != EpdParse::OK) ExpectUnchanged(before, c.name);
}

// Far longer than a real placement field, which has at most 71 characters, and with many more
// slashes than eight ranks allow.
const std::string LONG_PLACEMENT(5000, '/');

// The placement cases turn on counting squares. "4k2x" gives 4+1+2+1 = 8 and fits, with x taken as
// empty; "4k4" gives 9 and fails, as does the p after a full "8". Short ranks are filled up: "4k"
// covers five squares and comes back as "4k3". Missing ranks are empty, and one slash at the very
// end is accepted, but a ninth rank is not. Overlong operands are cut, the best move to 63
// characters, rather than refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseEpdLineTest,
    ::testing::Values(
        ParseCase{"BareKings", "8/8/8/8/8/8/8/4K2k w - -", EpdParse::OK, "8/8/8/8/8/8/8/4K2k w - -",
                  "", ""},
        ParseCase{"EnPassantFieldRequired", "8/8/8/8/8/8/8/4K2k w -", EpdParse::FORMAT_ERROR,
                  START_FIELDS, "old bm", "old id"},
        ParseCase{"CastlingFieldRequired", "8/8/8/8/8/8/8/4K2k w", EpdParse::FORMAT_ERROR,
                  START_FIELDS, "old bm", "old id"},
        ParseCase{"CountersIgnored", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                  EpdParse::OK, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "", ""},
        ParseCase{"EnPassantOnFourthRankIsAnError", "4k3/8/8/8/4P3/8/8/4K3 b - e4",
                  EpdParse::FORMAT_ERROR, START_FIELDS, "old bm", "old id"},
        ParseCase{"EnPassantLetterAtTheEnd", "4k3/8/8/8/8/8/8/4K3 w - e", EpdParse::FORMAT_ERROR,
                  START_FIELDS, "old bm", "old id"},
        ParseCase{"BestMoveAndQuotedId", "4k3/8/8/8/8/8/8/4K1N1 w - - bm Nf3; id \"T.001\";",
                  EpdParse::OK, "4k3/8/8/8/8/8/8/4K1N1 w - -", "Nf3", "\"T.001\""},
        ParseCase{"SeveralBestMoves", "4k3/8/8/8/8/8/8/4K1N1 w - - id x; bm Nf3 Ne2;", EpdParse::OK,
                  "4k3/8/8/8/8/8/8/4K1N1 w - -", "Nf3 Ne2", "x"},
        ParseCase{"OperandWithoutSemicolon", "4k3/8/8/8/8/8/8/4K1N1 w - - bm Nh3", EpdParse::OK,
                  "4k3/8/8/8/8/8/8/4K1N1 w - -", "Nh3", ""},
        ParseCase{"OpcodeInsideAnotherOperandIsNoOpcode", "4k3/8/8/8/8/8/8/4K3 w - - id \"abm c\";",
                  EpdParse::OK, "4k3/8/8/8/8/8/8/4K3 w - -", "", "\"abm c\""},
        ParseCase{"NoOperationsEmptiesBoth", "4k3/8/8/8/8/8/8/4K3 w - -", EpdParse::OK,
                  "4k3/8/8/8/8/8/8/4K3 w - -", "", ""},
        ParseCase{"LongIdCut", "4k3/8/8/8/8/8/8/4K3 w - - id " + std::string(100, 'i') + ";",
                  EpdParse::OK, "4k3/8/8/8/8/8/8/4K3 w - -", "", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
        ParseCase{"LongBestMoveCut", "4k3/8/8/8/8/8/8/4K3 w - - bm " + std::string(100, 'b') + ";",
                  EpdParse::OK, "4k3/8/8/8/8/8/8/4K3 w - -", std::string(63, 'b'), ""},
        ParseCase{"ShortRanksAndTrailingSlash", "4k/8/8/8/8/8/8/4K/ w - -", EpdParse::OK,
                  "4k3/8/8/8/8/8/8/4K3 w - -", "", ""},
        ParseCase{"FewerRanks", "4k3/8 b - -", EpdParse::OK, "4k3/8/8/8/8/8/8/8 b - -", "", ""},
        ParseCase{"OtherCharacterIsAnEmptySquare", "4k2x/8/8/8/8/8/8/4K3 w - -", EpdParse::OK,
                  "4k3/8/8/8/8/8/8/4K3 w - -", "", ""},
        ParseCase{"NineSquaresInARank", "4k4/8/8/8/8/8/8/4K3 w - -", EpdParse::FORMAT_ERROR,
                  START_FIELDS, "old bm", "old id"},
        ParseCase{"PieceAfterAFullRank", "8p/8/8/8/8/8/8/4K2k w - -", EpdParse::FORMAT_ERROR,
                  START_FIELDS, "old bm", "old id"},
        ParseCase{"SlashBelowRankOneNotAtTheEnd", "8/8/8/8/8/8/8/4K2k/8 w - -",
                  EpdParse::FORMAT_ERROR, START_FIELDS, "old bm", "old id"},
        ParseCase{"PlacementOnly", "8/8/8/8/8/8/8/4K2k", EpdParse::FORMAT_ERROR, START_FIELDS,
                  "old bm", "old id"},
        ParseCase{"EmptyText", "", EpdParse::FORMAT_ERROR, START_FIELDS, "old bm", "old id"},
        ParseCase{"BadSide", "4k3/8/8/8/8/8/8/4K3 x - -", EpdParse::FORMAT_ERROR, START_FIELDS,
                  "old bm", "old id"},
        ParseCase{"BadCastlingLetter", "4k3/8/8/8/8/8/8/4K3 w KX -", EpdParse::FORMAT_ERROR,
                  START_FIELDS, "old bm", "old id"},
        ParseCase{"LeadingBlankIsAnEmptyBoard", " w - -", EpdParse::OK, "8/8/8/8/8/8/8/8 w - -", "",
                  ""},
        ParseCase{"RunsOfBlanksBetweenFields", "4k3/8/8/8/8/8/8/4K3   b  -   -", EpdParse::OK,
                  "4k3/8/8/8/8/8/8/4K3 b - -", "", ""},
        ParseCase{"LongPlacementField", LONG_PLACEMENT + " w - -", EpdParse::FORMAT_ERROR,
                  START_FIELDS, "old bm", "old id"},
        ParseCase{"LongCastlingField", "4k3/8/8/8/8/8/8/4K3 w " + std::string(5000, 'K') + " -",
                  EpdParse::OK, "4k3/8/8/8/8/8/8/4K3 w K -", "", ""}),
    [](const ::testing::TestParamInfo<ParseCase>& param_info) {
        // GoogleTest takes this as the last part of the test's name, so case names must be unique
        // within the suite and hold only letters and digits here, with no blanks or punctuation.
        return std::string(param_info.param.name);
    });

// Squares are numbered 8 * rank + file, so e1 is 4, e8 is 7 * 8 + 4 = 60, a1 is 0 and h8 is 63.
// The rights are one bit for each of K, Q, k and q, which makes 15 for all four.
TEST_F(EpdTest, KingSquaresAndDerivedBoardsFollowThePlacement) {
    ASSERT_EQ(ParseEpdLine("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"), EpdParse::OK);
    EXPECT_EQ(Board.kingSquare[WHITE], 4);
    EXPECT_EQ(Board.kingSquare[BLACK], 60);
    EXPECT_EQ(Board.castleRights, 15);
    EXPECT_EQ(Board.sideToMove, BLACK);
    EXPECT_EQ(PieceOn[0], ROOK);
    EXPECT_EQ(SideOn(63), BLACK);
    EXPECT_EQ(CountSquares(Board.Occupied), 6);
    // The move generator sees the position: Black has its two castlings.
    PlyStart[2] = PlyStart[1];
    // The moves of ply 1 lie in MoveStack from PlyStart[1] up to, but not including, PlyStart[2].
    // The assignment before this call empties that range, and the call moves its end past the
    // moves it adds.
    GenerateMoves(1);
    int castlings = 0;
    for (int i = PlyStart[1]; i < PlyStart[2]; ++i)
        if (MoveStack[i] & CASTLE_FLAG) ++castlings;
    EXPECT_EQ(castlings, 2);
}

// ---------------------------------------------------------------------------
// ValidatePosition

struct ValidateCase {
    // Each line here must parse. Plausibility is a second, separate test, run on a board that the
    // parser has already accepted.
    const char* name;
    const char* line;
    bool plausible;
};
void PrintTo(const ValidateCase& c, std::ostream* os) {
    *os << c.name;
}

class ValidateTest : public ::testing::TestWithParam<ValidateCase> {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
};

TEST_P(ValidateTest, JudgesThePosition) {
    const ValidateCase& c = GetParam();
    ResetFrontBoard();
    // This has to be fatal: after a failed parse the board would still be the start position, and
    // the verdict below would be about that instead.
    ASSERT_EQ(ParseEpdLine(c.line), EpdParse::OK) << c.line;
    EXPECT_EQ(ValidatePosition(), c.plausible) << c.line;
}

// The same queen on h1 checking the king on e1 is refused with Black to move, since White would
// have left its king in check, and accepted with White to move. For an en-passant square, the pawn
// looked for belongs to the side that just moved and stands one step beyond: with e3 that is a
// white pawn on e4 when Black is to move, and a black pawn on e2 when White is. A castling right
// needs its king and its rook on their home squares.
INSTANTIATE_TEST_SUITE_P(
    Positions, ValidateTest,
    ::testing::Values(
        ValidateCase{"Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true},
        ValidateCase{"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - -", false},
        ValidateCase{"TwoWhiteKings", "4k3/8/8/8/8/8/8/3KK3 w - -", false},
        ValidateCase{"EmptyBoard", " w - -", false},
        ValidateCase{"SideNotToMoveInCheck", "4k3/8/8/8/8/8/8/4K2q b - -", false},
        ValidateCase{"SideToMoveInCheck", "4k3/8/8/8/8/8/8/4K2q w - -", true},
        ValidateCase{"EnPassantAfterDoubleStep",
                     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", true},
        ValidateCase{"EnPassantWithoutItsPawn",
                     "rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR b KQkq e3", false},
        ValidateCase{"EnPassantThirdRankWhiteToMoveNoPawn", "4k3/8/8/8/8/8/8/4K3 w - e3", false},
        ValidateCase{"EnPassantThirdRankWhiteToMoveBlackPawnBeyond", "4k3/8/8/8/8/8/4p3/4K3 w - e3",
                     true},
        ValidateCase{"WhiteShortWithoutRook", "4k3/8/8/8/8/8/8/4K3 w K -", false},
        ValidateCase{"WhiteLongKingAway", "4k3/8/8/8/8/8/8/R2K4 w Q -", false},
        ValidateCase{"BlackRightsAtHome", "r3k2r/8/8/8/8/8/8/4K3 w kq -", true},
        ValidateCase{"BlackLongRookOnWrongSquare", "1r2k3/8/8/8/8/8/8/4K3 w q -", false},
        ValidateCase{"PawnsOnBackRanksNotExamined", "P3k3/8/8/8/8/8/8/4K2p w - -", true}),
    [](const ::testing::TestParamInfo<ValidateCase>& param_info) {
        return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------------------
// The file reader and the loader

// Positions 1 to 4 with a comment, an indented comment, a blank line and a
// line that is no position between them; the last has no line feed.
const std::string FOUR_POSITIONS = "# a test file\n"
                                   "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"P.1\";\n"
                                   "not a position\n"
                                   "\t  # another comment\n"
                                   "\n"
                                   "4k3/8/8/8/8/8/8/3QK3 w - - bm Qd7+; id \"P.2\";\r\n"
                                   "4k3/8/8/8/8/8/8/3RK3 b - - bm Kf7; id \"P.3\";\n"
                                   "4k3/8/8/8/8/8/8/2R1K3 w - - bm Rc8+; id \"P.4\";";

// Position 3 is the line with id "P.3": the two comments, the blank line and "not a position" are
// passed over without being counted.
TEST_F(EpdTest, LoadCountsPositionsSkipsCommentsAndReadsTheLastLine) {
    const std::string path = Write("four.epd", FOUR_POSITIONS);
    std::string out = captured_stdout([&] { EXPECT_TRUE(LoadEpdPosition((path + " 3").c_str())); });
    // The 27 characters are the best-move line with its line feeds and the first character of what
    // is printed next; the rest of the output is left out of the comparison.
    EXPECT_EQ(out.substr(0, 27), "\n\"P.3\" : Best move = Kf7\n\nb") << out;
    EXPECT_EQ(BoardFields(), "4k3/8/8/8/8/8/8/3RK3 b - -");
    // The line is kept whole, operations included, but without its line feed.
    EXPECT_STREQ(LastEpdLine, "4k3/8/8/8/8/8/8/3RK3 b - - bm Kf7; id \"P.3\";");

    // "next" continues, and reads the last line that has no line feed.
    out = captured_stdout([&] { EXPECT_TRUE(LoadEpdPosition("next")); });
    EXPECT_NE(out.find("\"P.4\" : Best move = Rc8+\n"), std::string::npos) << out;
    EXPECT_EQ(BoardFields(), "4k3/8/8/8/8/8/8/2R1K3 w - -");

    // The second position's line ended in a carriage return.
    out = captured_stdout([&] { EXPECT_TRUE(LoadEpdPosition(path.c_str())); });
    // A name without a number loads position 1, even though the calls before had read on to the
    // fourth.
    EXPECT_NE(out.find("\"P.1\" : Best move = Kd2\n"), std::string::npos) << out;
    out = captured_stdout([&] { EXPECT_TRUE(LoadEpdPosition((path + " 2").c_str())); });
    EXPECT_NE(out.find("\"P.2\" : Best move = Qd7+\n"), std::string::npos) << out;
    EXPECT_STREQ(EpdId, "\"P.2\"");
}

TEST_F(EpdTest, LoadClearsTheGameHistory) {
    const std::string path = Write("four.epd", FOUR_POSITIONS);
    PlyStart[2] = PlyStart[1];
    GenerateMoves(1);
    // Any legal first move will do, since the test needs only a game that has begun.
    FrontMove move = MoveStack[PlyStart[1]];
    ASSERT_TRUE(ApplyMove(WHITE, move));
    // HistoryIndex is the index of the last move played, so it is 0 after one move and -1 when the
    // game is empty.
    ASSERT_EQ(HistoryIndex, 0);
    captured_stdout([&] { EXPECT_TRUE(LoadEpdPosition(path.c_str())); });
    EXPECT_EQ(HistoryIndex, -1);
}

struct LoadFailCase {
    const char* name;
    std::string argument; // "%d" stands for the scratch directory
    std::string file;     // written as "f.epd" when not empty
    // The whole expected output, compared exactly; "%d" is replaced here as well.
    std::string prints;
};
void PrintTo(const LoadFailCase& c, std::ostream* os) {
    *os << c.name;
}

// EpdTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LoadFailTest : public EpdTest, public ::testing::WithParamInterface<LoadFailCase> {};

// Whatever goes wrong, the board and the game stay as they were.
TEST_P(LoadFailTest, SaysWhyAndKeepsTheGame) {
    const LoadFailCase& c = GetParam();
    if (!c.file.empty()) Write("f.epd", c.file);
    std::string argument = c.argument;
    std::string prints = c.prints;
    // Each search starts again from the front of the text, so the loop ends only because the
    // directory's own name holds no "%d".
    for (std::string* text : {&argument, &prints})
        for (size_t at = text->find("%d"); at != std::string::npos; at = text->find("%d"))
            text->replace(at, 2, dir);
    PlyStart[2] = PlyStart[1];
    GenerateMoves(1);
    FrontMove move = MoveStack[PlyStart[1]];
    // One move is played so that there is a game to lose: a loader that cleared the history before
    // failing would show up as a changed HistoryIndex. The snapshot must come after this move.
    ASSERT_TRUE(ApplyMove(WHITE, move));
    const Snapshot before = take_front_snapshot();
    const std::string out =
        captured_stdout([&] { EXPECT_FALSE(LoadEpdPosition(argument.c_str())); });
    EXPECT_EQ(out, prints);
    ExpectUnchanged(before, c.name);
}

// Produces the same 20000 bytes on every run, so a failure can be repeated. The unsigned
// arithmetic wraps by definition, and each byte is taken from bits 16 to 23 of the state: with a
// 32-bit unsigned the first state is 3554416254, which gives the byte 220. Any value may occur,
// zero bytes and line feeds included.
std::string BinaryText() {
    std::string text;
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>((state >> 16) & 0xFF);
    }
    return text;
}

// Numbers 0 and -2 match no position, so the reader runs to the end and reports the same as for 5
// in a file of four, while "third" is refused as a number. "EmptyFile" holds a single line feed,
// because an empty text would mean that no file is written. A directory must be reported as an
// opening error although Linux lets fopen open one for reading. With no file open, "next" is taken
// as an ordinary file name.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailTest,
    ::testing::Values(
        LoadFailCase{"MissingFile", "%d/none.epd", "", "Error opening file %d/none.epd\n"},
        LoadFailCase{"MissingFileWithNumber", "%d/none.epd 3", "",
                     "Error opening file %d/none.epd\n"},
        LoadFailCase{"Directory", "%d", "", "Error opening file %d\n"},
        LoadFailCase{"PastTheEnd", "%d/f.epd 5", FOUR_POSITIONS, "File position exceeded\n"},
        LoadFailCase{"NumberZeroReadsToTheEnd", "%d/f.epd 0", FOUR_POSITIONS,
                     "File position exceeded\n"},
        LoadFailCase{"NegativeNumber", "%d/f.epd -2", FOUR_POSITIONS, "File position exceeded\n"},
        LoadFailCase{"HugeNumber", "%d/f.epd 99999999999999999999", FOUR_POSITIONS,
                     "File position exceeded\n"},
        LoadFailCase{"NumberNotANumber", "%d/f.epd third", FOUR_POSITIONS,
                     "Invalid position number: third\n"},
        LoadFailCase{"NoName", "", "", "Invalid filename.\n"},
        LoadFailCase{"EmptyFile", "%d/f.epd", "\n", "File position exceeded\n"},
        LoadFailCase{"OnlyComments", "%d/f.epd", "# one\n  # two\n", "File position exceeded\n"},
        LoadFailCase{"BinaryFile", "%d/f.epd", BinaryText(), "File position exceeded\n"},
        LoadFailCase{"NextWithoutOpenFile", "next", "", "Error opening file next\n"}),
    [](const ::testing::TestParamInfo<LoadFailCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A line longer than the reader holds is skipped whole: no piece of it is
// read as a line of its own, and the count of positions goes on after it.
TEST_F(EpdTest, OverlongLineIsSkippedWhole) {
    // The long line's tail would parse as a position if it were read alone.
    // Pieces of a line read 126 characters at a time would end right there.
    std::string line(126 * 8323, 'x');
    // The filler is 126 * 8323 = 1048698 characters, an exact multiple of 126, so the tail starts
    // on a piece boundary. If the filler's length changes, it must stay such a multiple and stay
    // longer than the reader's limit.
    line += "4k3/8/8/8/8/8/8/Q3K3 w - - id \"tail\";";
    const std::string path =
        Write("long.epd", line + "\n4k3/8/8/8/8/8/8/R3K3 w - - id \"after\";\n");
    const std::string out = captured_stdout([&] { EXPECT_TRUE(LoadEpdPosition(path.c_str())); });
    EXPECT_NE(out.find("Line 1 of " + path + " is too long: skipped\n"), std::string::npos)
        << out.substr(0, 200);
    // The tail has a queen on a1 and the good line a rook, so the board shows which of the two was
    // loaded.
    EXPECT_EQ(BoardFields(), "4k3/8/8/8/8/8/8/R3K3 w - -");
    EXPECT_STREQ(EpdId, "\"after\"");
}

// A read that fails after the file opened is reported; nothing is loaded.
TEST_F(EpdTest, ReadErrorIsReported) {
    const Snapshot before = take_front_snapshot();
    const std::string out =
        captured_stdout([&] { EXPECT_FALSE(LoadEpdPosition("/proc/self/mem")); });
    EXPECT_EQ(out, "Error reading file /proc/self/mem\n");
    ExpectUnchanged(before, "read error");
}

// The open file is kept between calls: the name of a later call is not
// looked at until the file has ended or been rewound.
TEST_F(EpdTest, OpenFileIsKeptBetweenCalls) {
    const std::string path = Write("four.epd", FOUR_POSITIONS);
    captured_stdout([&] {
        // ReadEpdFile returns 1 when it has set up a position and 0 when there is none. Four such
        // calls use up the four positions, and the names passed after the first call make no
        // difference.
        EXPECT_EQ(ReadEpdFile(path.c_str(), EpdReadMode::NEXT_SILENT), 1);
        EXPECT_EQ(ReadEpdFile("some other name", EpdReadMode::NEXT_SILENT), 1);
        EXPECT_STREQ(EpdId, "\"P.2\"");
        EXPECT_EQ(ReadEpdFile("", EpdReadMode::NEXT_SILENT), 1);
        EXPECT_EQ(ReadEpdFile("", EpdReadMode::NEXT_SILENT), 1);
        EXPECT_STREQ(EpdId, "\"P.4\"");
        EXPECT_EQ(ReadEpdFile("", EpdReadMode::NEXT_SILENT), 0); // the end closes it
    });
    const std::string out =
        captured_stdout([&] { EXPECT_EQ(ReadEpdFile(path.c_str(), EpdReadMode::NEXT_SHOWN), 1); });
    EXPECT_EQ(out, "\n\"P.1\" : Best move = Kd2\n");
    // Rewinding gives 0 because it loads nothing. The next read has to be given the real path
    // again and yields position 1, not position 2.
    captured_stdout([&] { EXPECT_EQ(ReadEpdFile("ignored", EpdReadMode::REWIND), 0); });
    const std::string again =
        captured_stdout([&] { EXPECT_EQ(ReadEpdFile(path.c_str(), EpdReadMode::NEXT_SILENT), 1); });
    EXPECT_EQ(again, "") << "mode 2 is silent";
    EXPECT_STREQ(EpdId, "\"P.1\"");
}

// ---------------------------------------------------------------------------
// SaveEpd

TEST_F(EpdTest, SaveAppendsOneLinePerCall) {
    const std::string path = dir + "/saved.epd";
    const std::string out = captured_stdout([&] {
        SaveEpd(path.c_str());
        // Only the first word is taken as the name, so this call adds to the same file instead of
        // creating one with blanks in its name.
        SaveEpd((path + " words after the name").c_str());
    });
    EXPECT_EQ(out, "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm 1; id 1;\n"
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm 1; id 1;\n");
}

// What is written reads back as the same position.
TEST_F(EpdTest, SavedLineReadsBack) {
    const char* const lines[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                                 "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
                                 "8/2k5/8/8/8/8/5K2/8 b - -", "r3k3/8/8/8/8/8/8/4K2R b Kq -"};
    for (const char* line : lines) {
        ASSERT_EQ(ParseEpdLine(line), EpdParse::OK) << line;
        const std::string path = dir + "/round.epd";
        // SaveEpd appends, so without this the second round would read back the first round's
        // line.
        std::remove(path.c_str());
        SaveEpd(path.c_str());
        const Snapshot written = take_front_snapshot();
        // Without the reset, a parser that did nothing would pass, since the saved position would
        // still be on the board.
        ResetFrontBoard();
        std::ifstream in(path);
        std::string back;
        std::getline(in, back);
        EXPECT_EQ(back, std::string(line) + " bm 1; id 1;");
        ASSERT_EQ(ParseEpdLine(back.c_str()), EpdParse::OK);
        EXPECT_EQ(std::memcmp(&written.board, &Board, sizeof Board), 0) << line;
    }
}

TEST_F(EpdTest, SaveToAFileThatCannotBeOpenedWritesNothing) {
    const std::string missingDir = dir + "/no/such/dir/x.epd";
    std::string out = captured_stdout([&] { SaveEpd(missingDir.c_str()); });
    EXPECT_EQ(out, "Error opening file " + missingDir + "\n");
    // The directory exists but cannot be opened for writing, so this takes the same error path as
    // a missing parent.
    out = captured_stdout([&] { SaveEpd(dir.c_str()); });
    EXPECT_EQ(out, "Error opening file " + dir + "\n");
    struct stat info {};
    // The failed save must not have created the missing directories on the way.
    EXPECT_NE(stat((dir + "/no").c_str(), &info), 0);
}

// ---------------------------------------------------------------------------
// The commands

TEST_F(EpdTest, EpdloadSendsTheLoadedPosition) {
    // The file's first line is a comment and its first position is another:
    // the adapter must get the position asked for, as the board holds it.
    const std::string path = Write("four.epd", FOUR_POSITIONS);
    std::string out = captured_stdout([&] { interpret("epdload " + path + " 3"); });
    // The text sent is built from position 3, with the four fields and none of its bm and id
    // operations.
    EXPECT_STREQ(last_result().send, "setboard 4k3/8/8/8/8/8/8/3RK3 b - -");
    EXPECT_TRUE(AutoGoPending);
    EXPECT_EQ(HistoryIndex, -1);
    // "load" shares the open file with "epdload", so "next" goes on to position 4.
    out = captured_stdout([&] { interpret("load next"); });
    EXPECT_STREQ(last_result().send, "setboard 4k3/8/8/8/8/8/8/2R1K3 w - -");
    // Move counters of a FEN line go along.
    const std::string fen =
        Write("fen.epd", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n");
    out = captured_stdout([&] { interpret("epdload " + fen); });
    // The parser ignores the counters and the board's own text has none, yet "0 1" must still
    // reach the adapter.
    EXPECT_STREQ(last_result().send,
                 "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
}

// The four lines parse but are each refused for another reason: a castling right without its rook,
// White in check with Black to move, a pawn on h8, and twenty white queens where one queen and
// eight promotions allow nine. The pawn case needs more than ValidatePosition, which does not
// examine the back ranks.
TEST_F(EpdTest, EpdloadOfAnImplausiblePositionKeepsTheGame) {
    const std::string path = Write("bad.epd", "4k3/8/8/8/8/8/8/4K3 w K -\n"
                                              "4k3/8/8/8/8/8/8/4K2q b - -\n"
                                              "4k2P/8/8/8/8/8/8/4K3 w - -\n"
                                              "4k3/8/8/8/8/QQQQQQQQ/QQQQQQQQ/QQQQK3 b - -\n");
    captured_stdout([&] {
        interpret("force");
        interpret("e4");
    });
    const Snapshot before = take_front_snapshot();
    for (int n = 1; n <= 4; ++n) {
        const std::string out =
            captured_stdout([&] { interpret("epdload " + path + " " + std::to_string(n)); });
        EXPECT_NE(out.find("Board is wrong!\n"), std::string::npos) << n << ": " << out;
        EXPECT_STREQ(last_result().send, "") << n;
        ExpectUnchanged(before, "position " + std::to_string(n));
        // ExpectUnchanged looks only at the history's index, so the recorded move itself is
        // checked here.
        EXPECT_STREQ(GameHistory[0].san, "e4");
    }
}

TEST_F(EpdTest, EpdloadOfAMissingFileSendsNothing) {
    const std::string out = captured_stdout([&] { interpret("epdload " + dir + "/none.epd 2"); });
    EXPECT_EQ(out, "Error opening file " + dir + "/none.epd\n");
    EXPECT_STREQ(last_result().send, "");
    // SetUp cleared this flag and a successful load sets it, so it shows that the failed load
    // stopped before that step.
    EXPECT_FALSE(AutoGoPending);
}

TEST_F(EpdTest, EpdsaveAndSave) {
    std::string out = captured_stdout([&] { interpret("epdsave"); });
    EXPECT_EQ(out, "Invalid filename.\n");
    out = captured_stdout([&] { interpret("save"); });
    EXPECT_EQ(out, "Invalid filename.\n");
    const std::string path = dir + "/s.epd";
    // Both names of the command write to one file; because saving appends, the result is two equal
    // lines.
    captured_stdout([&] {
        interpret("save " + path);
        interpret("epdsave " + path);
    });
    EXPECT_STREQ(last_result().send, "");
    std::ifstream in(path);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, std::string(START_FIELDS) + " bm 1; id 1;");
    EXPECT_EQ(second, first);
    // The third read must fail, which proves that the two commands wrote exactly two lines and
    // that the refused ones added nothing.
    EXPECT_FALSE(std::getline(in, third));
}

TEST_F(EpdTest, SetboardTakesEpdLines) {
    captured_stdout([&] { interpret("setboard 4k3/8/8/8/8/8/8/4K1N1 w - - bm Nf3; id \"x\";"); });
    // The operations stay on the console's side: they fill EpdBestMove and EpdId, but the adapter
    // gets only the position.
    EXPECT_STREQ(last_result().send, "setboard 4k3/8/8/8/8/8/8/4K1N1 w - -");
    EXPECT_STREQ(EpdBestMove, "Nf3");
    // A refused line leaves the board as it was, not half filled.
    const Snapshot before = take_front_snapshot();
    const std::string out =
        captured_stdout([&] { interpret("setboard rnbqkbnr/pppppppp/8 w KQkq e5"); });
    EXPECT_EQ(out, "Illegal position\n");
    ExpectUnchanged(before, "refused setboard");
    // An en-passant square that no double step left is dropped.
    captured_stdout([&] { interpret("setboard 4k3/8/8/8/8/8/4p3/4K3 w - e3"); });
    // ValidatePosition accepts this square because a black pawn stands on e2, so the command has
    // to drop it in a step of its own before sending.
    EXPECT_STREQ(last_result().send, "setboard 4k3/8/8/8/8/8/4p3/4K3 w - -");
}

} // namespace
