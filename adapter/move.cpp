#include "adapter/move.h"

#include "adapter/board.h"

namespace adapter {

namespace {

constexpr std::uint8_t NO_SLOT = 255;

// Keeps the count of a piece's kind. A byte that is no piece (a board whose
// turn is unset gives piece_make such a code) has no count to keep: its kind
// is -1, which must not index the table.
void count_piece(AdapterBoard& board, int piece, int change) {
    const int kind = piece_kind(piece);
    if (kind >= 0) board.number[kind] = static_cast<std::uint8_t>(board.number[kind] + change);
}

// Takes the piece off sq; the last piece of its colour's list fills the slot.
void remove_piece(AdapterBoard& board, int sq) {
    const int piece = board.square[sq];
    const int colour = piece_colour(piece);
    if (piece == EMPTY || (colour != BLACK && colour != WHITE)) return;
    const int slot = board.pos[sq];
    const int last = board.list_size[colour] - 1;
    if (slot != NO_SLOT && last >= 0) {
        const int last_sq = board.list[colour][last];
        board.list[colour][slot] = static_cast<std::uint8_t>(last_sq);
        board.pos[last_sq] = static_cast<std::uint8_t>(slot);
        board.list[colour][last] = 0;
        board.list_size[colour] = static_cast<std::uint8_t>(last);
    }
    board.square[sq] = EMPTY;
    board.pos[sq] = NO_SLOT;
    count_piece(board, piece, -1);
    board.key ^= key_piece(piece, sq);
}

// Moves the piece from one square to an empty one, keeping its list slot.
void move_piece(AdapterBoard& board, int from, int to) {
    const int piece = board.square[from];
    const int slot = board.pos[from];
    board.square[from] = EMPTY;
    board.pos[from] = NO_SLOT;
    board.square[to] = static_cast<std::uint8_t>(piece);
    board.pos[to] = static_cast<std::uint8_t>(slot);
    board.list[piece_colour(piece)][slot] = static_cast<std::uint8_t>(to);
    board.key ^= key_piece(piece, from) ^ key_piece(piece, to);
}

// Puts a piece on an empty square in a given slot of its colour's list.
void place_piece(AdapterBoard& board, int sq, int piece, int slot) {
    board.square[sq] = static_cast<std::uint8_t>(piece);
    board.pos[sq] = static_cast<std::uint8_t>(slot);
    board.list[piece_colour(piece)][slot] = static_cast<std::uint8_t>(sq);
    count_piece(board, piece, +1);
    board.key ^= key_piece(piece, sq);
}

// Takes a piece off its square but leaves its list slot to be refilled.
void lift_piece(AdapterBoard& board, int sq) {
    const int piece = board.square[sq];
    board.square[sq] = EMPTY;
    board.pos[sq] = NO_SLOT;
    count_piece(board, piece, -1);
    board.key ^= key_piece(piece, sq);
}

} // namespace

AdapterMove move_make(int from, int to, int promotion) {
    const int from64 = sq_to_64(from);
    const int to64 = sq_to_64(to);
    if (from64 > 63 || to64 > 63 || promotion < 0 || promotion > 7) return NO_MOVE;
    return static_cast<AdapterMove>(to64 | (from64 << 6) | (promotion << 12));
}

int move_from(AdapterMove move) {
    return sq_from_64((move >> 6) & 63);
}

int move_to(AdapterMove move) {
    return sq_from_64(move & 63);
}

int move_promotion(AdapterMove move) {
    return (move >> 12) & 7;
}

int promotion_type_bits(int promotion) {
    switch (promotion) {
    case PROMOTE_KNIGHT: return KNIGHT_BIT;
    case PROMOTE_BISHOP: return BISHOP_BIT;
    case PROMOTE_ROOK: return ROOK_BIT;
    case PROMOTE_QUEEN: return QUEEN_BITS;
    default: return 0;
    }
}

void list_clear(AdapterMoveList& list) {
    list.count = 0;
}

bool list_add(AdapterMoveList& list, AdapterMove move) {
    if (list.count >= MOVE_LIST_SIZE) return false;
    list.move[list.count] = move;
    list.value[list.count] = 0;
    ++list.count;
    return true;
}

bool list_contains(const AdapterMoveList& list, AdapterMove move) {
    for (int i = 0; i < list.count; ++i)
        if (list.move[i] == move) return true;
    return false;
}

bool is_castling(AdapterMove move, const AdapterBoard& board) {
    if (move == NO_MOVE) return false;
    const int target = board.square[move_to(move)];
    return target != EMPTY && piece_colour(target) == board.turn;
}

bool is_capture(AdapterMove move, const AdapterBoard& board) {
    if (move == NO_MOVE) return false;
    const int to = move_to(move);
    if (board.ep_square != 0 && to == board.ep_square &&
        piece_is_pawn(board.square[move_from(move)]))
        return true;
    const int target = board.square[to];
    return target != EMPTY && piece_colour(target) == other_colour(board.turn);
}

void play_move(AdapterBoard& board, AdapterMove move) {
    const int me = board.turn;
    const int opp = other_colour(me);
    const int from = move_from(move);
    const int to = move_to(move);
    const int piece = board.square[from];
    const int old_ep = board.ep_square;

    board.turn = static_cast<std::uint8_t>(opp);
    board.key ^= key_turn();

    const int old_bits = castling_bits(board);
    if (piece_is_king(piece)) board.castle[me][0] = board.castle[me][1] = 0;
    for (int side = 0; side < 2; ++side) {
        if (board.castle[me][side] == from) board.castle[me][side] = 0;
        if (board.castle[opp][side] == to) board.castle[opp][side] = 0;
    }
    board.key ^= key_castle(old_bits ^ castling_bits(board));

    if (old_ep != 0) {
        board.key ^= key_ep(old_ep);
        board.ep_square = 0;
    }

    // An ep square is kept only when an enemy pawn could take, as the book
    // key requires.
    if (piece_is_pawn(piece) && (to - from == 32 || from - to == 32)) {
        const int enemy_pawn = pawn_of(opp);
        if (board.square[to - 1] == enemy_pawn || board.square[to + 1] == enemy_pawn) {
            board.ep_square = static_cast<std::uint8_t>((from + to) / 2);
            board.key ^= key_ep(board.ep_square);
        }
    }

    board.half_move_clock =
        piece_is_pawn(piece) ? 0 : static_cast<std::uint16_t>(board.half_move_clock + 1);
    if (me == BLACK) ++board.full_move_count;

    const int target = board.square[to];
    if (target != EMPTY && piece_colour(target) == me) {
        // Castling: the king lands on the g- or c-file, the rook beside it on
        // the f- or d-file; in Chess960 either may land where the other stood,
        // so both are lifted before either is placed.
        const int rank = sq_rank(from);
        const bool king_side = from < to;
        const int king_to = sq_make(king_side ? 6 : 2, rank);
        const int rook_to = sq_make(king_side ? 5 : 3, rank);
        const int king_slot = board.pos[from];
        const int rook_slot = board.pos[to];
        lift_piece(board, to);
        lift_piece(board, from);
        place_piece(board, king_to, piece, king_slot);
        place_piece(board, rook_to, target, rook_slot);
        return;
    }

    if (piece_is_pawn(piece) && old_ep != 0 && to == old_ep) {
        remove_piece(board, sq_ep_partner(to));
        board.half_move_clock = 0;
    } else if (target != EMPTY) {
        remove_piece(board, to);
        board.half_move_clock = 0;
    }

    const int promoted = promotion_type_bits(move_promotion(move));
    if (piece_is_pawn(piece) && promoted != 0) {
        const int slot = board.pos[from];
        lift_piece(board, from);
        place_piece(board, to, piece_make(promoted, me), slot);
    } else {
        move_piece(board, from, to);
    }
}

} // namespace adapter
