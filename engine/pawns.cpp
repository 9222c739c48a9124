// Pawn structure analysis, the pawn table and the passed-pawn terms.
//
// All pawn sets are 8-bit sets of relative rank rows: bit (row - 4) for row
// 4 (own back rank) .. 11 (far rank). An opponent's set is passed through
// rank_mirror so that both colours' sets speak the same side's rows.
#include "engine/pawns.h"

#include <cstdlib>
#include <cstring>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/exchange.h"
#include "engine/options.h"
#include "engine/util.h"

namespace engine {

namespace {

// Pawn structure is scored from per-file rank sets, cached by pawn hash key in a table private to
// each thread, and the passed files found there are later turned into scores that also depend on
// kings and pieces. init_pawn_bit_tables() must run before any scoring, and each thread must
// attach its table before it calls pawn_probe(). The resulting record, which holds only
// pawn-dependent facts, is then handed to evaluate_passed_pawns() with the same board.
constexpr int PAWN_TABLE_SIZE = 16384;
// Works as a mask only while the table size is a power of two.
constexpr int PAWN_TABLE_MASK = PAWN_TABLE_SIZE - 1;

constexpr int ROW_SECOND = 5; // relative row of the own second rank
constexpr int ROW_EIGHTH = 11;
constexpr int ROW_FIRST = 4;

// These are full values, reached on relative row 10. Further back RANK_BONUS scales them down: a
// delta of 180 on row 7 adds (180 * 26 + 128) / 256 = 18.
constexpr int UNSTOPPABLE_BONUS = 920;
constexpr int BLOCKED_BONUS = 120;
constexpr int FREE_BONUS = 180;

// Indexed by relative row (16 entries so that row + 3 never leaves the table).
uint8_t bit_eq[16], bit_lt[16], bit_le[16], bit_gt[16], bit_ge[16];
// The one, two or three rows directly ahead: for row 6, bit_next2 holds rows 7 and 8.
uint8_t bit_next1[16], bit_next2[16], bit_next3[16];
// Indexed by an 8-bit set.
uint8_t first_row[256], last_row[256], bit_count[256], rank_mirror[256];

// Interpolation weight of a relative row; only ranks 4 to 7 count.
constexpr int RANK_BONUS[16] = {0, 0, 0, 0, 0, 0, 0, 26, 77, 154, 256, 0, 0, 0, 0, 0};

// Every search thread caches its own pawn records.
thread_local PawnRecord* pawn_table = nullptr;
thread_local uint64_t reads = 0;
thread_local uint64_t hits = 0;
// Shared by all threads, unlike the table. Cached records already include it, so a change reaches
// only records computed afterwards.
int pawn_structure_weight = 256;

// The bit of row r, or nothing outside 4..11.
uint8_t row_bit(int row) {
    return row >= 4 && row <= 11 ? static_cast<uint8_t>(1u << (row - 4)) : 0;
}

int king_distance(int a, int b) {
    return distance_table[a - b + DELTA_OFFSET];
}

// Skeleton scores of one colour's pawns; sets flags and passed files in the record.
void score_skeleton(const EngineBoard& board, int colour, PawnRecord& record, int& opening,
                    int& endgame) {
    const int other = colour ^ 1;
    const int* own_files = board.pawn_ranks_by_file[colour];
    const int* opp_files = board.pawn_ranks_by_file[other];
    for (int i = 0; i < board.pawn_count[colour]; i++) {
        const int square = board.pawn_list[colour][i];
        const int file = square & 15;
        const int row = relative_rank(square, colour);

        // Files run from 4 to 11, so edge pawns read entries 3 and 12, which must hold no pawns.
        const int own_left = own_files[file - 1];
        const int own_right = own_files[file + 1];
        // Mirroring maps relative row r to 15 - r: an enemy pawn on its own row 5 appears here on
        // row 10.
        const int opp_left = rank_mirror[opp_files[file - 1]];
        const int opp_right = rank_mirror[opp_files[file + 1]];
        const int own_f = own_files[file];
        const int own_adj = own_left | own_right;
        const int opp_f = rank_mirror[opp_files[file]];
        const int opp_adj = opp_left | opp_right;
        const int front = own_f | opp_f;

        if (row == ROW_SECOND) record.flags[colour] = PAWN_ON_SECOND_RANK;

        // Pawns of either colour ahead close the file, so of several own pawns on one file only
        // the front one can be open.
        const bool open = (front & bit_gt[row]) == 0;
        // Charged to each pawn with an own pawn behind it, so a doubled pair pays once and a
        // tripled file twice.
        if (own_f & bit_lt[row]) {
            opening -= 10;
            endgame -= 20;
        }
        if (own_adj == 0) {
            opening -= open ? 20 : 10;
            // Every neighbour is further ahead. The pawn escapes the penalty only if one step, or
            // a double step from the second rank, brings it level with a neighbour and no pawn
            // hinders that.
            endgame -= 20;
        } else if ((own_adj & bit_le[row]) == 0) {
            bool backward = true;
            if (own_adj & bit_eq[row + 1]) {
                // For a pawn on row 6 with a neighbour on row 7, an enemy pawn on an adjacent file
                // on row 7 or 8, or any pawn directly in front on row 7, keeps it backward.
                backward = (opp_adj & bit_next2[row]) || (front & bit_next1[row]);
            } else if (row == ROW_SECOND && (own_adj & bit_eq[row + 2])) {
                backward = (opp_adj & bit_next3[row]) || (front & bit_next2[row]);
            }
            if (backward) {
                opening -= open ? 16 : 8;
                endgame -= 10;
            }
        }
        if (!open) continue;
        if ((opp_adj & bit_gt[row]) == 0) {
            record.passed_files[colour] |= static_cast<uint8_t>(1u << (file - 4));
            continue;
        }
        // Candidate: counted file by file, so two pawns of one rank on both
        // neighbouring files count twice.
        const int n = bit_count[own_left & bit_le[row]] + bit_count[own_right & bit_le[row]] -
                      bit_count[opp_left & bit_gt[row]] - bit_count[opp_right & bit_gt[row]];
        if (n < 0) continue;
        // While n weighs all helpers against all opposing pawns still ahead, m compares only
        // present guards and attackers. A pawn on row 8 with a helper on row 7 and an enemy on an
        // adjacent file on row 10 has n = 0 and m = 1, and earns 20 in the opening and 40 in the
        // endgame.
        const int m =
            bit_count[own_left & bit_eq[row - 1]] + bit_count[own_right & bit_eq[row - 1]] -
            bit_count[opp_left & bit_eq[row + 1]] - bit_count[opp_right & bit_eq[row + 1]];
        if (m >= 0) {
            opening += interpolate_by_rank(5, 55, row);
            endgame += interpolate_by_rank(10, 110, row);
        }
    }
}

// The front pawn of a colour whose pawns all share one file that no enemy
// pawn on a neighbouring file has passed; 0 otherwise.
uint8_t find_lone_file_pawn(const EngineBoard& board, int colour) {
    if (board.pawn_count[colour] == 0) return 0;
    const int file = board.pawn_list[colour][0] & 15;
    for (int i = 1; i < board.pawn_count[colour]; i++)
        if ((board.pawn_list[colour][i] & 15) != file) return 0;
    const int own = board.pawn_ranks_by_file[colour][file];
    const int* opp_files = board.pawn_ranks_by_file[colour ^ 1];
    const int opp_adj = rank_mirror[opp_files[file - 1] | opp_files[file + 1]];
    // Measured from the rearmost pawn: with own pawns on rows 6 and 9, an adjacent enemy on row 8
    // already gives 0.
    if (opp_adj & bit_gt[first_row[own]]) return 0;
    // The row is relative, so for Black this is not a board square. Row 9 on file 7 gives 151; 0
    // cannot be a real result.
    return static_cast<uint8_t>(last_row[own] * 16 + file);
}

// True when no man of the colour stands on the file between the pawn and the
// promotion square (inclusive of the promotion square).
bool path_free_of_own_men(const EngineBoard& board, int colour, int pawn, int promotion) {
    const int step = pawn_step(colour);
    const int own = colour_bit(colour);
    // The promotion square must lie ahead on the same file, since reaching it is what ends a clear
    // walk. Enemy men do not stop it.
    for (int square = pawn + step;; square += step) {
        if (board.cells[square] & own) return false;
        if (square == promotion) return true;
    }
}

} // namespace

void init_pawn_bit_tables() {
    for (int row = 0; row < 16; row++) {
        uint8_t lt = 0, gt = 0;
        for (int other = 4; other <= 11; other++) {
            if (other < row) lt |= row_bit(other);
            if (other > row) gt |= row_bit(other);
        }
        bit_eq[row] = row_bit(row);
        bit_lt[row] = lt;
        bit_le[row] = static_cast<uint8_t>(lt | row_bit(row));
        bit_gt[row] = gt;
        bit_ge[row] = static_cast<uint8_t>(gt | row_bit(row));
        bit_next1[row] = row_bit(row + 1);
        bit_next2[row] = static_cast<uint8_t>(row_bit(row + 1) | row_bit(row + 2));
        bit_next3[row] =
            static_cast<uint8_t>(row_bit(row + 1) | row_bit(row + 2) | row_bit(row + 3));
    }
    for (int set = 0; set < 256; set++) {
        // An empty set keeps first = 11 and last = 4, so callers must test for pawns themselves
        // where that matters.
        int first = 11, last = 4, count = 0, mirror = 0;
        // Scanning downwards leaves the lowest set bit as the final assignment; the upward loop
        // below does the same for the highest.
        for (int bit = 7; bit >= 0; bit--)
            if (set & (1 << bit)) first = bit + 4;
        for (int bit = 0; bit < 8; bit++) {
            if (!(set & (1 << bit))) continue;
            last = bit + 4;
            count++;
            mirror |= 1 << (7 - bit);
        }
        first_row[set] = static_cast<uint8_t>(first);
        last_row[set] = static_cast<uint8_t>(last);
        bit_count[set] = static_cast<uint8_t>(count);
        rank_mirror[set] = static_cast<uint8_t>(mirror);
    }
}

void pawn_table_init(int pawn_structure_percent) {
    pawn_table_attach();
    pawn_structure_weight = weight_from_percent(pawn_structure_percent);
}

void pawn_table_attach() {
    // Allocated once per thread; later calls reuse the memory and only clear it and the counters.
    if (pawn_table == nullptr)
        pawn_table = static_cast<PawnRecord*>(my_malloc(sizeof(PawnRecord) * PAWN_TABLE_SIZE));
    std::memset(pawn_table, 0, sizeof(PawnRecord) * PAWN_TABLE_SIZE);
    reads = 0;
    hits = 0;
}

void pawn_table_detach() {
    std::free(pawn_table);
    // Lets a later attach allocate again; until then pawn_probe() has no table to read.
    pawn_table = nullptr;
}

PawnRecord pawn_compute(const EngineBoard& board) {
    // Must start zeroed, because score_skeleton() ORs into passed_files and sets flags only when a
    // pawn stands on the second rank.
    PawnRecord record{};
    record.lock = static_cast<uint32_t>(board.pawn_hash_key >> 32);
    int opening[2] = {0, 0}, endgame[2] = {0, 0};
    for (int colour = WHITE; colour <= BLACK; colour++) {
        score_skeleton(board, colour, record, opening[colour], endgame[colour]);
        record.lone_file_pawn[colour] = find_lone_file_pawn(board, colour);
    }
    // At most eight pawns a side keep these far inside 16 bits at any weight.
    record.opening =
        static_cast<int16_t>((opening[WHITE] - opening[BLACK]) * pawn_structure_weight / 256);
    // Scores are White minus Black, and the division truncates toward zero: -25 at weight 128
    // gives -12.
    record.endgame =
        static_cast<int16_t>((endgame[WHITE] - endgame[BLACK]) * pawn_structure_weight / 256);
    return record;
}

PawnRecord pawn_probe(const EngineBoard& board) {
    // The low 14 key bits choose the slot and the top 32 confirm it. A miss overwrites whatever
    // the slot held.
    PawnRecord& slot = pawn_table[board.pawn_hash_key & PAWN_TABLE_MASK];
    reads++;
    if (slot.lock == static_cast<uint32_t>(board.pawn_hash_key >> 32)) {
        hits++;
        return slot;
    }
    slot = pawn_compute(board);
    return slot;
}

uint64_t pawn_table_reads() {
    return reads;
}
uint64_t pawn_table_hits() {
    return hits;
}

int interpolate_by_rank(int lo, int hi, int row) {
    // Gives lo up to row 6 and hi on row 10; the 128 rounds to nearest as long as hi is not below
    // lo.
    return lo + ((hi - lo) * RANK_BONUS[row & 15] + 128) / 256;
}

void evaluate_passed_pawns(const EngineBoard& board, const PawnRecord& pawns, int opening[2],
                           int endgame[2]) {
    for (int colour = WHITE; colour <= BLACK; colour++) {
        const int other = colour ^ 1;
        const int step = pawn_step(colour);
        const int own_king = board.piece_list[colour][0];
        const int other_king = board.piece_list[other][0];
        // Pawns are listed separately, so this side may still have some.
        const bool bare_king = board.piece_count[other] == 1;
        // Each round takes the lowest set bit and clears it: bits 2 and 5 give files 6 and 9.
        for (int files = pawns.passed_files[colour]; files != 0; files &= files - 1) {
            const int file = __builtin_ctz(static_cast<unsigned>(files)) + 4;
            // The frontmost pawn is the passed one, as those behind it are not open.
            const int row = last_row[board.pawn_ranks_by_file[colour][file]];
            // For Black, XOR with 15 turns the relative row into a board row: 10 becomes 5.
            const int pawn = (colour == WHITE ? row : row ^ 15) * 16 + file;
            const int front = pawn + step;
            const int promotion = (colour == WHITE ? ROW_EIGHTH : ROW_FIRST) * 16 + file;

            opening[colour] += interpolate_by_rank(10, 70, row);

            int bonus = 0;
            if (bare_king) {
                if (path_free_of_own_men(board, colour, pawn, promotion)) {
                    // A pawn on its second rank is counted from one square ahead, because its
                    // double step saves a move.
                    const int start = row == ROW_SECOND ? pawn + step : pawn;
                    const int moves =
                        king_distance(start, promotion) + (board.side_to_move == other ? 1 : 0);
                    // With 3 moves to promotion and the opponent to move, the count is 4, so an
                    // enemy king at distance 5 is too late and one at distance 4 is not.
                    if (moves < king_distance(promotion, other_king)) bonus = UNSTOPPABLE_BONUS;
                }
                // The other way to be unstoppable is a king next to both pawn and promotion
                // square. On an edge file the king must also be off that file, where it could
                // stand in the pawn's way.
                if (bonus == 0 && king_distance(own_king, promotion) <= 1 &&
                    king_distance(own_king, pawn) <= 1 &&
                    !((file == 4 || file == 11) && (own_king & 15) == file))
                    bonus = UNSTOPPABLE_BONUS;
            }
            if (bonus == 0) {
                // An empty square ahead still counts as blocked when the exchange there loses
                // material.
                const bool blocked = board.cells[front] != EMPTY ||
                                     exchange_value(make_move_word(pawn, front), board) < 0;
                bonus = blocked ? BLOCKED_BONUS : FREE_BONUS;
            }

            endgame[colour] += 20;
            // Enemy king distance weighs four times as much as the own king's. A free pawn with
            // those distances at 4 and 2 has delta 180 + 80 - 10 = 250, which on row 9 adds 150 to
            // the flat 20.
            const int delta =
                bonus + 20 * king_distance(front, other_king) - 5 * king_distance(front, own_king);
            if (delta > 0) endgame[colour] += interpolate_by_rank(0, delta, row);
        }
    }
}

} // namespace engine
