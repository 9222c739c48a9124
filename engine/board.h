// The engine's position: square numbering, piece codes, the board record,
// the 16-bit move word, square/move/piece texts, the FEN reader, the position
// keys from scratch and the piece-square table the board's sums run over.
//
// Squares. The board is a 16 x 16 array; a square is (rank + 4) * 16 + (file + 4),
// so a1 = 0x44 and h8 = 0xBB, with a border four cells wide on every side: a
// knight or slider step from any board square stays inside the array, and
// off-board cells are recognised by their content (BORDER) alone. s is a board
// square exactly when ((s - SQ_A1) & ~0x77) == 0. Square 0 is the absent square.
//
// Piece codes. Bit 0 white, bit 1 black, bit 2 white pawn, bit 3 black pawn,
// bit 4 knight, bit 5 bishop, bit 6 rook, bit 7 king; a queen carries the
// bishop and the rook bit. Border cells hold the knight bit without a colour,
// so every colour test fails on them and no generator takes them for empty.
//
// Move word: bits 0-5 destination and 6-11 origin as 64-square indices
// (a1 = 0, h8 = 63), bits 12-13 promotion piece (knight, bishop, rook, queen),
// bits 14-15 kind (ordinary, castling, promotion, en passant). Castling is the
// king's move to the g- or c-file (in Chess960 the king may stand there
// already, origin and destination then being the same square); its text is
// the king's two-square move, or king takes own rook on a Chess960 board.
// 0 is the empty move, 11 the null move.
//
// Castling. One rule serves both variants: king and rook go to the g- and
// f-file (c- and d-file on the queen side), every square either passes or
// lands on is empty but for the two of them, and no square the king passes
// is attacked. Standard chess is the case of the king on e and the rooks in
// the corners; the variant flag changes only how castling is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/book_keys.h"

namespace engine {

constexpr int WHITE = 0;
constexpr int BLACK = 1;
constexpr int NO_COLOUR = -1;

constexpr int NO_SQUARE = 0;
constexpr int BOARD_CELLS = 256;

constexpr int SQ_A1 = 68, SQ_B1 = 69, SQ_C1 = 70, SQ_D1 = 71, SQ_E1 = 72, SQ_F1 = 73, SQ_G1 = 74,
              SQ_H1 = 75;
constexpr int SQ_A8 = 180, SQ_B8 = 181, SQ_C8 = 182, SQ_D8 = 183, SQ_E8 = 184, SQ_F8 = 185,
              SQ_G8 = 186, SQ_H8 = 187;

// Piece bits and codes.
constexpr int WHITE_BIT = 1;
constexpr int BLACK_BIT = 2;
constexpr int WHITE_PAWN_BIT = 4;
constexpr int BLACK_PAWN_BIT = 8;
constexpr int PAWN_BITS = WHITE_PAWN_BIT | BLACK_PAWN_BIT;
constexpr int KNIGHT_BIT = 16;
constexpr int BISHOP_BIT = 32;
constexpr int ROOK_BIT = 64;
constexpr int QUEEN_BITS = BISHOP_BIT | ROOK_BIT;
constexpr int KING_BIT = 128;

constexpr int EMPTY = 0;
constexpr int BORDER = 16;
constexpr int WHITE_PAWN = 5, BLACK_PAWN = 10;
constexpr int WHITE_KNIGHT = 17, BLACK_KNIGHT = 18;
constexpr int WHITE_BISHOP = 33, BLACK_BISHOP = 34;
constexpr int WHITE_ROOK = 65, BLACK_ROOK = 66;
constexpr int WHITE_QUEEN = 97, BLACK_QUEEN = 98;
constexpr int WHITE_KING = 129, BLACK_KING = 130;

// Kind indices (White first); kind / 2 is the type order pawn..king.
constexpr int KIND_COUNT = 12;
constexpr int KIND_WHITE_PAWN = 0, KIND_BLACK_PAWN = 1, KIND_WHITE_KNIGHT = 2,
              KIND_BLACK_KNIGHT = 3, KIND_WHITE_BISHOP = 4, KIND_BLACK_BISHOP = 5,
              KIND_WHITE_ROOK = 6, KIND_BLACK_ROOK = 7, KIND_WHITE_QUEEN = 8, KIND_BLACK_QUEEN = 9,
              KIND_WHITE_KING = 10, KIND_BLACK_KING = 11;
constexpr int ORDER_PAWN = 0, ORDER_KNIGHT = 1, ORDER_BISHOP = 2, ORDER_ROOK = 3, ORDER_QUEEN = 4,
              ORDER_KING = 5;

// Castling rights bits.
constexpr int CASTLE_WHITE_KING = 1;
constexpr int CASTLE_WHITE_QUEEN = 2;
constexpr int CASTLE_BLACK_KING = 4;
constexpr int CASTLE_BLACK_QUEEN = 8;

// Move words.
constexpr uint16_t MOVE_NONE = 0;
constexpr uint16_t MOVE_NULL = 11;
constexpr uint16_t MOVE_KIND_MASK = 0xC000;
constexpr uint16_t MOVE_ORDINARY = 0x0000;
constexpr uint16_t MOVE_CASTLE = 0x4000;
constexpr uint16_t MOVE_PROMOTION = 0x8000;
constexpr uint16_t MOVE_EN_PASSANT = 0xC000;
constexpr uint16_t PROMOTE_KNIGHT = 0x8000;
constexpr uint16_t PROMOTE_BISHOP = 0x9000;
constexpr uint16_t PROMOTE_ROOK = 0xA000;
constexpr uint16_t PROMOTE_QUEEN = 0xB000;

constexpr int KEY_HISTORY_SIZE = 4096;
constexpr int MAX_PIECES_PER_SIDE = 16; // king included, pawns excluded
constexpr int MAX_PAWNS_PER_SIDE = 8;

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Where the castling men of the game start: the king of each side and the
// rook of each right (by right bit index, NO_SQUARE none). Standard chess has
// the kings on e1 and e8 and the rooks in the corners; a Chess960 FEN sets
// others, and they hold for the whole game read from it (the rights only ever
// shrink).
struct CastlingSquares {
    int king[2];
    int rook[4];
};
// One castling of the game, derived from its CastlingSquares.
struct CastlingPath {
    int king_to;
    int rook_to;
    uint64_t must_be_empty; // 64-square bits: all king and rook pass or land on, bar their own
    int king_passes[8];     // the squares strictly between the king's and king_to, zero-terminated
};

// Derived fields (lists, counts, pawn files, sums, keys) always agree with
// `cells`; piece_list[c][0] is c's king, the rest in descending type order.
struct EngineBoard {
    int cells[256];
    int list_index[256];
    int piece_list[2][32];
    int piece_count[2];
    int pawn_list[2][16];
    int pawn_count[2];
    int men_total;
    int count_by_kind[16];
    int pawn_ranks_by_file[2][16]; // by file cell 4..11: bit (relative rank - 4)
    uint64_t occupied[2];          // by colour: bit (64-square index) of every man, pawns included
    int side_to_move;
    int castling;
    int ep_target;
    int halfmove_clock;
    int history_size;
    int last_capture_square;
    int psq_opening;
    int psq_endgame;
    uint64_t hash_key;
    uint64_t pawn_hash_key;
    uint64_t material_hash_key;
    uint64_t key_history[KEY_HISTORY_SIZE]; // earlier positions' hash_key, oldest first
    // Castling squares fixed for the game by the FEN it was set up from; the
    // variant, which changes only the notation, is the setter's.
    bool chess960; // castling written as king takes own rook; FEN castling fields by rook file
    CastlingSquares castling_squares;
    CastlingPath castling_paths[4]; // by right bit index
    // castling AND castle_mask[from] AND castle_mask[to] gives the rights after
    // a move: a move from or to a castling man's start square clears its rights.
    int castle_mask[256];
};

// Square arithmetic; all constexpr so the hot paths need no table look-ups.
constexpr int square_at(int file, int rank) {
    return (rank + 4) * 16 + file + 4;
}
constexpr int file_of(int square) {
    return square % 16 - 4;
}
constexpr int rank_of(int square) {
    return square / 16 - 4;
}
constexpr bool is_board_square(int square) {
    return ((square - SQ_A1) & ~0x77) == 0;
}
// 4 on the colour's own back rank up to 11 on the far rank.
constexpr int relative_rank(int square, int colour) {
    return (square / 16) ^ (colour == WHITE ? 0 : 15);
}
constexpr int index64_to_square(int index) {
    return index + (index & 0x38) + SQ_A1;
}
constexpr int square_to_index64(int square) {
    return ((square - SQ_A1) + ((square - SQ_A1) & 7)) >> 1;
}
constexpr int pawn_step(int colour) {
    return colour == WHITE ? 16 : -16;
}
constexpr int pawn_code(int colour) {
    return colour == WHITE ? WHITE_PAWN : BLACK_PAWN;
}
constexpr int colour_bit(int colour) {
    return colour == WHITE ? WHITE_BIT : BLACK_BIT;
}

// Move word access.
constexpr int move_from(uint16_t move) {
    return index64_to_square((move >> 6) & 63);
}
constexpr int move_to(uint16_t move) {
    return index64_to_square(move & 63);
}
constexpr uint16_t move_kind(uint16_t move) {
    return move & MOVE_KIND_MASK;
}
constexpr uint16_t make_move_word(int from, int to, uint16_t flags = 0) {
    return static_cast<uint16_t>(flags | (square_to_index64(from) << 6) | square_to_index64(to));
}
// Piece code a promotion creates on `to`: type bit plus the colour of the rank reached.
constexpr int promotion_code(uint16_t move, int to) {
    constexpr int types[4] = {KNIGHT_BIT, BISHOP_BIT, ROOK_BIT, QUEEN_BITS};
    return types[(move >> 12) & 3] | (rank_of(to) == 7 ? WHITE_BIT : BLACK_BIT);
}

// One piece-square entry: the value of a man of one kind on one square.
struct PsqValue {
    int16_t opening;
    int16_t endgame;
};

// Piece-square values by kind index (0..11) and 64-square index (a1 = 0):
// psq_opening and psq_endgame are sums over this table. Held here with the
// sums; its values are the evaluation's (built by init_psq_tables).
extern PsqValue psq_table[12][64];

// The parts of the position keys, from the opening-book key table; make_move
// applies them incrementally, the compute_* functions below from scratch.
// Key of a man of kind index `kind` on `square`.
inline uint64_t piece_key(int kind, int square) {
    return ZobristKeys[zobrist_piece_index(kind, square_to_index64(square))];
}
// Key of the count-th man (from 0) of a kind in the material key.
inline uint64_t material_key(int kind, int count) {
    return ZobristKeys[16 * kind + count];
}
// Key of the en-passant file of a target square.
inline uint64_t ep_key(int square) {
    return ZobristKeys[ZOBRIST_EP_BASE + file_of(square)];
}

// Origin and destination of the rook of the castling whose king goes to
// king_to; false when the game has no castling to that square.
bool castling_rook_squares(const EngineBoard& board, int king_to, int& rook_from, int& rook_to);

// Fixed tables (built by init_square_tables and init_piece_tables).
extern int square_of_index64[64];
extern int index64_of_square[256]; // -1 for border cells
extern unsigned char is_last_rank[256];
extern int kind_of_code[256];         // -1 for non-pieces
extern int order_of_code[256];        // kind / 2, -1 for non-pieces
extern const int* steps_of_code[256]; // zero-terminated step list; null for pawns and non-pieces

// Builds square_of_index64, index64_of_square and is_last_rank.
void init_square_tables();
// Builds kind_of_code, order_of_code and steps_of_code.
void init_piece_tables();

// Writes the two-character square name and a terminator; false (nothing written) when size < 3.
bool square_to_text(int square, char* buffer, std::size_t size);
// Square named by exactly two characters a..h, 1..8; else NO_SQUARE.
int square_from_text(const char* text);
// Letter of a piece code ("PpNnBbRrQqKk"); '?' for non-pieces.
char piece_to_char(int code);
// Piece code of a letter of "PpNnBbRrQqKk"; 0 for any other character.
int piece_from_char(char letter);

// Coordinate text (e2e4, e7e8q, "null") in the board's castling notation;
// false and nothing written when size < 6.
bool move_to_text(uint16_t move, const EngineBoard& board, char* buffer, std::size_t size);
// Reads coordinate text, marking en passant and castling from the board; MOVE_NONE on bad syntax.
// The result is not checked for legality (see move_is_legal).
uint16_t move_from_text(const char* text, const EngineBoard& board);

// Every cell BORDER, the 64 board squares empty, no side, no rights, no en
// passant, the standard castling squares and notation.
void board_reset_empty(EngineBoard& board);
// Copies the whole record.
void board_duplicate(EngineBoard& destination, const EngineBoard& source);
// What was wrong with a FEN text: the index of the fault and the field it is
// in, or pos -1 and what makes the position it describes illegal.
struct FenFault {
    int pos;
    const char* what;
};
// Sets the board from FEN text, its castling field and castling notation
// those of Chess960 when chess960 is set (else rook-file letters are read
// where they name the corner rooks); false with the fault, the board then
// unusable, for a bad text or an illegal position.
bool board_read_fen(EngineBoard& board, const char* text, bool chess960, FenFault& fault);
// As board_read_fen, but a bad text or an illegal position ends the process.
void board_from_fen(EngineBoard& board, const char* text, bool chess960 = false);
// Rebuilds every derived field from cells, side, castling, ep_target and clock; fatal when illegal.
void board_init_list(EngineBoard& board);
// Position key from scratch (equal to the opening-book key).
uint64_t compute_hash_key(const EngineBoard& board);
// Key of the pawns of both colours from scratch.
uint64_t compute_pawn_key(const EngineBoard& board);
// Key of the men counts per kind from scratch.
uint64_t compute_material_key(const EngineBoard& board);
// True when the side not to move is not in check.
bool position_is_legal(const EngineBoard& board);
// Writes the board as six-field FEN (full-move number 1); false when it does not fit.
bool board_to_fen(const EngineBoard& board, char* buffer, std::size_t size);

} // namespace engine
