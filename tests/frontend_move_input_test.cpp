// Move text in the front end: every accepted input form of ParseMove with
// its expected move, the ambiguity report and the piece-takes-piece trace,
// SanText and CoordinateText, and a round trip through real games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/frontend_console.h"

#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/move_input.h"

using namespace frontend;

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// SetUpTestSuite builds the lookup tables once for each suite that uses this fixture, the
// parameterized ones below included. SetUp runs before each test and puts the global flags, log
// stream and board back, so a test may set FrontFlags or load a position without undoing it.
class MoveInputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    void SetUp() override {
        FrontFlags = 0;
        ResetLogStream();
        ResetFrontBoard();
    }
};

// The coordinate text of what ParseMove finds, "" for none, and what it wrote.
struct Parsed {
    std::string move;
    std::string output;
};

// Runs ParseMove on the current board, so a test loads its position first. The capture has to be
// closed by GetCapturedStdout before the next call, because gtest aborts when a second stdout
// capture starts while one is open.
Parsed Parse(const std::string& text) {
    ::testing::internal::CaptureStdout();
    FrontMove* m = ParseMove(text.c_str());
    Parsed p;
    // A null result becomes "", which lets the tables state "no move" as a plain string. The
    // coordinate text is copied into the string here, so later calls cannot change it.
    p.move = m != nullptr ? CoordinateText(*m) : "";
    p.output = ::testing::internal::GetCapturedStdout();
    return p;
}

struct ParseCase {
    const char* name;
    const char* fen;
    const char* text;
    const char* expected; // coordinate text, "" for no move
};

// Failure messages name the case.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter to the existing fixture, so each case gets the same table
// setup and the same fresh board as the plain tests.
class ParseMoveTest : public MoveInputTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseMoveTest, FindsTheNamedLegalMove) {
    const ParseCase& c = GetParam();
    ASSERT_TRUE(SetFrontBoardFromFen(c.fen)) << c.fen;
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.move, c.expected) << "input \"" << c.text << "\"";
    EXPECT_EQ(p.output, "") << "only ambiguity and the piece-takes-piece form write anything";
}

// White's pawn on e4 can take the d5 pawn. The en passant square d6 is set, but no white pawn
// stands on the fifth rank to use it, so exd5 is an ordinary capture.
constexpr const char* AFTER_E4_D5 = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
constexpr const char* PROMOTE = "7k/4P3/8/8/8/8/8/4K3 w - - 0 1";
// The rook on d8 gives the e7 pawn a second way to promote: it can step to e8 or take on d8.
constexpr const char* PROMOTE_TAKING = "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* CASTLES = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* CASTLES_BLACK = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
// Both knights reach d2. They differ in file and in rank, so either one alone tells them apart.
constexpr const char* KNIGHTS_B1_F3 = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
// Both rooks stand on the a-file and reach a3, so only the rank separates them: R1a3 or R5a3.
constexpr const char* ROOKS_A1_A5 = "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1";
// Black's last move was f7-f5, so the e5 pawn may take en passant on f6. The black pawn on d5
// stands on the other side of it but is not the en passant target.
constexpr const char* WHITE_EP = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
// The mirror case: White has just played d2-d4, and the black pawn on e4 takes on d3.
constexpr const char* BLACK_EP = "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2";
constexpr const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// Refused forms sit beside accepted ones to fix the borders of the grammar. A dash belongs to
// castling only, so "e2-e4" fails, and so does "OO" without one. A promotion needs its letter, so
// "e8" alone finds nothing, while "e8Q" and "e8q" work without the equals sign. In file-to-file
// form "ed" finds e4d5, but "de" fails because nothing stands on e3 for the d2 pawn to take.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseMoveTest,
    ::testing::Values(
        // Pawn steps and coordinate notation.
        ParseCase{"PawnStep", START, "e3", "e2e3"},
        ParseCase{"PawnDoubleStep", START, "e4", "e2e4"},
        ParseCase{"PawnStepOnFileB", START, "b3", "b2b3"},
        ParseCase{"Coordinate", START, "e2e4", "e2e4"},
        ParseCase{"CoordinateKnight", START, "g1f3", "g1f3"},
        ParseCase{"CoordinateWithDashIsNotAccepted", START, "e2-e4", ""},
        ParseCase{"PawnStepTooFar", START, "e5", ""},
        ParseCase{"PawnStepBackwards", START, "e1", ""},
        ParseCase{"BlackPawnStep", AFTER_E4, "e5", "e7e5"},
        ParseCase{"BlackPawnSingle", AFTER_E4, "e6", "e7e6"},
        ParseCase{"WrongSideToMove", AFTER_E4, "e4", ""},
        // Piece moves and decorations.
        ParseCase{"Knight", START, "Nf3", "g1f3"},
        ParseCase{"LowerCaseKnightLetter", START, "nf3", "g1f3"},
        ParseCase{"PawnLetter", START, "Pe4", "e2e4"},
        ParseCase{"AnnotationIgnored", START, "Nf3!", "g1f3"},
        ParseCase{"CheckMarkDropped", START, "Nf3+", "g1f3"},
        ParseCase{"MateMarkDropped", START, "Nf3#", "g1f3"},
        ParseCase{"BlanksDropped", START, " N f\t3 \n", "g1f3"},
        ParseCase{"BlackKnight", AFTER_E4, "Nf6", "g8f6"},
        ParseCase{"IllegalKingStep", START, "Ke2", ""},
        ParseCase{"OpponentsPiece", START, "Nc6", ""},
        ParseCase{"NotAPieceLetter", START, "Xf3", ""}, ParseCase{"LetterAlone", START, "N", ""},
        ParseCase{"OffBoardSquare", START, "Nz9", ""}, ParseCase{"Empty", START, "", ""},
        ParseCase{"OnlyBlanks", START, "  \t ", ""}, ParseCase{"OnlyDecorations", START, "+x=", ""},
        // Captures, file to file and en passant.
        ParseCase{"PawnCapture", AFTER_E4_D5, "exd5", "e4d5"},
        ParseCase{"PawnCaptureCheckMark", AFTER_E4_D5, "exd5+", "e4d5"},
        ParseCase{"PawnCaptureWithoutX", AFTER_E4_D5, "ed5", "e4d5"},
        ParseCase{"PawnCaptureSpaced", AFTER_E4_D5, "e x d 5", "e4d5"},
        ParseCase{"FileToFile", AFTER_E4_D5, "ed", "e4d5"},
        ParseCase{"FileToFileNothingToTake", AFTER_E4_D5, "ef", ""},
        ParseCase{"FileToFileEmptyTarget", AFTER_E4_D5, "de", ""},
        ParseCase{"CaptureOfEmptySquare", AFTER_E4_D5, "exf5", ""},
        ParseCase{"EnPassant", WHITE_EP, "exf6", "e5f6"},
        ParseCase{"EnPassantFileToFile", WHITE_EP, "ef", "e5f6"},
        ParseCase{"BlackEnPassant", BLACK_EP, "exd3", "e4d3"},
        ParseCase{"BlackEnPassantFileToFile", BLACK_EP, "ed", "e4d3"},
        // Promotions.
        ParseCase{"PromotionSan", PROMOTE, "e8=Q", "e7e8Q"},
        ParseCase{"PromotionNoEquals", PROMOTE, "e8Q", "e7e8Q"},
        ParseCase{"PromotionLowerCase", PROMOTE, "e8q", "e7e8Q"},
        ParseCase{"PromotionCoordinate", PROMOTE, "e7e8q", "e7e8Q"},
        ParseCase{"UnderPromotion", PROMOTE, "e8=N", "e7e8N"},
        ParseCase{"PromotionWithCheck", PROMOTE, "e8=Q+", "e7e8Q"},
        ParseCase{"PromotionLetterMissing", PROMOTE, "e8", ""},
        ParseCase{"CoordinateLetterMissing", PROMOTE, "e7e8", ""},
        ParseCase{"PromotionToKing", PROMOTE, "e8=K", ""},
        ParseCase{"PromotionToPawn", PROMOTE, "e8=P", ""},
        ParseCase{"CapturePromotion", PROMOTE_TAKING, "exd8=Q", "e7d8Q"},
        ParseCase{"CapturePromotionShort", PROMOTE_TAKING, "ed8R", "e7d8R"},
        ParseCase{"CapturePromotionLetterMissing", PROMOTE_TAKING, "exd8", ""},
        ParseCase{"FileToFilePromotion", PROMOTE_TAKING, "edQ", "e7d8Q"},
        ParseCase{"FileToFileUnderPromotion", PROMOTE_TAKING, "ed=N", "e7d8N"},
        // Castling, every spelling.
        ParseCase{"CastleShort", CASTLES, "O-O", "e1g1"},
        ParseCase{"CastleShortLower", CASTLES, "o-o", "e1g1"},
        ParseCase{"CastleShortZeros", CASTLES, "0-0", "e1g1"},
        ParseCase{"CastleShortCheck", CASTLES, "O-O+", "e1g1"},
        ParseCase{"CastleShortAsKingMove", CASTLES, "e1g1", "e1g1"},
        ParseCase{"CastleLong", CASTLES, "O-O-O", "e1c1"},
        ParseCase{"CastleLongLower", CASTLES, "o-o-o", "e1c1"},
        ParseCase{"CastleLongZeros", CASTLES, "0-0-0", "e1c1"},
        ParseCase{"CastleLongMate", CASTLES, "O-O-O#", "e1c1"},
        ParseCase{"CastleBlack", CASTLES_BLACK, "O-O", "e8g8"},
        ParseCase{"CastleBlackLong", CASTLES_BLACK, "0-0-0", "e8c8"},
        ParseCase{"CastleNotAvailable", START, "O-O", ""},
        ParseCase{"CastleWithoutDashes", CASTLES, "OO", ""},
        ParseCase{"CastleTooLong", CASTLES, "O-O-O-O", ""},
        // Disambiguated piece moves.
        ParseCase{"KnightByFile", KNIGHTS_B1_F3, "Nbd2", "b1d2"},
        ParseCase{"OtherKnightByFile", KNIGHTS_B1_F3, "Nfd2", "f3d2"},
        ParseCase{"KnightByRank", KNIGHTS_B1_F3, "N1d2", "b1d2"},
        ParseCase{"OtherKnightByRank", KNIGHTS_B1_F3, "N3d2", "f3d2"},
        ParseCase{"KnightByWrongFile", KNIGHTS_B1_F3, "Ncd2", ""},
        ParseCase{"RookByRank", ROOKS_A1_A5, "R1a3", "a1a3"},
        ParseCase{"OtherRookByRank", ROOKS_A1_A5, "R5a3", "a5a3"},
        ParseCase{"RookWithCapture", "4k3/8/8/R7/8/n7/8/R3K3 w - - 0 1", "R1xa3", "a1a3"}),
    [](const ::testing::TestParamInfo<ParseCase>& param_info) {
        // gtest builds the test's name from this string, so each case name must be unique within
        // its table and hold only letters, digits or underscores.
        return std::string(param_info.param.name);
    });

// Text that fits more than one legal move must give null and say so, never pick one of them. Each
// case checks the report line and then the board diagram printed after it.
TEST_F(MoveInputTest, AmbiguousTextsReportAndGiveNoMove) {
    struct Case {
        const char* fen;
        const char* text;
        const char* cleaned;
    };
    // "Raa3" stays ambiguous because both rooks are on the a-file. In the last position White has
    // pawns on e4 and e6 facing black pawns on d5 and d7, so "ed" fits both e4xd5 and e6xd7.
    const Case cases[] = {
        {KNIGHTS_B1_F3, "Nd2", "Nd2"},
        {ROOKS_A1_A5, "Ra3", "Ra3"},
        {ROOKS_A1_A5, "Raa3", "Raa3"},
        {"4k3/3p4/4P3/3p4/4P3/8/8/4K3 w - - 0 1", "e x d", "ed"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFrontBoardFromFen(c.fen));
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.move, "") << c.text;
        // The report shows the text as typed and then as cleaned, so "e x d" gives "Ambiguous
        // move: e x d ed".
        const std::string line = std::string("Ambiguous move: ") + c.text + " " + c.cleaned + "\n";
        // This is an ASSERT because the substr below starts at line.size() and would throw if the
        // output were shorter than the report line.
        ASSERT_EQ(p.output.substr(0, line.size()), line) << c.text;
        // The board diagram follows, starting with its empty line.
        EXPECT_EQ(p.output.substr(line.size(), 8),
                  Board.sideToMove == WHITE ? "\nwhite  " : "\nblack  ");
        // One newline ends the report line and eleven belong to the diagram, so any further output
        // fails here.
        EXPECT_EQ(std::count(p.output.begin(), p.output.end(), '\n'), 1 + 11) << p.output;
    }
}

// For text such as "NxB", the trace names each pairing of a moving piece with a target of the
// named kind, with Y when that move is legal and N when it is not. It goes on after the first Y,
// which is how a second fit is noticed.
TEST_F(MoveInputTest, PieceTakesPieceTracesEveryPair) {
    // Black's bishops are on d2 and h7. The b1 knight and the e1 king can each take on d2 and
    // neither reaches h7, so each trace holds one Y and one N, with d2 first.
    ASSERT_TRUE(SetFrontBoardFromFen("4k3/7b/8/8/8/8/3b4/1N2K3 w - - 0 1"));
    for (const char* text : {"NxB", "NB", "N x B"}) {
        const Parsed p = Parse(text);
        EXPECT_EQ(p.move, "b1d2") << text;
        EXPECT_EQ(p.output, "Trying b1d2: Y  Trying b1h7: N  ") << text;
    }
    const Parsed king = Parse("KxB");
    EXPECT_EQ(king.move, "e1d2");
    EXPECT_EQ(king.output, "Trying e1d2: Y  Trying e1h7: N  ");
    // One letter after the target piece is tolerated even though a knight cannot promote. Two
    // letters make the text too long for this form, and it is then refused before any trace is
    // written.
    const Parsed withPromotionLetter = Parse("NxBQ");
    EXPECT_EQ(withPromotionLetter.move, "b1d2");
    const Parsed tooLong = Parse("NxBQQ");
    EXPECT_EQ(tooLong.move, "");
    EXPECT_EQ(tooLong.output, "");
    // Black has no rook, so there is no pair to try and nothing is printed.
    const Parsed noPair = Parse("NxR");
    EXPECT_EQ(noPair.move, "");
    EXPECT_EQ(noPair.output, "");
    // Two bishops the knight can take: ambiguous, after the whole trace.
    ASSERT_TRUE(SetFrontBoardFromFen("4k3/8/8/8/8/5b1b/8/4K1N1 w - - 0 1"));
    // The g1 knight can take on f3 and on h3. Both pairs are traced first, and the ambiguity
    // report follows on the same line.
    const Parsed two = Parse("NxB");
    EXPECT_EQ(two.move, "");
    const std::string trace = "Trying g1f3: Y  Trying g1h3: Y  Ambiguous move: NxB NB\n";
    EXPECT_EQ(two.output.substr(0, trace.size()), trace);
}

// MOVE_TEXT_ROOM limits the text that remains after cleaning. Blanks are dropped and do not count,
// but annotation marks do.
TEST_F(MoveInputTest, OverlongTextIsNoMoveAndNeverOverruns) {
    EXPECT_EQ(Parse(std::string(400, 'a')).move, "");
    EXPECT_EQ(Parse("Nf3" + std::string(MOVE_TEXT_ROOM, '!')).move, "");
    // What is dropped does not count against the room.
    EXPECT_EQ(Parse("e4" + std::string(400, ' ')).move, "e2e4");
    // The longest input that still fits: three letters plus MOVE_TEXT_ROOM - 3 marks fill the room
    // exactly. The earlier case with MOVE_TEXT_ROOM marks is three characters over and is refused.
    EXPECT_EQ(Parse("Nf3" + std::string(MOVE_TEXT_ROOM - 3, '!')).move, "g1f3");
}

// After a parse, even one that finds nothing, MoveStack from PlyStart[1] up to PlyStart[2] must
// hold the legal moves of the current position.
TEST_F(MoveInputTest, ParseLeavesExactlyTheLegalMovesAtPlyOne) {
    ASSERT_TRUE(SetFrontBoardFromFen("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1"));
    // The rook on e8 pins the e2 knight to the king on e1. That leaves four king moves, to d1, f1,
    // d2 and f2, all from square 4, which is e1.
    EXPECT_EQ(Parse("Nc3").move, ""); // pinned
    EXPECT_EQ(PlyStart[2] - PlyStart[1], 4);
    for (int i = PlyStart[1]; i < PlyStart[2]; ++i)
        EXPECT_EQ(MoveFrom(MoveStack[i]), 4);
}

struct SanCase {
    const char* name;
    const char* fen;
    const char* move; // coordinate text as CoordinateText writes it
    const char* san;
};

// Failure messages name the case.
void PrintTo(const SanCase& c, std::ostream* os) {
    *os << c.name;
}

class SanTextTest : public MoveInputTest, public ::testing::WithParamInterface<SanCase> {};

// Writes SAN for a move taken from the legal list of its position, then checks that working out
// the check or mate mark left the board, the history and the move counter as they were.
TEST_P(SanTextTest, WritesStandardNotation) {
    const SanCase& c = GetParam();
    ASSERT_TRUE(SetFrontBoardFromFen(c.fen));
    // Empties the list for ply one before generating, so no moves from an earlier position remain
    // in the range searched below.
    PlyStart[2] = PlyStart[1];
    GenerateMoves(1);
    RemoveIllegalMoves(1);
    FrontMove* found = nullptr;
    // The move is looked up by its coordinate text rather than built by hand, so SanText receives
    // it exactly as the generator made it, flags included.
    for (int i = PlyStart[1]; i < PlyStart[2]; ++i)
        if (c.move == std::string(CoordinateText(MoveStack[i]))) found = &MoveStack[i];
    ASSERT_NE(found, nullptr) << c.move;
    const FrontBoard before = Board;
    const std::int32_t generated = GeneratedCount;
    EXPECT_STREQ(SanText(*found, 1), c.san);
    // The text must also be left in SanBuffer, not only returned.
    EXPECT_EQ(SanBuffer, std::string(c.san));
    EXPECT_EQ(GeneratedCount, generated) << "the check test's evasions are not counted";
    EXPECT_EQ(Board.Occupied, before.Occupied);
    EXPECT_EQ(Board.sideToMove, before.sideToMove);
    // HistoryIndex is -1 while no move has been played, so a trial move left in the history would
    // show here.
    EXPECT_EQ(HistoryIndex, -1);
}

// A rank is written only where the file does not help: knights on b1 and b3 give "N1d2", while
// those on b1 and f3 give "Nbd2". No origin is written when the other knight cannot reach the
// square. In "Qxf7+" the king can take the queen, so it is check and not mate. Castling gets no
// mark even when the rook lands on f1 facing a king on f8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanTextTest,
    ::testing::Values(
        SanCase{"Knight", START, "g1f3", "Nf3"}, SanCase{"PawnDoubleStep", START, "e2e4", "e4"},
        SanCase{"KnightsOnDifferentFiles", KNIGHTS_B1_F3, "b1d2", "Nbd2"},
        SanCase{"OtherKnightOnDifferentFile", KNIGHTS_B1_F3, "f3d2", "Nfd2"},
        SanCase{"KnightsOnOneFile", "4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", "b1d2", "N1d2"},
        SanCase{"OtherKnightOnOneFile", "4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", "b3d2", "N3d2"},
        SanCase{"RooksOnOneFile", ROOKS_A1_A5, "a1a3", "R1a3"},
        SanCase{"SecondPieceCannotReach", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", "g1f3", "Nf3"},
        SanCase{"PawnCapture", AFTER_E4_D5, "e4d5", "exd5"},
        SanCase{"QueenCaptureWithCheck", "4k3/5p2/8/8/8/8/8/4KQ2 w - - 0 1", "f1f7", "Qxf7+"},
        SanCase{"BackRankMate", "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8#"},
        SanCase{"PromotionCheck", PROMOTE, "e7e8Q", "e8=Q+"},
        SanCase{"CapturePromotion", PROMOTE_TAKING, "e7d8N", "exd8=N"},
        SanCase{"CastleShort", CASTLES, "e1g1", "O-O"},
        SanCase{"CastleLong", CASTLES, "e1c1", "O-O-O"},
        SanCase{"CastleGivingCheckHasNoMark", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O"},
        SanCase{"BlackCastle", CASTLES_BLACK, "e8c8", "O-O-O"},
        SanCase{"WhiteEnPassant", WHITE_EP, "e5f6", "exf6"},
        SanCase{"BlackEnPassant", BLACK_EP, "e4d3", "exd3"},
        SanCase{"KingCapture", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", "Kxd2"}),
    [](const ::testing::TestParamInfo<SanCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(MoveInputTest, CoordinateTextLetterCaseFollowsXboardMode) {
    // Squares count from a1 = 0 along each rank, so 52 is 6 * 8 + 4, which is e7, and 60 is e8.
    // Likewise 12 is e2 and 28 is e4.
    const FrontMove promotion = MakeMove(52, 60, QUEEN);
    EXPECT_STREQ(CoordinateText(promotion), "e7e8Q");
    EXPECT_STREQ(CoordinateText(MakeMove(52, 60, KNIGHT)), "e7e8N");
    EXPECT_STREQ(CoordinateText(MakeMove(12, 28)), "e2e4");
    // Castling is written as the king's two-square move, the same form ParseMove accepts as
    // "e1g1".
    EXPECT_STREQ(CoordinateText(WHITE_CASTLE_SHORT), "e1g1");
    EXPECT_STREQ(CoordinateText(BLACK_CASTLE_LONG), "e8c8");
    FrontFlags |= XboardMode;
    EXPECT_STREQ(CoordinateText(promotion), "e7e8q");
    EXPECT_STREQ(CoordinateText(MakeMove(52, 60, BISHOP)), "e7e8b");
    FrontFlags = 0;
}

TEST_F(MoveInputTest, LetterKinds) {
    // Both cases name a piece, except that lower-case b gives 0. That letter is also a file, and
    // reading it as a bishop would clash with pawn moves such as "b3".
    const std::string letters = "PNBRQKpnrqkbXx ";
    const int kinds[] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING, PAWN, KNIGHT,
                         ROOK, QUEEN,  KING,   0,    0,     0,    0};
    for (size_t i = 0; i < letters.size(); ++i)
        EXPECT_EQ(LetterKind(letters[i]), kinds[i]) << letters[i];
}

// Move tokens of a PGN game collection, game by game: tags, comments,
// variations, glyphs, move numbers and results removed.
std::vector<std::vector<std::string>> ReadGames(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> games;
    std::string line;
    bool inMoves = false;
    // The depths live outside the line loop because comments and variations may run over several
    // lines.
    int braceDepth = 0, parenDepth = 0;
    while (std::getline(in, line)) {
        if (braceDepth == 0 && parenDepth == 0 && !line.empty() && line[0] == '[') {
            // Only the first tag after some moves opens a new game, and the other tags of that
            // header then join it. An entry that has no moves is reused by the next header.
            if (inMoves || games.empty()) games.emplace_back();
            inMoves = false;
            continue;
        }
        std::string token;
        // Ends the current token and keeps it if it is a move. Leading digits and dots are cut
        // off, so "12.Nf3" becomes "Nf3" and "12." becomes empty and is dropped.
        auto flush = [&] {
            if (token.empty()) return;
            size_t start = 0;
            while (start < token.size() &&
                   (isdigit(static_cast<unsigned char>(token[start])) || token[start] == '.'))
                ++start;
            std::string move = token.substr(start);
            // Results are compared on the whole token, since cutting the leading digits would turn
            // "1-0" into "-0", which would pass for a move.
            const bool result =
                token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
            if (!result && !move.empty() && move[0] != '$') {
                if (games.empty()) games.emplace_back();
                games.back().push_back(move);
                inMoves = true;
            }
            token.clear();
        };
        for (char c : line) {
            // Brace comments do not nest: inside one, only the closing brace counts. This test
            // comes before the parenthesis tests, so a ")" within a comment does not end the
            // variation around it.
            if (braceDepth > 0) {
                if (c == '}') --braceDepth;
                continue;
            }
            if (c == '{') {
                flush();
                ++braceDepth;
            } else if (c == '(') {
                flush();
                // Variations do nest, so the depth is counted, and text is taken again only when
                // it is back to zero.
                ++parenDepth;
            } else if (c == ')') {
                if (parenDepth > 0) --parenDepth;
            } else if (parenDepth > 0) {
                continue;
            } else if (c == ';') {
                break;
            } else if (isspace(static_cast<unsigned char>(c))) {
                flush();
            } else {
                token += c;
            }
        }
        // A line end also ends a token, including one cut short by a ";" comment.
        flush();
    }
    return games;
}

// Each move of each game goes from text to move to SAN and back to the same move, and is then
// played so that the next token meets the right position.
TEST_F(MoveInputTest, RealGamesReadBackMoveForMove) {
#ifdef QUARN_SANITIZED
    // The limit applies to each file separately, so at most 240 games are read in this
    // configuration.
    const size_t maxGames = 120;
#else
    const size_t maxGames = 100000;
#endif
    long moves = 0;
    size_t gamesRead = 0;
    for (const char* file : {"historical-masters-1749-1941.pgn", "selfplay-stockfish15.pgn"}) {
        const auto games = ReadGames(std::string(QUARN_TEST_DATA_DIR) + "/games/" + file);
        ASSERT_GT(games.size(), 100u) << file;
        for (size_t g = 0; g < games.size() && g < maxGames; ++g) {
            ResetFrontBoard();
            ++gamesRead;
            for (size_t i = 0; i < games[g].size(); ++i) {
                const std::string& token = games[g][i];
                const std::string where = std::string(file) + " game " + std::to_string(g + 1) +
                                          " ply " + std::to_string(i + 1) + " " + token;
                FrontMove* parsed = ParseMove(token.c_str());
                ASSERT_NE(parsed, nullptr) << where;
                // Copied at once, because the second ParseMove below fills the move list again and
                // the pointer may then refer to something else.
                const FrontMove move = *parsed;
                const std::string san = SanText(move, 1);
                // The collection's SAN marks a checking castle; this program never does.
                std::string expected = token;
                // rfind with position 0 is a prefix test that covers both castles: "O-O+" becomes
                // "O-O" and "O-O-O#" becomes "O-O-O".
                if (expected.rfind("O-O", 0) == 0 &&
                    (expected.back() == '+' || expected.back() == '#'))
                    expected.pop_back();
                ASSERT_EQ(san, expected) << where;
                FrontMove* again = ParseMove(san.c_str());
                ASSERT_NE(again, nullptr) << where;
                ASSERT_TRUE(SameMove(*again, move)) << where;
                // ApplyMove works on its own copy, so the parsed move stays as it was compared.
                FrontMove played = move;
                ASSERT_TRUE(ApplyMove(Board.sideToMove, played)) << where;
                // HistoryIndex points at the move just played, so this must come after ApplyMove.
                // snprintf keeps the text within the field and always terminates it.
                std::snprintf(GameHistory[HistoryIndex].san, sizeof GameHistory[HistoryIndex].san,
                              "%s", san.c_str());
                ++moves;
            }
        }
    }
    // Guards against passing with hardly any moves compared, for instance if the reader stopped
    // recognizing them.
    EXPECT_GT(moves, 1000);
    std::printf("%zu games, %ld moves read back\n", gamesRead, moves);
}

// ---------------------------------------------------------------------------
// Annotation suffixes typed at the console, on every move form: the move is
// played and the adapter is sent the move found, never the suffix.

struct TypedCase {
    const char* name;
    const char* fen;
    const char* typed;
    // Promotion letters are lower case here ("g7f8n") although XboardMode is not set, unlike
    // CoordinateText's default upper case.
    const char* sent; // "" when the line is refused
};

// Must stay in the same namespace as TypedCase, since gtest finds it by argument-dependent lookup.
void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedMoveTest : public MoveInputTest, public ::testing::WithParamInterface<TypedCase> {};

// Feeds a whole console line through the interpreter. An accepted line is echoed as typed, suffix
// included, while the adapter gets only the coordinate move. A refused line sends nothing, prints
// "Invalid move: " with the text and leaves the history empty.
TEST_P(TypedMoveTest, SuffixIsDroppedAndTheMoveFoundIsSent) {
    const TypedCase& c = GetParam();
    ASSERT_TRUE(SetFrontBoardFromFen(c.fen));
    FrontFlags |= ForceMode;
    const std::string printed = test_support::interpret_captured(c.typed);
    EXPECT_STREQ(test_support::last_result().send, c.sent) << printed;
    if (c.sent[0] == '\0') {
        EXPECT_NE(printed.find(std::string("Invalid move: ") + c.typed + "\n"), std::string::npos)
            << printed;
        EXPECT_EQ(HistoryIndex, -1);
    } else {
        // The number is 1 in each accepted case, even for Black's a6 and for the position whose
        // FEN says move 2, so it follows the moves played here and not the FEN counter.
        EXPECT_EQ(printed.rfind(std::string("1. ") + c.typed + "\n", 0), 0u) << printed;
        EXPECT_EQ(HistoryIndex, 0);
    }
}

// Suffixes are tried after check and mate marks too: "e8=Q+!?" must lose both "+" and "!?". Marks
// alone leave no move text, and a suffix does not rescue an illegal move such as "e5!".
INSTANTIATE_TEST_SUITE_P(
    Suffixes, TypedMoveTest,
    ::testing::Values(
        TypedCase{"PawnStep", START, "e3!", "e2e3"},
        TypedCase{"PawnDoubleStep", START, "e4?", "e2e4"},
        TypedCase{"BlackPawnStep", AFTER_E4, "a6!", "a7a6"},
        TypedCase{"KnightDoubleMark", START, "Nf3!!", "g1f3"},
        TypedCase{"Coordinate", START, "g1f3?!", "g1f3"},
        TypedCase{"KingSideCastle", CASTLES, "O-O!", "e1g1"},
        TypedCase{"QueenSideCastle", CASTLES, "O-O-O?", "e1c1"},
        TypedCase{"BlackCastleWithZeros", CASTLES_BLACK, "0-0-0!?", "e8c8"},
        TypedCase{"PawnCapture", AFTER_E4_D5, "exd5??", "e4d5"},
        TypedCase{"FileToFile", AFTER_E4_D5, "ed!", "e4d5"},
        TypedCase{"PromotionCapture", "5n1k/6P1/8/8/8/8/8/4K3 w - - 0 1", "gxf8=N!", "g7f8n"},
        TypedCase{"PromotionCaptureH", "k5n1/7P/8/8/8/8/8/4K3 w - - 0 1", "hxg8=N!", "h7g8n"},
        TypedCase{"PromotionCheckThenSuffix", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q+!?", "e7e8q"},
        TypedCase{"PromotionMateThenSuffix", "k7/4P3/1K6/8/8/8/8/8 w - - 0 1", "e8=Q#!", "e7e8q"},
        TypedCase{"CheckThenSuffix", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "Ra8+?", "a1a8"},

        TypedCase{"MarksAloneAreNoMove", START, "!?", ""},
        TypedCase{"SuffixOnAnIllegalMove", START, "e5!", ""}),
    [](const ::testing::TestParamInfo<TypedCase>& param_info) {
        return std::string(param_info.param.name);
    });

} // namespace
