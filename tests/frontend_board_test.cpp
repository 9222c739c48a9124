// The front end's board library: generation orders, castling and rights,
// evasions, legality filtering, apply/retract, exchange values, the history
// limit and the FEN set-up, plus a walk over the perft positions that checks
// the generators against each other at every node.
#include "tests/support/frontend_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/move_input.h"

using namespace frontend;

namespace {

using Snapshot = test_support::FrontSnapshot;
using test_support::take_front_snapshot;

// The comparison goes field by field, so a FrontBoard member that is not named here is not
// compared. A new member must be added for the restore checks to cover it.
bool SameBoard(const FrontBoard& a, const FrontBoard& b) {
    for (int side = 0; side < 2; ++side) {
        for (int kind = 0; kind < 7; ++kind)
            if (a.pieces[side][kind] != b.pieces[side][kind]) return false;
        if (a.sideOccupied[side] != b.sideOccupied[side] ||
            a.kingSquare[side] != b.kingSquare[side])
            return false;
    }
    return a.Occupied == b.Occupied && a.OccupiedFileMajor == b.OccupiedFileMajor &&
           a.OccupiedDiagA == b.OccupiedDiagA && a.OccupiedDiagB == b.OccupiedDiagB &&
           a.epSquare == b.epSquare && a.castleRights == b.castleRights &&
           a.sideToMove == b.sideToMove;
}

// Uses EXPECT, so one call reports a mismatch in the board, the square map and the history index
// together, and the test goes on. Walk repeats the same three checks with ASSERT, because a
// damaged board would spoil the nodes after it.
void ExpectSame(const Snapshot& a, const Snapshot& b, const std::string& where) {
    EXPECT_TRUE(SameBoard(a.board, b.board)) << where;
    EXPECT_TRUE(std::equal(std::begin(a.pieceOn), std::end(a.pieceOn), b.pieceOn)) << where;
    EXPECT_EQ(a.historyIndex, b.historyIndex) << where;
}

class FrontBoardTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    // ResetFrontBoard switches on two flags and keeps others such as XboardMode, so the flags are
    // zeroed first to drop whatever an earlier test left set.
    void SetUp() override {
        FrontFlags = 0;
        ResetFrontBoard();
    }
    // A failed ASSERT here leaves this helper only: the calling test is marked as failed but still
    // runs on.
    void Setup(const char* fen) { ASSERT_TRUE(SetFrontBoardFromFen(fen)) << fen; }
};

// Coordinate texts of a list, in list order.
std::vector<std::string> ListTexts(int ply) {
    std::vector<std::string> out;
    // A ply's moves are the half-open range from PlyStart[ply] to PlyStart[ply + 1], so the end of
    // one list is also the start of the next ply's list.
    for (int i = PlyStart[ply]; i < PlyStart[ply + 1]; ++i)
        out.push_back(CoordinateText(MoveStack[i]));
    return out;
}

std::vector<std::string> Generated(void (*generate)(int), bool legal) {
    // Makes the ply 1 list empty before generating. Without it, a generator that adds nothing
    // would leave the previous call's moves visible.
    PlyStart[2] = PlyStart[1];
    generate(1);
    // The filter changes the order of the list, so callers that pass true look for a single move
    // or compare sorted copies.
    if (legal) RemoveIllegalMoves(1);
    return ListTexts(1);
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Reads whatever list the last generator left at that ply. A missing move gives 0, which has no
// flag bits set, so a flag check on the result fails as well.
FrontMove FindInList(int ply, const std::string& coordinate) {
    for (int i = PlyStart[ply]; i < PlyStart[ply + 1]; ++i)
        if (coordinate == CoordinateText(MoveStack[i])) return MoveStack[i];
    return 0;
}

TEST_F(FrontBoardTest, StartPositionOrderIsKnightsThenSingleThenDoubleSteps) {
    // Zeroed so that the check at the end counts this call alone: 4 knight moves, 8 single steps
    // and 8 double steps make 20.
    GeneratedCount = 0;
    const std::vector<std::string> expected = {
        "b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3",
        "g2g3", "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4"};
    EXPECT_EQ(Generated(GenerateMoves, false), expected);
    EXPECT_EQ(GeneratedCount, 20);
}

TEST_F(FrontBoardTest, OrderFollowsPieceKindOriginAndDestination) {
    // Knight, king, rook, then pawn step, double step, captures (the +7
    // diagonal before the +9 one) and castling.
    Setup("4k3/8/8/8/8/3b1b2/4P3/R3K1N1 w Q - 0 1");
    // The king and rook moves run by square number, so b1, c1, d1 come before a2. Castling is
    // still generated: the e2 pawn stops the f3 bishop before d1, and the d3 bishop reaches only
    // b1, which the king does not cross.
    const std::vector<std::string> expected = {
        "g1f3", "g1h3", "e1d1", "e1f1", "e1d2", "e1f2", "a1b1", "a1c1", "a1d1", "a1a2", "a1a3",
        "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "e2e3", "e2e4", "e2d3", "e2f3", "e1c1"};
    EXPECT_EQ(Generated(GenerateMoves, false), expected);
}

// Rank of a move in the generation order: piece groups by kind, then pawn
// steps, double steps, the two capture diagonals and castling.
int OrderGroup(FrontMove m) {
    // Tested before the piece kind, because castling starts from the king's square and would
    // otherwise count as a king move in group 1.
    if (m & CASTLE_FLAG) return 9;
    const int from = MoveFrom(m), to = MoveTo(m);
    // The moving piece is read from the current board, so a move must be ranked before it is
    // applied.
    switch (PieceOn[from]) {
    case KNIGHT: return 0;
    case KING: return 1;
    case BISHOP: return 2;
    case ROOK: return 3;
    case QUEEN: return 4;
    default: break;
    }
    // The absolute distance serves both colours: e2d3 is 12 to 19 and e7f6 is 52 to 45, both 7,
    // while e2f3 and e7d6 are both 9.
    const int step = std::abs(to - from);
    if (step == 8) return 5;
    if (step == 16) return 6;
    return step == 7 ? 7 : 8;
}

TEST_F(FrontBoardTest, EveryListFollowsTheGenerationOrder) {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/perft.epd");
    ASSERT_TRUE(in.good());
    // Indexed by MovePromotion. Entry 5 ranks first, then 2, 4 and 3, which is the queen, knight,
    // rook, bishop order. Entry 0 is a move without promotion.
    const int promotionRank[6] = {0, 0, 2, 4, 3, 1}; // Q, N, R, B
    std::string line;
    while (std::getline(in, line)) {
        const std::string fen = line.substr(0, line.find(';'));
        Setup(fen.c_str());
        PlyStart[2] = PlyStart[1];
        GenerateMoves(1);
        // Starts at the second move and compares neighbours. If each adjacent pair is in order,
        // the whole list is.
        for (int i = PlyStart[1] + 1; i < PlyStart[2]; ++i) {
            const FrontMove a = MoveStack[i - 1], b = MoveStack[i];
            const int ga = OrderGroup(a), gb = OrderGroup(b);
            const std::string where = fen + " " + CoordinateText(a) + " " + CoordinateText(b);
            ASSERT_LE(ga, gb) << where;
            if (ga != gb) continue;
            if (ga <= 4) {
                // The comparison is strict, so a move generated twice fails here too.
                ASSERT_TRUE(MoveFrom(a) < MoveFrom(b) ||
                            (MoveFrom(a) == MoveFrom(b) && MoveTo(a) < MoveTo(b)))
                    << where;
            } else if (ga <= 8) {
                // Pawn groups are ordered by destination alone. Within one group the step is
                // fixed, so two moves to the same square come from the same pawn and may differ
                // only in the promotion piece. The strict check below thus also catches a repeated
                // plain pawn move, as 0 < 0 is false.
                ASSERT_LE(MoveTo(a), MoveTo(b)) << where;
                if (MoveTo(a) == MoveTo(b)) {
                    ASSERT_LT(promotionRank[MovePromotion(a)], promotionRank[MovePromotion(b)])
                        << where;
                }
            } else {
                ASSERT_GT(MoveTo(a), MoveTo(b)) << where; // king side (g) before queen side (c)
            }
        }
    }
}

TEST_F(FrontBoardTest, PromotionsComeAsQueenKnightRookBishop) {
    Setup("2n4k/3P4/8/8/8/8/8/4K3 w - - 0 1");
    const std::vector<std::string> moves = Generated(GenerateMoves, false);
    const std::vector<std::string> expected = {"d7d8Q", "d7d8N", "d7d8R", "d7d8B",
                                               "d7c8Q", "d7c8N", "d7c8R", "d7c8B"};
    // Must be fatal: with fewer than eight moves, moves.end() - 8 would point before the start of
    // the vector.
    ASSERT_GE(moves.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(moves.end() - 8, moves.end()), expected);
    EXPECT_EQ(moves.size(), expected.size() + 5); // and the five king moves before them
}

TEST_F(FrontBoardTest, CapturesAndQuietMovesSplitTheFullList) {
    // The white pawn on b7 can take on a8 or step to the empty b8. Since the quiet list may hold
    // no promotion and both lists together must equal the full one, b7b8 promotions have to come
    // from the capture generator.
    Setup("r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const auto all = Sorted(Generated(GenerateMoves, false));
    auto quiet = Generated(GenerateQuietMoves, false);
    const auto captures = Generated(GenerateCaptureMoves, false);
    for (const auto& m : quiet)
        EXPECT_EQ(m.size(), 4u) << "no promotion among quiet moves: " << m;
    // Joining and sorting compares the lists with their repeats, so a move produced by both
    // generators fails just as a missing one does.
    quiet.insert(quiet.end(), captures.begin(), captures.end());
    EXPECT_EQ(Sorted(quiet), all);
}

TEST_F(FrontBoardTest, EnPassantSquareOnlyAfterADoubleStep) {
    // Squares count from a1 = 0 along the ranks, so 12 is e2 and 28 is e4. The moves are named
    // variables because ApplyMove fills in details such as the captured piece.
    FrontMove e4 = MakeMove(12, 28);
    ASSERT_TRUE(ApplyMove(WHITE, e4));
    EXPECT_EQ(Board.epSquare, 20); // e3, though no black pawn can take
    FrontMove nf6 = MakeMove(62, 45);
    ASSERT_TRUE(ApplyMove(BLACK, nf6));
    EXPECT_EQ(Board.epSquare, -1);
    FrontMove e5 = MakeMove(28, 36);
    ASSERT_TRUE(ApplyMove(WHITE, e5));
    EXPECT_EQ(Board.epSquare, -1);
    FrontMove d5 = MakeMove(51, 35);
    ASSERT_TRUE(ApplyMove(BLACK, d5));
    EXPECT_EQ(Board.epSquare, 43); // d6
    const auto moves = Generated(GenerateMoves, true);
    ASSERT_TRUE(Contains(moves, "e5d6"));
    // Works on the list that Generated left at ply 1, so nothing may generate at that ply in
    // between.
    EXPECT_TRUE(FindInList(1, "e5d6") & EN_PASSANT_FLAG);
}

struct CastlingCase {
    const char* name;
    const char* fen;
    bool shortCastle;
    bool longCastle;
};

// Failure messages name the case.
void PrintTo(const CastlingCase& c, std::ostream* os) {
    *os << c.name;
}

class FrontCastlingTest : public FrontBoardTest,
                          public ::testing::WithParamInterface<CastlingCase> {};

// The expectations apply to the list before the legality filter, so the castling generator itself
// has to test the attacked squares.
TEST_P(FrontCastlingTest, GeneratedOnlyWhenPathIsClearAndSafe) {
    const CastlingCase& c = GetParam();
    Setup(c.fen);
    const bool white = Board.sideToMove == WHITE;
    const auto moves = Generated(GenerateMoves, false);
    EXPECT_EQ(Contains(moves, white ? "e1g1" : "e8g8"), c.shortCastle);
    EXPECT_EQ(Contains(moves, white ? "e1c1" : "e8c8"), c.longCastle);
    if (c.shortCastle) {
        // Compares the whole move value with the constant, so a stray extra bit in the generated
        // move fails even when its text is right.
        EXPECT_EQ(FindInList(1, white ? "e1g1" : "e8g8"),
                  white ? WHITE_CASTLE_SHORT : BLACK_CASTLE_SHORT);
    }
    if (c.longCastle) {
        EXPECT_EQ(FindInList(1, white ? "e1c1" : "e8c8"),
                  white ? WHITE_CASTLE_LONG : BLACK_CASTLE_LONG);
    }
}

// Each case changes one condition. A rook on f8 hits f1 and one on g8 hits g1, and each stops only
// the short side. A rook on b8 hits b1, which only the castling rook crosses, so the long side
// stays, whereas a knight standing on b1 blocks it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontCastlingTest,
    ::testing::Values(
        CastlingCase{"BothSides", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        CastlingCase{"CrossingSquareAttacked", "r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, true},
        CastlingCase{"OnlyB1Attacked", "1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", true, true},
        CastlingCase{"B1Occupied", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", true, false},
        CastlingCase{"KingInCheck", "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", false, false},
        CastlingCase{"DestinationAttacked", "r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, true},
        CastlingCase{"BlackC8Attacked", "r3k2r/8/8/8/8/8/8/2R1K2R b KQkq - 0 1", true, false},
        CastlingCase{"NoRights", "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", false, false}),
    [](const ::testing::TestParamInfo<CastlingCase>& param_info) {
        // The case name becomes part of the test name, so it must be unique and hold only letters,
        // digits or underscores.
        return std::string(param_info.param.name);
    });

TEST_F(FrontBoardTest, CastlingMovesTheRookAndRetractRestores) {
    Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Snapshot before = take_front_snapshot();
    FrontMove m = WHITE_CASTLE_LONG;
    ASSERT_TRUE(ApplyMove(WHITE, m));
    EXPECT_EQ(PieceOn[2], KING);
    EXPECT_EQ(PieceOn[3], ROOK);
    EXPECT_EQ(PieceOn[0], EMPTY);
    EXPECT_EQ(Board.kingSquare[WHITE], 2);
    EXPECT_EQ(Board.castleRights, BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
    // The side passed is the one to move after the move was played, here Black, and not the side
    // that made it.
    RetractMove(BLACK, m);
    ExpectSame(before, take_front_snapshot(), "after O-O-O retracted");
}

TEST_F(FrontBoardTest, CapturingTheRookOnItsCornerClearsThatRight) {
    Setup("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1");
    // Built without a captured piece. ApplyMove writes the rook into m and stores the completed
    // move in the history, as the checks below show. Black's king and rook have not moved, so only
    // the capture on h8 can clear that right.
    FrontMove m = MakeMove(9, 63); // Bb2xh8
    ASSERT_TRUE(ApplyMove(WHITE, m));
    EXPECT_EQ(MoveCaptured(m), ROOK);
    EXPECT_EQ(GameHistory[HistoryIndex].move, m);
    EXPECT_EQ(Board.castleRights, WHITE_KING_SIDE | WHITE_QUEEN_SIDE | BLACK_QUEEN_SIDE);
    RetractMove(BLACK, m);
    EXPECT_EQ(Board.castleRights, 15);
    EXPECT_EQ(PieceOn[63], ROOK);
    EXPECT_EQ(SideOn(63), BLACK);
}

TEST_F(FrontBoardTest, EvasionsInDoubleCheckAreKingMovesOnly) {
    // The e8 rook and the d3 knight both check e1. The b5 bishop could take either of them, but
    // that leaves the other check standing. The king cannot use e2, on the rook's file, or f2,
    // which the knight covers.
    Setup("4r2k/8/8/1B6/8/3n4/8/R3K3 w - - 0 1");
    GeneratedCount = 0;
    EXPECT_EQ(Generated(GenerateEvasions, false),
              (std::vector<std::string>{"e1d1", "e1f1", "e1d2"}));
    EXPECT_EQ(GeneratedCount, 3);
}

TEST_F(FrontBoardTest, EvasionsAreEmptyWhenNotInCheck) {
    // The start position has no check, so both the emptied list and the zeroed counter must stay
    // as they were.
    GeneratedCount = 0;
    EXPECT_TRUE(Generated(GenerateEvasions, false).empty());
    EXPECT_EQ(GeneratedCount, 0);
}

TEST_F(FrontBoardTest, KingCannotStepBackAlongTheCheckingFile) {
    Setup("4r2k/8/8/8/8/8/4K3/8 w - - 0 1");
    const auto evasions = Generated(GenerateEvasions, false);
    // While the king stands on e2 it blocks the rook's line, so e1 looks unattacked on the present
    // board. The generator has to look through the king's own square to reject it.
    EXPECT_FALSE(Contains(evasions, "e2e1"));
    EXPECT_EQ(evasions, (std::vector<std::string>{"e2d1", "e2f1", "e2d2", "e2f2", "e2d3", "e2f3"}));
}

TEST_F(FrontBoardTest, EvasionsTakeEnPassantAndBlock) {
    // The black pawn just stepped d7-d5 and checks the king on e4: the e5
    // pawn takes it en passant, the king takes it or steps aside.
    Setup("7k/8/8/3pP3/4K3/8/8/8 w - d6 0 1");
    EXPECT_EQ(
        Generated(GenerateEvasions, false),
        (std::vector<std::string>{"e5d6", "e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4d5", "e4f5"}));
    EXPECT_TRUE(FindInList(1, "e5d6") & EN_PASSANT_FLAG);
    // A queen's check blocked by a knight, by a pawn step and by a pawn double
    // step, square by square along the line, then the king's steps.
    Setup("7k/8/8/q7/8/8/1PP5/1N2K3 w - - 0 1");
    // The checking line is a5, b4, c3, d2, e1, and blocks are listed from the king outwards: d2,
    // then c3, then b4. The steps to d1, f1, e2 and f2 follow, while d2 is missing because the
    // queen attacks it.
    const auto blocks = Generated(GenerateEvasions, false);
    EXPECT_EQ(blocks, (std::vector<std::string>{"b1d2", "b1c3", "c2c3", "b2b4", "e1d1", "e1f1",
                                                "e1e2", "e1f2"}));
    EXPECT_EQ(Sorted(blocks), Sorted(Generated(GenerateMoves, true)));
}

TEST_F(FrontBoardTest, RemovedMoveIsReplacedByTheLastOne) {
    // The knight is pinned: each of its moves is replaced by the then-last move.
    Setup("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1");
    GeneratedCount = 0;
    EXPECT_EQ(Generated(GenerateMoves, false),
              (std::vector<std::string>{"e2c1", "e2g1", "e2c3", "e2g3", "e2d4", "e2f4", "e1d1",
                                        "e1f1", "e1d2", "e1f2"}));
    // The first four knight moves are overwritten by e1f2, e1d2, e1f1 and e1d1, leaving six
    // entries. Then e2f4 lands in the slot of e2d4 and is illegal itself, so a refilled slot has
    // to be tested again before moving on.
    RemoveIllegalMoves(1);
    EXPECT_EQ(ListTexts(1), (std::vector<std::string>{"e1f2", "e1d2", "e1f1", "e1d1"}));
    // The filter lowers the counter for each move it removes: 10 generated less 6 knight moves
    // leaves 4.
    EXPECT_EQ(GeneratedCount, 4);
}

TEST_F(FrontBoardTest, AttackAndPinTests) {
    Setup("4r2k/8/8/8/1b6/8/3N4/R3K3 w - - 0 1");
    EXPECT_TRUE(IsPinned(11, WHITE)); // the d2 knight, by the b4 bishop
    EXPECT_FALSE(IsPinned(0, WHITE));
    EXPECT_TRUE(SquareAttacked(4, BLACK));  // e1 by the rook
    EXPECT_FALSE(SquareAttacked(3, BLACK)); // d1
    EXPECT_TRUE(SquareAttacked(11, BLACK)); // d2 by the bishop
    // Only the e8 rook counts: the b4 bishop also aims at e1, but the knight on d2 stands in the
    // way.
    EXPECT_EQ(AttackersOf(4, BLACK), SquareBit[60]);
    EXPECT_EQ(AttackersOf(56, WHITE), SquareBit[0]);
    EXPECT_TRUE(InCheck());
    // Nothing counts behind another piece.
    Setup("4r2k/8/8/4n3/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(SquareAttacked(4, BLACK));
    EXPECT_EQ(AttackersOf(12, BLACK), Bitboard{0});
}

struct ExchangeCase {
    const char* name;
    const char* fen;
    const char* move;
    int value;
};

// Failure messages name the case.
void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

class FrontExchangeTest : public FrontBoardTest,
                          public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(FrontExchangeTest, StaticExchangeOnTheDestination) {
    const ExchangeCase& c = GetParam();
    Setup(c.fen);
    // The move comes from the generator and not from MakeMove, so that it carries its en passant
    // flag or promotion piece.
    PlyStart[2] = PlyStart[1];
    GenerateMoves(1);
    const FrontMove m = FindInList(1, c.move);
    // Stops here if the move was not generated, because 0 would otherwise be valued as if it were
    // a move.
    ASSERT_NE(m, 0u) << c.move;
    EXPECT_EQ(ExchangeValue(m), c.value);
}

// Values are the mover's net gain with best play by both sides. The queen taking a guarded pawn
// gives 100 - 1100 = -1000. A promotion gains 1100 - 100 = 1000, and losing the new queen makes it
// -100. In the revealed defender case White wins 350 and loses a pawn for 100, then stops at 250,
// since taking back with the queen would lose her to the b7 bishop.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontExchangeTest,
    ::testing::Values(
        ExchangeCase{"PawnTakesUndefendedKnight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 350},
        ExchangeCase{"QueenTakesPawnDefendedByPawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5",
                     -1000},
        ExchangeCase{"KnightTakesPawnDefendedByPawn", "4k3/8/4p3/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5",
                     -250},
        ExchangeCase{"RookTradeBackedByHiddenQueen", "3r3k/3r4/8/8/8/8/3R4/3QK3 w - - 0 1", "d2d7",
                     550},
        ExchangeCase{"RookTradeWithoutBacking", "3r3k/3r4/8/8/8/8/3R4/4K3 w - - 0 1", "d2d7", 0},
        ExchangeCase{"EnPassantCapture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
        ExchangeCase{"FreePromotion", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q", 1000},
        ExchangeCase{"PromotionOntoDefendedSquare", "r6k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q",
                     -100},
        ExchangeCase{"KingIsTheLastDefender", "8/8/4k3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -1000},
        ExchangeCase{"KingRecaptureAnsweredByXray", "8/8/4k3/3p4/8/8/3Q4/3RK3 w - - 0 1", "d2d5",
                     100},
        ExchangeCase{"QuietMoveToSafeSquare", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0},
        ExchangeCase{"DefenderRevealedBehindRecapturingPawn",
                     "4k3/1b6/2p5/3n4/4P3/8/8/3QK3 w - - 0 1", "e4d5", 250},
        ExchangeCase{"KnightOntoPawnGuardedSquare", "4k3/8/8/8/6p1/8/8/4K1N1 w - - 0 1", "g1f3",
                     -350}),
    [](const ::testing::TestParamInfo<ExchangeCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(FrontBoardTest, HistoryIsNeverOverrun) {
    const Snapshot start = take_front_snapshot();
    // Both knights go out and back, so the start placement returns after four moves. The checks at
    // the limit play Nf3 and expect 20 legal moves, so they need MAX_HISTORY to be a multiple of
    // four.
    const FrontMove shuffle[4] = {MakeMove(6, 21), MakeMove(62, 45), MakeMove(21, 6),
                                  MakeMove(45, 62)};
    for (int i = 0; i < MAX_HISTORY; ++i) {
        FrontMove m = shuffle[i % 4];
        ASSERT_TRUE(ApplyMove(Board.sideToMove, m)) << "move " << i;
    }
    // The index is -1 with no moves played, so a full history ends at MAX_HISTORY - 1.
    EXPECT_EQ(HistoryIndex, MAX_HISTORY - 1);
    const Snapshot full = take_front_snapshot();
    FrontMove oneMore = shuffle[0];
    EXPECT_FALSE(ApplyMove(Board.sideToMove, oneMore));
    ExpectSame(full, take_front_snapshot(), "refused move");
    // The legal list and SAN, which look one move ahead, still work.
    FrontMove* parsed = ParseMove("Nf3");
    ASSERT_NE(parsed, nullptr);
    EXPECT_STREQ(SanText(*parsed, 1), "Nf3");
    EXPECT_EQ(PlyStart[2] - PlyStart[1], 20);
    ExpectSame(full, take_front_snapshot(), "after look-ahead at the limit");
    // Moves must come back last first. They are taken from the history because its records hold
    // the moves as completed by ApplyMove.
    for (int i = MAX_HISTORY - 1; i >= 0; --i)
        RetractMove(Board.sideToMove, GameHistory[i].move);
    ExpectSame(start, take_front_snapshot(), "all moves retracted");
}

TEST_F(FrontBoardTest, CommentsBelongToTheHistory) {
    // Under the leak checker a comment dropped without being freed fails here.
    FrontMove e4 = MakeMove(12, 28);
    ASSERT_TRUE(ApplyMove(WHITE, e4));
    // The record owns the block from here on, and the test does not free it. The next move reuses
    // slot 0, so an old comment must be gone by then.
    GameHistory[HistoryIndex].comment = static_cast<char*>(std::malloc(16));
    std::snprintf(GameHistory[HistoryIndex].comment, 16, "{a comment}");
    RetractMove(BLACK, e4);
    FrontMove d4 = MakeMove(11, 27);
    ASSERT_TRUE(ApplyMove(WHITE, d4));
    EXPECT_EQ(GameHistory[0].comment, nullptr);
    EXPECT_EQ(GameHistory[0].move, d4);
    GameHistory[0].comment = static_cast<char*>(std::malloc(8));
    // Drops the records without taking the moves back, so the d4 pawn is still on square 27
    // afterwards.
    ClearHistoryRecords();
    EXPECT_EQ(HistoryIndex, -1);
    EXPECT_EQ(GameHistory[0].comment, nullptr);
    EXPECT_EQ(PieceOn[27], PAWN); // the position stays
}

TEST_F(FrontBoardTest, DirectSetUpWithDerivedDataMatchesTheFenReader) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    Setup(fen);
    const Snapshot fromFen = take_front_snapshot();
    // What a position loader does: write the piece boards, then rebuild.
    const FrontBoard pieces = Board;
    // Side to move and en passant square are not written again below, yet the final comparison
    // includes them. Clearing must therefore leave White to move and no en passant square, as this
    // FEN has.
    ClearFrontBoard();
    for (int side = 0; side < 2; ++side)
        for (int kind = PAWN; kind <= KING; ++kind)
            Board.pieces[side][kind] = pieces.pieces[side][kind];
    Board.castleRights = 15;
    Board.kingSquare[WHITE] = static_cast<std::uint16_t>(FirstSquare(Board.pieces[WHITE][KING]));
    Board.kingSquare[BLACK] = static_cast<std::uint16_t>(FirstSquare(Board.pieces[BLACK][KING]));
    UpdateOccupancy();
    UpdatePieceMap();
    UpdateRotatedBoards();
    ExpectSame(fromFen, take_front_snapshot(), "rebuilt from piece boards");
    EXPECT_EQ(CountSquares(Board.Occupied), 32);
    EXPECT_EQ(FirstSquare(Board.Occupied), 0);
}

TEST_F(FrontBoardTest, ResetSetsTheStartPositionAndTheSwitches) {
    FrontFlags = XboardMode;
    Setup("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    // Plays a move first so that the history, the side to move and the king's square all differ
    // from the start before the reset.
    FrontMove m = MakeMove(60, 52);
    ASSERT_TRUE(ApplyMove(BLACK, m));
    ResetFrontBoard();
    EXPECT_EQ(FrontFlags, XboardMode | HashEnabled | NullMoveEnabled);
    EXPECT_EQ(HistoryIndex, -1);
    EXPECT_EQ(PlyStart[0], 0);
    EXPECT_EQ(PlyStart[1], 0);
    Snapshot reset = take_front_snapshot();
    Setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ExpectSame(reset, take_front_snapshot(), "reset against the start FEN");
}

TEST_F(FrontBoardTest, ApplyRefusesAnEmptyOrForeignOrigin) {
    const Snapshot before = take_front_snapshot();
    // Square 20 is e3, which is empty, and 52 is e7, which holds a black pawn while White is named
    // as the mover.
    FrontMove fromEmpty = MakeMove(20, 28);
    EXPECT_FALSE(ApplyMove(WHITE, fromEmpty));
    FrontMove foreign = MakeMove(52, 36);
    EXPECT_FALSE(ApplyMove(WHITE, foreign));
    ExpectSame(before, take_front_snapshot(), "refused moves");
}

struct FenCase {
    const char* name;
    const char* fen;
};

// Failure messages name the case.
void PrintTo(const FenCase& c, std::ostream* os) {
    *os << c.name;
}

class FrontFenRejectTest : public FrontBoardTest, public ::testing::WithParamInterface<FenCase> {};

TEST_P(FrontFenRejectTest, MalformedTextIsRefused) {
    EXPECT_FALSE(SetFrontBoardFromFen(GetParam().fen));
    // The fixture had set up the start position, so an empty board shows that a refused FEN does
    // not keep the old position. A caller who needs it must save it first.
    EXPECT_EQ(Board.Occupied, Bitboard{0});
}

// The rank 4k4 adds up to nine files, and the short placement has seven ranks. The remaining cases
// break one field or the king count.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontFenRejectTest,
    ::testing::Values(FenCase{"Empty", ""}, FenCase{"PlacementOnly", "4k3/8/8/8/8/8/8/4K3"},
                      FenCase{"TooFewRanks", "4k3/8/8/8/8/8/4K3 w - - 0 1"},
                      FenCase{"RankTooLong", "4k4/8/8/8/8/8/8/4K3 w - - 0 1"},
                      FenCase{"BadPieceLetter", "4k3/8/8/8/8/8/8/4KX2 w - - 0 1"},
                      FenCase{"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - - 0 1"},
                      FenCase{"TwoWhiteKings", "4k3/8/8/8/8/8/8/3KK3 w - - 0 1"},
                      FenCase{"BadSide", "4k3/8/8/8/8/8/8/4K3 x - - 0 1"},
                      FenCase{"BadCastling", "4k3/8/8/8/8/8/8/4K3 w X - 0 1"},
                      FenCase{"BadEnPassant", "4k3/8/8/8/8/8/8/4K3 w - z9 0 1"}),
    [](const ::testing::TestParamInfo<FenCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(FrontBoardTest, FenDropsRightsAndEnPassantThatCannotBe) {
    // White has no rook on a1 and Black none on h8, so Q and k are dropped. Square e3 is kept
    // although no black pawn can capture there, just as ApplyMove sets it after a double step.
    Setup("r3k3/8/8/8/4P3/8/8/4K2R b KQkq e3 0 1");
    EXPECT_EQ(Board.castleRights, WHITE_KING_SIDE | BLACK_QUEEN_SIDE);
    EXPECT_EQ(Board.epSquare, 20);
    Setup("4k3/8/8/8/4N3/8/8/4K3 b - e3 0 1"); // a knight, not a pawn, on e4
    EXPECT_EQ(Board.epSquare, -1);
    Setup("4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1"); // wrong side to move for e3
    EXPECT_EQ(Board.epSquare, -1);
    EXPECT_EQ(Board.kingSquare[WHITE], 4);
    EXPECT_EQ(Board.kingSquare[BLACK], 60);
}

// Every node of a shallow tree: apply/retract restores the board exactly,
// the rotated boards match a rebuild, quiet and capture moves split the
// legal list, evasions give the legal list exactly when in check and nothing
// otherwise, and the generated count follows the list sizes.
struct WalkStats {
    long nodes = 0;
    // Counts the nodes where the side to move is in check. The sum over all positions must be
    // above zero, or the evasion comparison would never have run.
    long checks = 0;
};

std::vector<std::string> LegalAt(int ply, void (*generate)(int)) {
    // PlyStart[ply] must already be set: the reset does it for ply 1, and the parent's list end
    // does it for deeper plies.
    PlyStart[ply + 1] = PlyStart[ply];
    generate(ply);
    RemoveIllegalMoves(ply);
    std::vector<std::string> out;
    for (int i = PlyStart[ply]; i < PlyStart[ply + 1]; ++i)
        out.push_back(CoordinateText(MoveStack[i]));
    // Sorted because the filter fills gaps from the end, which leaves lists from different
    // generators in different orders.
    std::sort(out.begin(), out.end());
    return out;
}

void Walk(int depth, int ply, WalkStats& stats, const std::string& path) {
    ++stats.nodes;
    // These three calls reuse the same stack range, each overwriting the one before, so their
    // texts are copied out. The full list is generated last because the loop below plays its moves
    // from the stack.
    const std::vector<std::string> quiet = LegalAt(ply, GenerateQuietMoves);
    const std::vector<std::string> captures = LegalAt(ply, GenerateCaptureMoves);
    const std::vector<std::string> evasions = LegalAt(ply, GenerateEvasions);
    GeneratedCount = 0;
    PlyStart[ply + 1] = PlyStart[ply];
    GenerateMoves(ply);
    const int generated = PlyStart[ply + 1] - PlyStart[ply];
    ASSERT_EQ(GeneratedCount, generated) << path;
    RemoveIllegalMoves(ply);
    const int legal = PlyStart[ply + 1] - PlyStart[ply];
    ASSERT_EQ(GeneratedCount, legal) << path;
    std::vector<std::string> all;
    for (int i = PlyStart[ply]; i < PlyStart[ply + 1]; ++i)
        all.push_back(CoordinateText(MoveStack[i]));
    std::sort(all.begin(), all.end());
    std::vector<std::string> split = quiet;
    split.insert(split.end(), captures.begin(), captures.end());
    std::sort(split.begin(), split.end());
    ASSERT_EQ(split, all) << path;
    if (InCheck()) {
        ++stats.checks;
        ASSERT_EQ(evasions, all) << path;
    } else {
        ASSERT_TRUE(evasions.empty()) << path;
    }
    if (depth == 0) return;
    const Snapshot before = take_front_snapshot();
    // The child's list begins at PlyStart[ply + 1], just past this one, so the recursion leaves
    // the remaining moves here intact.
    for (int i = PlyStart[ply]; i < PlyStart[ply + 1]; ++i) {
        // A copy, since ApplyMove writes into its argument and the stack entry should stay as
        // generated.
        FrontMove m = MoveStack[i];
        const int side = Board.sideToMove;
        const std::string text = CoordinateText(m);
        ASSERT_TRUE(ApplyMove(side, m)) << path << text;
        // Keeps the boards as ApplyMove updated them step by step, then rebuilds them from
        // scratch. Any difference is an error in the step-by-step update.
        const Bitboard rotated[3] = {Board.OccupiedFileMajor, Board.OccupiedDiagA,
                                     Board.OccupiedDiagB};
        UpdateRotatedBoards();
        ASSERT_EQ(rotated[0], Board.OccupiedFileMajor) << path << text;
        ASSERT_EQ(rotated[1], Board.OccupiedDiagA) << path << text;
        ASSERT_EQ(rotated[2], Board.OccupiedDiagB) << path << text;
        for (int sq = 0; sq < 64; ++sq)
            ASSERT_EQ(PieceOn[sq] != EMPTY, (Board.Occupied & SquareBit[sq]) != 0)
                << path << text << " " << sq;
        Walk(depth - 1, ply + 1, stats, path + text + " ");
        // A failed ASSERT in the recursive call only ends that call, so each level has to check
        // and return. The moves stay on the board, and the next fixture reset clears them.
        if (::testing::Test::HasFatalFailure()) return;
        RetractMove(Board.sideToMove, m);
        const Snapshot after = take_front_snapshot();
        ASSERT_TRUE(SameBoard(before.board, after.board)) << path << text;
        ASSERT_TRUE(std::equal(std::begin(before.pieceOn), std::end(before.pieceOn), after.pieceOn))
            << path << text;
        ASSERT_EQ(before.historyIndex, after.historyIndex) << path << text;
    }
}

TEST_F(FrontBoardTest, GeneratorsAgreeAtEveryNodeOfThePerftPositions) {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/perft.epd");
    ASSERT_TRUE(in.good());
#ifdef QUARN_SANITIZED
    const long budget = 3000;
#else
    const long budget = 10000;
#endif
    std::string line;
    int positions = 0;
    long checks = 0;
    while (std::getline(in, line)) {
        const std::string fen = line.substr(0, line.find(';'));
        Setup(fen.c_str());
        ++positions;
        // The deepest full tree that stays within the node budget.
        int depth = 0;
        // The start position has 20, 400 and 8902 nodes at depths 1 to 3, so a budget of 10000
        // gives depth 3 and one of 3000 gives depth 2. If D1 is missing or too large, only the
        // root is checked. The space in the key keeps D1 from matching D10.
        for (int d = 1; d <= 3; ++d) {
            const std::string key = ";D" + std::to_string(d) + " ";
            const auto at = line.find(key);
            if (at == std::string::npos) break;
            if (std::stol(line.substr(at + key.size())) > budget) break;
            depth = d;
        }
        WalkStats stats;
        Walk(depth, 1, stats, fen + " : ");
        if (HasFatalFailure()) return;
        checks += stats.checks;
    }
    // Guards against a shortened data file. Adding or removing a position there means changing
    // this number.
    EXPECT_EQ(positions, 44);
    EXPECT_GT(checks, 0);
}

} // namespace
