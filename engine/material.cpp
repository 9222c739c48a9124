// Material analysis, the material table and the endgame recognizers.
#include "engine/material.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/options.h"
#include "engine/pawns.h"
#include "engine/util.h"

namespace engine {

namespace {

// Must stay a power of two: the mask picks the slot from the low 8 bits of the material key.
constexpr int MATERIAL_TABLE_SIZE = 256;
constexpr int MATERIAL_TABLE_MASK = MATERIAL_TABLE_SIZE - 1;

// Every search thread caches its own material records.
thread_local MaterialRecord* material_table = nullptr;
// In 256ths, so 256 leaves the values unscaled. It is shared by the threads, and cached records
// hold sums that are already weighted, so a new weight needs cleared tables.
int material_weight = 256;

// Men of one colour by type, king not counted.
struct SideCounts {
    int pawns, knights, bishops, rooks, queens;
    int minors() const { return knights + bishops; }
    // Strength in units of one minor piece: rook 2, queen 4. maj() counts in rooks instead, with a
    // queen as 2. Pawns enter neither.
    int tot() const { return minors() + 2 * rooks + 4 * queens; }
    int maj() const { return rooks + 2 * queens; }
    int pieces() const { return knights + bishops + rooks + queens; }
};

// Relies on each black kind following its white one directly and on WHITE being 0 and BLACK 1.
SideCounts side_counts(const EngineBoard& board, int colour) {
    const int* k = board.count_by_kind;
    return SideCounts{k[KIND_WHITE_PAWN + colour], k[KIND_WHITE_KNIGHT + colour],
                      k[KIND_WHITE_BISHOP + colour], k[KIND_WHITE_ROOK + colour],
                      k[KIND_WHITE_QUEEN + colour]};
}

// Exact men (pawns, knights, bishops, rooks, queens) of White, then Black,
// that each recognizer code requires.
struct RecognizerRow {
    uint8_t code;
    uint8_t white[5];
    uint8_t black[5];
};

// No two rows ask for the same men, so at most one can match and their order does not matter.
// Unequal balances come in mirrored pairs, one for each colour.
constexpr RecognizerRow RECOGNIZER_ROWS[] = {
    {RECOGNIZER_K_K, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOGNIZER_KB_K, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOGNIZER_K_KB, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},
    {RECOGNIZER_KN_K, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOGNIZER_K_KN, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
    {RECOGNIZER_KP_K, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOGNIZER_K_KP, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
    {RECOGNIZER_KQ_KQ, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
    {RECOGNIZER_KQ_KP, {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}},
    {RECOGNIZER_KP_KQ, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 1}},
    {RECOGNIZER_KR_KR, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
    {RECOGNIZER_KR_KP, {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}},
    {RECOGNIZER_KP_KR, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}},
    {RECOGNIZER_KB_KB, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
    {RECOGNIZER_KB_KP, {0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}},
    {RECOGNIZER_KP_KB, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},
    {RECOGNIZER_KBP_K, {1, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOGNIZER_K_KBP, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}},
    {RECOGNIZER_KN_KN, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}},
    {RECOGNIZER_KN_KP, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}},
    {RECOGNIZER_KP_KN, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
    {RECOGNIZER_KNP_K, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOGNIZER_K_KNP, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}},
    {RECOGNIZER_KRP_KR, {1, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
    {RECOGNIZER_KR_KRP, {0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}},
    {RECOGNIZER_KBP_KB, {1, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
    {RECOGNIZER_KB_KBP, {0, 0, 1, 0, 0}, {1, 0, 1, 0, 0}},
};

bool counts_match(const SideCounts& side, const uint8_t want[5]) {
    return side.pawns == want[0] && side.knights == want[1] && side.bishops == want[2] &&
           side.rooks == want[3] && side.queens == want[4];
}

// The counts must agree exactly: one extra man on either side gives RECOGNIZER_NONE.
uint8_t find_recognizer(const SideCounts& white, const SideCounts& black) {
    for (const RecognizerRow& row : RECOGNIZER_ROWS)
        if (counts_match(white, row.white) && counts_match(black, row.black)) return row.code;
    return RECOGNIZER_NONE;
}

// Scale factor of `side` against `other`, in sixteenths.
uint8_t scale_factor(const SideCounts& side, const SideCounts& other) {
    // 16 keeps the full score. Two pawns are enough for that, whatever the pieces.
    if (side.pawns >= 2) return 16;
    if (side.pawns == 1) {
        // The opponent may give up a piece for the last pawn. A lone minor or two knights could
        // not force mate afterwards, so these cases drop to 4.
        const bool weakest = side.tot() == 1 || (side.knights == 2 && side.tot() == 2);
        if (other.minors() > 0) {
            if (weakest) return 4;
            return side.tot() <= other.tot() && side.maj() <= 2 ? 8 : 16;
        }
        if (other.rooks > 0) {
            if (weakest) return 4;
            // Against rooks without minors, equal strength still counts in full: rook and pawn
            // against rook compares 2 < 2 and gives 16. Where the opponent has a minor the test
            // above is <=, so rook and pawn against two minors gives 8.
            return side.tot() < other.tot() && side.maj() <= 2 ? 8 : 16;
        }
        return 16;
    }
    if (side.tot() == 1) return 0;
    // Two knights cannot force mate against a bare king. With an enemy pawn left, which can spare
    // the defender from stalemate, a small chance of 1 remains.
    if (side.tot() == 2 && side.knights == 2) return other.pieces() == 0 && other.pawns > 0 ? 1 : 0;
    if (side.tot() == 2 && side.bishops == 2 && other.tot() == 1 && other.knights == 1) return 8;
    // Without pawns a lead of at least two minors is needed: rook against bishop leads by 1 and
    // gives 2, queen against rook leads by 2 and gives 16. More than two rooks' worth of heavy
    // pieces also gives 16.
    return side.tot() - other.tot() < 2 && side.maj() <= 2 ? 2 : 16;
}

uint8_t colour_flags_of(const SideCounts& side, const SideCounts& other) {
    uint8_t flags = 0;
    // Also true with no bishop at all, so a side with nothing but pawns can get the bishop flags.
    const bool only_bishops = side.knights == 0 && side.rooks == 0 && side.queens == 0;
    if (side.pawns >= 1 && only_bishops) flags |= COLOUR_BISHOPS_AND_PAWNS;
    if (side.pawns >= 1 && only_bishops && side.bishops <= 1 && other.pieces() > 0)
        flags |= COLOUR_BISHOP_PAWNS;
    if (side.knights == 1 && side.pawns == 1 && side.bishops == 0 && side.rooks == 0 &&
        side.queens == 0 && other.pieces() > 0)
        flags |= COLOUR_KNIGHT_PAWN;
    // The flag goes to the side whose king is exposed, not to the attacker. pieces() includes the
    // queen, so she needs just one companion.
    if (other.queens >= 1 && other.pieces() >= 2) flags |= COLOUR_KING_IN_DANGER;
    return flags;
}

int16_t to_int16(int value) {
    // Only extreme weights with many promoted pieces leave 16 bits; keep the sign.
    return static_cast<int16_t>(std::clamp(value, -32767, 32767));
}

int king_distance(int a, int b) {
    return distance_table[a - b + DELTA_OFFSET];
}
// Gives 0 for a1 and 1 for a8. Mirroring the files swaps the two values for all squares alike, so
// comparing two squares of one normalized list stays valid.
int square_colour(int square) {
    return (file_of(square) + rank_of(square)) & 1;
}
int step_between(int from, int to) {
    return step_along_line[to - from + DELTA_OFFSET];
}

// Whether the colour has a bishop on a square of the given square colour.
bool has_bishop_on_colour(const EngineBoard& board, int colour, int wanted) {
    const int code = colour == WHITE ? WHITE_BISHOP : BLACK_BISHOP;
    // Starts at 1 because entry 0 of the piece list is the king.
    for (int i = 1; i < board.piece_count[colour]; i++) {
        const int square = board.piece_list[colour][i];
        if (board.cells[square] == code && square_colour(square) == wanted) return true;
    }
    return false;
}

// Squares of one side's men and the other's, seen as if the pawn side were
// White with its first pawn on files a..d. t is 0 when the pawn side moves.
// Each recognizer first checks the number of men it expects: a material
// record that came from another balance through a lock collision must not
// send it past the men that are really there.
struct NormalizedList {
    int squares[10];
    int count;
    int t;
};

NormalizedList normalized_list(const EngineBoard& board, int pawn_colour) {
    NormalizedList list{};
    const int colours[2] = {pawn_colour, pawn_colour ^ 1};
    for (int colour : colours) {
        // Recognized endgames hold at most three men a side; the bound keeps
        // any other caller inside the array.
        for (int i = 0; i < board.piece_count[colour] && list.count < 10; i++)
            list.squares[list.count++] = board.piece_list[colour][i];
        for (int i = 0; i < board.pawn_count[colour] && list.count < 10; i++)
            list.squares[list.count++] = board.pawn_list[colour][i];
    }
    int flip = 0;
    // Board files run from 4 to 11, and XOR 15 maps 11 to 4 and 8 to 7. A black pawn on g2 (0x5A)
    // gets both flips and becomes 0xA5, b7, so the tests below need only pawns that move up the
    // board.
    if ((board.pawn_list[pawn_colour][0] & 15) >= 8) flip ^= 15;
    if (pawn_colour == BLACK) flip ^= 0xF0;
    for (int i = 0; i < list.count; i++)
        list.squares[i] ^= flip;
    list.t = board.side_to_move == pawn_colour ? 0 : 1;
    return list;
}

constexpr int sq(int file, int rank) {
    return square_at(file, rank);
}
constexpr int FILE_A = 0, FILE_B = 1, FILE_C = 2, FILE_D = 3;
constexpr int A7 = sq(0, 6), B7 = sq(1, 6), C7 = sq(2, 6), D7 = sq(3, 6), E7 = sq(4, 6),
              G7 = sq(6, 6), H7 = sq(7, 6);
constexpr int A8 = sq(0, 7), B8 = sq(1, 7), C8 = sq(2, 7), D8 = sq(3, 7), E8 = sq(4, 7);

int promotion_square(int pawn) {
    return sq(file_of(pawn), 7);
}
int rank_number(int square) {
    return rank_of(square) + 1;
}

// King and queen against king and pawn on its seventh rank; list A, P, D, queen.
bool queen_v_pawn_draw(const NormalizedList& l) {
    if (l.count != 4) return false;
    const int a = l.squares[0], p = l.squares[1], d = l.squares[2], queen = l.squares[3];
    const int t = l.t;
    int limit;
    if (p == A7) {
        if (a == B7 || a == B8) {
            limit = t == 0 ? 3 : 4;
        } else if (a == A8 || ((a == C7 || a == C8) && queen != A8)) {
            limit = 4;
            // With the queen's side to move, this limit is trusted only while the queen stands on
            // the b-file; otherwise no draw is claimed.
            if (t == 1 && file_of(queen) != FILE_B) return false;
        } else {
            return false;
        }
    } else if (p == C7) {
        // The pawn is pinned when the step from queen to pawn continues to the king, as with queen
        // f4, pawn c7, king b8. That raises the limit by one: with the queen to move it is 3 + 1 -
        // 0 = 4, and her king must be at least 5 steps from c8.
        const int pin = step_between(queen, C7) == step_between(C7, a) ? 1 : 0;
        const int mover = t == 0 ? 1 : 0;
        if (a == C8) {
            limit = 5 - mover;
        } else if (a == B7 || a == B8) {
            limit = 3 + pin - mover;
        } else if (a == D7 || a == D8) {
            limit = 4 + pin - mover;
        } else if ((a == A7 || a == A8) && queen != C8) {
            limit = 3;
            if (t == 1 && file_of(queen) != FILE_B) return false;
        } else if ((a == E7 || a == E8) && queen != C8) {
            limit = 4;
            if (t == 1 && file_of(queen) != FILE_D) return false;
        } else {
            return false;
        }
    } else {
        return false;
    }
    return king_distance(d, promotion_square(p)) > limit;
}

// King and rook against king and pawn; list A, P, D, rook.
bool rook_v_pawn_draw(const NormalizedList& l) {
    if (l.count != 4) return false;
    const int a = l.squares[0], p = l.squares[1], d = l.squares[2], rook = l.squares[3];
    const int q8 = promotion_square(p);
    const int near = king_distance(a, p);
    // A king two files from its pawn counts as near enough, but with the rook's side to move only
    // if the rook stands on the file between them. Any greater distance claims no draw.
    if (near == 2 && std::abs(rank_of(a) - rank_of(p)) <= 1) {
        if (l.t == 1 && file_of(rook) != (file_of(a) + file_of(p)) / 2) return false;
    } else if (near != 1) {
        return false;
    }
    // A race count: the moves the pawn and its king need to the promotion square, compared with
    // the rook's king. Pawn b5 and king c6 give 3 + 2 = 5; a badly placed rook and the pawn's side
    // to move lower that to 3, so the rook's king must be at least 4 steps from b8.
    int limit = king_distance(p, q8) + king_distance(a, q8);
    // A king on the promotion square or right before the pawn has to step aside, which costs a
    // move. Before a rook pawn, no draw is claimed at all.
    if (a == q8) limit++;
    if (a == p + 16) {
        if (file_of(p) == FILE_A) return false;
        limit++;
    }
    // A rook that is neither on the pawn's file nor on the eighth rank still has to get there,
    // which costs its side a move.
    if (file_of(rook) != file_of(p) && rank_of(rook) != 7) limit--;
    if (l.t == 0) limit--;
    return king_distance(d, q8) > limit;
}

// The defending bishop controls the pawn's path unless its own king blocks
// the diagonal; other men are ignored.
bool bishop_controls_path(int bishop, int defending_king, int pawn) {
    const int q8 = promotion_square(pawn);
    for (int target = pawn + 16; target <= q8; target += 16) {
        if (bishop == target) return true;
        const int step = step_between(bishop, target);
        if (step == 15 || step == 17 || step == -15 || step == -17) {
            int square = bishop + step;
            // The walk must end, because step was taken from the bishop towards target. Meeting
            // the defending king earlier means the diagonal is blocked; the next square of the
            // path is then tried.
            while (square != target && square != defending_king)
                square += step;
            if (square == target) return true;
        }
    }
    return false;
}

// King and bishop against king and pawn; list A, P, D, bishop.
bool bishop_v_pawn_draw(const NormalizedList& l) {
    return l.count == 4 && bishop_controls_path(l.squares[3], l.squares[2], l.squares[1]);
}

// King, bishop and pawn against king and bishop; list A, own bishop, P, D, bishop.
bool bishop_pawn_v_bishop_draw(const NormalizedList& l) {
    if (l.count != 5) return false;
    // Bishops on the same square colour could contest the path, so only opposite ones go on to the
    // test.
    if (square_colour(l.squares[1]) == square_colour(l.squares[4])) return false;
    return bishop_controls_path(l.squares[4], l.squares[3], l.squares[2]);
}

// King and knight against king and pawn; list A, P, D, knight.
bool knight_v_pawn_draw(const NormalizedList& l) {
    if (l.count != 4) return false;
    const int p = l.squares[1], knight = l.squares[3];
    int last = promotion_square(p);
    // For a rook pawn the corner does not count as a stop, so the knight must hold a square before
    // it. With the pawn on a7 the loop has nothing to test and the result is false.
    if (file_of(p) == FILE_A) last -= 16;
    for (int target = p + 16; target <= last; target += 16)
        if (knight == target || (attacker_mask[target - knight + DELTA_OFFSET] & KNIGHT_BIT))
            return true;
    return false;
}

// King, knight and pawn against king; list A, knight, P, D.
bool knight_pawn_v_king_draw(const NormalizedList& l) {
    // On a7 the pawn cannot be freed once the defending king is on or next to a8. A pawn further
    // back is not claimed.
    return l.count == 4 && l.squares[2] == A7 && king_distance(l.squares[3], A8) <= 1;
}

// King, rook and pawn against king and rook; list A, R, P, D, r.
bool rook_pawn_v_rook_draw(const NormalizedList& l) {
    if (l.count != 5) return false;
    const int a = l.squares[0], rook = l.squares[1], p = l.squares[2], d = l.squares[3],
              defender = l.squares[4];
    const int q8 = promotion_square(p);
    // The pawn is on files a to d after mirroring, so a rook on a higher file checks from the
    // longer side.
    if (d == q8 && file_of(defender) > file_of(p)) return true;
    if (file_of(d) == file_of(p) && rank_of(d) > rank_of(p)) return true;
    // The attacking rook is stuck in front of its own pawn while the defender holds it from
    // behind. The attacking king must also be far enough away: 3 steps if the defending rook is on
    // rank 4 or above, else 2.
    if (rook == q8 && rank_number(p) == 7 && file_of(defender) == file_of(p) &&
        (d == G7 || d == H7)) {
        const int needed = rank_number(defender) >= 4 ? 3 : 2;
        if (king_distance(a, p) >= needed) return true;
    }
    return false;
}

// King and pawn against king; list A, P, D.
bool king_pawn_v_king_draw(const NormalizedList& l) {
    if (l.count != 3) return false;
    const int a = l.squares[0], p = l.squares[1], d = l.squares[2];
    const int t = l.t;
    const int rank = rank_number(p);
    if (d == p + 16) {
        if (rank <= 6) return true;
        // These are the two squares diagonally behind the pawn. With pawn e7, king d6 and the
        // defender on e8, the side to move decides: the pawn's side can only stalemate or lose the
        // pawn, while the defender would have to give way.
        const bool behind = a == p - 15 || a == p - 17;
        if (t == 0 ? behind : !behind) return true;
    } else if (d == p + 32) {
        if (rank <= 5) return true;
        if (rank == 6) {
            if (t == 1) return true;
            if (a != p - 1 && a != p + 1) return true;
        }
    } else if (a == p - 1 || a == p + 1 ||
               ((a == p + 15 || a == p + 16 || a == p + 17) && rank <= 4)) {
        // Direct opposition: the defending king stands two rows above the attacking one, and the
        // attacker has to move.
        if (t == 0 && d == a + 32) return true;
    }
    if (file_of(p) == FILE_A) {
        if (king_distance(d, A8) <= 1) return true;
        // The attacking king is shut in on the rook file by a king on the c-file. With the pawn on
        // a2 that king must be on c4 or higher, with the pawn on a5 on c6 or higher.
        if (file_of(a) == FILE_A && file_of(d) == FILE_C && rank_number(d) > std::max(rank, 3))
            return true;
    }
    return false;
}

// King, bishop and pawn against king; list A, bishop, P, D.
bool bishop_rook_pawn_draw(const NormalizedList& l) {
    if (l.count != 4) return false;
    const int bishop = l.squares[1], p = l.squares[2], d = l.squares[3];
    if (file_of(p) != FILE_A) return false;
    const int q8 = promotion_square(p);
    // The bishop cannot attack the corner, so a king on or beside it cannot be driven out.
    return king_distance(d, q8) <= 1 && square_colour(bishop) != square_colour(q8);
}

// The heuristic recognizer test of a code, or false for codes without one.
bool recognizer_says_draw(const EngineBoard& board, int code) {
    // The colour passed on is that of the side with the pawn, so it is BLACK where the code names
    // the pawn second. KP_K and KBP_K with their mirrors give false here, as recognized_draw
    // handles them.
    switch (code) {
    case RECOGNIZER_KQ_KP: return queen_v_pawn_draw(normalized_list(board, BLACK));
    case RECOGNIZER_KP_KQ: return queen_v_pawn_draw(normalized_list(board, WHITE));
    case RECOGNIZER_KR_KP: return rook_v_pawn_draw(normalized_list(board, BLACK));
    case RECOGNIZER_KP_KR: return rook_v_pawn_draw(normalized_list(board, WHITE));
    case RECOGNIZER_KB_KP: return bishop_v_pawn_draw(normalized_list(board, BLACK));
    case RECOGNIZER_KP_KB: return bishop_v_pawn_draw(normalized_list(board, WHITE));
    case RECOGNIZER_KBP_KB: return bishop_pawn_v_bishop_draw(normalized_list(board, WHITE));
    case RECOGNIZER_KB_KBP: return bishop_pawn_v_bishop_draw(normalized_list(board, BLACK));
    case RECOGNIZER_KN_KP: return knight_v_pawn_draw(normalized_list(board, BLACK));
    case RECOGNIZER_KP_KN: return knight_v_pawn_draw(normalized_list(board, WHITE));
    case RECOGNIZER_KNP_K: return knight_pawn_v_king_draw(normalized_list(board, WHITE));
    case RECOGNIZER_K_KNP: return knight_pawn_v_king_draw(normalized_list(board, BLACK));
    case RECOGNIZER_KRP_KR: return rook_pawn_v_rook_draw(normalized_list(board, WHITE));
    case RECOGNIZER_KR_KRP: return rook_pawn_v_rook_draw(normalized_list(board, BLACK));
    default: return false;
    }
}

} // namespace

void material_table_init(int material_percent) {
    material_table_attach();
    material_weight = weight_from_percent(material_percent);
}

// Must run on each thread before its first material_probe, which uses the pointer unchecked. A
// second call keeps the array and just empties it.
void material_table_attach() {
    if (material_table == nullptr)
        material_table =
            static_cast<MaterialRecord*>(my_malloc(sizeof(MaterialRecord) * MATERIAL_TABLE_SIZE));
    std::memset(material_table, 0, sizeof(MaterialRecord) * MATERIAL_TABLE_SIZE);
}

void material_table_detach() {
    std::free(material_table);
    // The null lets a later attach allocate again. The pointer is per thread, so each thread can
    // free only its own array.
    material_table = nullptr;
}

MaterialRecord material_compute(const EngineBoard& board) {
    const SideCounts white = side_counts(board, WHITE);
    const SideCounts black = side_counts(board, BLACK);
    MaterialRecord record{};
    record.lock = static_cast<uint32_t>(board.material_hash_key >> 32);
    record.recognizer = find_recognizer(white, black);

    // The flag marks balances that recognized_draw can decide. With a pawn, rook or queen these
    // are only KP_K, KBP_K and their mirrors; without them, at most one minor in all, or a bishop
    // on each side.
    const bool heavy_or_pawn =
        white.rooks + white.queens + white.pawns + black.rooks + black.queens + black.pawns > 0;
    const int code = record.recognizer;
    if (heavy_or_pawn) {
        if (code == RECOGNIZER_KP_K || code == RECOGNIZER_K_KP || code == RECOGNIZER_KBP_K ||
            code == RECOGNIZER_K_KBP)
            record.flags |= MATERIAL_RECOGNIZABLE;
    } else if (code == RECOGNIZER_KB_KB || white.minors() + black.minors() < 2) {
        record.flags |= MATERIAL_RECOGNIZABLE;
    }
    // Counts cannot tell square colours, so this only says that opposite bishops are possible; the
    // bishops' squares still need a look.
    if (white.bishops == 1 && black.bishops == 1 &&
        white.knights + white.rooks + white.queens == 0 &&
        black.knights + black.rooks + black.queens == 0 && std::abs(white.pawns - black.pawns) <= 2)
        record.flags |= MATERIAL_OPPOSITE_BISHOPS;

    record.scale[WHITE] = scale_factor(white, black);
    record.scale[BLACK] = scale_factor(black, white);
    // scale_factor alone would leave these two balances at 2.
    if (code == RECOGNIZER_KQ_KQ || code == RECOGNIZER_KR_KR)
        record.scale[WHITE] = record.scale[BLACK] = 0;

    record.colour_flags[WHITE] = colour_flags_of(white, black);
    record.colour_flags[BLACK] = colour_flags_of(black, white);

    // The full set of 8 minors, 4 rooks and 2 queens weighs 8 + 8 + 8 = 24 and gives phase 0.
    // Promotions can exceed that, hence the clamp. Without queens the phase is 8, which becomes
    // (2048 + 12) / 24 = 85 on the scale to 256.
    int phase = 24 - (white.minors() + black.minors()) - 2 * (white.rooks + black.rooks) -
                4 * (white.queens + black.queens);
    phase = std::max(phase, 0);
    record.phase = static_cast<int16_t>((phase * 256 + 12) / 24);

    const int pieces = 325 * (white.minors() - black.minors()) + 500 * (white.rooks - black.rooks) +
                       1000 * (white.queens - black.queens);
    // Each side without two bishops loses 50, so the terms cancel unless just one side has the
    // pair.
    int bishop_pair = 0;
    if (white.bishops < 2) bishop_pair -= 50;
    if (black.bishops < 2) bishop_pair += 50;
    const int pawns = white.pawns - black.pawns;
    // Positive values favour White. One extra white pawn at weight 256 gives 80 in the opening and
    // 90 in the endgame.
    record.opening = to_int16((pieces + bishop_pair + 80 * pawns) * material_weight / 256);
    record.endgame = to_int16((pieces + bishop_pair + 90 * pawns) * material_weight / 256);
    return record;
}

MaterialRecord material_probe(const EngineBoard& board) {
    MaterialRecord& slot = material_table[board.material_hash_key & MATERIAL_TABLE_MASK];
    // Key bits 8 to 31 enter neither index nor lock, so different balances can share a record. A
    // mismatch overwrites the slot; the caller gets a copy that later probes cannot change.
    if (slot.lock == static_cast<uint32_t>(board.material_hash_key >> 32)) return slot;
    slot = material_compute(board);
    return slot;
}

// The scales come in from the caller and are only lowered, through min. They count in sixteenths,
// so 1 leaves a trace of the score and 0 none.
void apply_draw_rules(const EngineBoard& board, const MaterialRecord& material,
                      const PawnRecord& pawns, int scale[2]) {
    for (int side = WHITE; side <= BLACK; side++) {
        const int other = side ^ 1;
        const int other_king = board.piece_list[other][0];
        const int flags = material.colour_flags[side];
        const int lone = pawns.lone_file_pawn[side];
        int lowered = scale[side];
        if (flags & COLOUR_BISHOPS_AND_PAWNS) {
            const int file = lone & 15;
            if (lone != 0 && (file == 4 || file == 11)) {
                // On the a-file (4) White's promotion square is 11 * 16 + 4 = 180, a8. The score
                // drops to 0 when the enemy king is on or next to it and no bishop of the pawn
                // side can reach its colour.
                const int promotion = (side == WHITE ? 11 : 4) * 16 + file;
                if (king_distance(other_king, promotion) <= 1 &&
                    !has_bishop_on_colour(board, side, square_colour(promotion)))
                    lowered = std::min(lowered, 0);
            }
        }
        if (flags & COLOUR_BISHOP_PAWNS) {
            // The defending king stands on the pawn's file in front of it.
            // Both rows are counted from the pawn side (the lone-file square
            // already is), so the rule treats both colours alike.
            if (lone != 0 && (other_king & 15) == (lone & 15) &&
                (lone >> 4) < relative_rank(other_king, side) &&
                !has_bishop_on_colour(board, side, square_colour(other_king)))
                lowered = std::min(lowered, 1);
        }
        // Exactly one knight and one pawn. The pawn may be no further than its sixth rank (row 9):
        // with a white pawn on e4 and the black king on e6, rows 7 and 9, the scale falls to 1.
        if (flags & COLOUR_KNIGHT_PAWN) {
            const int pawn = board.pawn_list[side][0];
            if ((pawn & 15) == (other_king & 15) &&
                relative_rank(other_king, side) > relative_rank(pawn, side) &&
                relative_rank(pawn, side) <= 9)
                lowered = std::min(lowered, 1);
        }
        scale[side] = lowered;
    }
    if (recognizer_says_draw(board, material.recognizer)) {
        scale[WHITE] = std::min(scale[WHITE], 1);
        scale[BLACK] = std::min(scale[BLACK], 1);
    }
}

bool recognized_draw(const EngineBoard& board) {
    // The count includes both kings. The largest balance decided here, king, bishop and pawn
    // against king, has four men, so bigger positions skip the table lookup.
    if (board.men_total >= 5) return false;
    const MaterialRecord material = material_probe(board);
    if (!(material.flags & MATERIAL_RECOGNIZABLE)) return false;
    switch (material.recognizer) {
    case RECOGNIZER_K_K:
    case RECOGNIZER_KB_K:
    case RECOGNIZER_K_KB:
    case RECOGNIZER_KN_K:
    case RECOGNIZER_K_KN: return true;
    case RECOGNIZER_KP_K: return king_pawn_v_king_draw(normalized_list(board, WHITE));
    case RECOGNIZER_K_KP: return king_pawn_v_king_draw(normalized_list(board, BLACK));
    case RECOGNIZER_KB_KB: {
        const int white_bishop = board.piece_list[WHITE][1],
                  black_bishop = board.piece_list[BLACK][1];
        // With both bishops on one square colour neither side can give mate. The bishops are at
        // index 1, right behind the kings.
        return square_colour(white_bishop) == square_colour(black_bishop);
    }
    case RECOGNIZER_KBP_K: return bishop_rook_pawn_draw(normalized_list(board, WHITE));
    case RECOGNIZER_K_KBP: return bishop_rook_pawn_draw(normalized_list(board, BLACK));
    default: return false;
    }
}

} // namespace engine
