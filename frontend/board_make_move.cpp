/*
 * Plays moves on the global board and takes them back, keeping the piece sets, the kinds per
 * square, the rotated boards, the king squares and the history in step. The ways of playing a move
 * check their input and hand over to ApplyCore, which pushes a record with the castling rights and
 * en-passant square the move is about to overwrite. RetractMove undoes whatever the top record
 * describes, so moves come back strictly in reverse order. UpdateOccupancy closes each change,
 * once the piece sets are final.
 */
#include "frontend/board_make_move.h"

#include <cstdlib>
#include <cstring>

#include "frontend/board.h"

namespace frontend {

const char* const HISTORY_FULL_MESSAGE = "Game too long: no more moves can be recorded.";

namespace {

// The rook of a castling word: its home and where it lands.
void CastlingRookSquares(int side, int kingTo, int& rookFrom, int& rookTo) {
    // The king's landing file names the wing: landing on g1 (6) sends the rook to 5 (f1), landing
    // on c1 (2) sends it to 3 (d1).
    const bool kingSide = FileOf(kingTo) == 6;
    rookFrom = Board.rookHome[2 * side + (kingSide ? 0 : 1)];
    rookTo = kingTo + (kingSide ? -1 : 1);
}

// Moves king and rook of a castling between (kingFrom, rookFrom) and
// (kingTo, rookTo): in Chess960 either may land where the other stood, so
// both leave before either arrives.
void ShiftCastlingMen(int side, int kingFrom, int kingTo, int rookFrom, int rookTo) {
    Board.pieces[side][KING] =
        (Board.pieces[side][KING] & SquareClear[kingFrom]) | SquareBit[kingTo];
    Board.pieces[side][ROOK] =
        (Board.pieces[side][ROOK] & SquareClear[rookFrom]) | SquareBit[rookTo];
    // With the king on f1 (5) and the rook on g1 (6) castling short swaps them; clearing square 6
    // after the king was set there would lose the king.
    ClearRotated(kingFrom);
    ClearRotated(rookFrom);
    SetRotated(kingTo);
    SetRotated(rookTo);
    PieceOn[kingFrom] = EMPTY;
    PieceOn[rookFrom] = EMPTY;
    PieceOn[kingTo] = KING;
    PieceOn[rookTo] = ROOK;
    Board.kingSquare[side] = static_cast<std::uint16_t>(kingTo);
}

void ApplyCastling(int side, FrontMove& move) {
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    int rookFrom, rookTo;
    CastlingRookSquares(side, t, rookFrom, rookTo);
    GameRecord& record = GameHistory[++HistoryIndex];
    record.previousEpSquare = Board.epSquare;
    record.previousCastleRights = Board.castleRights;
    record.san[0] = '\0';
    std::free(record.comment); // left by a move that was taken back
    record.comment = nullptr;
    ShiftCastlingMen(side, f, t, rookFrom, rookTo);
    Board.castleRights = static_cast<std::uint16_t>(
        Board.castleRights &
        ~(side == WHITE ? WHITE_KING_SIDE | WHITE_QUEEN_SIDE : BLACK_KING_SIDE | BLACK_QUEEN_SIDE));
    Board.epSquare = -1;
    Board.sideToMove = static_cast<std::uint16_t>(1 - side);
    UpdateOccupancy();
    record.move = move;
}

// Origin must hold a piece of side; everything else is the caller's promise.
void ApplyCore(int side, FrontMove& move) {
    // Castling has its own path because in Chess960 the rook may stand on the king's destination,
    // which the code below would take for a capture.
    if (move & CASTLE_FLAG) {
        ApplyCastling(side, move);
        return;
    }
    const int other = 1 - side;
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int moving = PieceOn[f];
    // Must be read before PieceOn[t] is overwritten. An en-passant capture finds EMPTY here, since
    // its victim stands on another square.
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
        // Taking a rook (4) puts 0x20000 into the word; RetractMove reads it back to know what to
        // restore.
        move = (move & ~(FrontMove{7} << 15)) | (static_cast<FrontMove>(captured) << 15);
    }
    const int promotion = MovePromotion(move);
    if (promotion != 0) {
        // The pawn was already carried to t above, so it is exchanged there for the promoted kind.
        Board.pieces[side][PAWN] &= ~toBit;
        Board.pieces[side][promotion] |= toBit;
        PieceOn[t] = promotion;
    }
    if (move & EN_PASSANT_FLAG) {
        // Needs the old Board.epSquare, so it runs before the update below: White capturing onto
        // e6 (44) removes the pawn on e5 (36).
        const int victim = side == WHITE ? Board.epSquare - 8 : Board.epSquare + 8;
        Board.pieces[other][PAWN] &= SquareClear[victim];
        ClearRotated(victim);
        PieceOn[victim] = EMPTY;
    }
    // A right goes with its king or its rook leaving home (the standard
    // homes unless a Chess960 position named others).
    int rights = Board.castleRights;
    if (moving == KING)
        rights &= ~(side == WHITE ? WHITE_KING_SIDE | WHITE_QUEEN_SIDE
                                  : BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
    // Rights and rook homes share the index 2 * side + wing: Black's queen side is 3, which is bit
    // 8. The moving and the captured rook are both tested, as one move can end a right of each
    // side.
    for (int wing = 0; wing < 2; ++wing) {
        if (moving == ROOK && f == Board.rookHome[2 * side + wing])
            rights &= ~(1 << (2 * side + wing));
        if (captured == ROOK && t == Board.rookHome[2 * other + wing])
            rights &= ~(1 << (2 * other + wing));
    }
    Board.castleRights = static_cast<std::uint16_t>(rights);
    // A pawn going from 12 to 28 leaves 20, the square it passed over; any other move resets this
    // to -1, so the capture is available for one move only.
    Board.epSquare =
        static_cast<std::int16_t>(moving == PAWN && std::abs(t - f) == 16 ? (f + t) / 2 : -1);
    Board.sideToMove = static_cast<std::uint16_t>(other);
    UpdateOccupancy();
    record.move = move;
}

bool OwnPieceOn(int side, int sq) {
    // The range test comes first because sq indexes both arrays.
    return sq >= 0 && sq < 64 && PieceOn[sq] != EMPTY && (Board.sideOccupied[side] & SquareBit[sq]);
}

} // namespace

bool ApplyMove(int side, FrontMove& move) {
    // Game moves stop at record MAX_HISTORY - 1, while ApplyTrialMove may also use record
    // MAX_HISTORY, so replies can still be tested after the last game move.
    if (HistoryIndex + 1 >= MAX_HISTORY) return false;
    if (side != WHITE && side != BLACK) return false;
    if (!OwnPieceOn(side, MoveFrom(move))) return false;
    ApplyCore(side, move);
    return true;
}

bool ApplyRecordedMove(FrontMove& move, const char* san) {
    if (!ApplyMove(Board.sideToMove, move)) return false;
    char* text = GameHistory[HistoryIndex].san;
    // strncpy writes no terminator when san fills the space, hence the explicit one below.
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
    if (move & CASTLE_FLAG) {
        int rookFrom, rookTo;
        CastlingRookSquares(mover, MoveTo(move), rookFrom, rookTo);
        // Swapping the origin and destination arguments sends both men home through the same
        // routine.
        ShiftCastlingMen(mover, MoveTo(move), MoveFrom(move), rookTo, rookFrom);
        Board.epSquare = record.previousEpSquare;
        Board.castleRights = record.previousCastleRights;
        --HistoryIndex;
        Board.sideToMove = static_cast<std::uint16_t>(mover);
        UpdateOccupancy();
        return;
    }
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int promotion = MovePromotion(move);
    const int captured = MoveCaptured(move);
    // A promoted piece goes back as a pawn, while PieceOn[t] still names the kind to remove from
    // t.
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
    // Restored before the en-passant branch, which works out the victim's square from it.
    Board.epSquare = record.previousEpSquare;
    Board.castleRights = record.previousCastleRights;
    if (move & EN_PASSANT_FLAG) {
        const int victim = mover == WHITE ? Board.epSquare - 8 : Board.epSquare + 8;
        Board.pieces[side][PAWN] |= SquareBit[victim];
        PieceOn[victim] = PAWN;
        SetRotated(victim);
    }
    --HistoryIndex;
    Board.sideToMove = static_cast<std::uint16_t>(mover);
    UpdateOccupancy();
}

} // namespace frontend
