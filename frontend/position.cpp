#include "frontend/position.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/board.h"
#include "frontend/game_state.h"

namespace frontend {

namespace {

// Whether the king and rook of castling right i (a bit of castleRights) stand
// on their home squares.
bool CastlingMenAtHome(int right) {
    const int side = right / 2;
    return Board.rookHome[right] >= 0 &&
           (Board.pieces[side][KING] & SquareBit[Board.kingHome[side]]) &&
           (Board.pieces[side][ROOK] & SquareBit[Board.rookHome[right]]);
}

// Whether the adapter and the engine can take the board: at most sixteen men
// and eight pawns a side and no pawn on the first or last rank (what
// ValidatePosition leaves open).
bool EngineCanHold() {
    for (int side = 0; side < 2; ++side) {
        if (CountSquares(Board.sideOccupied[side]) > 16) return false;
        if (CountSquares(Board.pieces[side][PAWN]) > 8) return false;
    }
    Bitboard backRanks = 0;
    for (int file = 0; file < 8; ++file)
        backRanks |= SquareBit[file] | SquareBit[56 + file];
    return !((Board.pieces[WHITE][PAWN] | Board.pieces[BLACK][PAWN]) & backRanks);
}

// The game as it stood before a new position was tried. The history's
// comment texts move to the copy meanwhile: restoring moves them back,
// dropping frees what a new game made obsolete.
struct KeptGame {
    BoardCopy position;
    int historyIndex;
    int takeBackLimit;
    int startHalfmoveClock;
    int startMoveNumber;
    GameRecord history[MAX_HISTORY + 1];
};

KeptGame Kept;

void KeepGame() {
    Kept.position = CopyBoard();
    Kept.historyIndex = HistoryIndex;
    Kept.takeBackLimit = TakeBackLimit;
    Kept.startHalfmoveClock = StartHalfmoveClock;
    Kept.startMoveNumber = StartMoveNumber;
    for (int i = 0; i <= MAX_HISTORY; ++i) {
        Kept.history[i] = GameHistory[i];
        GameHistory[i].comment = nullptr;
    }
}

void RestoreKeptGame() {
    ClearHistoryRecords();
    RestoreBoard(Kept.position);
    for (int i = 0; i <= MAX_HISTORY; ++i) {
        GameHistory[i] = Kept.history[i];
        Kept.history[i].comment = nullptr;
    }
    HistoryIndex = Kept.historyIndex;
    TakeBackLimit = Kept.takeBackLimit;
    StartHalfmoveClock = Kept.startHalfmoveClock;
    StartMoveNumber = Kept.startMoveNumber;
}

void DropKeptGame() {
    for (GameRecord& record : Kept.history) {
        std::free(record.comment);
        record.comment = nullptr;
    }
}

} // namespace

bool ValidatePosition() {
    if (CountSquares(Board.pieces[WHITE][KING]) != 1 ||
        CountSquares(Board.pieces[BLACK][KING]) != 1)
        return false;
    const int mover = Board.sideToMove;
    if (SquareAttacked(Board.kingSquare[1 - mover], mover)) return false;
    if (Board.epSquare >= 0) {
        const int beyond = mover == WHITE ? Board.epSquare - 8 : Board.epSquare + 8;
        if (beyond < 0 || beyond >= 64 || !(Board.pieces[1 - mover][PAWN] & SquareBit[beyond]))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        if ((Board.castleRights & (1 << i)) && !CastlingMenAtHome(i)) return false;
    return true;
}

void DropImpossibleRights() {
    // Castling moves the men from their homes without looking.
    for (int i = 0; i < 4; ++i)
        if (!CastlingMenAtHome(i))
            Board.castleRights = static_cast<std::uint16_t>(Board.castleRights & ~(1 << i));
    // An en-passant capture removes the pawn beyond the square whatever
    // stands there, so the square is kept only where a double step of the
    // side not to move has just passed over it.
    const int ep = Board.epSquare;
    if (ep < 0) return;
    const int mover = Board.sideToMove;
    const int pawnSq = mover == WHITE ? ep - 8 : ep + 8;
    const int behind = mover == WHITE ? ep + 8 : ep - 8;
    const bool sound = ep < 64 && RankOf(ep) == (mover == WHITE ? 5 : 2) &&
                       (Board.pieces[1 - mover][PAWN] & SquareBit[pawnSq]) &&
                       !(Board.Occupied & (SquareBit[ep] | SquareBit[behind]));
    if (!sound) Board.epSquare = -1;
}

bool PlayablePosition() {
    return ValidatePosition() && EngineCanHold();
}

PositionTry TryPosition(bool (*load)(const char*), const char* argument) {
    KeepGame();
    if (!load(argument)) {
        RestoreKeptGame();
        return PositionTry::NOT_LOADED;
    }
    if (!PlayablePosition()) {
        // The game before it goes on, on both sides of the channel.
        RestoreKeptGame();
        return PositionTry::UNPLAYABLE;
    }
    DropKeptGame();
    return PositionTry::TAKEN;
}

bool SetboardLine(char* out, int size, const char* tail) {
    if (out == nullptr || size < SETBOARD_LINE_ROOM) return false;
    out[0] = '\0';
    if (!PlayablePosition()) return false;
    char fen[FEN_FIELDS_ROOM];
    if (!FrontBoardFen(fen, sizeof fen)) return false;
    std::snprintf(out, static_cast<std::size_t>(size), "setboard %s%s", fen,
                  tail != nullptr ? tail : "");
    return true;
}

} // namespace frontend
