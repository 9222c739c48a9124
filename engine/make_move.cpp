/*
 * Plays moves on an EngineBoard and takes them back. make_move saves state, sums and keys in an
 * UndoRecord, pushes the current key on the history, then changes the men through the cell helpers
 * with update set. unmake_move runs the same helpers in reverse without update and copies the
 * saved values back, so records have to be used last in, first out. Cells, zero-terminated man
 * lists, list_index and occupancy describe the same men, and each helper changes them together.
 * init_castle_key_combos has to run before the first move that loses a castling right.
 */
#include "engine/make_move.h"

#include <cstring>

#include "engine/book_keys.h"

namespace engine {

uint64_t castle_key_combo[16];

namespace {

inline int colour_of(int piece) {
    return (piece & WHITE_BIT) ? WHITE : BLACK;
}

inline uint64_t square_bit(int square) {
    return uint64_t{1} << square_to_index64(square);
}

// XOR both sets and clears, so the same call serves a pawn arriving and a pawn leaving. A pawn on
// relative rank 5 flips bit 1, one on relative rank 10 flips bit 6.
inline void toggle_pawn_rank(EngineBoard& board, int colour, int square) {
    board.pawn_ranks_by_file[colour][square % 16] ^= 1 << (relative_rank(square, colour) - 4);
}

// Only the last halfmove_clock keys can ever be compared, and the clock is
// far below half the history in any game that reaches here; dropping the
// oldest half keeps a game of any length inside the array.
inline void push_history(EngineBoard& board) {
    // With a capacity of 8, a full array has entries 4 to 7 moved to 0 to 3 and the new key goes
    // in at index 4, so the newest keys stay contiguous at the end.
    if (board.history_size >= KEY_HISTORY_SIZE) {
        constexpr int KEEP = KEY_HISTORY_SIZE / 2;
        std::memmove(board.key_history, board.key_history + (board.history_size - KEEP),
                     KEEP * sizeof(uint64_t));
        board.history_size = KEEP;
    }
    // The stored key is that of the position before the move, so after the move the last entry is
    // one half-move back.
    board.key_history[board.history_size++] = board.hash_key;
}

// Taking back more moves than the compacted history still holds leaves it
// empty rather than negative.
inline void pop_history(EngineBoard& board) {
    if (board.history_size > 0) --board.history_size;
}

// Moves the king and the rook of a castling together, each keeping its list
// position: in Chess960 either may land where the other stood, so both
// leave before either arrives.
void shift_castling_men(EngineBoard& board, int king_from, int king_to, int rook_from, int rook_to,
                        bool update) {
    const int king = board.cells[king_from];
    const int rook = board.cells[rook_from];
    const int colour = colour_of(king);
    const int king_position = board.list_index[king_from];
    const int rook_position = board.list_index[rook_from];
    board.cells[king_from] = EMPTY;
    board.cells[rook_from] = EMPTY;
    board.list_index[king_from] = -1;
    board.list_index[rook_from] = -1;
    board.cells[king_to] = king;
    board.cells[rook_to] = rook;
    board.list_index[king_to] = king_position;
    board.list_index[rook_to] = rook_position;
    board.piece_list[colour][king_position] = king_to;
    board.piece_list[colour][rook_position] = rook_to;
    // Toggling all four bits also works when squares coincide: if the king lands on the rook's old
    // square, that bit is flipped twice and stays set.
    board.occupied[colour] ^=
        square_bit(king_from) ^ square_bit(rook_from) ^ square_bit(king_to) ^ square_bit(rook_to);
    if (update) {
        const int king_kind = kind_of_code[king];
        const int rook_kind = kind_of_code[rook];
        const PsqValue& king_old = psq_table[king_kind][square_to_index64(king_from)];
        const PsqValue& king_new = psq_table[king_kind][square_to_index64(king_to)];
        const PsqValue& rook_old = psq_table[rook_kind][square_to_index64(rook_from)];
        const PsqValue& rook_new = psq_table[rook_kind][square_to_index64(rook_to)];
        board.psq_opening +=
            king_new.opening - king_old.opening + rook_new.opening - rook_old.opening;
        board.psq_endgame +=
            king_new.endgame - king_old.endgame + rook_new.endgame - rook_old.endgame;
        board.hash_key ^= piece_key(king_kind, king_from) ^ piece_key(king_kind, king_to) ^
                          piece_key(rook_kind, rook_from) ^ piece_key(rook_kind, rook_to);
    }
}

} // namespace

// Entry 5 joins the keys of bits 0 and 2. Entry 0 stays 0, so a move that loses no right leaves
// the hash key as it was.
void init_castle_key_combos() {
    for (int rights = 0; rights < 16; ++rights) {
        uint64_t key = 0;
        for (int bit = 0; bit < 4; ++bit)
            if (rights & (1 << bit)) key ^= ZobristKeys[ZOBRIST_CASTLE_BASE + bit];
        castle_key_combo[rights] = key;
    }
}

// Lists, counts, occupancy and pawn rank bits change even without update, which governs only the
// psq sums and the three keys. The caller passes the code that stands on the square.
void cell_remove(EngineBoard& board, int square, int piece, bool update) {
    const int colour = colour_of(piece);
    const int position = board.list_index[square];
    const bool pawn = (piece & PAWN_BITS) != 0;
    int* list = pawn ? board.pawn_list[colour] : board.piece_list[colour];
    int& count = pawn ? board.pawn_count[colour] : board.piece_count[colour];
    for (int i = position + 1; i < count; ++i) {
        list[i - 1] = list[i];
        board.list_index[list[i]] = i - 1;
    }
    --count;
    // Walks over the lists stop at a zero entry, so the freed slot must become the terminator.
    list[count] = 0;
    if (pawn) toggle_pawn_rank(board, colour, square);
    board.cells[square] = EMPTY;
    board.occupied[colour] ^= square_bit(square);
    board.list_index[square] = -1;
    --board.men_total;
    const int kind = kind_of_code[piece];
    // The count drops before material_key is asked: taking away the third man of a kind uses index
    // 2, the same index cell_insert uses when a third man arrives, so the two XORs cancel.
    --board.count_by_kind[kind];
    if (update) {
        const PsqValue& value = psq_table[kind][square_to_index64(square)];
        board.psq_opening -= value.opening;
        board.psq_endgame -= value.endgame;
        const uint64_t key = piece_key(kind, square);
        board.hash_key ^= key;
        if (pawn) board.pawn_hash_key ^= key;
        board.material_hash_key ^= material_key(kind, board.count_by_kind[kind]);
    }
}

// Undoes cell_remove when given the same square, code and list position. The position runs from 0
// to the current count, and the count itself appends without shifting. The cell must be empty, or
// the man there would stay in its list.
void cell_insert(EngineBoard& board, int square, int piece, int list_position, bool update) {
    const int colour = colour_of(piece);
    const bool pawn = (piece & PAWN_BITS) != 0;
    int* list = pawn ? board.pawn_list[colour] : board.piece_list[colour];
    int& count = pawn ? board.pawn_count[colour] : board.piece_count[colour];
    list[count + 1] = 0;
    for (int i = count; i > list_position; --i) {
        list[i] = list[i - 1];
        board.list_index[list[i]] = i;
    }
    list[list_position] = square;
    board.list_index[square] = list_position;
    ++count;
    if (pawn) toggle_pawn_rank(board, colour, square);
    board.cells[square] = piece;
    board.occupied[colour] ^= square_bit(square);
    ++board.men_total;
    const int kind = kind_of_code[piece];
    if (update) {
        const PsqValue& value = psq_table[kind][square_to_index64(square)];
        board.psq_opening += value.opening;
        board.psq_endgame += value.endgame;
        const uint64_t key = piece_key(kind, square);
        board.hash_key ^= key;
        if (pawn) board.pawn_hash_key ^= key;
        board.material_hash_key ^= material_key(kind, board.count_by_kind[kind]);
    }
    ++board.count_by_kind[kind];
}

// The target must be empty: a captured man has to be removed first, or its list entry and
// occupancy bit would remain. from and to must differ, since from is cleared last. The material
// key needs no change because the counts stay the same.
void cell_move(EngineBoard& board, int from, int to, int piece, bool update) {
    const int colour = colour_of(piece);
    const int position = board.list_index[from];
    const bool pawn = (piece & PAWN_BITS) != 0;
    if (pawn) {
        board.pawn_list[colour][position] = to;
        toggle_pawn_rank(board, colour, from);
        toggle_pawn_rank(board, colour, to);
    } else {
        board.piece_list[colour][position] = to;
    }
    board.list_index[to] = position;
    board.list_index[from] = -1;
    board.cells[to] = piece;
    board.cells[from] = EMPTY;
    board.occupied[colour] ^= square_bit(from) ^ square_bit(to);
    if (update) {
        const int kind = kind_of_code[piece];
        const PsqValue& old_value = psq_table[kind][square_to_index64(from)];
        const PsqValue& new_value = psq_table[kind][square_to_index64(to)];
        board.psq_opening += new_value.opening - old_value.opening;
        board.psq_endgame += new_value.endgame - old_value.endgame;
        const uint64_t key = piece_key(kind, from) ^ piece_key(kind, to);
        board.hash_key ^= key;
        if (pawn) board.pawn_hash_key ^= key;
    }
}

void make_move(EngineBoard& board, uint16_t move, UndoRecord& undo) {
    const int from = move_from(move);
    const int to = move_to(move);
    const int piece = board.cells[from];
    const int us = board.side_to_move;
    const int them = 1 - us;

    undo.captured = false;
    undo.side_to_move = us;
    undo.castling = board.castling;
    undo.ep_target = board.ep_target;
    undo.halfmove_clock = board.halfmove_clock;
    undo.last_capture_square = board.last_capture_square;
    undo.psq_opening = board.psq_opening;
    undo.psq_endgame = board.psq_endgame;
    undo.hash_key = board.hash_key;
    undo.pawn_hash_key = board.pawn_hash_key;
    undo.material_hash_key = board.material_hash_key;

    push_history(board);

    board.side_to_move = them;
    const int old_castling = board.castling;
    // Both squares matter, as a capture on to can cost the opponent a right. The masks can only
    // clear bits, so old XOR new is exactly the set of lost rights: 15 becoming 12 gives entry 3.
    board.castling = old_castling & board.castle_mask[from] & board.castle_mask[to];
    board.hash_key ^=
        ZobristKeys[ZOBRIST_WHITE_TO_MOVE] ^ castle_key_combo[old_castling ^ board.castling];

    if (board.ep_target != NO_SQUARE) {
        board.hash_key ^= ep_key(board.ep_target);
        board.ep_target = NO_SQUARE;
    }

    if (piece & PAWN_BITS) {
        board.halfmove_clock = 0;
        // A difference of 32 is a double step; from 84 to 116 the target is 100. It is stored only
        // when an enemy pawn stands beside the arrival square, so a target nobody could use does
        // not make the key differ from that of the same position without it.
        if (to - from == 32 || from - to == 32) {
            const int enemy_pawn = pawn_code(them);
            if (board.cells[to - 1] == enemy_pawn || board.cells[to + 1] == enemy_pawn) {
                board.ep_target = (from + to) / 2;
                board.hash_key ^= ep_key(to);
            }
        }
    } else {
        ++board.halfmove_clock;
    }

    board.last_capture_square = 0;

    const uint16_t kind = move_kind(move);
    if (kind == MOVE_CASTLE) {
        // before the capture test: a Chess960 king may be bound for its own rook's square
        int rook_from, rook_to;
        if (castling_rook_squares(board, to, rook_from, rook_to))
            shift_castling_men(board, from, to, rook_from, rook_to, true);
        else
            cell_move(board, from, to, piece, true);
        return;
    }
    // The pawn taken en passant does not stand on to. XOR 16 swaps rows in pairs: a target in row
    // 9 gives row 8, one in row 6 gives row 7.
    const int capture_square = kind == MOVE_EN_PASSANT ? (to ^ 16) : to;
    const int victim = board.cells[capture_square];
    if (victim != EMPTY) {
        undo.captured = true;
        undo.capture_square = capture_square;
        undo.captured_piece = victim;
        undo.captured_index = board.list_index[capture_square];
        cell_remove(board, capture_square, victim, true);
        board.halfmove_clock = 0;
        board.last_capture_square = to;
    }

    if (kind == MOVE_PROMOTION) {
        undo.pawn_index = board.list_index[from];
        cell_remove(board, from, piece, true);
        const int created = promotion_code(move, to);
        // keep the list in descending code order: king, queens, rooks, bishops, knights
        const int* list = board.piece_list[us];
        // Searches from the end for the first entry not below the new code. With king, queen,
        // rook, knight and a new rook, position drops from 4 to 3, and the rook goes in behind the
        // old one.
        int position = board.piece_count[us];
        while (position > 0 && board.cells[list[position - 1]] < created)
            --position;
        cell_insert(board, to, created, position, true);
        board.last_capture_square = to;
    } else {
        cell_move(board, from, to, piece, true);
    }
}

void unmake_move(EngineBoard& board, uint16_t move, const UndoRecord& undo) {
    const int from = move_from(move);
    const int to = move_to(move);
    const uint16_t kind = move_kind(move);

    int rook_from, rook_to;
    // The rook squares are looked up again from the king's destination, with the turn still
    // passed, as it was when make_move asked. Exchanging from and to in both pairs reverses the
    // shift.
    if (kind == MOVE_CASTLE && castling_rook_squares(board, to, rook_from, rook_to)) {
        shift_castling_men(board, to, from, rook_to, rook_from, false);
    } else if (kind == MOVE_CASTLE) {
        cell_move(board, to, from, board.cells[to], false);
    } else if (kind == MOVE_PROMOTION) {
        // The pawn's code comes from the side saved in the record, because board.side_to_move is
        // still the opponent at this point.
        cell_remove(board, to, board.cells[to], false);
        cell_insert(board, from, pawn_code(undo.side_to_move), undo.pawn_index, false);
    } else {
        cell_move(board, to, from, board.cells[to], false);
    }
    // Comes after the mover has gone back: on an ordinary capture both men need the same cell, and
    // the mover's code is read from it.
    if (undo.captured)
        cell_insert(board, undo.capture_square, undo.captured_piece, undo.captured_index, false);

    board.side_to_move = undo.side_to_move;
    board.castling = undo.castling;
    board.ep_target = undo.ep_target;
    board.halfmove_clock = undo.halfmove_clock;
    board.last_capture_square = undo.last_capture_square;
    board.psq_opening = undo.psq_opening;
    board.psq_endgame = undo.psq_endgame;
    board.hash_key = undo.hash_key;
    board.pawn_hash_key = undo.pawn_hash_key;
    board.material_hash_key = undo.material_hash_key;
    pop_history(board);
}

// Saves just the fields a pass changes, so the record fits unmake_null_move but not unmake_move,
// which would read fields that were never set.
void make_null_move(EngineBoard& board, UndoRecord& undo) {
    undo.side_to_move = board.side_to_move;
    undo.ep_target = board.ep_target;
    undo.halfmove_clock = board.halfmove_clock;
    undo.last_capture_square = board.last_capture_square;
    undo.hash_key = board.hash_key;

    push_history(board);
    board.side_to_move = 1 - board.side_to_move;
    board.hash_key ^= ZobristKeys[ZOBRIST_WHITE_TO_MOVE];
    if (board.ep_target != NO_SQUARE) {
        board.hash_key ^= ep_key(board.ep_target);
        board.ep_target = NO_SQUARE;
    }
    // a reset clock keeps the repetition test from looking back across the pass
    board.halfmove_clock = 0;
    board.last_capture_square = 0;
}

void unmake_null_move(EngineBoard& board, const UndoRecord& undo) {
    board.side_to_move = undo.side_to_move;
    board.ep_target = undo.ep_target;
    board.halfmove_clock = undo.halfmove_clock;
    board.last_capture_square = undo.last_capture_square;
    board.hash_key = undo.hash_key;
    pop_history(board);
}

} // namespace engine
