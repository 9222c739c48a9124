// Static evaluation and the piece-square tables.
#include "engine/evaluation.h"

#include <algorithm>
#include <cstdlib>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/material.h"
#include "engine/options.h"
#include "engine/pawns.h"

namespace engine {

namespace {

// Bound that evaluate applies to its result in both directions, after the draw scaling and before
// the sign is turned for the side to move.
constexpr int MAX_STATIC_SCORE = 29744;

// Line tables of the piece-square rules, by file (a..h) or by rank (1..8).
constexpr int PAWN_FILE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KNIGHT_LINE[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
// Added in the opening only, on top of KNIGHT_LINE for the same rank, so the opening prefers
// advanced knights while the endgame value stays symmetrical.
constexpr int KNIGHT_RANK[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int BISHOP_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int ROOK_FILE[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int QUEEN_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KING_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
// KING_FILE and KING_RANK shape the opening, where the king belongs on its back rank away from the
// centre files; KING_LINE serves the endgame and pulls it to the middle.
constexpr int KING_FILE[8] = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr int KING_RANK[8] = {1, 0, -2, -3, -4, -5, -6, -7};

// Weights in 256ths: 256 leaves a term unchanged. init_eval_constants replaces these three
// defaults.
int piece_activity = 256;
int king_safety = 256;
int passed_pawns = 256;

// Indexed by full piece code. Kings, pawns and codes without a colour bit hold 0, so they add
// nothing to a king attack.
uint8_t king_attack_unit[256];
// By number of attacking pieces; 10 and more weigh in full.
int king_attack_weight[16];
// By the storming pawn's relative row, counted from its own side.
int storm_penalty[16];
// Shelter value of one file for a king on relative row r, by the file's set
// of own pawns: 36 - d * d with d = 11 - the lowest own pawn row >= r.
int8_t shelter_file_value[16][256];
// Storm penalty of a file by the other side's pawn set (its most advanced pawn).
uint8_t storm_of_set[256];

int apply(int value, int weight) {
    // Division truncates towards zero, so apply(-v, w) equals -apply(v, w): 5 at weight 128 gives
    // 2 and -5 gives -2. A right shift would give -3 and break the mirror symmetry between the
    // colours.
    return value * weight / 256;
}

int sq(int file, int rank) {
    return square_at(file, rank);
}
int square_colour(int square) {
    return (file_of(square) + rank_of(square)) & 1;
}

// Mobility, rook files and seventh-rank terms of one side's pieces.
void piece_terms(const EngineBoard& board, int side, const MaterialRecord& material,
                 const PawnRecord& pawns, int& opening, int& endgame) {
    // Both totals are from this side's own point of view, for either colour; evaluate subtracts
    // Black's from White's and only then applies the piece activity weight.
    const int other = side ^ 1;
    const int other_king = board.piece_list[other][0];
    // A rook or queen on its seventh rank earns a bonus only with something to aim at: enemy pawns
    // as flagged on their second rank, or the enemy king on its back rank (relative rank 4).
    const bool seventh_matters =
        pawns.flags[other] == PAWN_ON_SECOND_RANK || relative_rank(other_king, other) == 4;
    const bool other_king_in_danger = (material.colour_flags[other] & COLOUR_KING_IN_DANGER) != 0;
    // A piece's mobility counts the cells it reaches that do not hold one of
    // its own men: for a slider the empty ones and the first enemy on each line.
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    // Attack sets include the first blocker on each line whatever its colour; this mask removes
    // the side's own men, so defending a piece does not count as mobility.
    const uint64_t reachable = ~board.occupied[side];
    // Entry 0 is the king, which has no mobility term.
    for (int i = 1; i < board.piece_count[side]; i++) {
        const int square = board.piece_list[side][i];
        const int code = board.cells[square];
        // The mask drops the colour bits. A queen carries both slider bits and so matches
        // QUEEN_BITS, not the bishop or rook case.
        switch (code & (KNIGHT_BIT | BISHOP_BIT | ROOK_BIT)) {
        case KNIGHT_BIT: {
            // The offset in each case is the mobility that scores zero. A knight with four targets
            // gets 0, one in the corner with two gets 4 * (2 - 4) = -8.
            const int m =
                -4 + count_bits(knight_attack_sets[square_to_index64(square)] & reachable);
            opening += 4 * m;
            endgame += 4 * m;
            break;
        }
        case BISHOP_BIT: {
            const int m =
                -6 + count_bits(bishop_attack_set(occupied, square_to_index64(square)) & reachable);
            opening += 5 * m;
            endgame += 5 * m;
            break;
        }
        case ROOK_BIT: {
            const int m =
                -7 + count_bits(rook_attack_set(occupied, square_to_index64(square)) & reachable);
            // The flat -10 is cancelled by a file without own pawns: with seven targets a rook
            // scores -10 on a closed file, 0 on a half-open one and +10 on a fully open one.
            opening += 2 * m - 10;
            endgame += 4 * m - 10;
            // File cell 4..11, the index pawn_ranks_by_file uses; file_of would give 0..7 and read
            // the wrong entries.
            const int file = square & 15;
            if (board.pawn_ranks_by_file[side][file] == 0) {
                opening += 10;
                endgame += 10;
                if (board.pawn_ranks_by_file[other][file] == 0) {
                    opening += 10;
                    endgame += 10;
                }
                // Opening only, and only on a file free of own pawns: 20 on the enemy king's file,
                // 10 on a neighbouring one.
                if (other_king_in_danger) {
                    const int distance = std::abs(file - (other_king & 15));
                    if (distance == 0)
                        opening += 20;
                    else if (distance == 1)
                        opening += 10;
                }
            }
            // Relative rank 10 is the seventh rank seen from this side, the same rank as the
            // opponent's second.
            if (seventh_matters && relative_rank(square, side) == 10) {
                opening += 20;
                endgame += 40;
            }
            break;
        }
        case QUEEN_BITS: {
            const int index = square_to_index64(square);
            // The two sets cannot overlap, since one holds diagonals and the other ranks and
            // files; their union is the queen's full reach.
            const int m = -13 + count_bits((bishop_attack_set(occupied, index) |
                                            rook_attack_set(occupied, index)) &
                                           reachable);
            opening += m;
            endgame += 2 * m;
            if (seventh_matters && relative_rank(square, side) == 10) {
                opening += 10;
                endgame += 20;
            }
            break;
        }
        default: break;
        }
    }
}

// Shelter penalty of the side's pawns for a king on the square, plus the
// storm of the other side's most advanced pawns on the same files.
int shelter(const EngineBoard& board, int side, int square) {
    const int row = relative_rank(square, side);
    const int file = square & 15;
    const int* own = board.pawn_ranks_by_file[side];
    const int* opp = board.pawn_ranks_by_file[side ^ 1];
    const int8_t* value = shelter_file_value[row];
    // Larger means worse here: a pawn on its second rank costs 0, one step up 11, a missing one
    // 36. The king's own file counts twice.
    int sum = 2 * value[own[file]];
    int storm = storm_of_set[opp[file]];
    // Border files hold no pawns, and an empty set is worth 36, so without these two guards a king
    // on the a- or h-file would pay for a missing pawn off the board.
    if (file > 4) {
        sum += value[own[file - 1]];
        storm += storm_of_set[opp[file - 1]];
    }
    if (file < 11) {
        sum += value[own[file + 1]];
        storm += storm_of_set[opp[file + 1]];
    }
    // An untouched pawn row is not free: it costs 11, as much as one neighbouring pawn a single
    // step forward. The storm is added afterwards and does not affect this test.
    if (sum == 0) sum = 11;
    return sum + storm;
}

// King attack and shelter penalty of a side whose king is in danger.
int king_terms(const EngineBoard& board, int side) {
    const int other = side ^ 1;
    const int king = board.piece_list[side][0];
    int attackers = 0, units = 0;
    for (int i = 1; i < board.piece_count[other]; i++) {
        const int from = board.piece_list[other][i];
        const int code = board.cells[from];
        if (piece_reaches_king_zone(board, code, from, king)) {
            attackers++;
            units += king_attack_unit[code];
        }
    }
    // The weight depends on the number of attackers, so a lone piece costs nothing. Queen and
    // knight together make 5 units and 2 attackers: 5 * 20 * 128 / 256 = 50.
    int penalty = units * 20 * king_attack_weight[std::min(attackers, 15)] / 256;

    // s2 is the best shelter among the present square and those still open by castling rights, and
    // the average with s1 is charged. A king on e1 without d- and e-pawns has s1 = 108; with f2,
    // g2, h2 intact and the right to castle there, s2 = 11 and the charge is 59, if no enemy pawn
    // storms.
    const int s1 = shelter(board, side, king);
    int s2 = s1;
    const int king_side = side == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
    const int queen_side = side == WHITE ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN;
    if (board.castling & king_side)
        s2 = std::min(s2, shelter(board, side, side == WHITE ? SQ_G1 : SQ_G8));
    if (board.castling & queen_side)
        s2 = std::min(s2, shelter(board, side, side == WHITE ? SQ_B1 : SQ_B8));
    penalty += (s1 + s2) / 2;
    return -penalty;
}

// Fixed patterns: trapped bishops, blocked centre pawns, rooks shut in by
// their king. White-positive.
void pattern_terms(const EngineBoard& board, int& opening, int& endgame) {
    const int* c = board.cells;
    // Files and ranks count from 0, so at(0, 6, ...) is a7. The full code is compared, colour
    // included.
    auto at = [&](int file, int rank, int code) { return c[sq(file, rank)] == code; };
    int both = 0, open_only = 0;
    // Bishops trapped behind an enemy pawn.
    if ((at(0, 6, WHITE_BISHOP) && at(1, 5, BLACK_PAWN)) ||
        (at(1, 7, WHITE_BISHOP) && at(2, 6, BLACK_PAWN)))
        both -= 100;
    // The two shapes within one test count once, but the two wings are separate tests and can add
    // up.
    if ((at(7, 6, WHITE_BISHOP) && at(6, 5, BLACK_PAWN)) ||
        (at(6, 7, WHITE_BISHOP) && at(5, 6, BLACK_PAWN)))
        both -= 100;
    if ((at(0, 1, BLACK_BISHOP) && at(1, 2, WHITE_PAWN)) ||
        (at(1, 0, BLACK_BISHOP) && at(2, 1, WHITE_PAWN)))
        both += 100;
    if ((at(7, 1, BLACK_BISHOP) && at(6, 2, WHITE_PAWN)) ||
        (at(6, 0, BLACK_BISHOP) && at(5, 1, WHITE_PAWN)))
        both += 100;
    // One rank less deep, with the pawn on the neighbouring file again a rank behind the bishop:
    // half the price.
    if (at(0, 5, WHITE_BISHOP) && at(1, 4, BLACK_PAWN)) both -= 50;
    if (at(7, 5, WHITE_BISHOP) && at(6, 4, BLACK_PAWN)) both -= 50;
    if (at(0, 2, BLACK_BISHOP) && at(1, 3, WHITE_PAWN)) both += 50;
    if (at(7, 2, BLACK_BISHOP) && at(6, 3, WHITE_PAWN)) both += 50;
    // Centre pawns blocked on their home square in front of their bishop.
    if (at(3, 1, WHITE_PAWN) && c[sq(3, 2)] != EMPTY && at(2, 0, WHITE_BISHOP)) open_only -= 50;
    // Any man on e3 blocks the pawn, whichever colour it has.
    if (at(4, 1, WHITE_PAWN) && c[sq(4, 2)] != EMPTY && at(5, 0, WHITE_BISHOP)) open_only -= 50;
    if (at(3, 6, BLACK_PAWN) && c[sq(3, 5)] != EMPTY && at(2, 7, BLACK_BISHOP)) open_only += 50;
    if (at(4, 6, BLACK_PAWN) && c[sq(4, 5)] != EMPTY && at(5, 7, BLACK_BISHOP)) open_only += 50;
    // Rooks shut in by an uncastled king.
    if ((at(2, 0, WHITE_KING) || at(1, 0, WHITE_KING)) &&
        (at(0, 0, WHITE_ROOK) || at(0, 1, WHITE_ROOK) || at(1, 0, WHITE_ROOK)))
        open_only -= 50;
    // A normally castled king on g1 with its rook on f1 does not match; the rook must stand on the
    // corner side of the king.
    if ((at(5, 0, WHITE_KING) || at(6, 0, WHITE_KING)) &&
        (at(7, 0, WHITE_ROOK) || at(7, 1, WHITE_ROOK) || at(6, 0, WHITE_ROOK)))
        open_only -= 50;
    if ((at(2, 7, BLACK_KING) || at(1, 7, BLACK_KING)) &&
        (at(0, 7, BLACK_ROOK) || at(0, 6, BLACK_ROOK) || at(1, 7, BLACK_ROOK)))
        open_only += 50;
    if ((at(5, 7, BLACK_KING) || at(6, 7, BLACK_KING)) &&
        (at(7, 7, BLACK_ROOK) || at(7, 6, BLACK_ROOK) || at(6, 7, BLACK_ROOK)))
        open_only += 50;
    opening += both + open_only;
    endgame += both;
}

// The square of the colour's only bishop (the opposite-bishop flag
// guarantees there is exactly one and nothing else but the king).
int lone_bishop(const EngineBoard& board, int colour) {
    const int code = colour == WHITE ? WHITE_BISHOP : BLACK_BISHOP;
    for (int i = 1; i < board.piece_count[colour]; i++)
        if (board.cells[board.piece_list[colour][i]] == code) return board.piece_list[colour][i];
    return NO_SQUARE;
}

} // namespace

// Computes White's values by formula and writes Black's as their mirror image. Boards keep running
// sums over this table, so sums formed before a call do not follow the new values until they are
// rebuilt.
void init_psq_tables(int piece_activity_percent, int king_safety_percent,
                     int pawn_structure_percent) {
    const int pa = weight_from_percent(piece_activity_percent);
    const int ks = weight_from_percent(king_safety_percent);
    const int ps = weight_from_percent(pawn_structure_percent);
    for (int index = 0; index < 64; index++) {
        const int f = index % 8, r = index / 8;
        // centre3 is d3, e3, d5 and e5; centre4 is d4 and e4. A pawn on d4 gets 5 + 20 = 25 in the
        // opening, before weighting.
        const bool centre3 = (f == 3 || f == 4) && (r == 2 || r == 4);
        const bool centre4 = (f == 3 || f == 4) && r == 3;
        const bool long_diagonal = f == r || f + r == 7;
        int op[6], eg[6]; // by type order: pawn, knight, bishop, rook, queen, king
        op[0] = 5 * PAWN_FILE[f] + (centre3 ? 10 : 0) + (centre4 ? 20 : 0);
        eg[0] = 0;
        // The far corners take an extra 100 off, where a knight is easily trapped: a8 comes to -40
        // + 5 - 100 = -135.
        op[1] = 5 * (KNIGHT_LINE[f] + KNIGHT_LINE[r]) + 5 * KNIGHT_RANK[r] -
                (r == 7 && (f == 0 || f == 7) ? 100 : 0);
        eg[1] = 5 * (KNIGHT_LINE[f] + KNIGHT_LINE[r]);
        op[2] = 2 * (BISHOP_LINE[f] + BISHOP_LINE[r]) - (r == 0 ? 10 : 0) + (long_diagonal ? 4 : 0);
        eg[2] = 3 * (BISHOP_LINE[f] + BISHOP_LINE[r]);
        op[3] = 3 * ROOK_FILE[f];
        eg[3] = 0;
        op[4] = r == 0 ? -5 : 0;
        eg[4] = 4 * (QUEEN_LINE[f] + QUEEN_LINE[r]);
        // g1 gives 40 + 10 = 50, e1 gives 10 and e4 gives -30; in the endgame e4 is worth 24 and
        // a1 -72.
        op[5] = 10 * KING_FILE[f] + 10 * KING_RANK[r];
        eg[5] = 12 * (KING_LINE[f] + KING_LINE[r]);

        // The king follows the king safety weight in the opening but piece activity in the
        // endgame, where it acts as a fighting piece.
        const int op_weight[6] = {ps, pa, pa, pa, pa, ks};
        const int eg_weight[6] = {ps, pa, pa, pa, pa, pa};
        for (int type = 0; type < 6; type++) {
            const int opening = apply(op[type], op_weight[type]);
            const int endgame = apply(eg[type], eg_weight[type]);
            psq_table[2 * type][index] = {static_cast<int16_t>(opening),
                                          static_cast<int16_t>(endgame)};
            // XOR 56 flips the rank and keeps the file: e2 (12) becomes e7 (52). The negated value
            // makes a plain sum over all men White-positive.
            psq_table[2 * type + 1][index ^ 56] = {static_cast<int16_t>(-opening),
                                                   static_cast<int16_t>(-endgame)};
        }
    }
}

// Must run before evaluate: until then the king attack, storm and shelter tables are all zero and
// those terms vanish. Only the three weights depend on the arguments.
void init_eval_constants(int piece_activity_percent, int king_safety_percent,
                         int passed_pawns_percent) {
    piece_activity = weight_from_percent(piece_activity_percent);
    king_safety = weight_from_percent(king_safety_percent);
    passed_pawns = weight_from_percent(passed_pawns_percent);

    for (int code = 0; code < 256; code++) {
        int unit = 0;
        if (code & (WHITE_BIT | BLACK_BIT)) {
            switch (code & ~(WHITE_BIT | BLACK_BIT)) {
            case KNIGHT_BIT: unit = 1; break;
            case BISHOP_BIT: unit = 1; break;
            case ROOK_BIT: unit = 2; break;
            case QUEEN_BITS: unit = 4; break;
            default: break;
            }
        }
        king_attack_unit[code] = static_cast<uint8_t>(unit);
    }
    // One attacker weighs nothing, two weigh half and three three quarters; from there the curve
    // flattens towards 256.
    constexpr int WEIGHTS[10] = {0, 0, 128, 192, 224, 240, 248, 252, 254, 255};
    for (int count = 0; count < 16; count++)
        king_attack_weight[count] = count < 10 ? WEIGHTS[count] : 256;
    // Rows 7, 8 and 9 are the storming pawn's fourth, fifth and sixth ranks; on other rows it
    // costs nothing.
    for (int row = 0; row < 16; row++)
        storm_penalty[row] = row == 7 ? 10 : row == 8 ? 30 : row == 9 ? 60 : 0;
    for (int set = 0; set < 256; set++) {
        int highest = 4;
        // Counting up leaves the most advanced pawn in highest; the shelter loop below counts down
        // so that the pawn nearest the king's row remains.
        for (int bit = 0; bit < 8; bit++)
            if (set & (1 << bit)) highest = bit + 4;
        storm_of_set[set] = static_cast<uint8_t>(set != 0 ? storm_penalty[highest] : 0);
        for (int row = 0; row < 16; row++) {
            int lowest = 11;
            // Pawns behind the king's row give no shelter. With pawns on rows 5 and 7, a king on
            // row 4 finds 5 (value 0), one on row 6 finds 7 (36 - 16 = 20).
            for (int bit = 7; bit >= 0; bit--)
                if ((set & (1 << bit)) && bit + 4 >= row) lowest = bit + 4;
            const int d = 11 - lowest;
            shelter_file_value[row][set] = static_cast<int8_t>(36 - d * d);
        }
    }
}

// All sums stay White-positive up to the last line, which turns the sign so that a positive result
// favours the side to move.
int evaluate(const EngineBoard& board) {
    const MaterialRecord material = material_probe(board);
    const PawnRecord pawns = pawn_probe(board);

    int opening = board.psq_opening + material.opening + pawns.opening;
    int endgame = board.psq_endgame + material.endgame + pawns.endgame;

    // A copy, since the draw rules and the opposite-bishop rule change the factors for this
    // position only. They count in sixteenths: 16 keeps the full score, 0 makes it a draw.
    int scale[2] = {material.scale[WHITE], material.scale[BLACK]};
    apply_draw_rules(board, material, pawns, scale);
    // With neither side able to win, the costlier terms below cannot change the result.
    if (scale[WHITE] == 0 && scale[BLACK] == 0) return 0;

    int piece_op[2] = {0, 0}, piece_eg[2] = {0, 0};
    piece_terms(board, WHITE, material, pawns, piece_op[WHITE], piece_eg[WHITE]);
    piece_terms(board, BLACK, material, pawns, piece_op[BLACK], piece_eg[BLACK]);
    opening += apply(piece_op[WHITE] - piece_op[BLACK], piece_activity);
    endgame += apply(piece_eg[WHITE] - piece_eg[BLACK], piece_activity);

    int king_op[2] = {0, 0};
    // Only kings flagged as in danger are examined; the term goes into the opening score alone and
    // fades as the phase rises.
    for (int side = WHITE; side <= BLACK; side++)
        if (material.colour_flags[side] & COLOUR_KING_IN_DANGER)
            king_op[side] = king_terms(board, side);
    opening += apply(king_op[WHITE] - king_op[BLACK], king_safety);

    int passed_op[2] = {0, 0}, passed_eg[2] = {0, 0};
    evaluate_passed_pawns(board, pawns, passed_op, passed_eg);
    opening += apply(passed_op[WHITE] - passed_op[BLACK], passed_pawns);
    endgame += apply(passed_eg[WHITE] - passed_eg[BLACK], passed_pawns);

    // Added directly, outside the percentage weights.
    pattern_terms(board, opening, endgame);

    // The flag alone does not settle the square colours, so they are compared here. Only a full
    // factor is halved; one already set to another value stays.
    if ((material.flags & MATERIAL_OPPOSITE_BISHOPS) &&
        square_colour(lone_bishop(board, WHITE)) != square_colour(lone_bishop(board, BLACK))) {
        for (int& factor : scale)
            if (factor == 16) factor = 8;
    }

    const int phase = material.phase;
    // Phase 0 is pure opening and 256 pure endgame. Opening 40, endgame 80 and phase 64 give (80 *
    // 64 + 40 * 192) / 256 = 50.
    int value = (endgame * phase + opening * (256 - phase)) / 256;
    if (value == 0) return 0;
    // The factor belongs to the side that is ahead, as it is the one that has to win: 50 for White
    // with a factor of 8 becomes 25.
    value = value * (value > 0 ? scale[WHITE] : scale[BLACK]) / 16;
    value = std::clamp(value, -MAX_STATIC_SCORE, MAX_STATIC_SCORE);
    return board.side_to_move == WHITE ? value : -value;
}

} // namespace engine
