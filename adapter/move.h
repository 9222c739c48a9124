// Adapter moves: encoding, move lists and playing a move on a board.
//
// AdapterMove, 16 bits: bits 0-5 destination (8 * rank + file), bits 6-11
// origin, bits 12-14 promotion (0 none, 1 knight, 2 bishop, 3 rook,
// 4 queen), bit 15 unused; 0 is no move. Castling is the king moving onto
// the square of the rook it castles with, in standard chess as in Chess960.
// This is also the move field of an opening-book entry.
#pragma once

#include <cstdint>

#include "adapter/board.h"

namespace adapter {

using AdapterMove = std::uint16_t;

constexpr AdapterMove NO_MOVE = 0;

constexpr int PROMOTE_NONE = 0;
constexpr int PROMOTE_KNIGHT = 1;
constexpr int PROMOTE_BISHOP = 2;
constexpr int PROMOTE_ROOK = 3;
constexpr int PROMOTE_QUEEN = 4;

// Capacity of a move list.
constexpr int MOVE_LIST_SIZE = 256;

// Moves with a 16-bit value each (the value serves book and display code).
struct AdapterMoveList {
    std::uint16_t count;
    AdapterMove move[MOVE_LIST_SIZE];
    std::uint16_t value[MOVE_LIST_SIZE];
};

// Move from board squares (16 x 12 indexes) and a promotion code.
AdapterMove move_make(int from, int to, int promotion);
// Origin and destination as board squares (16 x 12 indexes).
int move_from(AdapterMove move);
int move_to(AdapterMove move);
// Promotion code 0..4 (values above 4 read as stored).
int move_promotion(AdapterMove move);
// Piece type bits of the promotion piece, 0 for none or an invalid code.
int promotion_type_bits(int promotion);

// Empty the list.
void list_clear(AdapterMoveList& list);
// Append a move with value 0; false (list unchanged) when it is full.
bool list_add(AdapterMoveList& list, AdapterMove move);
// True when the move is in the list.
bool list_contains(const AdapterMoveList& list, AdapterMove move);

// The destination holds a piece of the side to move (king takes own rook).
bool is_castling(AdapterMove move, const AdapterBoard& board);
// An en-passant capture, or the destination is occupied (castling aside).
bool is_capture(AdapterMove move, const AdapterBoard& board);

// Plays a move that move_legal accepted, keeping lists and key up to date.
void play_move(AdapterBoard& board, AdapterMove move);

} // namespace adapter
