/*
 * Answers whether a piece reaches a square by looking up the difference of the two square numbers
 * in tables built at compile time. The mask gives the piece bits that can cover that difference,
 * the increment the step to walk when a slider needs a clear path. Attack and check tests try each
 * listed piece of one side this way; the pin test walks the same steps outward from the king.
 */
#include "adapter/attacks.h"

#include <array>

namespace adapter {

namespace {

// Indexed by delta + 128.
struct DeltaTables {
    std::array<std::int8_t, 256> increment{};
    std::array<std::uint8_t, 256> mask{};
};

constexpr int KNIGHT_DELTAS[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
constexpr int DIAGONAL_STEPS[4] = {-17, -15, 15, 17};
constexpr int STRAIGHT_STEPS[4] = {-16, -1, 1, 16};

constexpr DeltaTables DELTAS = [] {
    DeltaTables t{};
    for (int step : DIAGONAL_STEPS)
        for (int k = 1; k <= 7; ++k) {
            // No diagonal multiple equals a straight one within seven steps, so neither loop
            // overwrites the other's step.
            t.increment[128 + k * step] = static_cast<std::int8_t>(step);
            t.mask[128 + k * step] |= BISHOP_BIT;
        }
    for (int step : STRAIGHT_STEPS)
        for (int k = 1; k <= 7; ++k) {
            t.increment[128 + k * step] = static_cast<std::int8_t>(step);
            t.mask[128 + k * step] |= ROOK_BIT;
        }
    for (int delta : KNIGHT_DELTAS)
        t.mask[128 + delta] |= KNIGHT_BIT;
    for (int step : DIAGONAL_STEPS)
        t.mask[128 + step] |= KING_BIT;
    for (int step : STRAIGHT_STEPS)
        t.mask[128 + step] |= KING_BIT;
    // Pawn bit 4 captures towards lower square numbers, bit 8 towards higher ones.
    t.mask[128 - 17] |= 4;
    t.mask[128 - 15] |= 4;
    t.mask[128 + 15] |= 8;
    t.mask[128 + 17] |= 8;
    return t;
}();

// Unit step of the line covering delta within seven steps, else 0.
int attack_increment(int delta) {
    if (delta < -128 || delta > 127) return 0;
    return DELTAS.increment[delta + 128];
}

// Piece bits that can attack across delta (pawn bits by capture direction).
int attack_mask(int delta) {
    if (delta < -128 || delta > 127) return 0;
    return DELTAS.mask[delta + 128];
}

} // namespace

bool piece_reaches_on(const std::uint8_t* square, int piece, int from, int to) {
    const int delta = to - from;
    const int bits = piece & attack_mask(delta); // none across a delta of 0
    if (bits == 0) return false;
    if ((bits & QUEEN_BITS) == 0) return true;
    // A slider's delta is a whole multiple of its step, so the walk lands exactly on the target:
    // delta 45 gives step 15 and tests from + 15 and from + 30. What stands on the target is not
    // tested.
    const int step = attack_increment(delta);
    for (int sq = from + step; sq != to; sq += step)
        if (square[sq] != EMPTY) return false;
    return true;
}

bool piece_reaches(const AdapterBoard& board, int piece, int from, int to) {
    return piece_reaches_on(board.square, piece, from, to);
}

bool square_attacked(const AdapterBoard& board, int square, int colour) {
    if (colour != BLACK && colour != WHITE) return false;
    for (int i = 0; i < board.list_size[colour]; ++i) {
        const int from = board.list[colour][i];
        if (piece_reaches(board, board.square[from], from, square)) return true;
    }
    return false;
}

bool king_attacked(const AdapterBoard& board, int colour) {
    const int king = king_square(board, colour);
    return king != 0 && square_attacked(board, king, other_colour(colour));
}

// A king's own move gives delta 0 and returns false here, so its safety needs a separate test.
bool leaves_pin_line(const AdapterBoard& board, int from, int to, int colour) {
    const int king = king_square(board, colour);
    if (king == 0) return false;
    const int step = attack_increment(from - king);
    if (step == 0) return false;
    for (int sq = king + step; sq != from; sq += step)
        if (board.square[sq] != EMPTY) return false;
    int sq = from + step;
    // Ends only at a non-empty square, so the board's border must not hold EMPTY.
    while (board.square[sq] == EMPTY)
        sq += step;
    const int pinner = board.square[sq];
    if (piece_colour(pinner) != other_colour(colour)) return false;
    const bool diagonal = (attack_mask(step) & BISHOP_BIT) != 0;
    if ((pinner & (diagonal ? BISHOP_BIT : ROOK_BIT)) == 0) return false;
    // Moving along the line or capturing the pinner keeps the step. With step 16 and from at king
    // + 32, king + 48 stays on the line, while king + 33 has increment 0 and leaves it.
    return attack_increment(to - king) != step;
}

} // namespace adapter
