// The occupancy sets kept beside the cells and the attack sets and bit count
// built on them: along random games (made and taken back), every set agrees
// with the cells, every attack set with a walk along the rays, and the
// capture generator that uses them with the order of the full generator;
// the between sets hold exactly the cells between two squares of a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/book_keys.h"
#include "engine/evaluation.h"
#include "engine/make_move.h"
#include "engine/movegen.h"

using namespace engine;

namespace {

#ifdef QUARN_SANITIZED
constexpr int WALK_PLIES = 60;
constexpr int WALKS_PER_POSITION = 2;
#else
constexpr int WALK_PLIES = 160;
constexpr int WALKS_PER_POSITION = 8;
#endif

constexpr int BISHOP_RAYS[] = {-17, -15, 15, 17};
constexpr int ROOK_RAYS[] = {-16, -1, 1, 16};

class EngineAttackSetsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        init_square_tables();
        init_piece_tables();
        init_distance_table();
        init_attack_tables();
        init_castle_key_combos();
        init_psq_tables(100, 100, 100);
    }
};

std::vector<std::string> perft_fens() {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/perft.epd");
    std::vector<std::string> fens;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) fens.push_back(line.substr(0, line.find(" ;")));
    return fens;
}

std::string fen_of(const EngineBoard& board) {
    char text[128];
    return board_to_fen(board, text, sizeof text) ? text : "?";
}

uint64_t bit_of(int square) {
    return uint64_t{1} << square_to_index64(square);
}

// The squares met walking each ray from the square up to and including the
// first cell that is not empty, board squares only.
uint64_t walked_set(const EngineBoard& board, int square, const int (&rays)[4]) {
    uint64_t set = 0;
    for (int step : rays) {
        int target = square + step;
        while (board.cells[target] == EMPTY) {
            set |= bit_of(target);
            target += step;
        }
        if (board.cells[target] != BORDER) set |= bit_of(target);
    }
    return set;
}

void expect_occupancy_matches_cells(const EngineBoard& board) {
    uint64_t expected[2] = {0, 0};
    for (int index = 0; index < 64; ++index) {
        const int code = board.cells[index64_to_square(index)];
        if (code & WHITE_BIT) expected[WHITE] |= uint64_t{1} << index;
        if (code & BLACK_BIT) expected[BLACK] |= uint64_t{1} << index;
    }
    EXPECT_EQ(board.occupied[WHITE], expected[WHITE]);
    EXPECT_EQ(board.occupied[BLACK], expected[BLACK]);
}

void expect_attack_sets_match_walks(const EngineBoard& board) {
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    for (int index = 0; index < 64; ++index) {
        const int square = index64_to_square(index);
        SCOPED_TRACE("from index " + std::to_string(index));
        EXPECT_EQ(bishop_attack_set(occupied, index), walked_set(board, square, BISHOP_RAYS));
        EXPECT_EQ(rook_attack_set(occupied, index), walked_set(board, square, ROOK_RAYS));
    }
    if (::testing::Test::HasFailure()) return;
    // the leapers' sets do not depend on the men: every board square one step away
    for (int index = 0; index < 64; ++index) {
        const int square = index64_to_square(index);
        uint64_t knight = 0, king = 0;
        for (int step : {-33, -31, -18, -14, 14, 18, 31, 33})
            if (is_board_square(square + step)) knight |= bit_of(square + step);
        for (int step : {-17, -16, -15, -1, 1, 15, 16, 17})
            if (is_board_square(square + step)) king |= bit_of(square + step);
        EXPECT_EQ(knight_attack_sets[index], knight) << index;
        EXPECT_EQ(king_attack_sets[index], king) << index;
    }
}

// The capture generator finds its men through the attack sets but must list
// them as the full generator does: men in list order, each man's steps in
// order, a pawn's captures before its promotions, en passant last.
void expect_captures_in_generator_order(const EngineBoard& board) {
    MoveList pseudo, captures;
    gen_pseudo_moves(pseudo, board);
    gen_captures_and_promotions(captures, board);
    std::vector<uint16_t> expected, got;
    for (int i = 0; i < pseudo.count; ++i) {
        const uint16_t move = pseudo.moves[i];
        const bool capture =
            board.cells[move_to(move)] != EMPTY || move_kind(move) == MOVE_EN_PASSANT;
        if (move_kind(move) != MOVE_CASTLE && (capture || move_kind(move) == MOVE_PROMOTION))
            expected.push_back(move);
    }
    for (int i = 0; i < captures.count; ++i)
        got.push_back(captures.moves[i]);
    EXPECT_EQ(got, expected);
}

int slow_count(uint64_t set) {
    int count = 0;
    for (int bit = 0; bit < 64; ++bit)
        count += (set >> bit) & 1;
    return count;
}

} // namespace

TEST_F(EngineAttackSetsTest, OccupancyAttackSetsAndCapturesFollowRandomGamesBothWays) {
    std::mt19937 random(2024);
    static EngineBoard board;
    for (const std::string& fen : perft_fens()) {
        for (int walk = 0; walk < WALKS_PER_POSITION; ++walk) {
            board_from_fen(board, fen.c_str());
            for (int ply = 0; ply < WALK_PLIES; ++ply) {
                SCOPED_TRACE(fen_of(board));
                expect_occupancy_matches_cells(board);
                expect_attack_sets_match_walks(board);
                expect_captures_in_generator_order(board);
                if (HasFailure()) return;
                MoveList list;
                gen_legal_move_list(list, board);
                if (list.count == 0) break;
                // every move is made and taken back once, so that captures,
                // promotions, castling and en passant are all undone as well
                for (int i = 0; i < list.count; ++i) {
                    UndoRecord undo;
                    make_move(board, list.moves[i], undo);
                    expect_occupancy_matches_cells(board);
                    unmake_move(board, list.moves[i], undo);
                }
                expect_occupancy_matches_cells(board);
                if (HasFailure()) return;
                UndoRecord undo;
                make_move(board, list.moves[random() % list.count], undo);
            }
        }
    }
}

TEST_F(EngineAttackSetsTest, EmptyBoardLinesAndCornerBlockers) {
    // a1 rook on an empty board: the a-file and the first rank
    EXPECT_EQ(rook_attack_set(0, 0), 0x01010101010101FEULL);
    // d4 bishop on an empty board: both diagonals, 13 squares
    EXPECT_EQ(count_bits(bishop_attack_set(0, 27)), 13);
    // h8 bishop blocked on g7: that square only
    EXPECT_EQ(bishop_attack_set(uint64_t{1} << 54, 63), uint64_t{1} << 54);
    // e4 rook between men on e2, e7, b4 and h4: up to and including each
    const uint64_t men =
        (uint64_t{1} << 12) | (uint64_t{1} << 52) | (uint64_t{1} << 25) | (uint64_t{1} << 31);
    const uint64_t expected = (uint64_t{1} << 12) | (uint64_t{1} << 20) | (uint64_t{1} << 36) |
                              (uint64_t{1} << 44) | (uint64_t{1} << 52) | (uint64_t{1} << 25) |
                              (uint64_t{1} << 26) | (uint64_t{1} << 27) | (uint64_t{1} << 29) |
                              (uint64_t{1} << 30) | (uint64_t{1} << 31);
    EXPECT_EQ(rook_attack_set(men, 28), expected);
}

TEST_F(EngineAttackSetsTest, BetweenSetsHoldTheCellsStrictlyBetweenTwoSquaresOfALine) {
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to) {
            const int a = index64_to_square(from), b = index64_to_square(to);
            const int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
            uint64_t expected = 0;
            if ((df == 0 || dr == 0 || df == dr || df == -dr) && from != to) {
                const int steps = std::max(std::abs(df), std::abs(dr));
                for (int k = 1; k < steps; ++k)
                    expected |=
                        bit_of(square_at(file_of(a) + df / steps * k, rank_of(a) + dr / steps * k));
            }
            ASSERT_EQ(between_sets[from][to], expected) << from << " " << to;
        }
    // a1-h8 holds the six inner diagonal squares; a knight's step has none
    EXPECT_EQ(count_bits(between_sets[0][63]), 6);
    EXPECT_EQ(between_sets[1][18], 0u);
}

TEST_F(EngineAttackSetsTest, BitCountEqualsCountingBitByBit) {
    std::mt19937_64 random(99);
    const uint64_t fixed[] = {
        0, 1, ~uint64_t{0}, uint64_t{1} << 63, 0x8000000000000001ULL, 0x5555555555555555ULL};
    for (uint64_t set : fixed)
        EXPECT_EQ(count_bits(set), slow_count(set)) << set;
    for (int i = 0; i < 10000; ++i) {
        // sparse and dense sets alike
        uint64_t set = random();
        if (i % 3 == 0) set &= random();
        if (i % 3 == 1) set |= random();
        ASSERT_EQ(count_bits(set), slow_count(set)) << set;
    }
}
