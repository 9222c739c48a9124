// Attack, pin and check tests on the front end's board.
#pragma once

#include "frontend/board_tables.h"

namespace frontend {

// True if a piece of side attacks sq.
bool SquareAttacked(int sq, int side);
// Side's pieces that attack sq.
Bitboard AttackersOf(int sq, int side);
// True if side's piece on sq may not leave its line to side's king.
bool IsPinned(int sq, int side);
// True if the side to move's king is attacked.
bool InCheck();

} // namespace frontend
