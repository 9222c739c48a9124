// The adapter's board: a 16 x 12 mailbox with piece lists and an
// incrementally kept position key (the opening-book key).
//
// Square index = 16 * (rank + 2) + (file + 4), file and rank 0..7
// (a1 = 36, h1 = 43, a8 = 148, h8 = 155). Every knight or slider step off
// the board lands on a border entry, which holds BORDER: a knight bit with no
// colour bits, so no colour test ever matches it.
//
// Piece byte: bit 0 black, bit 1 white, bit 2 black pawn, bit 3 white pawn,
// bit 4 knight, bit 5 diagonal slider, bit 6 straight slider, bit 7 king;
// a queen carries both slider bits.
//
// Castling rights are kept as the squares of the rooks that may castle
// (castle[colour][0] king side, [1] queen side, 0 = none), so one record
// serves standard chess and Chess960.
#pragma once

#include <cstdint>

namespace adapter {

// Colours.
constexpr int BLACK = 1;
constexpr int WHITE = 2;
constexpr int other_colour(int colour) {
    return colour ^ 3;
}

// Piece codes.
constexpr int EMPTY = 0;
constexpr int BORDER = 16;
constexpr int BLACK_PAWN = 5;
constexpr int WHITE_PAWN = 10;
constexpr int BLACK_KNIGHT = 17;
constexpr int WHITE_KNIGHT = 18;
constexpr int BLACK_BISHOP = 33;
constexpr int WHITE_BISHOP = 34;
constexpr int BLACK_ROOK = 65;
constexpr int WHITE_ROOK = 66;
constexpr int BLACK_QUEEN = 97;
constexpr int WHITE_QUEEN = 98;
constexpr int BLACK_KING = 129;
constexpr int WHITE_KING = 130;

// Piece type bits (a piece code without its colour bits).
constexpr int PAWN_BITS = 12;
constexpr int KNIGHT_BIT = 16;
constexpr int BISHOP_BIT = 32;
constexpr int ROOK_BIT = 64;
constexpr int QUEEN_BITS = 96;
constexpr int KING_BIT = 128;

// Piece tests on a piece code.
constexpr int piece_colour(int piece) {
    return piece & 3;
}
constexpr int piece_type(int piece) {
    return piece & ~3;
}
constexpr bool piece_is_pawn(int piece) {
    return (piece & PAWN_BITS) != 0;
}
constexpr bool piece_is_knight(int piece) {
    return (piece & KNIGHT_BIT) != 0;
}
constexpr bool piece_is_bishop(int piece) {
    return ((piece >> 5) & 3) == 1;
}
constexpr bool piece_is_rook(int piece) {
    return ((piece >> 5) & 3) == 2;
}
constexpr bool piece_is_queen(int piece) {
    return ((piece >> 5) & 3) == 3;
}
constexpr bool piece_is_slider(int piece) {
    return (piece & QUEEN_BITS) != 0;
}
constexpr bool piece_is_king(int piece) {
    return (piece & KING_BIT) != 0;
}
// The pawn code of a colour, and a piece type bit combined with a colour.
constexpr int pawn_of(int colour) {
    return colour == WHITE ? WHITE_PAWN : BLACK_PAWN;
}
constexpr int piece_make(int type_bits, int colour) {
    return type_bits | colour;
}

// Squares.
constexpr int BOARD_SIZE = 192;
constexpr int sq_make(int file, int rank) {
    return 16 * (rank + 2) + file + 4;
}
constexpr int sq_file(int sq) {
    return (sq - 4) & 7;
}
constexpr int sq_rank(int sq) {
    return sq / 16 - 2;
}
// The square of the pawn taken en passant when a pawn lands on sq.
constexpr int sq_ep_partner(int sq) {
    return sq ^ 16;
}
// Square colour for bishops: 0 for dark squares (a1), 1 for light (h1).
constexpr int sq_colour(int sq) {
    return (sq & 1) ^ ((sq / 16) & 1);
}
constexpr int SQ_A1 = sq_make(0, 0);
constexpr int SQ_H1 = sq_make(7, 0);
constexpr int SQ_A8 = sq_make(0, 7);
constexpr int SQ_H8 = sq_make(7, 7);

// 8 * rank + file for a real square, 255 for a border entry or out of range.
int sq_to_64(int sq);
// The square index of a 0-63 index (8 * rank + file); 0 when out of range.
int sq_from_64(int index);
// True for the 64 real squares.
bool sq_is_on_board(int sq);
// Exactly two characters "a"-"h" then "1"-"8"; anything else gives 0.
int sq_from_text(const char* text);
// Writes the two-character name and a terminator; false when size < 3 or
// sq is not a real square.
bool sq_to_text(int sq, char* buffer, int size);

// Kind index of a piece (black pawn 0, white pawn 1, ..., white king 11);
// -1 for empty, border or any other byte.
int piece_kind(int piece);
// Character kind of "pPnNbBrRqQkK"; '?' for a kind outside 0..11.
char piece_letter(int kind);
// Piece code of a letter of "pPnNbBrRqQkK"; 0 for any other character.
int piece_from_letter(char letter);

struct AdapterBoard {
    std::uint8_t square[BOARD_SIZE]; // piece code per square index
    std::uint8_t pos[BOARD_SIZE];    // slot of the piece in its colour's list, 255 if none
    std::uint8_t list[3][32];        // per colour: piece squares, king first, ended by 0
    std::uint8_t list_size[3];       // pieces per colour
    std::uint8_t number[12];         // pieces per kind index
    std::uint8_t turn;               // side to move
    std::uint8_t castle[3][2];       // per colour: [0] king-side rook square, [1] queen side
    std::uint8_t ep_square;          // square behind a pawn that just advanced two, or 0
    std::uint16_t half_move_clock;   // half-moves since the last capture or pawn move
    std::uint16_t full_move_count;   // full moves completed (FEN move number minus 1)
    std::uint64_t key;               // position key
};

// Pieces one colour's list can hold besides its 0 terminator; a board is
// never filled with more.
constexpr int MAX_PIECES_PER_COLOUR = 16;

// Every entry border, the 64 real squares empty, no pieces, rights or
// counters, turn 0, key 0.
void board_empty(AdapterBoard& board);
// Rebuilds pos, lists (king first, then ascending 0-63 order), sizes,
// counts and the key from the squares. Does not check the position.
void board_build_lists(AdapterBoard& board);
// Whole-record copy.
void board_assign(AdapterBoard& destination, const AdapterBoard& source);
// Bit 0 white king side, 1 white queen side, 2 black king side, 3 black
// queen side, each set when that castle entry is not 0.
int castling_bits(const AdapterBoard& board);
// The key computed from scratch (pieces, castling bits, ep file, side).
std::uint64_t position_key(const AdapterBoard& board);
// Square of colour's king (list entry 0).
int king_square(const AdapterBoard& board, int colour);

// Key-table pieces used by incremental updates.
std::uint64_t key_piece(int piece, int sq);
std::uint64_t key_castle(int bits);
std::uint64_t key_ep(int sq);
std::uint64_t key_turn();

} // namespace adapter
