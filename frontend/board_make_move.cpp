#include "frontend/board_make_move.h"

#include <cstdlib>
#include <cstring>

#include "frontend/board.h"

namespace frontend {

const char* const HISTORY_FULL_MESSAGE = "Game too long: no more moves can be recorded.";

namespace {

// Origin must hold a piece of side; everything else is the caller's promise.
void ApplyCore(int side, FrontMove& move) {
    const int other = 1 - side;
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int moving = PieceOn[f];
    const int captured = PieceOn[t];
    const Bitboard fromBit = SquareBit[f];
    const Bitboard toBit = SquareBit[t];

    Board.pieces[side][moving] = (Board.pieces[side][moving] & ~fromBit) | toBit;
    ClearRotated(f);
    SetRotated(t);
    PieceOn[f] = EMPTY;
    PieceOn[t] = moving;

    GameRecord& record = GameHistory[++HistoryIndex];
    record.previousEpSquare = Board.epSquare;
    record.previousCastleRights = Board.castleRights;
    record.san[0] = '\0';
    std::free(record.comment); // left by a move that was taken back
    record.comment = nullptr;

    if (moving == KING) Board.kingSquare[side] = static_cast<std::uint16_t>(t);
    if (captured != EMPTY) {
        Board.pieces[other][captured] &= ~toBit;
        move = (move & ~(FrontMove{7} << 15)) | (static_cast<FrontMove>(captured) << 15);
    }
    const int promotion = MovePromotion(move);
    if (promotion != 0) {
        Board.pieces[side][PAWN] &= ~toBit;
        Board.pieces[side][promotion] |= toBit;
        PieceOn[t] = promotion;
    }
    if (move & EN_PASSANT_FLAG) {
        const int victim = side == WHITE ? Board.epSquare - 8 : Board.epSquare + 8;
        Board.pieces[other][PAWN] &= SquareClear[victim];
        ClearRotated(victim);
        PieceOn[victim] = EMPTY;
    }
    if (move & CASTLE_FLAG) {
        const int rookFrom = (t & 4) ? t + 1 : t - 2;
        const int rookTo = (t & 4) ? t - 1 : t + 1;
        Board.pieces[side][ROOK] =
            (Board.pieces[side][ROOK] & SquareClear[rookFrom]) | SquareBit[rookTo];
        ClearRotated(rookFrom);
        SetRotated(rookTo);
        PieceOn[rookFrom] = EMPTY;
        PieceOn[rookTo] = ROOK;
    }
    int rights = Board.castleRights;
    if (side == WHITE) {
        if (moving == KING) rights &= ~(WHITE_KING_SIDE | WHITE_QUEEN_SIDE);
        if (moving == ROOK && f == 7) rights &= ~WHITE_KING_SIDE;
        if (moving == ROOK && f == 0) rights &= ~WHITE_QUEEN_SIDE;
        if (captured == ROOK && t == 63) rights &= ~BLACK_KING_SIDE;
        if (captured == ROOK && t == 56) rights &= ~BLACK_QUEEN_SIDE;
    } else {
        if (moving == KING) rights &= ~(BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
        if (moving == ROOK && f == 63) rights &= ~BLACK_KING_SIDE;
        if (moving == ROOK && f == 56) rights &= ~BLACK_QUEEN_SIDE;
        if (captured == ROOK && t == 7) rights &= ~WHITE_KING_SIDE;
        if (captured == ROOK && t == 0) rights &= ~WHITE_QUEEN_SIDE;
    }
    Board.castleRights = static_cast<std::uint16_t>(rights);
    Board.epSquare =
        static_cast<std::int16_t>(moving == PAWN && std::abs(t - f) == 16 ? (f + t) / 2 : -1);
    Board.sideToMove = static_cast<std::uint16_t>(other);
    UpdateOccupancy();
    record.move = move;
}

bool OwnPieceOn(int side, int sq) {
    return sq >= 0 && sq < 64 && PieceOn[sq] != EMPTY && (Board.sideOccupied[side] & SquareBit[sq]);
}

} // namespace

bool ApplyMove(int side, FrontMove& move) {
    if (HistoryIndex + 1 >= MAX_HISTORY) return false;
    if (side != WHITE && side != BLACK) return false;
    if (!OwnPieceOn(side, MoveFrom(move))) return false;
    ApplyCore(side, move);
    return true;
}

bool ApplyRecordedMove(FrontMove& move, const char* san) {
    if (!ApplyMove(Board.sideToMove, move)) return false;
    char* text = GameHistory[HistoryIndex].san;
    std::strncpy(text, san, sizeof GameHistory[HistoryIndex].san - 1);
    text[sizeof GameHistory[HistoryIndex].san - 1] = '\0';
    return true;
}

bool ApplyTrialMove(int side, FrontMove& move) {
    if (HistoryIndex + 1 > MAX_HISTORY) return false;
    if (side != WHITE && side != BLACK) return false;
    if (!OwnPieceOn(side, MoveFrom(move))) return false;
    ApplyCore(side, move);
    return true;
}

void RetractMove(int side, FrontMove /*move*/) {
    if (HistoryIndex < 0) return;
    // The record holds the word exactly as it was played.
    const GameRecord& record = GameHistory[HistoryIndex];
    const FrontMove move = record.move;
    const int mover = 1 - side;
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int promotion = MovePromotion(move);
    const int captured = MoveCaptured(move);
    const int moving = promotion != 0 ? PAWN : PieceOn[t];
    const Bitboard fromBit = SquareBit[f];
    const Bitboard toBit = SquareBit[t];

    Board.pieces[mover][PieceOn[t]] &= ~toBit;
    Board.pieces[mover][moving] |= fromBit;
    PieceOn[f] = moving;
    PieceOn[t] = EMPTY;
    SetRotated(f);
    ClearRotated(t);
    if (captured != EMPTY) {
        Board.pieces[side][captured] |= toBit;
        PieceOn[t] = captured;
        SetRotated(t);
    }
    if (moving == KING) Board.kingSquare[mover] = static_cast<std::uint16_t>(f);
    Board.epSquare = record.previousEpSquare;
    Board.castleRights = record.previousCastleRights;
    if (move & EN_PASSANT_FLAG) {
        const int victim = mover == WHITE ? Board.epSquare - 8 : Board.epSquare + 8;
        Board.pieces[side][PAWN] |= SquareBit[victim];
        PieceOn[victim] = PAWN;
        SetRotated(victim);
    }
    if (move & CASTLE_FLAG) {
        const int rookFrom = (t & 4) ? t + 1 : t - 2;
        const int rookTo = (t & 4) ? t - 1 : t + 1;
        Board.pieces[mover][ROOK] =
            (Board.pieces[mover][ROOK] & SquareClear[rookTo]) | SquareBit[rookFrom];
        ClearRotated(rookTo);
        SetRotated(rookFrom);
        PieceOn[rookTo] = EMPTY;
        PieceOn[rookFrom] = ROOK;
    }
    --HistoryIndex;
    Board.sideToMove = static_cast<std::uint16_t>(mover);
    UpdateOccupancy();
}

} // namespace frontend
