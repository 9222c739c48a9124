// Pawn structure: the skeleton flags and scores on a table of worked
// positions, the weight and its rounding, the pawn table, and the dynamic
// passed-pawn terms (unstoppable pawns, king support, blocked fronts).
#include <gtest/gtest.h>

#include <string>

#include "engine/board.h"
#include "engine/pawns.h"
#include "engine_eval_fixtures.h"

namespace {

using namespace engine;
using eval_fixtures::board_of;
using eval_fixtures::init_engine;

// Expected skeleton record (weight 100 %); squares of lone pawns are given
// as relative row * 16 + file cell (4 = a-file).
struct SkeletonCase {
    const char* name;
    const char* fen;
    int opening, endgame;
    int flags_white, flags_black;
    int passed_white, passed_black;
    int lone_white, lone_black;
};

const SkeletonCase SKELETON_CASES[] = {
    // e2 isolated behind e4 (file not open); e4 doubled, isolated on an
    // open file and passed. The front pawn is a lone-file pawn.
    {"doubled_isolated", "k7/8/8/8/4P3/8/4P3/K7 w - - 0 1", -40, -60, 1, 0, 0x10, 0, 7 * 16 + 8, 0},
    // a2 has a neighbour one rank ahead and nothing stops it: not backward.
    {"a2_b3_free", "k7/8/8/8/8/1P6/P7/7K w - - 0 1", 0, 0, 1, 0, 0x03, 0, 0, 0},
    // A black pawn on b4 makes a2 backward (open file: -16/-10); b4 is an
    // isolated pawn on a closed file for Black (-10/-20).
    {"a2_b3_black_b4", "k7/8/8/8/1p6/1P6/P7/7K w - - 0 1", -6, 10, 1, 0, 0, 0, 0, 0},
    // A pawn on a3 in front of a2: backward on a closed file (-8/-10); b3
    // stays passed; Black's a3 is a lone-file pawn (row 9, a-file).
    {"a2_b3_front_a3", "k7/8/8/8/8/pP6/P7/7K w - - 0 1", 2, 10, 1, 0, 0x02, 0, 0, 9 * 16 + 4},
    // c2 with its neighbour two ranks ahead on d4: backward because the
    // black d5 pawn covers the square the pair needs.
    {"second_rank_backward", "k7/8/8/3p4/3P4/8/2P5/7K w - - 0 1", -6, 10, 1, 0, 0, 0, 0, 0},
    {"second_rank_free", "k7/8/8/8/3P4/8/2P5/7K w - - 0 1", 0, 0, 1, 0, 0x0C, 0, 0, 0},
    // b4 on an open file, one supporter (a4) against one sentry (a6):
    // candidate, + interpolate(5, 55) and + interpolate(10, 110) at row 7.
    {"candidate", "k7/8/p7/8/PP6/8/8/7K w - - 0 1", 20, 40, 0, 0, 0, 0, 0, 0},
    // The sentry c5 stands right on the supporter's path square: no candidate.
    {"candidate_denied", "k7/8/8/2p5/PP6/8/8/7K w - - 0 1", 20, 20, 0, 0, 0x01, 0, 0, 0},
    // One pawn each, far apart: isolated and passed, lone-file pawns.
    {"lone_pawns", "k7/8/8/P7/8/7p/8/K7 w - - 0 1", 0, 0, 0, 0, 0x01, 0x80, 8 * 16 + 4,
     9 * 16 + 11},
    // A black pawn on its own second rank sets Black's flag.
    {"black_second_rank", "k7/3p4/8/8/8/8/8/K7 w - - 0 1", 20, 20, 0, 1, 0, 0x08, 0, 5 * 16 + 7},
};

void PrintTo(const SkeletonCase& c, std::ostream* os) {
    *os << c.name;
}

class PawnSkeleton : public ::testing::TestWithParam<SkeletonCase> {};

TEST_P(PawnSkeleton, FlagsScoresAndFiles) {
    const SkeletonCase& c = GetParam();
    init_engine();
    const EngineBoard board = board_of(c.fen);
    const PawnRecord record = pawn_compute(board);
    EXPECT_EQ(record.opening, c.opening);
    EXPECT_EQ(record.endgame, c.endgame);
    EXPECT_EQ(record.flags[WHITE], c.flags_white);
    EXPECT_EQ(record.flags[BLACK], c.flags_black);
    EXPECT_EQ(record.passed_files[WHITE], c.passed_white);
    EXPECT_EQ(record.passed_files[BLACK], c.passed_black);
    EXPECT_EQ(record.lone_file_pawn[WHITE], c.lone_white);
    EXPECT_EQ(record.lone_file_pawn[BLACK], c.lone_black);
    EXPECT_EQ(record.lock, static_cast<uint32_t>(board.pawn_hash_key >> 32));

    // The colour-mirrored position gives the mirrored record.
    const PawnRecord mirrored = pawn_compute(board_of(eval_fixtures::colour_mirror(c.fen)));
    EXPECT_EQ(mirrored.opening, -c.opening);
    EXPECT_EQ(mirrored.endgame, -c.endgame);
    EXPECT_EQ(mirrored.flags[BLACK], c.flags_white);
    EXPECT_EQ(mirrored.passed_files[BLACK], c.passed_white);
    EXPECT_EQ(mirrored.lone_file_pawn[BLACK], c.lone_white);
    EXPECT_EQ(mirrored.lone_file_pawn[WHITE], c.lone_black);

    // At weight 0 the score goes, the facts for the other terms stay.
    init_engine({100, 100, 100, 0, 100});
    const PawnRecord unweighted = pawn_compute(board);
    EXPECT_EQ(unweighted.opening, 0);
    EXPECT_EQ(unweighted.endgame, 0);
    EXPECT_EQ(unweighted.passed_files[WHITE], c.passed_white);
    EXPECT_EQ(unweighted.passed_files[BLACK], c.passed_black);
    EXPECT_EQ(unweighted.flags[WHITE], c.flags_white);
    EXPECT_EQ(unweighted.lone_file_pawn[WHITE], c.lone_white);
    EXPECT_EQ(unweighted.lone_file_pawn[BLACK], c.lone_black);
}

INSTANTIATE_TEST_SUITE_P(Cases, PawnSkeleton, ::testing::ValuesIn(SKELETON_CASES),
                         [](const ::testing::TestParamInfo<SkeletonCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(PawnWeight, ScaledScoresTruncateTowardZero) {
    // -40 / -60 at 33 % (factor 84): -13.1 and -19.7 become -13 and -19.
    init_engine({100, 100, 100, 33, 100});
    const PawnRecord record = pawn_compute(board_of("k7/8/8/8/4P3/8/4P3/K7 w - - 0 1"));
    EXPECT_EQ(record.opening, -13);
    EXPECT_EQ(record.endgame, -19);
}

TEST(PawnTable, SecondProbeIsAHitWithTheSameRecord) {
    init_engine();
    const EngineBoard board = board_of("k7/8/p7/8/PP6/8/8/7K w - - 0 1");
    EXPECT_EQ(pawn_table_reads(), 0u);
    const PawnRecord first = pawn_probe(board);
    EXPECT_EQ(pawn_table_hits(), 0u);
    const PawnRecord second = pawn_probe(board);
    EXPECT_EQ(pawn_table_reads(), 2u);
    EXPECT_EQ(pawn_table_hits(), 1u);
    EXPECT_EQ(second.opening, first.opening);
    EXPECT_EQ(second.endgame, first.endgame);
    EXPECT_EQ(second.lock, first.lock);
    // Emptying the table forgets the entry.
    init_engine();
    pawn_probe(board);
    EXPECT_EQ(pawn_table_hits(), 0u);
}

TEST(PawnInterpolation, WeightsByRank) {
    EXPECT_EQ(interpolate_by_rank(5, 55, 7), 10);
    EXPECT_EQ(interpolate_by_rank(10, 110, 7), 20);
    EXPECT_EQ(interpolate_by_rank(10, 70, 10), 70);
    EXPECT_EQ(interpolate_by_rank(10, 70, 5), 10); // ranks 2 and 3 add nothing
    EXPECT_EQ(interpolate_by_rank(10, 70, 11), 10);
    EXPECT_EQ(interpolate_by_rank(0, 935, 9), 562);
    EXPECT_EQ(interpolate_by_rank(0, -100, 8), -29); // (-7700 + 128) / 256 truncates
}

// Dynamic passed-pawn terms of White's pawn (Black has none).
struct PassedCase {
    const char* name;
    const char* fen;
    int opening, endgame;
};

const PassedCase PASSED_CASES[] = {
    // c7 against a lone king on e6: out of the square with White to move
    // (920 + 20 * 2 - 5 * 7 = 925 at full rank weight) ...
    {"unstoppable", "8/2P5/4k3/8/8/8/8/K7 w - - 0 1", 70, 945},
    // ... but exactly on its edge with Black to move: a free push, 180.
    {"edge_of_square_black_to_move", "8/2P5/4k3/8/8/8/8/K7 b - - 0 1", 70, 205},
    // The own king beside the pawn and next to the promotion square.
    {"king_support", "3k4/1K6/2P5/8/8/8/8/8 w - - 0 1", 46, 582},
    // Two steps from the promotion square is not support: the push is a
    // fair exchange (kings on both sides of c7), so 180.
    {"king_two_from_promotion", "1k6/8/2PK4/8/8/8/8/8 w - - 0 1", 46, 137},
    // A rook pawn whose king stands on its file gets no support bonus; its
    // front square is occupied, so 120.
    {"rook_pawn_no_support", "2k5/K7/P7/8/8/8/8/8 w - - 0 1", 46, 116},
    // Black has a piece: a free front square gives 180 ...
    {"free_front", "7k/8/3P4/8/8/8/8/K6n w - - 0 1", 46, 158},
    // ... a front square held by the pawn's own piece 120 ...
    {"front_occupied", "7k/3N4/3P4/8/8/8/8/K6n w - - 0 1", 46, 122},
    // ... and a push into a losing exchange 120.
    {"push_loses_the_pawn", "7k/8/3P4/4n3/8/8/8/K7 w - - 0 1", 46, 122},
};

void PrintTo(const PassedCase& c, std::ostream* os) {
    *os << c.name;
}

class PassedPawns : public ::testing::TestWithParam<PassedCase> {};

TEST_P(PassedPawns, BonusesAsWorkedOut) {
    const PassedCase& c = GetParam();
    init_engine();
    const EngineBoard board = board_of(c.fen);
    const PawnRecord record = pawn_compute(board);
    int opening[2] = {0, 0}, endgame[2] = {0, 0};
    evaluate_passed_pawns(board, record, opening, endgame);
    EXPECT_EQ(opening[WHITE], c.opening);
    EXPECT_EQ(endgame[WHITE], c.endgame);
    EXPECT_EQ(opening[BLACK], 0);
    EXPECT_EQ(endgame[BLACK], 0);

    // Black's pawn in the mirrored position earns the same.
    const EngineBoard mirrored = board_of(eval_fixtures::colour_mirror(c.fen));
    int m_opening[2] = {0, 0}, m_endgame[2] = {0, 0};
    evaluate_passed_pawns(mirrored, pawn_compute(mirrored), m_opening, m_endgame);
    EXPECT_EQ(m_opening[BLACK], c.opening);
    EXPECT_EQ(m_endgame[BLACK], c.endgame);
    EXPECT_EQ(m_opening[WHITE], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassedPawns, ::testing::ValuesIn(PASSED_CASES),
                         [](const ::testing::TestParamInfo<PassedCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(PassedPawns, RecordFromAnotherStructureStaysOnTheBoard) {
    // A pawn-table slot can hold the record of another structure with the
    // same lock; its passed files may then name files without pawns. The
    // terms must still read only board cells (checked under the sanitizers).
    init_engine();
    const char* fens[] = {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1",
                          START_FEN};
    for (const char* fen : fens) {
        const EngineBoard board = board_of(fen);
        PawnRecord record = pawn_compute(board);
        record.passed_files[WHITE] = record.passed_files[BLACK] = 0xFF;
        int opening[2] = {0, 0}, endgame[2] = {0, 0};
        evaluate_passed_pawns(board, record, opening, endgame);
        EXPECT_GT(opening[WHITE], 0);
        EXPECT_GT(opening[BLACK], 0);
    }
}

TEST(PassedPawns, OnlyTheFrontPawnOfAFileIsScored) {
    init_engine();
    const EngineBoard doubled = board_of("k7/8/8/8/4P3/8/4P3/K7 w - - 0 1");
    const EngineBoard single = board_of("k7/8/8/8/4P3/8/8/K7 w - - 0 1");
    int d_op[2] = {0, 0}, d_eg[2] = {0, 0}, s_op[2] = {0, 0}, s_eg[2] = {0, 0};
    evaluate_passed_pawns(doubled, pawn_compute(doubled), d_op, d_eg);
    evaluate_passed_pawns(single, pawn_compute(single), s_op, s_eg);
    EXPECT_GT(s_op[WHITE], 0);
    EXPECT_EQ(d_op[WHITE], s_op[WHITE]);
    EXPECT_EQ(d_eg[WHITE], s_eg[WHITE]);
}

} // namespace
