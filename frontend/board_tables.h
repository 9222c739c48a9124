// The front end's chess vocabulary (squares, bitboards, piece kinds, the move
// word) and the static tables every part of its chess library reads.
//
// Squares are numbered 8 * rank + file (a1 = 0, h1 = 7, a2 = 8, h8 = 63).
// In a bitboard square sq is bit 63 - sq, so a1 is the most significant bit
// and every walk over a bitboard (FirstSquare, then clear it) visits squares
// in increasing order; the move lists inherit that order.
//
// FrontMove word:
//   bits 0-5   destination        bits 6-11  origin
//   bits 12-14 promotion kind (0 none)
//   bits 15-17 captured kind, 0 in generated moves, filled in by ApplyMove
//   0x200000   castling (the word holds the king's origin and destination)
//   0x400000   en-passant capture
//
// Line directions (the second index of RaySquares, the value of
// LineDirection): 0-3 diagonal, 4-7 rank or file.
#pragma once

#include <cstdint>

namespace frontend {

using Bitboard = std::uint64_t;
using FrontMove = std::uint32_t;

// Colours.
constexpr int WHITE = 0;
constexpr int BLACK = 1;

// Piece kinds (also the step kinds of StepTargets, where PAWN stands for a
// white pawn's captures and BLACK_PAWN_STEP for a black pawn's).
constexpr int EMPTY = 0;
constexpr int PAWN = 1;
constexpr int KNIGHT = 2;
constexpr int BISHOP = 3;
constexpr int ROOK = 4;
constexpr int QUEEN = 5;
constexpr int KING = 6;
constexpr int BLACK_PAWN_STEP = 7;

// Step kind of each side's pawn captures.
constexpr int PawnKindBySide[2] = {PAWN, BLACK_PAWN_STEP};

// Castling rights bits.
constexpr int WHITE_KING_SIDE = 1;
constexpr int WHITE_QUEEN_SIDE = 2;
constexpr int BLACK_KING_SIDE = 4;
constexpr int BLACK_QUEEN_SIDE = 8;

// Move word flags and the four castling words.
constexpr FrontMove CASTLE_FLAG = 0x200000;
constexpr FrontMove EN_PASSANT_FLAG = 0x400000;
constexpr FrontMove WHITE_CASTLE_SHORT = 0x200106; // e1-g1
constexpr FrontMove WHITE_CASTLE_LONG = 0x200102;  // e1-c1
constexpr FrontMove BLACK_CASTLE_SHORT = 0x200F3E; // e8-g8
constexpr FrontMove BLACK_CASTLE_LONG = 0x200F3A;  // e8-c8

// Field helpers of a move word.
inline int MoveTo(FrontMove m) {
    return static_cast<int>(m & 63);
}
inline int MoveFrom(FrontMove m) {
    return static_cast<int>((m >> 6) & 63);
}
inline int MovePromotion(FrontMove m) {
    return static_cast<int>((m >> 12) & 7);
}
inline int MoveCaptured(FrontMove m) {
    return static_cast<int>((m >> 15) & 7);
}
inline FrontMove MakeMove(int from, int to, int promotion = 0) {
    return static_cast<FrontMove>(to | (from << 6) | (promotion << 12));
}
// Same origin, destination and promotion kind.
inline bool SameMove(FrontMove a, FrontMove b) {
    return (a & 0x7FFF) == (b & 0x7FFF);
}

inline int FileOf(int sq) {
    return sq & 7;
}
inline int RankOf(int sq) {
    return sq >> 3;
}

// Static tables, built by BuildFrontTables.
extern Bitboard SquareBit[64];
extern Bitboard SquareClear[64]; // ~SquareBit
extern Bitboard StepTargets[8][64];
extern const std::int32_t PieceValue[7];
extern Bitboard RankMask[8];
extern Bitboard FileMask[8];
// Squares from sq to the edge in a direction, sq itself excluded.
extern Bitboard RaySquares[64][8];
// Squares from the first square up to and including the second along their
// common line; 0 when they share none.
extern Bitboard PathTo[64][64];
// Direction from the first square to the second, -1 when they share no line.
extern std::int8_t LineDirection[64][64];
// Slider targets of a square by the occupancy pattern of its line.
extern Bitboard RankAttacks[64][256];
extern Bitboard FileAttacks[64][256];
extern Bitboard DiagAAttacks[64][256];
extern Bitboard DiagBAttacks[64][256];
// Rotated-board bit of each square, and the shift and mask that bring the
// square's line down to the low bits of its occupancy board.
extern Bitboard FileMajorBit[64];
extern Bitboard DiagABit[64];
extern Bitboard DiagBBit[64];
extern int RankShift[64];
extern int FileShift[64];
extern int DiagAShift[64];
extern int DiagBShift[64];
extern int DiagAMask[64];
extern int DiagBMask[64];

// Lowest-numbered square of a non-empty bitboard.
int FirstSquare(Bitboard b);
// Number of squares in a bitboard.
int CountSquares(Bitboard b);
// Highest-numbered square of a non-empty bitboard.
int LastSquare(Bitboard b);

// Builds every static table; once, before anything else reads them.
void BuildFrontTables();

} // namespace frontend
