// Attack tables and the attack, pin and check tests built on them.
//
// A delta is the difference of two square numbers, -119..119; every delta
// table has 239 entries and is indexed by delta + DELTA_OFFSET. One look-up on
// the delta says whether a piece could attack at all; only then is a path walked.
#pragma once

#include <cstdint>

#include "engine/board.h"

namespace engine {

constexpr int DELTA_OFFSET = 119;
constexpr int DELTA_COUNT = 239;
constexpr int SLIDER_STEP_OFFSET = 17;

// max(file distance, rank distance), -1 for deltas no two squares can have.
extern int distance_table[DELTA_COUNT];
// Unit step towards the target along a rank, file or diagonal (distance 1..7); else 0.
extern int step_along_line[DELTA_COUNT];
// As step_along_line, plus the knight step itself for the eight knight deltas.
extern int step_any[DELTA_COUNT];
// Piece bits that can attack over the delta (pawn bits for the pawn capture deltas).
extern int attacker_mask[DELTA_COUNT];
// Indexed by unit step + SLIDER_STEP_OFFSET: the slider bit that moves along that step.
extern int slider_mask_of_step[35];
// Piece code to 0 knight, 1 bishop, 2 rook, 3 queen; -1 otherwise.
extern int king_zone_kind[256];
// [kind][king square - piece square + DELTA_OFFSET]: up to two displacements from
// the piece to a square next to the king, zero-terminated.
extern int king_zone_steps[4][DELTA_COUNT][4];

// Occupancy sets: bit i stands for the square of 64-square index i (a1 = 0).
// By index: the other squares of its file, diagonal (a1-h8 way) and
// anti-diagonal; a line with one square per rank, so a byte swap mirrors it.
struct LineMasks {
    uint64_t file;
    uint64_t diagonal;
    uint64_t anti_diagonal;
};
extern LineMasks line_masks[64];
// By index: the squares a knight or a king there reaches.
extern uint64_t knight_attack_sets[64];
extern uint64_t king_attack_sets[64];
// [from][to]: the squares strictly between two squares on one line, else 0.
extern uint64_t between_sets[64][64];
// [file][occupancy of files b..g of the rank]: the rank squares a rook on
// that file attacks, as bits 0..7.
extern uint8_t rank_attacks[8][64];

// Squares reached along one line from the index, up to and including the
// first occupied one (the mirrored-subtraction method: the borrow of
// occupancy minus the slider's bit runs up to the first blocker, and the
// byte swap does the same the other way).
inline uint64_t line_attack_set(uint64_t occupied, uint64_t mask, int index) {
    const uint64_t slider = uint64_t{1} << index;
    uint64_t forward = occupied & mask;
    uint64_t reverse = __builtin_bswap64(forward);
    forward -= slider;
    reverse -= __builtin_bswap64(slider);
    return (forward ^ __builtin_bswap64(reverse)) & mask;
}
inline uint64_t bishop_attack_set(uint64_t occupied, int index) {
    return line_attack_set(occupied, line_masks[index].diagonal, index) |
           line_attack_set(occupied, line_masks[index].anti_diagonal, index);
}
inline uint64_t rook_attack_set(uint64_t occupied, int index) {
    const int shift = index & 56;
    const uint64_t rank = rank_attacks[index & 7][(occupied >> (shift + 1)) & 63];
    return line_attack_set(occupied, line_masks[index].file, index) | (rank << shift);
}
// Number of set bits, without relying on a population-count instruction
// (the program runs on any x86-64).
inline int count_bits(uint64_t set) {
    set = set - ((set >> 1) & 0x5555555555555555ULL);
    set = (set & 0x3333333333333333ULL) + ((set >> 2) & 0x3333333333333333ULL);
    set = (set + (set >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((set * 0x0101010101010101ULL) >> 56);
}

// The men of the side not to move that give check; directions are the unit
// steps from the king towards a checking slider, 0 for pawns and knights.
// A game never has more than two checkers, but a position set up by hand may
// have as many as the other side has men besides its king, and the king must
// then keep off every checking ray, so every checker is kept.
constexpr int MAX_CHECKERS = 15;
struct CheckerSet {
    int count;
    int squares[MAX_CHECKERS + 1];    // zero after the last
    int directions[MAX_CHECKERS + 1]; // zero after the last
};

// Builds distance_table (first of the attack tables).
void init_distance_table();
// Builds step_along_line, step_any, attacker_mask, slider_mask_of_step, the
// king-zone tables and the occupancy-set tables.
void init_attack_tables();

// Whether a man of `colour` attacks `square`.
bool square_attacked_by(const EngineBoard& board, int square, int colour);
// All cells strictly between the two squares are empty.
bool path_is_clear(const EngineBoard& board, int from, int to);
// The man of `colour` on `square` is pinned to its own king by an enemy slider.
bool is_pinned_to_king(const EngineBoard& board, int square, int colour);
// Fills the set of men checking the king of the side to move.
void find_checkers(CheckerSet& checkers, const EngineBoard& board);
// The side to move's king is attacked.
bool side_in_check(const EngineBoard& board);
// The piece on `from` reaches a square next to `king` (the king-safety term's test).
bool piece_reaches_king_zone(const EngineBoard& board, int piece, int from, int king);

} // namespace engine
