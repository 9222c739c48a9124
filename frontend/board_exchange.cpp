/*
 * Plays out the captures on one square without touching the board: ExchangeValue lets the sides
 * take turns with their lowest attacking kind, notes the balance after each capture in gains, then
 * folds the list back to one score. Used men merely leave the attacker sets, and AddHiddenAttacker
 * brings in the sliders uncovered behind them. Pins and checks are not considered.
 */
#include "frontend/board_exchange.h"

#include "frontend/board.h"

namespace frontend {

namespace {

// A slider of either colour standing behind r as seen from t now bears on t.
void AddHiddenAttacker(int t, int r, Bitboard attackers[2]) {
    const int d = LineDirection[t][r];
    if (d < 0) return;
    const Bitboard beyond = RaySquares[r][d] & Board.Occupied;
    if (!beyond) return;
    // The nearest man behind r is the lowest square when the line runs upward from t, otherwise
    // the highest.
    const int q = t < r ? FirstSquare(beyond) : LastSquare(beyond);
    const int kind = PieceOn[q];
    if (kind == QUEEN || (kind == BISHOP && d < 4) || (kind == ROOK && d >= 4)) {
        const int side = SideOn(q);
        if (side >= 0) attackers[side] |= SquareBit[q];
    }
}

} // namespace

int ExchangeValue(FrontMove move) {
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int mover = SideOn(f);
    if (mover < 0) return 0;
    const int opponent = 1 - mover;
    Bitboard attackers[2];
    // The moving man makes the first capture itself, so it must not be counted again as a later
    // attacker.
    attackers[mover] = AttackersOf(t, mover) & SquareClear[f];
    attackers[opponent] = AttackersOf(t, opponent);
    const int moving = PieceOn[f];
    if (moving == PAWN || moving == BISHOP || moving == ROOK || moving == QUEEN)
        AddHiddenAttacker(t, f, attackers);

    const int promotion = MovePromotion(move);
    int gains[40];
    gains[0] = promotion != 0             ? PieceValue[promotion] - 100
               : (move & EN_PASSANT_FLAG) ? 100
                                          : PieceValue[PieceOn[t]];
    int atRisk = promotion != 0 ? -PieceValue[promotion] : -PieceValue[moving];
    int n = 1;
    int toCapture = opponent;
    while (attackers[toCapture] && n < 40) {
        int kind = PAWN;
        Bitboard candidates = 0;
        for (; kind <= KING; ++kind) {
            candidates = attackers[toCapture] & Board.pieces[toCapture][kind];
            if (candidates) break;
        }
        if (!candidates) break;
        const int sq = FirstSquare(candidates);
        attackers[toCapture] &= SquareClear[sq];
        if (kind == PAWN || kind == BISHOP || kind == ROOK || kind == QUEEN)
            AddHiddenAttacker(t, sq, attackers);
        // The man that captured last is now lost. A rook taking a defended pawn gives P, then P -
        // R, always from the mover's side.
        gains[n] = gains[n - 1] + atRisk;
        ++n;
        atRisk = toCapture == opponent ? PieceValue[kind] : -PieceValue[kind];
        toCapture = 1 - toCapture;
    }
    for (int i = n - 1; i >= 1; --i) {
        // Odd entries are the opponent's captures, made only if they lower the score; even ones
        // are the mover's, made only if they raise it. From P and P - R the result is P - R.
        if (i & 1)
            gains[i - 1] = gains[i - 1] < gains[i] ? gains[i - 1] : gains[i];
        else
            gains[i - 1] = gains[i - 1] > gains[i] ? gains[i - 1] : gains[i];
    }
    return gains[0];
}

} // namespace frontend
