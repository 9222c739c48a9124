// Pseudo-legal and legal move generation with Chess960-capable castling,
// and the tests built on it.
#pragma once

#include "adapter/board.h"
#include "adapter/move.h"

namespace adapter {

// Pseudo-legal moves of the side to move, castling included (as king takes
// own rook), in piece-list order; the list keeps the first MOVE_LIST_SIZE.
// The other functions work on the whole pseudo-legal set.
void moves_pseudo(AdapterMoveList& list, const AdapterBoard& board);
// The pseudo-legal moves after which the mover's king is not attacked.
void moves_legal(AdapterMoveList& list, const AdapterBoard& board);
// The move is pseudo-legal and leaves the mover's king unattacked.
bool move_legal(AdapterMove move, const AdapterBoard& board);
// The side to move has a legal move.
bool any_legal_move(const AdapterBoard& board);
// Number of legal moves of the side to move.
int legal_move_count(const AdapterBoard& board);
// The side to move is in check and has no legal move.
bool side_mated(const AdapterBoard& board);
// After the move the new side to move is in check / is mated.
bool gives_check(AdapterMove move, const AdapterBoard& board);
bool gives_mate(AdapterMove move, const AdapterBoard& board);

} // namespace adapter
