/*
 * Builds lists of moves for the side to move on a shared stack and filters out those that expose
 * the king. Each generator opens its list with BeginList, lets the Add helpers append through
 * ListEnd, and closes it with EndList, which publishes the new end in PlyStart. Because ListEnd is
 * shared, one list must be closed before another is begun. Apart from the evasions, which test
 * pins and attacked squares as they go, the lists are pseudo-legal until RemoveIllegalMoves has
 * played and retracted each move.
 */
#include "frontend/board_movegen.h"

#include <algorithm>

#include "frontend/board.h"

namespace frontend {

FrontMove MoveStack[MOVE_STACK_SLOTS];
int PlyStart[PLY_LEVELS];
std::int32_t GeneratedCount = 0;

namespace {

// Where the generator in progress appends; a list that would pass the end
// of MoveStack is cut short rather than overrun it.
int ListEnd = 0;

inline void AddMove(FrontMove m) {
    if (ListEnd < MOVE_STACK_SLOTS) MoveStack[ListEnd++] = m;
}

// Promotions are always emitted in this order.
inline void AddPromotions(int from, int to, FrontMove flags = 0) {
    AddMove(MakeMove(from, to, QUEEN) | flags);
    AddMove(MakeMove(from, to, KNIGHT) | flags);
    AddMove(MakeMove(from, to, ROOK) | flags);
    AddMove(MakeMove(from, to, BISHOP) | flags);
}

bool BeginList(int ply) {
    // The last level is refused because a list needs PlyStart[ply + 1] for its end.
    if (ply < 0 || ply >= PLY_LEVELS - 1) return false;
    if (PlyStart[ply] < 0 || PlyStart[ply] > MOVE_STACK_SLOTS) return false;
    // An end before the start or past the stack is replaced by an empty list; a valid end is kept,
    // and new moves go after those already there.
    if (PlyStart[ply + 1] < PlyStart[ply] || PlyStart[ply + 1] > MOVE_STACK_SLOTS)
        PlyStart[ply + 1] = PlyStart[ply];
    ListEnd = PlyStart[ply + 1];
    return true;
}

void EndList(int ply) {
    PlyStart[ply + 1] = ListEnd;
    // Counts the whole list from its start, including moves that were there before this generator
    // ran.
    GeneratedCount += ListEnd - PlyStart[ply];
}

// King and piece moves of the side to move onto targets, knights and king
// first, then bishops, rooks and queens.
void AddPieceMoves(int side, Bitboard targets) {
    // The targets mask alone decides what comes out: everything but own pieces gives all moves,
    // the empty squares give quiet ones, the enemy's pieces give captures.
    const int stepKinds[2] = {KNIGHT, KING};
    for (int kind : stepKinds) {
        for (Bitboard from = Board.pieces[side][kind]; from;) {
            int f = FirstSquare(from);
            from &= SquareClear[f];
            for (Bitboard to = StepTargets[kind][f] & targets; to;) {
                int t = FirstSquare(to);
                to &= SquareClear[t];
                AddMove(MakeMove(f, t));
            }
        }
    }
    const int slideKinds[3] = {BISHOP, ROOK, QUEEN};
    for (int kind : slideKinds) {
        for (Bitboard from = Board.pieces[side][kind]; from;) {
            int f = FirstSquare(from);
            from &= SquareClear[f];
            Bitboard attacks = kind == BISHOP ? BishopAttacks(f)
                               : kind == ROOK ? RookAttacks(f)
                                              : BishopAttacks(f) | RookAttacks(f);
            for (Bitboard to = attacks & targets; to;) {
                int t = FirstSquare(to);
                to &= SquareClear[t];
                AddMove(MakeMove(f, t));
            }
        }
    }
}

// One square forward for side's pawns (as a bitboard shift).
inline Bitboard PawnStep(int side, Bitboard b) {
    // Higher squares are lower bits, so White moves forward by shifting right: e2 (12) is bit 51,
    // and shifted by 8 it is bit 43, which is e3 (20).
    return side == WHITE ? b >> 8 : b << 8;
}

Bitboard LastRank(int side) {
    return RankMask[side == WHITE ? 7 : 0];
}

// Single steps onto targets (a subset of the empty squares), by destination.
void AddPawnSteps(int side, Bitboard targets, bool promotions, bool plain) {
    const int back = side == WHITE ? -8 : 8;
    for (Bitboard to = PawnStep(side, Board.pieces[side][PAWN]) & targets; to;) {
        int t = FirstSquare(to);
        to &= SquareClear[t];
        // The two switches split the work: the quiet list asks for plain steps only, the capture
        // list for promotions only, so no pawn step appears in both.
        if (SquareBit[t] & LastRank(side)) {
            if (promotions) AddPromotions(t + back, t);
        } else if (plain) {
            AddMove(MakeMove(t + back, t));
        }
    }
}

void AddPawnDoubleSteps(int side, Bitboard empty) {
    Bitboard start = Board.pieces[side][PAWN] & RankMask[side == WHITE ? 1 : 6];
    // The mask after the first step demands an empty square in between, the second one an empty
    // destination.
    Bitboard to = PawnStep(side, PawnStep(side, start) & empty) & empty;
    const int back = side == WHITE ? -16 : 16;
    while (to) {
        int t = FirstSquare(to);
        to &= SquareClear[t];
        AddMove(MakeMove(t + back, t));
    }
}

// Captures onto the enemy's pieces or the en-passant square: the +-7
// diagonal, then the +-9 one.
void AddPawnCaptures(int side, Bitboard enemy) {
    Bitboard pawns = Board.pieces[side][PAWN];
    // With no en-passant square the mask is 0; testing for -1 first keeps it from being used as an
    // index.
    Bitboard ep = Board.epSquare >= 0 ? SquareBit[Board.epSquare] : 0;
    Bitboard targets = enemy | ep;
    Bitboard diagonals[2];
    int offsets[2];
    if (side == WHITE) {
        // The file masks stop captures from wrapping round the edge: a2 (8) plus 7 would be h2
        // (15), and h2 (15) plus 9 would be a4 (24).
        diagonals[0] = (pawns & ~FileMask[0]) >> 7;
        diagonals[1] = (pawns & ~FileMask[7]) >> 9;
        offsets[0] = 7;
        offsets[1] = 9;
    } else {
        diagonals[0] = (pawns & ~FileMask[7]) << 7;
        diagonals[1] = (pawns & ~FileMask[0]) << 9;
        offsets[0] = -7;
        offsets[1] = -9;
    }
    for (int i = 0; i < 2; ++i) {
        for (Bitboard to = diagonals[i] & targets; to;) {
            int t = FirstSquare(to);
            to &= SquareClear[t];
            // Destinations are walked, so the origin is found backwards: White reaching 43 on the
            // +7 diagonal came from 36.
            int f = t - offsets[i];
            if (SquareBit[t] & LastRank(side)) {
                AddPromotions(f, t);
            } else if (t == Board.epSquare) {
                AddMove(MakeMove(f, t) | EN_PASSANT_FLAG);
            } else {
                AddMove(MakeMove(f, t));
            }
        }
    }
}

// Castling, king side first (the rule is Board's): whether the king stands
// in check once the rook has moved is RemoveIllegalMoves' test.
void AddCastling(int side) {
    const int back = side == WHITE ? 0 : 56;
    const int king = Board.kingSquare[side];
    for (int wing = 0; wing < 2; ++wing) {
        const int right = 2 * side + wing;
        const int rook = Board.rookHome[right];
        // The right alone is not enough: the king must stand on its home and a rook of this side
        // on the rook's home. A negative home is ruled out before it serves as an index.
        if (!(Board.castleRights & (1 << right)) || rook < 0 || king != Board.kingHome[side] ||
            !(Board.pieces[side][ROOK] & SquareBit[rook]))
            continue;
        const int kingTo = back + (wing == 0 ? 6 : 2);
        const int rookTo = back + (wing == 0 ? 5 : 3);
        // The span covers both men's paths. For White's standard queen side (king 4 to 2, rook 0
        // to 3) it is 0 to 4, so 1, 2 and 3 must be empty.
        const int low = std::min(std::min(king, kingTo), std::min(rook, rookTo));
        const int high = std::max(std::max(king, kingTo), std::max(rook, rookTo));
        bool free = true;
        for (int sq = low; sq <= high && free; ++sq)
            if (sq != king && sq != rook && (Board.Occupied & SquareBit[sq])) free = false;
        const int step = kingTo > king ? 1 : -1;
        // Walks from the king's present square to its destination, both included, so a king in
        // check may not castle. In the standard long castling 4, 3 and 2 are tested but not 1. A
        // Chess960 king already on its destination gets one test and stops.
        for (int sq = king; free; sq += step) {
            if (SquareAttacked(sq, 1 - side)) free = false;
            if (sq == kingTo) break;
        }
        if (free) AddMove(MakeMove(king, kingTo) | CASTLE_FLAG);
    }
}

// A pawn arriving on the first or last rank promotes.
void AddPawnMoveTo(int f, int t) {
    if (RankOf(t) == 0 || RankOf(t) == 7)
        AddPromotions(f, t);
    else
        AddMove(MakeMove(f, t));
}

} // namespace

void GenerateMoves(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    const Bitboard empty = ~Board.Occupied;
    AddPieceMoves(side, ~Board.sideOccupied[side]);
    AddPawnSteps(side, empty, true, true);
    AddPawnDoubleSteps(side, empty);
    AddPawnCaptures(side, Board.sideOccupied[1 - side]);
    AddCastling(side);
    EndList(ply);
}

void GenerateQuietMoves(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    const Bitboard empty = ~Board.Occupied;
    AddPieceMoves(side, empty);
    AddPawnSteps(side, empty, false, true);
    AddPawnDoubleSteps(side, empty);
    AddCastling(side);
    EndList(ply);
}

void GenerateCaptureMoves(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    AddPieceMoves(side, Board.sideOccupied[1 - side]);
    AddPawnSteps(side, ~Board.Occupied, true, false);
    AddPawnCaptures(side, Board.sideOccupied[1 - side]);
    EndList(ply);
}

void GenerateEvasions(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    const int other = 1 - side;
    const int k = Board.kingSquare[side];
    // With no checker the list is still closed below, empty.
    const Bitboard checkers = AttackersOf(k, other);
    if (checkers) {
        // Two checkers cannot both be captured or blocked by one move, so then only king moves
        // remain.
        if (CountSquares(checkers) == 1) {
            const int z = FirstSquare(checkers);
            // Capture the checker.
            for (Bitboard from = AttackersOf(z, side) & SquareClear[k]; from;) {
                const int f = FirstSquare(from);
                from &= SquareClear[f];
                // A pinned piece cannot help: leaving its line would expose the king to a second
                // attacker.
                if (IsPinned(f, side)) continue;
                if (PieceOn[f] == PAWN)
                    AddPawnMoveTo(f, z);
                else
                    AddMove(MakeMove(f, z));
            }
            // Take the double-stepped checking pawn en passant.
            const int ep = Board.epSquare;
            if (ep >= 0 && z == (side == WHITE ? ep - 8 : ep + 8)) {
                // The squares an enemy pawn on ep would attack are exactly those from which this
                // side's pawns can capture onto ep.
                Bitboard from = StepTargets[PawnKindBySide[other]][ep] & Board.pieces[side][PAWN];
                while (from) {
                    const int f = FirstSquare(from);
                    from &= SquareClear[f];
                    if (!IsPinned(f, side)) AddMove(MakeMove(f, ep) | EN_PASSANT_FLAG);
                }
            }
            // Block a sliding checker.
            const int checker = PieceOn[z];
            if (checker == BISHOP || checker == ROOK || checker == QUEEN) {
                // The checker's own square is removed, as captures were dealt with above; a
                // checker next to the king leaves nothing to block.
                for (Bitboard between = PathTo[k][z] & SquareClear[z]; between;) {
                    const int v = FirstSquare(between);
                    between &= SquareClear[v];
                    // Pawns are taken out because their attacks are diagonal and v is empty; those
                    // that can step onto v are added below. The king cannot block a check on
                    // itself.
                    Bitboard candidates = AttackersOf(v, side) & ~Board.pieces[side][PAWN] &
                                          ~Board.pieces[side][KING];
                    const int oneBack = side == WHITE ? v - 8 : v + 8;
                    const int twoBack = side == WHITE ? v - 16 : v + 16;
                    // The rank test keeps oneBack on the board and off the rank where a pawn
                    // cannot stand.
                    if (side == WHITE ? RankOf(v) >= 2 : RankOf(v) <= 5) {
                        if (Board.pieces[side][PAWN] & SquareBit[oneBack])
                            candidates |= SquareBit[oneBack];
                    }
                    // Only the fourth rank from the pawn's own side can be reached by a double
                    // step: for White, v = 28 needs 20 empty and a pawn on 12.
                    if (RankOf(v) == (side == WHITE ? 3 : 4) &&
                        !(Board.Occupied & SquareBit[oneBack]) &&
                        (Board.pieces[side][PAWN] & SquareBit[twoBack]))
                        candidates |= SquareBit[twoBack];
                    while (candidates) {
                        const int f = FirstSquare(candidates);
                        candidates &= SquareClear[f];
                        if (IsPinned(f, side)) continue;
                        if (PieceOn[f] == PAWN)
                            AddPawnMoveTo(f, v);
                        else
                            AddMove(MakeMove(f, v));
                    }
                }
            }
        }
        // Step the king away, never back along a sliding checker's line.
        Bitboard targets = StepTargets[KING][k] & ~Board.sideOccupied[side];
        for (Bitboard c = checkers; c;) {
            const int z = FirstSquare(c);
            c &= SquareClear[z];
            // The king still stands on the board and shields the square behind it: with a rook on
            // a1 (0) and the king on e1 (4), f1 (5) would look unattacked. The ray from the
            // checker removes it but leaves the checker's own square, so capturing it stays
            // possible.
            const int kind = PieceOn[z];
            if (kind == BISHOP || kind == ROOK || kind == QUEEN)
                targets &= ~RaySquares[z][LineDirection[z][k]];
        }
        while (targets) {
            const int t = FirstSquare(targets);
            targets &= SquareClear[t];
            if (!SquareAttacked(t, other)) AddMove(MakeMove(k, t));
        }
    }
    EndList(ply);
}

void RemoveIllegalMoves(int ply) {
    if (ply < 0 || ply >= PLY_LEVELS - 1) return;
    int i = PlyStart[ply];
    while (i < PlyStart[ply + 1]) {
        const int side = Board.sideToMove;
        // A copy is played, because ApplyTrialMove writes the captured kind into its word and the
        // stack should keep the generated form.
        FrontMove move = MoveStack[i];
        bool exposed = true; // a move that cannot be tried is not kept
        if (ApplyTrialMove(side, move)) {
            exposed = SquareAttacked(Board.kingSquare[side], 1 - side);
            RetractMove(1 - side, move);
        }
        if (exposed) {
            // The last move fills the gap, so i stays put to test it next. The survivors therefore
            // may not keep the generator's order.
            MoveStack[i] = MoveStack[--PlyStart[ply + 1]];
            --GeneratedCount;
        } else {
            ++i;
        }
    }
}

} // namespace frontend
