// The front end's chess library: a bitboard position with three rotated
// occupancy boards, move generation, legality filtering, move application
// with a game history, attack and pin tests and a static exchange evaluator.
//
// Squares are numbered 8 * rank + file (a1 = 0, h1 = 7, a2 = 8, h8 = 63).
// In a bitboard square sq is bit 63 - sq, so a1 is the most significant bit
// and every walk over a bitboard (FirstSquare, then clear it) visits squares
// in increasing order; the move lists inherit that order.
//
// Rotated occupancy boards hold the occupied squares re-indexed so that each
// file or diagonal is a run of consecutive bits; index i is bit 63 - i:
//   OccupiedFileMajor: square sq at 8 * (7 - file) + rank;
//   OccupiedDiagA:     a1-h8-direction diagonals, from the one holding only
//                      h1 to the one holding only a8, each by increasing rank;
//   OccupiedDiagB:     a8-h1-direction diagonals, from a1 to h8, each by
//                      increasing file.
//
// FrontMove word:
//   bits 0-5   destination        bits 6-11  origin
//   bits 12-14 promotion kind (0 none)
//   bits 15-17 captured kind, 0 in generated moves, filled in by ApplyMove
//   0x200000   castling (the word holds the king's origin and destination)
//   0x400000   en-passant capture
//
// Move lists live on MoveStack: the list of ply p is the slots from
// PlyStart[p] up to PlyStart[p + 1]. Generating at ply p appends at
// PlyStart[p + 1] and moves it to the new end, so a caller first sets
// PlyStart[p + 1] = PlyStart[p]. The front end uses ply 1 for the list it
// validates and shows and ply 2 for look-ahead.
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

// Capacities. The game history takes at most MAX_HISTORY half-moves.
constexpr int MAX_HISTORY = 600;
constexpr int MOVE_STACK_SLOTS = 2000;
constexpr int PLY_LEVELS = 72;

// What a caller prints when ApplyMove refuses a move because the game
// history is full.
extern const char* const HISTORY_FULL_MESSAGE;

struct FrontBoard {
    Bitboard pieces[2][7];   // by side and kind; kind 0 never set
    Bitboard sideOccupied[2];
    Bitboard Occupied;
    Bitboard OccupiedFileMajor;
    Bitboard OccupiedDiagA;
    Bitboard OccupiedDiagB;
    std::int16_t epSquare;   // square passed over by the last double step, -1 none
    std::uint16_t castleRights;
    std::uint16_t sideToMove;
    std::uint16_t kingSquare[2];
};

struct GameRecord {
    FrontMove move;               // as played, with the captured kind
    std::int16_t previousEpSquare;
    std::uint16_t previousCastleRights;
    char san[8];                  // zero-terminated SAN text, written by the caller
    char* comment;                // null when none; see below
};

// The one position of the front end.
extern FrontBoard Board;
// Piece kind on each square, without its colour (sideOccupied has the colour).
extern std::int32_t PieceOn[64];

extern FrontMove MoveStack[MOVE_STACK_SLOTS];
extern int PlyStart[PLY_LEVELS];
// Sum of generated list sizes less the moves RemoveIllegalMoves took out.
extern std::int32_t GeneratedCount;

// One record per half-move; HistoryIndex is the last used entry, -1 if none.
// A record's comment is heap text from malloc/realloc and belongs to the
// history: ApplyMove frees what its record held before, ClearHistoryRecords
// and ResetFrontBoard free them all.
// The record past MAX_HISTORY serves look-ahead only.
extern GameRecord GameHistory[MAX_HISTORY + 1];
extern int HistoryIndex;

// Static tables, built by InitFrontTables.
extern Bitboard SquareBit[64];
extern Bitboard StepTargets[8][64];
extern const std::int32_t PieceValue[7];

// Field helpers of a move word.
inline int MoveTo(FrontMove m) { return static_cast<int>(m & 63); }
inline int MoveFrom(FrontMove m) { return static_cast<int>((m >> 6) & 63); }
inline int MovePromotion(FrontMove m) { return static_cast<int>((m >> 12) & 7); }
inline int MoveCaptured(FrontMove m) { return static_cast<int>((m >> 15) & 7); }
inline FrontMove MakeMove(int from, int to, int promotion = 0) {
    return static_cast<FrontMove>(to | (from << 6) | (promotion << 12));
}
// Same origin, destination and promotion kind.
inline bool SameMove(FrontMove a, FrontMove b) { return (a & 0x7FFF) == (b & 0x7FFF); }

inline int FileOf(int sq) { return sq & 7; }
inline int RankOf(int sq) { return sq >> 3; }

// Lowest-numbered square of a non-empty bitboard.
int FirstSquare(Bitboard b);
// Number of squares in a bitboard.
int CountSquares(Bitboard b);
// Side whose piece stands on sq, -1 when it is empty.
int SideOn(int sq);

// Builds every static table, then ResetFrontBoard; call once at start-up.
void InitFrontTables();
// Start position, empty game history, empty ply-1 list; switches on
// HashEnabled and NullMoveEnabled.
void ResetFrontBoard();
// Empties the game history; the position is not changed.
void ClearHistoryRecords();

// Empties the position (no pieces, no rights, White to move, no en passant).
void ClearFrontBoard();
// Puts a piece on an empty square: its bitboard, the rotated boards and PieceOn.
void PlacePiece(int side, int kind, int sq);
// Recompute derived data after pieces[][] were written directly.
void UpdateOccupancy();
void UpdatePieceMap();
void UpdateRotatedBoards();

// Sets up the position of a FEN text (the first four fields are read, the
// move counters are optional); an en-passant square that no double step can
// have left is dropped. False, with the board cleared, on a malformed text.
bool SetFrontBoardFromFen(const char* fen);

// Move generators for the side to move; each appends to the list of ply.
void GenerateMoves(int ply);        // all pseudo-legal moves
void GenerateQuietMoves(int ply);   // pseudo-legal non-captures, no promotions
void GenerateCaptureMoves(int ply); // pseudo-legal captures and promotions
void GenerateEvasions(int ply);     // answers to a check; nothing when not in check
// Removes the moves that leave the mover's king attacked.
void RemoveIllegalMoves(int ply);

// Plays a move of side taken from a generated list (or a castling or
// en-passant word built the same way), pushes a GameRecord and stores the
// captured kind in the word. False, with nothing changed, when the game
// history is full (see HISTORY_FULL_MESSAGE).
bool ApplyMove(int side, FrontMove& move);
// Plays a move for look-ahead only (a legality or check test): it may use
// the record past the game limit, and must be retracted before anything else
// is applied. False, with nothing changed, when no record is free or the
// origin holds no piece of side.
bool ApplyTrialMove(int side, FrontMove& move);
// Takes back the last move; side is the side now to move, move the word as
// ApplyMove stored it.
void RetractMove(int side, FrontMove move);

// True if a piece of side attacks sq.
bool SquareAttacked(int sq, int side);
// Side's pieces that attack sq.
Bitboard AttackersOf(int sq, int side);
// True if side's piece on sq may not leave its line to side's king.
bool IsPinned(int sq, int side);
// True if the side to move's king is attacked.
bool InCheck();
// Static exchange result of a move on its destination, in centipawns from
// the mover's point of view.
int ExchangeValue(FrontMove move);

} // namespace frontend
