/*
 * Answers attack, pin and check questions from tables indexed by the difference of two square
 * numbers, so a path is walked only after a cheap look-up has found the two squares related.
 * init_distance_table has to run before init_attack_tables, which fills the delta tables first and
 * then derives the king-zone and occupancy tables from them. The tests combine these shared tables
 * with the cells and lists of the board passed in. They count on the king being entry 0 of its
 * side's piece list and on non-empty border cells stopping walks that leave the board.
 */
#include "engine/attacks.h"

#include <initializer_list>

namespace engine {

int distance_table[DELTA_COUNT];
int step_along_line[DELTA_COUNT];
int step_any[DELTA_COUNT];
int attacker_mask[DELTA_COUNT];
int slider_mask_of_step[35];
int king_zone_kind[256];
int king_zone_steps[4][DELTA_COUNT][4];
LineMasks line_masks[64];
uint64_t knight_attack_sets[64];
uint64_t king_attack_sets[64];
uint64_t between_sets[64][64];
uint8_t rank_attacks[8][64];

namespace {

constexpr int KNIGHT_DELTAS[] = {-33, -31, -18, -14, 14, 18, 31, 33};
constexpr int BISHOP_DIRECTIONS[] = {-17, -15, 15, 17, 0};
constexpr int ROOK_DIRECTIONS[] = {-16, -1, 1, 16, 0};
constexpr int QUEEN_DIRECTIONS[] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};

int sign(int x) {
    return (x > 0) - (x < 0);
}
int absolute(int x) {
    return x < 0 ? -x : x;
}

int distance(int a, int b) {
    return distance_table[b - a + DELTA_OFFSET];
}

// Keeps the first two different displacements found for a kind and delta and drops later ones, so
// the scan order of the caller decides which survive. For a queen two ranks below the king the
// first placement met is a1 against a3, which stores 16 and 17; 15 turns up later and is ignored.
void record_zone_step(int kind, int delta, int displacement) {
    int* slots = king_zone_steps[kind][delta + DELTA_OFFSET];
    int stored = 0;
    while (stored < 2 && slots[stored] != 0) {
        if (slots[stored] == displacement) return;
        ++stored;
    }
    if (stored < 2) {
        slots[stored] = displacement;
        slots[stored + 1] = 0;
    }
}

// Tries each pair of king and piece squares on an empty board, because near an edge some targets
// are missing that the same delta has elsewhere. The result is therefore a union over placements,
// and its users must check again that a target is on the board.
void build_king_zone_steps() {
    for (int kind = 0; kind < 4; ++kind)
        for (int d = 0; d < DELTA_COUNT; ++d)
            for (int i = 0; i < 4; ++i)
                king_zone_steps[kind][d][i] = 0;

    const int* directions_of_kind[4] = {nullptr, BISHOP_DIRECTIONS, ROOK_DIRECTIONS,
                                        QUEEN_DIRECTIONS};
    for (int king = 0; king < 256; ++king) {
        if (!is_board_square(king)) continue;
        for (int from = 0; from < 256; ++from) {
            if (!is_board_square(from)) continue;
            const int delta = king - from;
            for (int e : KNIGHT_DELTAS) {
                const int target = from + e;
                if (is_board_square(target) && distance(target, king) == 1)
                    record_zone_step(0, delta, e);
            }
            for (int kind = 1; kind < 4; ++kind) {
                for (const int* dir = directions_of_kind[kind]; *dir != 0; ++dir) {
                    // Only the first square next to the king is recorded per direction; squares
                    // further along the same ray would need a longer clear path.
                    for (int target = from + *dir; is_board_square(target); target += *dir) {
                        if (distance(target, king) == 1) {
                            record_zone_step(kind, delta, target - from);
                            break;
                        }
                    }
                }
            }
        }
    }
}

// Every square from the index along the file/rank step (df, dr), both ways.
uint64_t line_through(int index, int df, int dr) {
    // Works in file and rank coordinates rather than in bit numbers, so a line ends at the board's
    // edge instead of wrapping to the next rank. The starting square is left out of the set.
    uint64_t set = 0;
    for (int sign_of_way : {1, -1}) {
        int file = index % 8 + sign_of_way * df, rank = index / 8 + sign_of_way * dr;
        for (; file >= 0 && file < 8 && rank >= 0 && rank < 8;
             file += sign_of_way * df, rank += sign_of_way * dr)
            set |= uint64_t{1} << (rank * 8 + file);
    }
    return set;
}

void build_occupancy_tables() {
    for (int index = 0; index < 64; ++index) {
        line_masks[index] = {line_through(index, 0, 1), line_through(index, 1, 1),
                             line_through(index, -1, 1)};
        const int square = index64_to_square(index);
        knight_attack_sets[index] = king_attack_sets[index] = 0;
        for (int e : KNIGHT_DELTAS)
            if (is_board_square(square + e))
                knight_attack_sets[index] |= uint64_t{1} << square_to_index64(square + e);
        for (const int* e = QUEEN_DIRECTIONS; *e != 0; ++e)
            if (is_board_square(square + *e))
                king_attack_sets[index] |= uint64_t{1} << square_to_index64(square + *e);
    }
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to) {
            const int a = index64_to_square(from), b = index64_to_square(to);
            // Zero for equal or unaligned squares, which leaves the set empty. Adjacent squares
            // also give an empty set, since the walk starts on its own end.
            const int step = step_along_line[b - a + DELTA_OFFSET];
            uint64_t set = 0;
            if (step != 0)
                for (int s = a + step; s != b; s += step)
                    set |= uint64_t{1} << square_to_index64(s);
            between_sets[from][to] = set;
        }
    for (int file = 0; file < 8; ++file)
        for (int inner = 0; inner < 64; ++inner) {
            // The six index bits are moved up to files b..g. Files a and h need no bit because a
            // rook stops there anyway. For file 0 and inner 4 the blocker is on bit 3 (the
            // d-file), and the result is bits 1, 2 and 3, that is 14.
            const int occupied = inner << 1;
            int set = 0;
            for (int f = file + 1; f < 8; ++f) {
                set |= 1 << f;
                if (occupied & (1 << f)) break;
            }
            for (int f = file - 1; f >= 0; --f) {
                set |= 1 << f;
                if (occupied & (1 << f)) break;
            }
            rank_attacks[file][inner] = static_cast<uint8_t>(set);
        }
}

} // namespace

// The file part stays within -7..7, so 16 * dr + df is different for each pair and no entry is
// written twice. Without this table no target would have distance 1 and the king-zone tables would
// stay empty.
void init_distance_table() {
    for (int i = 0; i < DELTA_COUNT; ++i)
        distance_table[i] = -1;
    for (int dr = -7; dr <= 7; ++dr)
        for (int df = -7; df <= 7; ++df) {
            const int ar = absolute(dr), af = absolute(df);
            distance_table[dr * 16 + df + DELTA_OFFSET] = ar > af ? ar : af;
        }
}

void init_attack_tables() {
    for (int i = 0; i < DELTA_COUNT; ++i) {
        step_along_line[i] = 0;
        step_any[i] = 0;
        attacker_mask[i] = 0;
    }
    for (int dr = -7; dr <= 7; ++dr)
        for (int df = -7; df <= 7; ++df) {
            if (dr == 0 && df == 0) continue;
            const int index = dr * 16 + df + DELTA_OFFSET;
            const bool orthogonal = dr == 0 || df == 0;
            const bool diagonal = absolute(dr) == absolute(df);
            if (!orthogonal && !diagonal) continue;
            // Reduces an aligned delta to one step: dr = 3, df = -3 is delta 45, with unit step 15
            // and the bishop bit.
            const int unit = sign(dr) * 16 + sign(df);
            step_along_line[index] = unit;
            step_any[index] = unit;
            // No separate queen bit is entered, so a queen is found only through slider bits in
            // its own piece code.
            attacker_mask[index] |= orthogonal ? ROOK_BIT : BISHOP_BIT;
            if (absolute(dr) <= 1 && absolute(df) <= 1) attacker_mask[index] |= KING_BIT;
        }
    // A knight delta is never on a line, so these entries do not overwrite a unit step. Storing
    // the whole jump as the step lets the walking loops arrive at once without looking at a cell
    // in between.
    for (int e : KNIGHT_DELTAS) {
        step_any[e + DELTA_OFFSET] = e;
        attacker_mask[e + DELTA_OFFSET] |= KNIGHT_BIT;
    }
    // Deltas run from attacker to target, so White's pawn captures are positive and Black's
    // negative.
    attacker_mask[15 + DELTA_OFFSET] |= WHITE_PAWN_BIT;
    attacker_mask[17 + DELTA_OFFSET] |= WHITE_PAWN_BIT;
    attacker_mask[-15 + DELTA_OFFSET] |= BLACK_PAWN_BIT;
    attacker_mask[-17 + DELTA_OFFSET] |= BLACK_PAWN_BIT;

    for (int i = 0; i < 35; ++i)
        slider_mask_of_step[i] = 0;
    for (int s : {-17, -15, 15, 17})
        slider_mask_of_step[s + SLIDER_STEP_OFFSET] = BISHOP_BIT;
    for (int s : {-16, -1, 1, 16})
        slider_mask_of_step[s + SLIDER_STEP_OFFSET] = ROOK_BIT;

    for (int code = 0; code < 256; ++code)
        king_zone_kind[code] = -1;
    king_zone_kind[WHITE_KNIGHT] = king_zone_kind[BLACK_KNIGHT] = 0;
    king_zone_kind[WHITE_BISHOP] = king_zone_kind[BLACK_BISHOP] = 1;
    king_zone_kind[WHITE_ROOK] = king_zone_kind[BLACK_ROOK] = 2;
    king_zone_kind[WHITE_QUEEN] = king_zone_kind[BLACK_QUEEN] = 3;

    // Both builders read tables filled earlier: the first needs distance_table, the second
    // step_along_line.
    build_king_zone_steps();
    build_occupancy_tables();
}

// Pawns are tested from the target backwards, because piece_list holds none: for e4 and White the
// cells looked at are d3 and f3. What stands on the target itself does not matter.
bool square_attacked_by(const EngineBoard& board, int square, int colour) {
    const int* cells = board.cells;
    const int pawn_from = square - pawn_step(colour);
    const int pawn = pawn_code(colour);
    if (cells[pawn_from + 1] == pawn || cells[pawn_from - 1] == pawn) return true;

    for (const int* entry = board.piece_list[colour]; *entry != 0; ++entry) {
        const int from = *entry;
        const int delta = square - from + DELTA_OFFSET;
        if (!(attacker_mask[delta] & cells[from])) continue;
        const int step = step_any[delta];
        int s = from + step;
        // The target is compared before its cell is read, so an occupied target still counts as
        // attacked. Knights and adjacent kings are there after the first step.
        while (s != square && cells[s] == EMPTY)
            s += step;
        if (s == square) return true;
    }
    return false;
}

// False for equal or unrelated squares. A knight's jump counts as clear, since its single step
// lands on the target.
bool path_is_clear(const EngineBoard& board, int from, int to) {
    const int step = step_any[to - from + DELTA_OFFSET];
    if (step == 0) return false;
    for (int s = from + step; s != to; s += step)
        if (board.cells[s] != EMPTY) return false;
    return true;
}

// Looks first towards the king, where the cells must be empty, then away from it for the first
// man. With the king on e1, a knight on e3 and an enemy rook on e8 the step is -16; e2 is empty
// and the walk back up ends on the rook, whose bit matches that step.
bool is_pinned_to_king(const EngineBoard& board, int square, int colour) {
    const int king = board.piece_list[colour][0];
    const int step = step_along_line[king - square + DELTA_OFFSET];
    if (step == 0) return false;
    const int* cells = board.cells;
    int s = square + step;
    while (s != king) {
        if (cells[s] != EMPTY) return false;
        s += step;
    }
    s = square - step;
    while (cells[s] == EMPTY)
        s -= step;
    const int man = cells[s];
    return (man & colour_bit(1 - colour)) && (man & slider_mask_of_step[step + SLIDER_STEP_OFFSET]);
}

void find_checkers(CheckerSet& checkers, const EngineBoard& board) {
    const int us = board.side_to_move;
    const int them = 1 - us;
    const int king = board.piece_list[us][0];
    const int* cells = board.cells;
    int count = 0;
    auto add = [&](int square, int direction) {
        if (count >= MAX_CHECKERS) return;
        checkers.squares[count] = square;
        checkers.directions[count] = direction;
        ++count;
    };

    const int enemy_pawn = pawn_code(them);
    // An enemy pawn that checks stands one rank ahead of the king as its own side moves, on a
    // neighbouring file: d5 or f5 for a white king on e4.
    const int in_front = king + pawn_step(us);
    if (cells[in_front + 1] == enemy_pawn) add(in_front + 1, 0);
    if (cells[in_front - 1] == enemy_pawn) add(in_front - 1, 0);

    // Starts at entry 1 to pass over the enemy king, which the sorted list keeps first.
    for (const int* entry = board.piece_list[them] + 1; *entry != 0; ++entry) {
        const int from = *entry;
        const int piece = cells[from];
        const int delta = king - from + DELTA_OFFSET;
        if (!(attacker_mask[delta] & piece)) continue;
        if (piece & KNIGHT_BIT) {
            add(from, 0);
        } else if (path_is_clear(board, from, king)) {
            add(from, -step_any[delta]);
        }
    }
    // The count stops at MAX_CHECKERS and the arrays have one more entry, so the terminators fit
    // even when the set is full.
    checkers.count = count;
    checkers.squares[count] = 0;
    checkers.directions[count] = 0;
}

bool side_in_check(const EngineBoard& board) {
    const int us = board.side_to_move;
    return square_attacked_by(board, board.piece_list[us][0], 1 - us);
}

// False for pawns, kings and codes that are not pieces. The target square may be occupied by
// either side, as only the squares before it have to be empty.
bool piece_reaches_king_zone(const EngineBoard& board, int piece, int from, int king) {
    const int kind = king_zone_kind[piece];
    if (kind < 0) return false;
    const int* displacements = king_zone_steps[kind][king - from + DELTA_OFFSET];
    for (int i = 0; displacements[i] != 0; ++i) {
        const int d = displacements[i];
        const int target = from + d;
        // The table was gathered from many placements, so a displacement can lead off the board
        // from this one.
        if (!is_board_square(target)) continue;
        if (kind == 0) return true;
        const uint64_t path = between_sets[square_to_index64(from)][square_to_index64(target)];
        if ((path & (board.occupied[WHITE] | board.occupied[BLACK])) == 0) return true;
    }
    return false;
}

} // namespace engine
