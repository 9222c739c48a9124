// Material analysis and endgame recognizers: records worked out by hand,
// the exact draws the searches use, and the heuristic draw rules that lower
// the scale factors.
#include <gtest/gtest.h>

#include <string>

#include "engine/board.h"
#include "engine/material.h"
#include "engine/pawns.h"
#include "engine_eval_fixtures.h"

namespace {

using namespace engine;
using eval_fixtures::board_of;
using eval_fixtures::init_engine;

struct MaterialCase {
    const char* name;
    const char* fen;
    int recognizer, flags;
    int colour_white, colour_black;
    int scale_white, scale_black;
    int phase, opening, endgame;
};

const MaterialCase MATERIAL_CASES[] = {
    // All 32 men: phase 0, both kings in danger (a queen and more pieces).
    {"start", START_FEN, RECOGNIZER_NONE, 0, 8, 8, 16, 16, 0, 0, 0},
    // Queens off: (8 * 256 + 12) / 24 = 85.
    {"queens_off", "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", RECOGNIZER_NONE, 0,
     0, 0, 16, 16, 85, 0, 0},
    // Bare kings: recognizable; scale 2 each (no pawns, equal tot, no majors).
    {"k_k", "8/8/3k4/8/8/8/8/4K3 w - - 0 1", RECOGNIZER_K_K, MATERIAL_RECOGNIZABLE, 0, 0, 2, 2, 256,
     0, 0},
    {"kb_k", "8/8/3k4/8/8/8/8/2B1K3 w - - 0 1", RECOGNIZER_KB_K, MATERIAL_RECOGNIZABLE, 0, 0, 0, 2,
     245, 325, 325},
    {"k_kn", "8/8/3k4/8/5n2/8/8/4K3 w - - 0 1", RECOGNIZER_K_KN, MATERIAL_RECOGNIZABLE, 0, 0, 2, 0,
     245, -325, -325},
    // Two knights: not recognizable (two minors), but White's factor is 0.
    {"knn_k", "8/8/3k4/8/8/2N5/5N2/4K3 w - - 0 1", RECOGNIZER_NONE, 0, 0, 0, 0, 2, 235, 650, 650},
    // ... and 1 against a pawn; the lone pawn faces minors: 8, and flags 1|2.
    {"knn_kp", "8/8/3k4/6p1/8/2N5/5N2/4K3 w - - 0 1", RECOGNIZER_NONE, 0, 0, 3, 1, 8, 235, 570,
     560},
    {"kq_kq", "8/7q/3k4/8/8/2Q5/8/4K3 w - - 0 1", RECOGNIZER_KQ_KQ, 0, 0, 0, 0, 0, 171, 0, 0},
    {"kr_kr", "8/8/3k4/8/8/2R5/5r2/4K3 w - - 0 1", RECOGNIZER_KR_KR, 0, 0, 0, 0, 0, 213, 0, 0},
    {"kb_kb", "8/8/3k4/8/8/2B2b2/8/4K3 w - - 0 1", RECOGNIZER_KB_KB,
     MATERIAL_RECOGNIZABLE | MATERIAL_OPPOSITE_BISHOPS, 0, 0, 0, 0, 235, 0, 0},
    {"kbp_k", "1k6/8/8/P7/8/2K5/8/2B5 w - - 0 1", RECOGNIZER_KBP_K, MATERIAL_RECOGNIZABLE, 1, 0, 16,
     2, 245, 405, 415},
    // One pawn and one minor against a minor: 4; a lone pawn against a minor: 8.
    {"knp_kb", "8/8/3k4/3b4/8/2N5/3P4/4K3 w - - 0 1", RECOGNIZER_NONE, 0, 4, 0, 4, 0, 235, 80, 90},
    {"kp_kn", "8/8/3k4/3n4/8/8/3P4/4K3 w - - 0 1", RECOGNIZER_KP_KN, 0, 3, 0, 8, 0, 245, -245,
     -235},
    // Two bishops against a knight: 8.
    {"kbb_kn", "8/8/3k4/3n4/8/2BB4/8/4K3 w - - 0 1", RECOGNIZER_NONE, 0, 0, 0, 8, 0, 224, 375, 375},
    // Rook and pawn against rook: full for the pawn side, 2 for the other.
    {"krp_kr", "2k4r/8/2P5/8/8/8/8/R3K3 w - - 0 1", RECOGNIZER_KRP_KR, 0, 0, 0, 16, 2, 213, 80, 90},
    // A lone pawn against a rook: 8 (tot 0 < 2), the rook side 16 (two
    // ahead); with a knight beside the pawn: 4, and 2 for the rook side.
    {"kp_kr", "8/8/3k4/3r4/8/8/3P4/4K3 w - - 0 1", RECOGNIZER_KP_KR, 0, 3, 0, 8, 16, 235, -420,
     -410},
    {"knp_kr", "8/8/3k4/3r4/8/2N5/3P4/4K3 w - - 0 1", RECOGNIZER_NONE, 0, 4, 0, 4, 2, 224, -95,
     -85},
    // Queen and rook against a bare king: Black's king is in danger.
    {"kqr_k", "8/8/3k4/8/8/R1Q5/8/4K3 w - - 0 1", RECOGNIZER_NONE, 0, 0, 8, 16, 2, 192, 1500, 1500},
};

void PrintTo(const MaterialCase& c, std::ostream* os) {
    *os << c.name;
}

class MaterialRecords : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialRecords, AsWorkedOut) {
    const MaterialCase& c = GetParam();
    init_engine();
    const EngineBoard board = board_of(c.fen);
    const MaterialRecord record = material_compute(board);
    EXPECT_EQ(record.recognizer, c.recognizer);
    EXPECT_EQ(record.flags, c.flags);
    EXPECT_EQ(record.colour_flags[WHITE], c.colour_white);
    EXPECT_EQ(record.colour_flags[BLACK], c.colour_black);
    EXPECT_EQ(record.scale[WHITE], c.scale_white);
    EXPECT_EQ(record.scale[BLACK], c.scale_black);
    EXPECT_EQ(record.phase, c.phase);
    EXPECT_EQ(record.opening, c.opening);
    EXPECT_EQ(record.endgame, c.endgame);
    EXPECT_EQ(record.lock, static_cast<uint32_t>(board.material_hash_key >> 32));

    // The table gives the same record on a miss and on the following hit.
    for (int probe = 0; probe < 2; probe++) {
        const MaterialRecord cached = material_probe(board);
        EXPECT_EQ(cached.lock, record.lock);
        EXPECT_EQ(cached.recognizer, record.recognizer);
        EXPECT_EQ(cached.scale[WHITE], record.scale[WHITE]);
        EXPECT_EQ(cached.opening, record.opening);
    }

    // Colours exchanged: the mirrored record.
    const MaterialRecord m = material_compute(board_of(eval_fixtures::colour_mirror(c.fen)));
    EXPECT_EQ(m.scale[BLACK], c.scale_white);
    EXPECT_EQ(m.scale[WHITE], c.scale_black);
    EXPECT_EQ(m.colour_flags[BLACK], c.colour_white);
    EXPECT_EQ(m.colour_flags[WHITE], c.colour_black);
    EXPECT_EQ(m.flags, c.flags);
    EXPECT_EQ(m.phase, c.phase);
    EXPECT_EQ(m.opening, -c.opening);
    EXPECT_EQ(m.endgame, -c.endgame);
}

INSTANTIATE_TEST_SUITE_P(Cases, MaterialRecords, ::testing::ValuesIn(MATERIAL_CASES),
                         [](const ::testing::TestParamInfo<MaterialCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(MaterialWeight, ScalesTheMaterialScore) {
    init_engine({200, 100, 100, 100, 100});
    EXPECT_EQ(material_compute(board_of("8/8/3k4/8/8/8/8/2B1K3 w - - 0 1")).opening, 650);
    init_engine({0, 100, 100, 100, 100});
    EXPECT_EQ(material_compute(board_of("8/8/3k4/8/8/8/8/2B1K3 w - - 0 1")).endgame, 0);
    // -245 at 33 % (factor 84): -80.4 truncates toward zero.
    init_engine({33, 100, 100, 100, 100});
    EXPECT_EQ(material_compute(board_of("8/8/3k4/3n4/8/8/3P4/4K3 w - - 0 1")).opening, -80);
}

struct DrawCase {
    const char* name;
    const char* fen;
    bool draw;
};

const DrawCase DRAW_CASES[] = {
    {"k_k", "8/8/3k4/8/8/8/8/4K3 w - - 0 1", true},
    {"kn_k", "8/8/3k4/8/8/2N5/8/4K3 w - - 0 1", true},
    {"kb_k", "8/8/3k4/8/8/8/8/2B1K3 b - - 0 1", true},
    {"k_kn", "8/8/3k4/8/5n2/8/8/4K3 w - - 0 1", true},
    {"k_kb", "8/8/3k4/8/5b2/8/8/4K3 w - - 0 1", true},
    // Scored 0 by the evaluation, but searched on.
    {"knn_k", "8/8/3k4/8/8/2N5/5N2/4K3 w - - 0 1", false},
    {"kr_kr", "8/8/3k4/8/8/2R5/5r2/4K3 w - - 0 1", false},
    {"kq_kq", "8/7q/3k4/8/8/2Q5/8/4K3 w - - 0 1", false},
    {"kn_kn", "8/8/3k4/8/5n2/2N5/8/4K3 w - - 0 1", false},
    {"kb_kb_same_colour", "8/8/3k4/6b1/8/2B5/8/4K3 w - - 0 1", true},
    {"kb_kb_opposite", "8/8/3k4/8/8/2B2b2/8/4K3 w - - 0 1", false},
    // King and pawn against king.
    {"kpk_pawn_home", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
    {"kpk_king_in_front", "8/8/8/4k3/4P3/8/8/4K3 w - - 0 1", true},
    {"kpk_king_in_front_black_to_move", "8/8/8/4k3/4P3/8/8/4K3 b - - 0 1", true},
    {"kpk_seventh_opposition_mover_draws", "4k3/4P3/3K4/8/8/8/8/8 w - - 0 1", true},
    {"kpk_seventh_opposition_defender_moves", "4k3/4P3/3K4/8/8/8/8/8 b - - 0 1", false},
    {"kpk_sixth_two_ahead", "4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", true},
    {"kpk_sixth_two_ahead_supported", "4k3/8/3KP3/8/8/8/8/8 w - - 0 1", false},
    {"kpk_winning", "4k3/8/3K4/4P3/8/8/8/8 w - - 0 1", false},
    {"kpk_king_beside_opposition_mover", "8/8/3k4/8/3KP3/8/8/8 w - - 0 1", true},
    {"kpk_king_beside_opposition_defender", "8/8/3k4/8/3KP3/8/8/8 b - - 0 1", false},
    {"kpk_sixth_two_ahead_supported_defender_moves", "4k3/8/3KP3/8/8/8/8/8 b - - 0 1", true},
    {"kpk_rook_pawn_corner", "1k6/8/8/8/P7/8/8/K7 w - - 0 1", true},
    {"kpk_rook_pawn_c_file_guard", "8/8/2k5/8/P7/8/8/K7 w - - 0 1", true},
    {"kpk_rook_pawn_far", "8/8/8/8/P4k2/8/8/K7 w - - 0 1", false},
    // A pawn on its second rank counts as on its third for the c-file guard.
    {"kpk_rook_pawn_home_guard_ahead", "8/8/8/8/2k5/8/P7/K7 w - - 0 1", true},
    {"kpk_rook_pawn_home_guard_level", "8/8/8/8/8/2k5/P7/K7 w - - 0 1", false},
    {"kpk_black_pawn", "8/8/8/8/4p3/4K3/8/4k3 w - - 0 1", true},
    {"kpk_black_pawn_king_behind", "8/8/8/4K3/4p3/8/8/4k3 w - - 0 1", false},
    {"kpk_g_file_mirrored", "8/8/8/6k1/6P1/8/8/6K1 w - - 0 1", true},
    // Bishop and rook pawn: only the bishop that cannot reach the corner.
    {"kbp_k_wrong_bishop", "1k6/8/8/P7/8/2K5/8/2B5 w - - 0 1", true},
    {"kbp_k_right_bishop", "1k6/8/8/P7/8/2K5/8/3B4 w - - 0 1", false},
    {"kbp_k_h_file", "6k1/8/8/7P/8/5K2/8/5B2 w - - 0 1", true},
    {"k_kbp_black", "2b5/8/2k5/8/p7/8/8/1K6 b - - 0 1", true},
    {"kbp_k_defender_far", "8/8/8/P7/8/2K5/6k1/2B5 w - - 0 1", false},
    // Five men: never looked at.
    {"five_men", "1k6/8/8/P7/8/2K5/7P/2B5 w - - 0 1", false},
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class RecognizedDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RecognizedDraws, ExactDraws) {
    const DrawCase& c = GetParam();
    init_engine();
    EXPECT_EQ(recognized_draw(board_of(c.fen)), c.draw) << c.fen;
    // Colours exchanged, the answer stays.
    EXPECT_EQ(recognized_draw(board_of(eval_fixtures::colour_mirror(c.fen))), c.draw);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecognizedDraws, ::testing::ValuesIn(DRAW_CASES),
                         [](const ::testing::TestParamInfo<DrawCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Scale factors after the heuristic draw rules, from the material record's.
struct RuleCase {
    const char* name;
    const char* fen;
    int scale_white, scale_black;
};

const RuleCase RULE_CASES[] = {
    // Bishop and rook pawns with the defending king at the corner.
    {"rook_pawns_wrong_bishop", "1k6/8/8/P7/P7/8/8/2B1K3 w - - 0 1", 0, 2},
    {"rook_pawns_right_bishop", "1k6/8/8/P7/P7/8/8/3BK3 w - - 0 1", 16, 2},
    // A lone pawn with the defending king in front of it on its file.
    {"king_in_front_of_pawn", "8/8/4k3/8/4P3/8/8/4K2n w - - 0 1", 1, 0},
    {"king_beside_pawn", "8/8/5k2/8/4P3/8/8/4K2n w - - 0 1", 8, 0},
    // A black pawn with the white king behind it is not lowered, just as
    // the same position with colours exchanged.
    {"black_pawn_king_behind", "4k3/8/8/4K3/8/4p3/8/7N b - - 0 1", 0, 8},
    {"black_pawn_king_in_front", "4k3/8/8/8/8/4p3/4K3/7N b - - 0 1", 0, 1},
    {"black_pawn_far_advanced_king_in_front", "4k3/8/8/8/4p3/8/8/4K2N b - - 0 1", 0, 1},
    {"black_pawn_home_king_in_front", "4k3/8/4p3/8/8/4K3/8/7N b - - 0 1", 0, 1},
    // Knight and pawn with the defending king ahead on the pawn's file.
    {"knight_pawn_blocked", "4k3/8/8/8/4P3/8/8/4K1Nb w - - 0 1", 1, 0},
    // ... but not once the pawn stands on its seventh.
    {"knight_pawn_on_seventh", "4k3/4P3/8/8/8/8/8/KN5b w - - 0 1", 4, 0},
    // Queen against a pawn on its seventh with the king beside it.
    {"queen_v_pawn_draw", "8/8/8/4K2Q/8/8/pk6/8 b - - 0 1", 1, 1},
    {"queen_v_pawn_king_near", "8/8/8/7Q/3K4/8/pk6/8 b - - 0 1", 16, 16},
    // Bishop's pawn with its king in front: the attacking king needs to be
    // more than four away when the pawn side moves.
    {"queen_v_c_pawn_far", "7Q/8/8/8/7K/8/2p5/2k5 b - - 0 1", 1, 1},
    {"queen_v_c_pawn_in_reach", "7Q/8/8/8/8/6K1/2p5/2k5 b - - 0 1", 16, 16},
    // A queen behind the pawn on the line to its king costs a tempo more
    // (pin): three away is then not enough for the draw.
    {"queen_v_c_pawn_pinned_b7", "8/1KP4q/5k2/8/8/8/8/8 w - - 0 1", 16, 16},
    {"queen_v_c_pawn_pinned_d7", "8/q1PK4/6k1/8/8/8/8/8 w - - 0 1", 16, 16},
    // King on e7 with the queen side to move: only a queen on the d-file
    // leaves the draw.
    {"queen_v_c_pawn_king_e7_queen_elsewhere", "8/2P1K3/8/8/8/7k/8/q7 b - - 0 1", 16, 16},
    {"queen_v_c_pawn_king_e7_queen_on_d_file", "8/2P1K3/8/8/8/7k/8/3q4 b - - 0 1", 1, 1},
    // Rook against a supported pawn, attacker's king far away.
    {"rook_v_pawn_draw", "8/8/8/7K/8/2pk4/8/7R b - - 0 1", 1, 1},
    {"rook_v_pawn_king_near", "8/8/8/8/8/2pk4/8/5K1R b - - 0 1", 16, 8},
    // A rook neither behind the pawn nor on the promotion rank is slower.
    {"rook_v_pawn_rook_astray", "8/8/8/8/5K2/2pk4/7R/8 b - - 0 1", 1, 1},
    // King on the promotion square in front of its pawn: two steps more.
    {"rook_v_pawn_king_on_promotion_square", "2K1k3/2P5/8/8/8/8/8/7r b - - 0 1", 8, 16},
    // King two files beside its pawn with the rook side to move: only a
    // rook between them keeps the draw.
    {"rook_v_pawn_king_beside_rook_away", "8/8/2P1K3/8/8/8/7r/k7 b - - 0 1", 8, 16},
    {"rook_v_pawn_king_beside_rook_between", "8/8/2P1K3/8/8/8/3r4/k7 b - - 0 1", 1, 1},
    // King directly in front of its pawn: a step more, and never a draw
    // for a rook pawn.
    {"rook_v_pawn_king_in_front", "8/1K6/1P6/8/8/8/4k3/7r w - - 0 1", 1, 1},
    {"rook_v_rook_pawn_king_in_front", "8/K7/P7/8/8/8/4k3/7r w - - 0 1", 8, 16},
    // Knight controlling the pawn's path.
    {"knight_v_pawn_draw", "4k3/8/8/8/8/1Np5/8/4K3 w - - 0 1", 0, 1},
    {"knight_v_pawn_far", "4k2N/8/8/8/8/2p5/8/4K3 w - - 0 1", 0, 8},
    // A rook pawn's path stops short of the corner: a knight on b6 that
    // watches only a8 does not hold.
    {"knight_v_rook_pawn_corner_only", "8/8/Pn6/8/8/8/8/K6k w - - 0 1", 8, 0},
    // Bishop controlling the path, unless its own king stands in between.
    {"bishop_v_pawn_draw", "4k3/8/8/8/3B4/1p6/8/4K3 w - - 0 1", 0, 1},
    {"bishop_v_pawn_off_path", "4k3/8/8/3B4/8/1p6/8/4K3 w - - 0 1", 0, 8},
    {"bishop_v_pawn_own_king_between", "4k3/6B1/8/8/3K4/1p6/8/8 w - - 0 1", 0, 8},
    {"bishop_v_pawn_long_diagonal", "4k3/6B1/8/8/8/1p6/8/7K w - - 0 1", 0, 1},
    // Bishop and pawn against a bishop of the other colour on the path.
    {"opposite_bishops_on_path", "4k3/8/8/b1P5/8/8/8/3B2K1 w - - 0 1", 1, 0},
    {"same_bishops_on_path", "4k3/8/8/b1P5/8/8/8/2B3K1 w - - 0 1", 4, 0},
    // Knight and rook pawn on the seventh with the king at the corner.
    {"knight_rook_pawn_corner", "k7/P7/8/8/8/8/8/4K1N1 w - - 0 1", 1, 1},
    // Rook and pawn against rook: defending king in front of the pawn.
    {"rook_pawn_king_in_front", "2k4r/8/2P5/8/8/8/8/R3K3 w - - 0 1", 1, 1},
    {"rook_pawn_king_aside", "7r/5k2/2P5/8/8/8/8/R3K3 w - - 0 1", 16, 2},
    // Rook in front of its seventh-rank pawn, defending rook behind it and
    // king on g7: drawn when the attacking king is far enough away.
    {"rook_in_front_of_pawn", "R7/P5k1/8/8/8/8/4K3/r7 w - - 0 1", 1, 1},
    {"rook_beside_pawn", "8/P5k1/8/8/8/8/4K3/rR6 w - - 0 1", 16, 2},
    {"rook_in_front_defender_high_king_near", "R7/P5k1/2K5/8/r7/8/8/8 w - - 0 1", 16, 2},
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DrawRules, LowerTheScaleFactors) {
    const RuleCase& c = GetParam();
    init_engine();
    for (bool mirrored : {false, true}) {
        const EngineBoard board = board_of(mirrored ? eval_fixtures::colour_mirror(c.fen) : c.fen);
        const MaterialRecord material = material_compute(board);
        int scale[2] = {material.scale[WHITE], material.scale[BLACK]};
        apply_draw_rules(board, material, pawn_compute(board), scale);
        const int white = mirrored ? BLACK : WHITE;
        EXPECT_EQ(scale[white], c.scale_white) << (mirrored ? "mirrored" : "as given");
        EXPECT_EQ(scale[white ^ 1], c.scale_black) << (mirrored ? "mirrored" : "as given");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawRules, ::testing::ValuesIn(RULE_CASES),
                         [](const ::testing::TestParamInfo<RuleCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(DrawRulesOnly, AnyRecognizerCodeOnAnyBoardStaysInBounds) {
    // A record from the table may belong to another balance when two keys
    // share a slot and a lock; the rules must then still only look at the
    // men on the board and only lower the factors.
    init_engine();
    const char* fens[] = {
        START_FEN,
        "8/8/3k4/8/8/8/8/4K3 w - - 0 1",
        "7Q/8/8/8/7K/8/8/2k5 b - - 0 1",
        "1k6/8/8/8/8/2K5/8/2B5 w - - 0 1",
        "rn2k3/8/8/8/8/8/8/4K1NR b - - 0 1",
        "4k3/8/PPPPPPPP/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/pppppppp/8/4K3 b - - 0 1",
    };
    for (const char* fen : fens) {
        for (bool mirrored : {false, true}) {
            const EngineBoard board = board_of(mirrored ? eval_fixtures::colour_mirror(fen) : fen);
            const PawnRecord pawns = pawn_compute(board);
            for (int code = RECOGNIZER_NONE; code <= RECOGNIZER_KB_KBP; code++) {
                MaterialRecord material = material_compute(board);
                material.recognizer = static_cast<uint8_t>(code);
                material.colour_flags[WHITE] = material.colour_flags[BLACK] =
                    COLOUR_BISHOPS_AND_PAWNS | COLOUR_BISHOP_PAWNS | COLOUR_KNIGHT_PAWN;
                int scale[2] = {16, 16};
                apply_draw_rules(board, material, pawns, scale);
                EXPECT_LE(scale[WHITE], 16);
                EXPECT_LE(scale[BLACK], 16);
                EXPECT_GE(scale[WHITE], 0);
                EXPECT_GE(scale[BLACK], 0);
            }
        }
    }
}

TEST(DrawRulesOnly, NeverRaiseAFactor) {
    init_engine();
    // The rook-against-pawn draw sets both factors to 1 at most: factors
    // that came in lower stay where they were.
    const EngineBoard board = board_of("8/8/8/7K/8/2pk4/8/7R b - - 0 1");
    const MaterialRecord material = material_compute(board);
    int scale[2] = {0, 0};
    apply_draw_rules(board, material, pawn_compute(board), scale);
    EXPECT_EQ(scale[WHITE], 0);
    EXPECT_EQ(scale[BLACK], 0);
}

} // namespace
