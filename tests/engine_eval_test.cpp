// The static evaluation: symmetry over many real positions, the weights at
// 0 %, 100 % and beyond, scale factors, opposite bishops, fixed patterns,
// the rook bonus near an endangered king and the clamp below mate scores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/evaluation.h"
#include "engine/make_move.h"
#include "engine/material.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/pawns.h"
#include "engine_eval_fixtures.h"

namespace {

using namespace engine;
using eval_fixtures::board_of;
using eval_fixtures::init_engine;
using eval_fixtures::Weights;

int eval_fen(const std::string& fen) {
    const EngineBoard board = board_of(fen);
    return evaluate(board);
}

std::vector<std::string> all_positions() {
    std::vector<std::string> fens = eval_fixtures::load_fens("perft.epd");
    const std::vector<std::string> wac = eval_fixtures::load_fens("wac.epd");
    fens.insert(fens.end(), wac.begin(), wac.end());
    return fens;
}

// Positions reached from each data position by a fixed sequence of legal
// moves, so that incremental sums and keys are exercised too.
std::vector<std::string> walked_positions(int plies) {
    init_engine();
    std::vector<std::string> result;
    unsigned seed = 12345;
    for (const std::string& fen : all_positions()) {
        EngineBoard board = board_of(fen);
        for (int ply = 0; ply <= plies; ply++) {
            char text[128];
            if (!board_to_fen(board, text, sizeof text)) break;
            result.push_back(text);
            MoveList list;
            gen_legal_move_list(list, board);
            if (list.count == 0) break;
            seed = seed * 1103515245u + 12345u;
            UndoRecord undo;
            make_move(board, list.moves[(seed >> 16) % static_cast<unsigned>(list.count)], undo);
        }
    }
    return result;
}

bool same_pawns(const PawnRecord& a, const PawnRecord& b) {
    return a.lock == b.lock && a.opening == b.opening && a.endgame == b.endgame &&
           a.flags[0] == b.flags[0] && a.flags[1] == b.flags[1] &&
           a.passed_files[0] == b.passed_files[0] && a.passed_files[1] == b.passed_files[1] &&
           a.lone_file_pawn[0] == b.lone_file_pawn[0] && a.lone_file_pawn[1] == b.lone_file_pawn[1];
}

bool same_material(const MaterialRecord& a, const MaterialRecord& b) {
    return a.lock == b.lock && a.recognizer == b.recognizer && a.flags == b.flags &&
           a.colour_flags[0] == b.colour_flags[0] && a.colour_flags[1] == b.colour_flags[1] &&
           a.scale[0] == b.scale[0] && a.scale[1] == b.scale[1] && a.phase == b.phase &&
           a.opening == b.opening && a.endgame == b.endgame;
}

const Weights WEIGHT_SETS[] = {
    {100, 100, 100, 100, 100}, {100, 0, 0, 0, 0},     {0, 100, 100, 100, 100},
    {400, 400, 400, 400, 400}, {73, 150, 35, 210, 5},
};

// Which of the side's enemies reach its king's neighbourhood, as a bit per
// kind of attacker and a count. The king-zone table keeps at most two
// displacements per kind and delta, so this test is not symmetric in
// itself; positions where it differs from the mirror's are compared with
// king safety at 0 %.
int zone_signature(const EngineBoard& board, int side) {
    const int king = board.piece_list[side][0];
    int count = 0, units = 0;
    for (int i = 1; i < board.piece_count[side ^ 1]; i++) {
        const int from = board.piece_list[side ^ 1][i];
        if (piece_reaches_king_zone(board, board.cells[from], from, king)) {
            count++;
            units += board.cells[from] & ~(WHITE_BIT | BLACK_BIT);
        }
    }
    return count * 100000 + units;
}

bool zones_agree(const std::string& fen, const std::string& mirrored, bool colours_swapped) {
    const EngineBoard a = board_of(fen), b = board_of(mirrored);
    const int other = colours_swapped ? 1 : 0;
    return zone_signature(a, WHITE) == zone_signature(b, WHITE ^ other) &&
           zone_signature(a, BLACK) == zone_signature(b, BLACK ^ other);
}

// Every position scores the same as its mirror image; with king safety on,
// only where both see the same attackers near each king.
void expect_mirror_symmetry(const std::vector<std::string>& fens, bool colour_swap) {
    for (const Weights& w : WEIGHT_SETS) {
        for (int king_weight : {w.king, 0}) {
            Weights weights = w;
            weights.king = king_weight;
            init_engine(weights);
            size_t compared = 0, nonzero = 0;
            for (const std::string& walked : fens) {
                const std::string fen =
                    colour_swap ? walked : eval_fixtures::without_castling(walked);
                const std::string mirrored = colour_swap ? eval_fixtures::colour_mirror(fen)
                                                         : eval_fixtures::file_mirror(fen);
                if (king_weight != 0 && !zones_agree(fen, mirrored, colour_swap)) continue;
                const int score = eval_fen(fen);
                ASSERT_EQ(score, eval_fen(mirrored))
                    << fen << "  vs  " << mirrored << "  king safety " << king_weight;
                compared++;
                if (score != 0) nonzero++;
            }
            // The comparisons mean little if few were made or all scored 0.
            EXPECT_GT(compared, fens.size() * 9 / 10);
            EXPECT_GT(nonzero, compared / 2);
        }
    }
}

TEST(EvaluationSymmetry, ColourMirrorScoresTheSameForTheSideToMove) {
#ifdef QUARN_SANITIZED
    const std::vector<std::string> fens = walked_positions(4);
#else
    const std::vector<std::string> fens = walked_positions(16);
#endif
    ASSERT_GT(fens.size(), 1000u);
    expect_mirror_symmetry(fens, true);
}

TEST(EvaluationSymmetry, FileMirrorWithoutCastlingScoresTheSame) {
#ifdef QUARN_SANITIZED
    const std::vector<std::string> fens = walked_positions(4);
#else
    const std::vector<std::string> fens = walked_positions(16);
#endif
    expect_mirror_symmetry(fens, false);
}

TEST(EvaluationSymmetry, StartPositionIsZeroForBothSidesAtAnyWeights) {
    for (const Weights& w : WEIGHT_SETS) {
        init_engine(w);
        EXPECT_EQ(eval_fen(START_FEN), 0);
        EXPECT_EQ(eval_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 0);
    }
}

TEST(EvaluationWeights, ZeroWeightsClearEveryPieceSquareEntry) {
    init_engine({100, 0, 0, 0, 0});
    for (int kind = 0; kind < 12; kind++)
        for (int index = 0; index < 64; index++) {
            EXPECT_EQ(psq_table[kind][index].opening, 0) << kind << " " << index;
            EXPECT_EQ(psq_table[kind][index].endgame, 0) << kind << " " << index;
        }
    init_engine();
    // At full weight a knight on a8 carries the corner penalty and a king on
    // g1 its shelter bonus; black tables are the mirrored negation.
    EXPECT_EQ(psq_table[KIND_WHITE_KNIGHT][56].opening, 5 * (-4 - 4) + 5 * 1 - 100);
    EXPECT_EQ(psq_table[KIND_BLACK_KNIGHT][0].opening, -(5 * (-4 - 4) + 5 * 1 - 100));
    EXPECT_EQ(psq_table[KIND_WHITE_KNIGHT][56].endgame, 5 * (-4 - 4));
    EXPECT_EQ(psq_table[KIND_WHITE_KING][6].opening, 10 * 4 + 10 * 1);
    EXPECT_EQ(psq_table[KIND_WHITE_PAWN][27].opening, 5 * 1 + 20);
}

TEST(EvaluationWeights, PercentagesBecomeFixedPointFactors) {
    EXPECT_EQ(weight_from_percent(100), 256);
    EXPECT_EQ(weight_from_percent(0), 0);
    EXPECT_EQ(weight_from_percent(50), 128);
    EXPECT_EQ(weight_from_percent(33), 84); // (33 * 256 + 50) / 100 truncates 84.98
    EXPECT_EQ(weight_from_percent(400), 1024);
    EXPECT_EQ(weight_from_percent(-20), 0); // out of the option's range
    EXPECT_EQ(weight_from_percent(2000000000), 1024);
}

// With every positional weight at 0 only material, patterns and scale
// factors remain, so the scores can be worked out by hand.
struct HandScore {
    const char* name;
    Weights weights;
    const char* fen;
    int expected; // for the side to move
};

const HandScore HAND_SCORES[] = {
    // Knight up, 31 men: phase (24 - 7 - 8 - 8) -> 11; 325 in both halves.
    {"knight_up_white",
     {100, 0, 0, 0, 0},
     "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     325},
    {"knight_up_black_to_move",
     {100, 0, 0, 0, 0},
     "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
     -325},
    {"knight_up_material_200",
     {200, 0, 0, 0, 0},
     "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     650},
    // Bishop and two pawns v pawn: opening 405, endgame 415, phase 245 -> 414.
    {"bishop_free", {100, 0, 0, 0, 0}, "4k3/8/1p6/8/4B3/8/PP6/4K3 w - - 0 1", 414},
    // The same bishop trapped on a7 behind b6: -100 in both halves -> 314.
    {"bishop_trapped_a7", {100, 0, 0, 0, 0}, "4k3/B7/1p6/8/8/8/PP6/4K3 w - - 0 1", 314},
    // White knight v pawn: White's factor is 0 (a single minor, no pawn), so
    // the White-positive value vanishes whoever is to move.
    {"white_factor_zero_white_to_move",
     {100, 100, 100, 100, 100},
     "4k3/8/8/3p4/8/8/8/1N2K3 w - - 0 1",
     0},
    {"white_factor_zero_black_to_move",
     {100, 100, 100, 100, 100},
     "4k3/8/8/3p4/8/8/8/1N2K3 b - - 0 1",
     0},
    // Bishop and four pawns v bishop and two pawns, bishops on opposite
    // colours: opening 160, endgame 180, phase 235 -> 178, halved to 89.
    {"opposite_bishops_halved", {100, 0, 0, 0, 0}, "3bk3/p6p/8/8/8/8/PP4PP/3BK3 w - - 0 1", 89},
    {"same_colour_bishops_full", {100, 0, 0, 0, 0}, "2b1k3/p6p/8/8/8/8/PP4PP/3BK3 w - - 0 1", 178},
    // Opposite bishops only halve full factors: White's single pawn against
    // a bishop keeps its 4, so 89 * 4 / 16.
    {"opposite_bishops_keep_lower_factor",
     {100, 0, 0, 0, 0},
     "4k3/8/8/8/7b/8/P7/3B2K1 w - - 0 1",
     22},
    // Fourteen queens at 400 % material overflow 16 bits; the static score
    // is clamped below the mate range instead of wrapping round.
    {"clamped_white",
     {400, 100, 100, 100, 100},
     "QQQQQQQQ/QQQQQQ2/8/8/8/8/6pp/K6k w - - 0 1",
     29744},
    {"clamped_black_to_move",
     {400, 100, 100, 100, 100},
     "QQQQQQQQ/QQQQQQ2/8/8/8/8/6pp/K6k b - - 0 1",
     -29744},
    // Knight, rook and two pawns v pawn: opening 905, endgame 915, phase 224
    // -> 913; a rook shut in on h1 by the king on g1 costs 50 in the opening
    // only -> 907.
    {"rook_free", {100, 0, 0, 0, 0}, "4k3/8/1p6/8/4N3/8/PP6/R5K1 w - - 0 1", 913},
    {"rook_shut_in", {100, 0, 0, 0, 0}, "4k3/8/1p6/8/4N3/8/PP6/6KR w - - 0 1", 907},
    // Both conditions of one trapped-bishop row (a7/b6 and b8/c7) cost 100
    // once: 700 - 100 in both halves.
    {"trapped_twice_one_row", {100, 0, 0, 0, 0}, "1B2k3/B1p5/1p6/8/8/8/PP6/4K3 w - - 0 1", 600},
    {"trapped_once", {100, 0, 0, 0, 0}, "1B2k3/B7/1p4p1/8/8/8/PP6/4K3 w - - 0 1", 600},
    // Piece activity alone at 400 %: piece-square values, mobility and the
    // rook's file terms of one white piece on d4 (White K a1, pawns g2 h2;
    // Black K h7, pawns a7 b7). The kings' endgame tables give -96.
    // Queen (no white pawns): mobility 26 - 13; phase 213.
    {"activity_queen", {0, 400, 0, 0, 0}, "8/pp5k/8/8/3Q4/8/8/K7 w - - 0 1", 42},
    // Knight: mobility 8 - 4, table 15 / 10; phase 245.
    {"activity_knight", {0, 400, 0, 0, 0}, "8/pp5k/8/8/3N4/8/6PP/K7 w - - 0 1", 12},
    // Bishop: mobility 12 - 6, table 8 (long diagonal) / 6; phase 245.
    {"activity_bishop", {0, 400, 0, 0, 0}, "8/pp5k/8/8/3B4/8/6PP/K7 w - - 0 1", 52},
    // Rook: mobility 14 - 7 at 2 and 4 a cell, -10 and twice +10 for the
    // open file, table 3 / 0; phase 235.
    {"activity_rook", {0, 400, 0, 0, 0}, "8/pp5k/8/8/3R4/8/6PP/K7 w - - 0 1", 60},
    // KR v KR and KQ v KQ: both factors 0.
    {"rook_v_rook", {100, 100, 100, 100, 100}, "8/8/3k4/8/8/2R5/5r2/4K3 w - - 0 1", 0},
    {"queen_v_queen", {100, 100, 100, 100, 100}, "8/7q/3k4/8/8/2Q5/8/4K3 b - - 0 1", 0},
    // KB v KB on opposite colours is searched on, but scores 0.
    {"bishop_v_bishop_opposite", {100, 100, 100, 100, 100}, "8/8/3k4/8/8/2B2b2/8/4K3 w - - 0 1", 0},
    // Two knights and no pawns against a bare king.
    {"two_knights", {100, 100, 100, 100, 100}, "8/8/3k4/8/8/2N5/5N2/4K3 w - - 0 1", 0},
};

void PrintTo(const HandScore& c, std::ostream* os) {
    *os << c.name;
}

class EvaluationHandScore : public ::testing::TestWithParam<HandScore> {};

TEST_P(EvaluationHandScore, MatchesTheWorkedValue) {
    const HandScore& c = GetParam();
    init_engine(c.weights);
    EXPECT_EQ(eval_fen(c.fen), c.expected) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(Cases, EvaluationHandScore, ::testing::ValuesIn(HAND_SCORES),
                         [](const ::testing::TestParamInfo<HandScore>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Each fixed pattern against the same men without it, with only material
// weighted: the score moves by the pattern's value (opening-only patterns
// by their blended share), and the colour-mirrored position (the black
// pattern) scores the same for its side to move.
struct PatternCase {
    const char* name;
    const char* with_pattern;
    const char* without;
    int lo, hi; // change of the score
};

const PatternCase PATTERN_CASES[] = {
    {"bishop_a7_pawn_b6", "4k3/B7/1p6/8/8/8/PP6/4K3 w - - 0 1",
     "4k3/8/1p6/8/8/8/PP6/1B2K3 w - - 0 1", -100, -100},
    {"bishop_b8_pawn_c7", "1B2k3/2p5/8/8/8/8/PP6/4K3 w - - 0 1",
     "4k3/2p5/8/8/8/8/PP6/1B2K3 w - - 0 1", -100, -100},
    {"bishop_h7_pawn_g6", "4k3/7B/6p1/8/8/8/PP6/4K3 w - - 0 1",
     "4k3/8/6p1/8/8/8/PP6/1B2K3 w - - 0 1", -100, -100},
    {"bishop_g8_pawn_f7", "4k1B1/5p2/8/8/8/8/PP6/4K3 w - - 0 1",
     "4k3/5p2/8/8/8/8/PP6/1B2K3 w - - 0 1", -100, -100},
    {"bishop_a6_pawn_b5", "4k3/8/B7/1p6/8/8/PP6/4K3 w - - 0 1",
     "4k3/8/8/1p6/8/8/PP6/1B2K3 w - - 0 1", -50, -50},
    {"bishop_h6_pawn_g5", "4k3/8/7B/6p1/8/8/PP6/4K3 w - - 0 1",
     "4k3/8/8/6p1/8/8/PP6/1B2K3 w - - 0 1", -50, -50},
    // Phase 0: opening-only patterns count in full.
    {"d_pawn_blocked_before_c1", "rnbqkbnr/pppppppp/8/8/8/3N4/PPPPPPPP/R1BQKBNR w KQkq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/2N5/PPPPPPPP/R1BQKBNR w KQkq - 0 1", -50, -50},
    {"e_pawn_blocked_before_f1", "rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/RNBQKB1R w KQkq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", -50, -50},
    // Phase 21: 50 in the opening blends to 45 or 46.
    {"king_c1_rook_a1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1KQ1BNR w kq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R2QKBNR w kq - 0 1", -46, -45},
};

void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class EvaluationPatternRows : public ::testing::TestWithParam<PatternCase> {};

TEST_P(EvaluationPatternRows, ChangeTheScoreByTheirValue) {
    const PatternCase& c = GetParam();
    init_engine({100, 0, 0, 0, 0});
    const int with_pattern = eval_fen(c.with_pattern);
    const int change = with_pattern - eval_fen(c.without);
    EXPECT_GE(change, c.lo);
    EXPECT_LE(change, c.hi);
    EXPECT_EQ(eval_fen(eval_fixtures::colour_mirror(c.with_pattern)), with_pattern);
}

INSTANTIATE_TEST_SUITE_P(Cases, EvaluationPatternRows, ::testing::ValuesIn(PATTERN_CASES),
                         [](const ::testing::TestParamInfo<PatternCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(EvaluationRooks, OpenFileNextToAnEndangeredKingGainsInTheOpening) {
    // Rooks on c1 and f1 see the same number of cells and share the
    // piece-square value; only the f-file lies next to the king on g8.
    init_engine({100, 100, 0, 100, 100});
    const int danger_near = eval_fen("6k1/pp6/8/8/Q7/8/8/K4R2 w - - 0 1");
    const int danger_far = eval_fen("6k1/pp6/8/8/Q7/8/8/K1R5 w - - 0 1");
    // Phase (24 - 2 - 4) -> 192: 10 in the opening is worth 2 or 3 blended.
    EXPECT_GE(danger_near - danger_far, 2);
    EXPECT_LE(danger_near - danger_far, 3);
    // On the king's own file the rook gains 20 (knights on b7 and g7 stop
    // both rooks after the same number of cells); phase 171 blends it to 6 or 7.
    const int same_file = eval_fen("6k1/1n1p2n1/8/8/Q7/8/8/K5R1 w - - 0 1");
    const int far_file = eval_fen("6k1/1n1p2n1/8/8/Q7/8/8/KR6 w - - 0 1");
    EXPECT_GE(same_file - far_file, 6);
    EXPECT_LE(same_file - far_file, 7);
    // Without the queen the black king is not in danger: no difference.
    const int safe_near = eval_fen("6k1/pp6/8/8/B7/8/8/K4R2 w - - 0 1");
    const int safe_far = eval_fen("6k1/pp6/8/8/B7/8/8/K1R5 w - - 0 1");
    EXPECT_EQ(safe_near, safe_far);
}

TEST(EvaluationRooks, SeventhRankCountsWhileTheEnemyHasWhatToAttackThere) {
    // A black pawn still on h7 (its second rank) or the black king on its
    // back rank makes the seventh worth +20/+40 for a rook and +10/+20 for
    // a queen; with the pawn on h6 and the king on g6 it is worth nothing.
    // Pawn terms are weighted out so that moving the pawn changes nothing else.
    init_engine({100, 100, 0, 0, 0});
    // Rook: phase 235, so 40 in the endgame and 20 in the opening blend to 38 or 39.
    const int rook_gain =
        eval_fen("8/3R3p/6k1/8/8/8/P7/K7 w - - 0 1") - eval_fen("8/3R4/6kp/8/8/8/P7/K7 w - - 0 1");
    EXPECT_GE(rook_gain, 38);
    EXPECT_LE(rook_gain, 39);
    // Queen: phase 213, 20 and 10 blend to 18 or 19.
    const int queen_gain =
        eval_fen("8/3Q3p/6k1/8/8/8/P7/K7 w - - 0 1") - eval_fen("8/3Q4/6kp/8/8/8/P7/K7 w - - 0 1");
    EXPECT_GE(queen_gain, 18);
    EXPECT_LE(queen_gain, 19);
}

TEST(EvaluationKingSafety, WeightScalesOnlyTheKingTerms) {
    // King safety at 0 % and 400 %: in a position without queens no king is
    // in danger and the only change is the king's opening table.
    const std::string fen = "r3k2r/ppp2ppp/2n5/8/8/2N5/PPP2PPP/R3K2R w KQkq - 0 1";
    init_engine({100, 100, 0, 100, 100});
    const int none = eval_fen(fen);
    init_engine({100, 100, 400, 100, 100});
    EXPECT_EQ(eval_fen(fen), none); // both kings on e-file squares of equal value
    // Black's queen and knight bear on e1's neighbours; White has no queen,
    // so only White's king is in danger.
    const std::string attacked = "r1b1k2r/ppp2ppp/2n5/8/3q2n1/2N5/PPP2PPP/R1B1K2R w KQkq - 0 1";
    init_engine({100, 100, 0, 100, 100});
    const int low = eval_fen(attacked);
    init_engine({100, 100, 400, 100, 100});
    EXPECT_LT(eval_fen(attacked), low);
}

// King terms alone: material, activity, structure and passed pawns at 0 %,
// king safety at 400 %, Black holding a queen and a rook so that White's
// king is in danger. Phase 192 leaves the opening a quarter of the blend,
// so each value is the king penalty (shelter and storm, (s1 + s2) / 2, plus
// the attack) with its sign.
struct KingCase {
    const char* name;
    const char* fen;
    int expected;
};

const KingCase KING_CASES[] = {
    // f2, g2, h2 unmoved: every file value is 0, and the sum 0 counts as 11.
    {"pawns_unmoved", "qr4k1/pp6/8/8/8/8/5PPP/6K1 w - - 0 1", -11},
    // g3: the king's file counts twice, 2 * (36 - 5 * 5).
    {"g_pawn_advanced", "qr4k1/pp6/8/8/8/6P1/5P1P/6K1 w - - 0 1", -22},
    // No g-pawn: 2 * 36.
    {"g_pawn_missing", "qr4k1/pp6/8/8/8/8/5P1P/6K1 w - - 0 1", -72},
    // A black pawn on its fifth rank on the g-file storms for 30.
    {"storm_g4", "qr4k1/pp6/8/8/6p1/8/5PPP/6K1 w - - 0 1", -41},
    // King on e1 may still castle short: s1 = 108 on e1, s2 = 11 on g1;
    // (108 + 11) / 2 = 59 with phase 171.
    {"castling_right_counts", "qr2k3/pp6/8/8/8/8/5PPP/4K2R w K - 0 1", -78},
    // The long castling right offers b1 behind a2, b2, c2: (144 + 11) / 2.
    {"long_castling_right_counts", "qr2k3/pp6/8/8/8/8/PPP5/R3K3 w Q - 0 1", -102},
    // Rook on f8 and queen on h4 both reach the king's neighbourhood:
    // (2 + 4) * 20 * 128 / 256 = 60 on top of the shelter's 11.
    {"two_attackers", "5rk1/8/8/8/7q/8/5PPP/6K1 w - - 0 1", -71},
};

void PrintTo(const KingCase& c, std::ostream* os) {
    *os << c.name;
}

class EvaluationKingTerms : public ::testing::TestWithParam<KingCase> {};

TEST_P(EvaluationKingTerms, ShelterStormAndAttack) {
    const KingCase& c = GetParam();
    init_engine({0, 0, 400, 0, 0});
    EXPECT_EQ(eval_fen(c.fen), c.expected);
    EXPECT_EQ(eval_fen(eval_fixtures::colour_mirror(c.fen)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EvaluationKingTerms, ::testing::ValuesIn(KING_CASES),
                         [](const ::testing::TestParamInfo<KingCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(EvaluationProbes, TableHitsGiveTheFreshRecords) {
    init_engine();
    const std::vector<std::string> fens = walked_positions(8);
    for (int round = 0; round < 2; round++) {
        for (const std::string& fen : fens) {
            const EngineBoard board = board_of(fen);
            ASSERT_TRUE(same_pawns(pawn_probe(board), pawn_compute(board))) << fen;
            ASSERT_TRUE(same_material(material_probe(board), material_compute(board))) << fen;
        }
    }
    // The second round must have been served from the table.
    EXPECT_GE(pawn_table_hits(), fens.size());
}

TEST(EvaluationProbes, IncrementalSumsMatchTheTable) {
    init_engine();
    for (const std::string& fen : walked_positions(8)) {
        const EngineBoard board = board_of(fen);
        int opening = 0, endgame = 0;
        for (int index = 0; index < 64; index++) {
            const int code = board.cells[index64_to_square(index)];
            if (code == EMPTY) continue;
            opening += psq_table[kind_of_code[code]][index].opening;
            endgame += psq_table[kind_of_code[code]][index].endgame;
        }
        ASSERT_EQ(board.psq_opening, opening) << fen;
        ASSERT_EQ(board.psq_endgame, endgame) << fen;
    }
}

} // namespace
