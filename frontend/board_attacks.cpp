/*
 * Tells whether a square is attacked, and by which men, by looking outward from the square: the
 * targets of each kind from there are met with the men of that kind. Sliders are found through the
 * rotated boards, so those must be current. InCheck and the pin test start from kingSquare, which
 * must be current too.
 */
#include "frontend/board_attacks.h"

#include "frontend/board.h"

namespace frontend {

bool SquareAttacked(int sq, int side) {
    const Bitboard* own = Board.pieces[side];
    if (StepTargets[KNIGHT][sq] & own[KNIGHT]) return true;
    if (StepTargets[KING][sq] & own[KING]) return true;
    // Pawns capture one way only, so the other side's pattern is laid on sq: White pawns attacking
    // 28 stand on 19 and 21, where a Black pawn on 28 would capture.
    if (StepTargets[PawnKindBySide[1 - side]][sq] & own[PAWN]) return true;
    if (BishopAttacks(sq) & (own[BISHOP] | own[QUEEN])) return true;
    if (RookAttacks(sq) & (own[ROOK] | own[QUEEN])) return true;
    return false;
}

Bitboard AttackersOf(int sq, int side) {
    const Bitboard* own = Board.pieces[side];
    return (StepTargets[KNIGHT][sq] & own[KNIGHT]) | (StepTargets[KING][sq] & own[KING]) |
           (StepTargets[PawnKindBySide[1 - side]][sq] & own[PAWN]) |
           (BishopAttacks(sq) & (own[BISHOP] | own[QUEEN])) |
           (RookAttacks(sq) & (own[ROOK] | own[QUEEN]));
}

bool IsPinned(int sq, int side) {
    const int k = Board.kingSquare[side];
    const int d = LineDirection[k][sq];
    if (d < 0) return false;
    if (PathTo[k][sq] & SquareClear[sq] & Board.Occupied) return false;
    const Bitboard beyond = RaySquares[k][d] & ~PathTo[k][sq] & Board.Occupied;
    if (!beyond) return false;
    // Only the man nearest past sq can pin; with sq above the king that is the lowest square
    // beyond, otherwise the highest.
    const int q = sq > k ? FirstSquare(beyond) : LastSquare(beyond);
    const int other = 1 - side;
    if (!(Board.sideOccupied[other] & SquareBit[q])) return false;
    const int kind = PieceOn[q];
    return kind == QUEEN || (kind == BISHOP && d < 4) || (kind == ROOK && d >= 4);
}

bool InCheck() {
    const int side = Board.sideToMove;
    return SquareAttacked(Board.kingSquare[side], 1 - side);
}

} // namespace frontend
