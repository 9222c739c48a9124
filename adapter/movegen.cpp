#include "adapter/movegen.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "adapter/attacks.h"
#include "adapter/options.h"

namespace adapter {

namespace {

constexpr int KNIGHT_STEPS[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
constexpr int KING_STEPS[8] = {-17, -16, -15, -1, 1, 15, 16, 17};
constexpr int BISHOP_STEPS[4] = {-17, -15, 15, 17};
constexpr int ROOK_STEPS[4] = {-16, -1, 1, 16};

constexpr int PROMOTION_ORDER[4] = {PROMOTE_KNIGHT, PROMOTE_BISHOP, PROMOTE_ROOK, PROMOTE_QUEEN};

// Room for every pseudo-legal move of sixteen men (fifteen queens and a king
// make at most 415), so the legal moves are always filtered from the whole
// set even where the pseudo-legal list of MOVE_LIST_SIZE would be cut short.
constexpr int GENERATION_CAPACITY = 512;

struct MoveSink {
    AdapterMove move[GENERATION_CAPACITY];
    int count;
};

void sink_add(MoveSink& list, AdapterMove move) {
    if (list.count < GENERATION_CAPACITY) list.move[list.count++] = move;
}

void add_pawn_move(MoveSink& list, int from, int to) {
    const int rank = sq_rank(to);
    if (rank == 0 || rank == 7) {
        for (int promotion : PROMOTION_ORDER)
            sink_add(list, move_make(from, to, promotion));
    } else {
        sink_add(list, move_make(from, to, PROMOTE_NONE));
    }
}

void pawn_moves(MoveSink& list, const AdapterBoard& board, int from, int me) {
    const int opp = other_colour(me);
    const int forward = me == WHITE ? 16 : -16;
    const int start_rank = me == WHITE ? 1 : 6;
    for (int side : {-1, 1}) {
        const int to = from + forward + side;
        const int target = board.square[to];
        if ((board.ep_square != 0 && to == board.ep_square) ||
            (target != EMPTY && piece_colour(target) == opp))
            add_pawn_move(list, from, to);
    }
    const int one = from + forward;
    if (board.square[one] != EMPTY) return;
    add_pawn_move(list, from, one);
    if (sq_rank(from) == start_rank && board.square[one + forward] == EMPTY)
        sink_add(list, move_make(from, one + forward, PROMOTE_NONE));
}

void step_moves(MoveSink& list, const AdapterBoard& board, int from, int opp,
                const int (&steps)[8]) {
    for (int step : steps) {
        const int target = board.square[from + step];
        if (target == EMPTY || piece_colour(target) == opp)
            sink_add(list, move_make(from, from + step, PROMOTE_NONE));
    }
}

template <int N>
void slide_moves(MoveSink& list, const AdapterBoard& board, int from, int opp,
                 const int (&steps)[N]) {
    for (int step : steps) {
        int to = from + step;
        while (board.square[to] == EMPTY) {
            sink_add(list, move_make(from, to, PROMOTE_NONE));
            to += step;
        }
        if (piece_colour(board.square[to]) == opp)
            sink_add(list, move_make(from, to, PROMOTE_NONE));
    }
}

// Castling with the rook on rook_sq: the king's path up to its target must be
// free (or hold that rook) and unattacked, the rook's path up to its target
// free (or hold the king). Both targets lie on the back rank, so each walk
// ends there.
void castle_move(MoveSink& list, const AdapterBoard& board, int me, int side) {
    const int rook_sq = board.castle[me][side];
    if (rook_sq == 0) return;
    const int king = king_square(board, me);
    const int rank = me == WHITE ? 0 : 7;
    if (king == 0 || sq_rank(king) != rank || sq_rank(rook_sq) != rank) return;
    if (board.square[rook_sq] != piece_make(ROOK_BIT, me)) return;
    // Standard chess castles only from the king's and the rooks' own files,
    // whatever rights a set-up position's FEN gives; the option is looked up
    // only off those files, as book making castles often.
    const bool home = sq_file(king) == 4 && sq_file(rook_sq) == (side == 0 ? 7 : 0);
    if (!home && !option_bool("Chess960")) return;
    const int opp = other_colour(me);
    const int king_to = sq_make(side == 0 ? 6 : 2, rank);
    const int rook_to = sq_make(side == 0 ? 5 : 3, rank);
    if (king != king_to) {
        const int step = king_to > king ? 1 : -1;
        for (int sq = king + step;; sq += step) {
            if (board.square[sq] != EMPTY && sq != rook_sq) return;
            if (square_attacked(board, sq, opp)) return;
            if (sq == king_to) break;
        }
    }
    if (rook_sq != rook_to) {
        const int step = rook_to > rook_sq ? 1 : -1;
        for (int sq = rook_sq + step;; sq += step) {
            if (board.square[sq] != EMPTY && sq != king) return;
            if (sq == rook_to) break;
        }
    }
    sink_add(list, move_make(king, rook_sq, PROMOTE_NONE));
}

// The mover's king is not attacked once the move is played: the answer of
// play_move on a copy followed by king_attacked, without the copy. Only the
// squares change hands here; the king is the piece of list slot 0 wherever it
// lands, and the attackers are the other side's list less a captured piece.
// Every move of every game passes this test in book making.
bool legal_after(const AdapterBoard& board, AdapterMove move) {
    const int me = board.turn;
    const int opp = other_colour(me);
    const int from = move_from(move);
    const int to = move_to(move);
    const int piece = board.square[from];
    const int target = board.square[to];
    std::uint8_t square[BOARD_SIZE];
    std::memcpy(square, board.square, sizeof square);
    int king = board.list[me][0];
    int captured = 0;
    if (target != EMPTY && piece_colour(target) == me) {
        // Castling, laid out as play_move lays it out.
        const int rank = sq_rank(from);
        const bool king_side = from < to;
        const int king_to = sq_make(king_side ? 6 : 2, rank);
        const int rook_to = sq_make(king_side ? 5 : 3, rank);
        square[to] = EMPTY;
        square[from] = EMPTY;
        square[king_to] = static_cast<std::uint8_t>(piece);
        square[rook_to] = static_cast<std::uint8_t>(target);
        if (king == from) {
            king = king_to;
        } else if (king == to) {
            king = rook_to;
        }
    } else {
        if (piece_is_pawn(piece) && board.ep_square != 0 && to == board.ep_square) {
            captured = sq_ep_partner(to);
            square[captured] = EMPTY;
        } else if (target != EMPTY) {
            captured = to;
        }
        const int promoted = promotion_type_bits(move_promotion(move));
        square[from] = EMPTY;
        square[to] = static_cast<std::uint8_t>(
            piece_is_pawn(piece) && promoted != 0 ? piece_make(promoted, me) : piece);
        if (king == from) king = to;
    }
    if (king == 0 || !piece_is_king(square[king])) return true;
    for (int i = 0; i < board.list_size[opp]; ++i) {
        const int sq = board.list[opp][i];
        if (sq != captured && piece_reaches_on(square, square[sq], sq, king)) return false;
    }
    return true;
}

// The pseudo-legal moves of the piece of the side to move on from, castling
// aside.
void piece_moves(MoveSink& list, const AdapterBoard& board, int from, int me) {
    const int opp = other_colour(me);
    const int piece = board.square[from];
    if (piece_is_pawn(piece)) {
        pawn_moves(list, board, from, me);
    } else if (piece_is_knight(piece)) {
        step_moves(list, board, from, opp, KNIGHT_STEPS);
    } else if (piece_is_king(piece)) {
        step_moves(list, board, from, opp, KING_STEPS);
    } else {
        if (piece & BISHOP_BIT) slide_moves(list, board, from, opp, BISHOP_STEPS);
        if (piece & ROOK_BIT) slide_moves(list, board, from, opp, ROOK_STEPS);
    }
}

void castle_moves(MoveSink& list, const AdapterBoard& board, int me) {
    if (!king_attacked(board, me)) {
        castle_move(list, board, me, 0);
        castle_move(list, board, me, 1);
    }
}

void generate(MoveSink& list, const AdapterBoard& board) {
    list.count = 0;
    const int me = board.turn;
    if (me != BLACK && me != WHITE) return;
    for (int i = 0; i < board.list_size[me]; ++i)
        piece_moves(list, board, board.list[me][i], me);
    castle_moves(list, board, me);
}

// The move is in the pseudo-legal set, decided without listing the set:
// book making checks every move of every game here. Only the piece on the
// origin can make it, and each case answers as that piece's generator
// does: pawns by their pushes and captures with the promotion codes they
// add, knights and kings by their steps, sliders along their lines, and
// castling (the king's move) by castle_move from the king's square.
bool is_pseudo_legal(const AdapterBoard& board, AdapterMove move) {
    if ((move & 0x8000) != 0) return false; // no generator sets bit 15
    const int me = board.turn;
    if (me != BLACK && me != WHITE) return false;
    const int from = move_from(move);
    const int to = move_to(move);
    const int promotion = move_promotion(move);
    const int piece = board.square[from];
    if (piece == EMPTY || piece_colour(piece) != me) return false;
    if (board.pos[from] >= board.list_size[me] || board.list[me][board.pos[from]] != from)
        return false;
    const int opp = other_colour(me);
    const int target = board.square[to];
    if (piece_is_pawn(piece)) {
        const int rank = sq_rank(to);
        if (rank == 0 || rank == 7 ? promotion < PROMOTE_KNIGHT || promotion > PROMOTE_QUEEN
                                   : promotion != PROMOTE_NONE)
            return false;
        const int forward = me == WHITE ? 16 : -16;
        if (to == from + forward - 1 || to == from + forward + 1)
            return (board.ep_square != 0 && to == board.ep_square) ||
                   (target != EMPTY && piece_colour(target) == opp);
        if (board.square[from + forward] != EMPTY) return false;
        if (to == from + forward) return true;
        return to == from + 2 * forward && sq_rank(from) == (me == WHITE ? 1 : 6) &&
               target == EMPTY;
    }
    if (promotion != PROMOTE_NONE) return false;
    int bits = piece & QUEEN_BITS;
    if (piece_is_knight(piece)) {
        bits = KNIGHT_BIT;
    } else if (piece_is_king(piece)) {
        for (int side = 0; side < 2; ++side) {
            if (to != board.castle[me][side] || from != king_square(board, me)) continue;
            MoveSink castling;
            castling.count = 0;
            if (!king_attacked(board, me)) castle_move(castling, board, me, side);
            if (castling.count > 0) return true;
        }
        bits = KING_BIT;
    }
    return (target == EMPTY || piece_colour(target) == opp) &&
           piece_reaches_on(board.square, bits, from, to);
}

} // namespace

void moves_pseudo(AdapterMoveList& list, const AdapterBoard& board) {
    MoveSink all;
    generate(all, board);
    list_clear(list);
    for (int i = 0; i < all.count; ++i)
        list_add(list, all.move[i]);
}

void moves_legal(AdapterMoveList& list, const AdapterBoard& board) {
    MoveSink pseudo;
    generate(pseudo, board);
    list_clear(list);
    for (int i = 0; i < pseudo.count; ++i)
        if (legal_after(board, pseudo.move[i])) list_add(list, pseudo.move[i]);
}

bool move_legal(AdapterMove move, const AdapterBoard& board) {
    if (move == NO_MOVE) return false;
    return is_pseudo_legal(board, move) && legal_after(board, move);
}

bool any_legal_move(const AdapterBoard& board) {
    MoveSink pseudo;
    generate(pseudo, board);
    for (int i = 0; i < pseudo.count; ++i)
        if (legal_after(board, pseudo.move[i])) return true;
    return false;
}

int legal_move_count(const AdapterBoard& board) {
    AdapterMoveList list;
    moves_legal(list, board);
    return list.count;
}

bool side_mated(const AdapterBoard& board) {
    return king_attacked(board, board.turn) && !any_legal_move(board);
}

bool gives_check(AdapterMove move, const AdapterBoard& board) {
    AdapterBoard copy;
    board_assign(copy, board);
    play_move(copy, move);
    return king_attacked(copy, copy.turn);
}

bool gives_mate(AdapterMove move, const AdapterBoard& board) {
    AdapterBoard copy;
    board_assign(copy, board);
    play_move(copy, move);
    return side_mated(copy);
}

} // namespace adapter
