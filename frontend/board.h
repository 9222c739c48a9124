// The front end's chess library: a bitboard position with three rotated
// occupancy boards and a game history, set up from the start position or a
// FEN text. Including this header gives the whole library: the vocabulary and
// tables (board_tables.h), move generation (board_movegen.h), playing and
// taking back moves (board_make_move.h), attack and pin tests
// (board_attacks.h) and the static exchange evaluator (board_exchange.h).
//
// Rotated occupancy boards hold the occupied squares re-indexed so that each
// file or diagonal is a run of consecutive bits; index i is bit 63 - i:
//   OccupiedFileMajor: square sq at 8 * (7 - file) + rank;
//   OccupiedDiagA:     a1-h8-direction diagonals, from the one holding only
//                      h1 to the one holding only a8, each by increasing rank;
//   OccupiedDiagB:     a8-h1-direction diagonals, from a1 to h8, each by
//                      increasing file.
#pragma once

#include <cstdint>

#include "frontend/board_attacks.h"
#include "frontend/board_exchange.h"
#include "frontend/board_make_move.h"
#include "frontend/board_movegen.h"
#include "frontend/board_tables.h"

namespace frontend {

// Capacity of the game history in half-moves.
constexpr int MAX_HISTORY = 600;

struct FrontBoard {
    Bitboard pieces[2][7]; // by side and kind; kind 0 never set
    Bitboard sideOccupied[2];
    Bitboard Occupied;
    Bitboard OccupiedFileMajor;
    Bitboard OccupiedDiagA;
    Bitboard OccupiedDiagB;
    std::int16_t epSquare; // square passed over by the last double step, -1 none
    std::uint16_t castleRights;
    std::uint16_t sideToMove;
    std::uint16_t kingSquare[2];
    // Castling, one rule for both variants: king and rook go to the g- and
    // f-file (c- and d-file on the queen side), every square either passes
    // or lands on is empty but for the two of them, and no square of the
    // king's way, its own and its destination included, is attacked. The
    // variant ("variant fischerandom") changes only the notation: castling
    // written as king takes own rook, FEN castling fields also by rook file.
    bool chess960;
    // Start squares of the castling men: the king of each side and the rook
    // of each right (by castling-right bit index, -1 none). The standard
    // squares unless a Chess960 FEN named others; they hold for the game set
    // up from it.
    std::int16_t kingHome[2];
    std::int16_t rookHome[4];
};

struct GameRecord {
    FrontMove move; // as played, with the captured kind
    std::int16_t previousEpSquare;
    std::uint16_t previousCastleRights;
    char san[8];   // zero-terminated SAN text, written by the caller
    char* comment; // null when none; see below
};

// The one position of the front end.
extern FrontBoard Board;
// Piece kind on each square, without its colour (sideOccupied has the colour).
extern std::int32_t PieceOn[64];

// One record per half-move; HistoryIndex is the last used entry, -1 if none.
// A record's comment is heap text from malloc/realloc and belongs to the
// history: ApplyMove frees what its record held before, ClearHistoryRecords
// and ResetFrontBoard free them all.
// The record past MAX_HISTORY serves look-ahead only.
extern GameRecord GameHistory[MAX_HISTORY + 1];
extern int HistoryIndex;

// The position alone (board record and square map, not the history), kept
// to be put back when a text or a tried position is refused; the variant is
// the game's and stays as it is.
struct BoardCopy {
    FrontBoard board;
    std::int32_t pieceOn[64];
};
BoardCopy CopyBoard();
void RestoreBoard(const BoardCopy& copy);

// Side whose piece stands on sq, -1 when it is empty.
int SideOn(int sq);

// Builds every static table, then ResetFrontBoard; call once at start-up.
void InitFrontTables();
// Start position, empty game history, no stored PGN tags or comments, empty
// ply-1 list; switches on HashEnabled and NullMoveEnabled.
void ResetFrontBoard();
// Empties the game history; the position is not changed.
void ClearHistoryRecords();

// Empties the position (no pieces, no rights, White to move, no en passant,
// the standard castling homes); the variant stays.
void ClearFrontBoard();
// Puts a piece on an empty square: its bitboard, the rotated boards and PieceOn.
void PlacePiece(int side, int kind, int sq);
// Recompute derived data after pieces[][] were written directly.
void UpdateOccupancy();
void UpdatePieceMap();
void UpdateRotatedBoards();

// Sets the variant of the board (Board.chess960): off at start-up and with
// every new game, on with "variant fischerandom".
void SetFrontChess960(bool on);
// The standard start squares of the castling men.
void SetStandardCastleHomes();
// The castling right (bit index 0..3) a FEN castling letter grants: K, Q, k
// or q, and in Chess960 also a rook's file letter (upper case White), K and
// Q there being the outermost rook. In Chess960 the letter's king and rook
// on their back rank become the right's homes (a right without them gets
// none). -1 for a letter that is no castling letter. Reads the men placed
// on the board.
int CastlingLetterRight(char letter);
// The destination a move's coordinate text names: its own, except that a
// Chess960 castling is written as king takes own rook.
int TextDestination(FrontMove move);

// Sets up the position of a FEN text (the first four fields are read, the
// move counters are optional); an en-passant square that no double step can
// have left is dropped. False, with the board cleared, on a malformed text.
bool SetFrontBoardFromFen(const char* fen);
// Room for the longest text FrontBoardFen writes, terminator included.
constexpr int FEN_FIELDS_ROOM = 82;
// Writes the first four FEN fields of the board (placement, side to move,
// castling rights in the order KQkq or "-" (in Chess960 the rooks' file
// letters), en-passant square or "-").
// False, with out empty, when size is below FEN_FIELDS_ROOM.
bool FrontBoardFen(char* out, int size);

// Sliding targets from sq over the board's occupancy, through the rotated
// boards; inline because generation and the attack tests live on them.
inline Bitboard RookAttacks(int sq) {
    return RankAttacks[sq][(Board.Occupied >> RankShift[sq]) & 255] |
           FileAttacks[sq][(Board.OccupiedFileMajor >> FileShift[sq]) & 255];
}
inline Bitboard BishopAttacks(int sq) {
    return DiagAAttacks[sq][(Board.OccupiedDiagA >> DiagAShift[sq]) & DiagAMask[sq]] |
           DiagBAttacks[sq][(Board.OccupiedDiagB >> DiagBShift[sq]) & DiagBMask[sq]];
}

// Marks sq occupied or empty on the three rotated boards (the plain
// occupancy is UpdateOccupancy's).
inline void SetRotated(int sq) {
    Board.OccupiedFileMajor |= FileMajorBit[sq];
    Board.OccupiedDiagA |= DiagABit[sq];
    Board.OccupiedDiagB |= DiagBBit[sq];
}
inline void ClearRotated(int sq) {
    Board.OccupiedFileMajor &= ~FileMajorBit[sq];
    Board.OccupiedDiagA &= ~DiagABit[sq];
    Board.OccupiedDiagB &= ~DiagBBit[sq];
}

} // namespace frontend
