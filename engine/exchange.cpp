/*
 * Plays out the captures on one square without changing the board. Each side's attackers are
 * gathered in a list with the cheapest man last; the sides then capture in turn, taking men off
 * the end, until one has none left or prefers to stop. Sliders blocked by a man join a list only
 * when that man leaves, so the lists can grow while the recursion empties them. Pins are not
 * considered.
 */
#include "engine/exchange.h"

#include "engine/attacks.h"

namespace engine {

namespace {

// Attackers of one colour, kept so that the last entry is the cheapest man
// (lowest piece code). A colour has at most 16 men, each entering the list at
// most once, so the capacity is never reached; the guard keeps it so.
struct AttackerList {
    int count;
    int squares[MAX_PIECES_PER_SIDE + MAX_PAWNS_PER_SIDE];
    int codes[MAX_PIECES_PER_SIDE + MAX_PAWNS_PER_SIDE];
};
constexpr int ATTACKER_CAPACITY = MAX_PIECES_PER_SIDE + MAX_PAWNS_PER_SIDE;

struct Exchange {
    const EngineBoard* board;
    int target;
    AttackerList lists[2];
};

void attacker_insert(AttackerList& list, int square, int code) {
    if (list.count >= ATTACKER_CAPACITY) return;
    // After every entry with a code at least as high: equal codes keep insertion order.
    int position = 0;
    while (position < list.count && list.codes[position] >= code)
        position++;
    // Shifts from the end, so no entry is overwritten before it is copied.
    for (int i = list.count; i > position; i--) {
        list.squares[i] = list.squares[i - 1];
        list.codes[i] = list.codes[i - 1];
    }
    list.squares[position] = square;
    list.codes[position] = code;
    list.count++;
}

// Does nothing if the square is not listed, as for a pawn that moved straight ahead.
void attacker_remove_square(AttackerList& list, int square) {
    for (int i = 0; i < list.count; i++) {
        if (list.squares[i] != square) continue;
        for (int j = i + 1; j < list.count; j++) {
            list.squares[j - 1] = list.squares[j];
            list.codes[j - 1] = list.codes[j];
        }
        list.count--;
        return;
    }
}

// The slider that attacks the target through `square` once the man there has gone.
void add_hidden_attacker(Exchange& exchange, int square) {
    const int step = step_along_line[exchange.target - square + DELTA_OFFSET];
    if (step == 0) return;
    const int* cells = exchange.board->cells;
    // Walks away from the target. There is no bounds check: the loop relies on border cells
    // differing from EMPTY.
    int s = square - step;
    while (cells[s] == EMPTY)
        s -= step;
    const int code = cells[s];
    if ((code & slider_mask_of_step[step + SLIDER_STEP_OFFSET]) == 0) return;
    // The uncovered slider may belong to either side, so its own colour picks the list.
    if (code & WHITE_BIT) {
        attacker_insert(exchange.lists[WHITE], s, code);
    } else if (code & BLACK_BIT) {
        attacker_insert(exchange.lists[BLACK], s, code);
    }
}

void fill_attackers(Exchange& exchange, int colour) {
    const EngineBoard& board = *exchange.board;
    const int target = exchange.target;
    AttackerList& list = exchange.lists[colour];
    for (const int* p = board.piece_list[colour]; *p != 0; p++) {
        const int from = *p;
        const int code = board.cells[from];
        if ((attacker_mask[target - from + DELTA_OFFSET] & code) == 0) continue;
        // The mask tests geometry only; this walk rejects men whose path is blocked.
        const int step = step_any[target - from + DELTA_OFFSET];
        int s = from + step;
        while (s != target && board.cells[s] == EMPTY)
            s += step;
        if (s == target) attacker_insert(list, from, code);
    }
    // At most two pawns attack the target; they enter in pawn-list order.
    const int pawn = pawn_code(colour);
    const int behind = target - pawn_step(colour);
    const bool left = board.cells[behind - 1] == pawn;
    const bool right = board.cells[behind + 1] == pawn;
    if (left && right) {
        // The pawn inserted second ends up last and captures first, which decides whose line opens
        // first.
        const bool left_first = board.list_index[behind - 1] < board.list_index[behind + 1];
        attacker_insert(list, left_first ? behind - 1 : behind + 1, pawn);
        attacker_insert(list, left_first ? behind + 1 : behind - 1, pawn);
    } else if (left) {
        attacker_insert(list, behind - 1, pawn);
    } else if (right) {
        attacker_insert(list, behind + 1, pawn);
    }
}

// Best result for `colour` when it may capture a man worth `victim_value`; 0 if it cannot or
// declines.
int exchange_reply(Exchange& exchange, int colour, int victim_value) {
    AttackerList& list = exchange.lists[colour];
    if (list.count == 0) return 0;
    list.count--;
    // Copied out because add_hidden_attacker may reuse the freed slot.
    const int square = list.squares[list.count];
    const int code = list.codes[list.count];
    add_hidden_attacker(exchange, square);
    // Ends the line: a king that takes a rook on a guarded square scores 500 - 10000, so that
    // capture is declined.
    if (victim_value == VALUE_KING) return VALUE_KING;
    int gain = victim_value;
    int value = piece_value(code);
    // A capturing pawn promotes here: it gains 900 more, but a queen now stands to be lost.
    if ((code & PAWN_BITS) && is_last_rank[exchange.target]) {
        gain += VALUE_QUEEN - VALUE_PAWN;
        value = VALUE_QUEEN;
    }
    const int result = gain - exchange_reply(exchange, colour ^ 1, value);
    // A queen taking a guarded knight gives 325 - 1000 = -675, so the side stops and scores 0.
    return result > 0 ? result : 0;
}

} // namespace

int exchange_value(int move, const EngineBoard& board) {
    const uint16_t m = static_cast<uint16_t>(move);
    const int from = move_from(m);
    const int to = move_to(m);
    const int kind = move_kind(m);
    const int mover = board.cells[from];
    const int colour = (mover & WHITE_BIT) ? WHITE : BLACK;

    Exchange exchange;
    exchange.board = &board;
    exchange.target = to;
    exchange.lists[WHITE].count = 0;
    exchange.lists[BLACK].count = 0;

    int man_value = piece_value(mover);
    if (kind == MOVE_PROMOTION) man_value = piece_value(promotion_code(m, to));

    // The mover still stands on the board, so fill_attackers cannot see past it.
    add_hidden_attacker(exchange, from);
    int gain = piece_value(board.cells[to]);
    if (kind == MOVE_PROMOTION) gain += man_value - VALUE_PAWN;
    if (kind == MOVE_EN_PASSANT) {
        // The destination is empty, so the pawn's value is added here and the line through its
        // square opened.
        gain += VALUE_PAWN;
        add_hidden_attacker(exchange, to ^ 16);
    }
    fill_attackers(exchange, colour ^ 1);
    if (exchange.lists[colour ^ 1].count == 0) return gain;
    fill_attackers(exchange, colour);
    attacker_remove_square(exchange.lists[colour], from);
    // The first move is not optional, so the result can be negative: rook takes guarded pawn is
    // 100 - 500 = -400.
    return gain - exchange_reply(exchange, colour ^ 1, man_value);
}

} // namespace engine
