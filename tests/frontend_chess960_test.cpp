// The front end's board in Chess960 ("variant fischerandom"): castling found
// by its SAN and by king takes own rook, played and taken back, for every
// castling case of the shared table; the FEN castling field in both forms
// through both position readers; off, the standard rules stay.
#include <gtest/gtest.h>

#include <string>

#include "frontend/board.h"
#include "frontend/epd.h"
#include "frontend/move_input.h"
#include "tests/support/chess960_cases.h"

using namespace frontend;
using test_support::Chess960Castling;
using test_support::Chess960Field;

namespace {

std::string Fen() {
    char text[FEN_FIELDS_ROOM];
    EXPECT_TRUE(FrontBoardFen(text, sizeof text));
    return text;
}

std::string CastlingField(const std::string& fen) {
    const size_t first = fen.find(' ');
    const size_t start = fen.find(' ', first + 1) + 1;
    return fen.substr(start, fen.find(' ', start) - start);
}

class FrontChess960Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    void SetUp() override { SetFrontChess960(true); }
    void TearDown() override {
        SetFrontChess960(false);
        ResetFrontBoard();
    }
};

class FrontChess960Castling : public FrontChess960Test,
                              public ::testing::WithParamInterface<Chess960Castling> {};

TEST_P(FrontChess960Castling, IsFoundPlayedAndTakenBackAsTheTableSays) {
    const Chess960Castling& c = GetParam();
    ASSERT_TRUE(SetFrontBoardFromFen(c.fen));
    const std::string before = Fen();
    FrontMove* bySan = ReadMoveText(c.san).move;
    const FrontMove san = bySan != nullptr ? *bySan : 0;
    FrontMove* byCoordinates = ReadMoveText(c.king_takes_rook).move;
    EXPECT_EQ(bySan != nullptr, c.legal);
    EXPECT_EQ(byCoordinates != nullptr, c.legal);
    if (!c.legal) return;
    FrontMove move = *byCoordinates;
    EXPECT_EQ(move, san);
    EXPECT_TRUE(move & CASTLE_FLAG);
    EXPECT_STREQ(SanText(move, 1), c.san);
    EXPECT_STREQ(CoordinateText(move), c.king_takes_rook);
    const int side = Board.sideToMove;
    const FrontBoard board = Board;
    ASSERT_TRUE(ApplyMove(side, move));
    EXPECT_EQ(Fen(), c.after);
    EXPECT_EQ(Board.kingSquare[side], MoveTo(move));
    EXPECT_EQ(PieceOn[MoveTo(move)], KING);
    RetractMove(Board.sideToMove, move);
    EXPECT_EQ(Fen(), before);
    for (int s = 0; s < 2; ++s)
        for (int kind = 0; kind < 7; ++kind)
            EXPECT_EQ(Board.pieces[s][kind], board.pieces[s][kind]);
    EXPECT_EQ(Board.Occupied, board.Occupied);
    EXPECT_EQ(Board.OccupiedFileMajor, board.OccupiedFileMajor);
    EXPECT_EQ(Board.OccupiedDiagA, board.OccupiedDiagA);
    EXPECT_EQ(Board.OccupiedDiagB, board.OccupiedDiagB);
    EXPECT_EQ(Board.kingSquare[side], board.kingSquare[side]);
}

INSTANTIATE_TEST_SUITE_P(Table, FrontChess960Castling,
                         ::testing::ValuesIn(test_support::CHESS960_CASTLINGS),
                         test_support::Chess960RowName());

class FrontChess960Field : public FrontChess960Test,
                           public ::testing::WithParamInterface<Chess960Field> {};

// The FEN reader and the EPD reader (setboard) alike.
TEST_P(FrontChess960Field, IsReadInEitherFormAndWrittenByRookFile) {
    ASSERT_TRUE(SetFrontBoardFromFen(GetParam().fen));
    EXPECT_EQ(CastlingField(Fen()), GetParam().written);
    ResetFrontBoard();
    ASSERT_EQ(ParseEpdLine(GetParam().fen), EpdParse::OK);
    // the EPD reader keeps what it read; rights without their men are the
    // position test's to refuse
    if (std::string(GetParam().written) != "-") {
        EXPECT_EQ(CastlingField(Fen()), GetParam().written);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FrontChess960Field,
                         ::testing::ValuesIn(test_support::CHESS960_FIELDS),
                         test_support::Chess960RowName());

// A rook leaving its Chess960 home takes its right along; a position copy
// keeps the homes, so a refused position puts them back.
TEST_F(FrontChess960Test, RightsFollowTheHomesAndACopyKeepsThem) {
    ASSERT_TRUE(SetFrontBoardFromFen("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1"));
    const BoardCopy copy = CopyBoard();
    FrontMove* rook = ReadMoveText("b1b8").move;
    ASSERT_NE(rook, nullptr);
    FrontMove move = *rook;
    ASSERT_TRUE(ApplyMove(WHITE, move));
    EXPECT_EQ(CastlingField(Fen()), "Gg");
    RetractMove(BLACK, move);
    ASSERT_TRUE(SetFrontBoardFromFen("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1"));
    RestoreBoard(copy);
    EXPECT_EQ(Fen(), "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb -");
    EXPECT_NE(ReadMoveText("O-O-O").move, nullptr);
}

// Off, castling letters are KQkq only and castling is the king's two-square move.
TEST_F(FrontChess960Test, OffTheStandardRulesStay) {
    SetFrontChess960(false);
    EXPECT_FALSE(SetFrontBoardFromFen("1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1"));
    ASSERT_TRUE(SetFrontBoardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    FrontMove* castle = ReadMoveText("O-O").move;
    ASSERT_NE(castle, nullptr);
    EXPECT_STREQ(CoordinateText(*castle), "e1g1");
    EXPECT_EQ(ReadMoveText("e1h1").move, nullptr);
    EXPECT_EQ(CastlingField(Fen()), "KQkq");
}

} // namespace
