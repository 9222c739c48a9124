/*
 * Converts between mailbox squares, 0-63 indexes, text names and piece codes, and derives a
 * board's piece lists and position key from its squares. The lookup tables are constant
 * expressions except the castling one, which is filled at start-up from ZobristKeys. A record goes
 * through board_empty, then has its squares, turn, rights and en passant square set, and
 * board_build_lists derives the rest. Those fields feed the key, so they must be in place before
 * that call.
 */
#include "adapter/board.h"

#include <array>
#include <cstring>

#include "adapter/book_keys.h"

namespace adapter {

namespace {

// Lies outside both 0-63 and the list slots 0-30, so it can mark "none" in the square table and in
// pos alike.
constexpr std::uint8_t NOT_A_SQUARE = 255;
constexpr const char* PIECE_LETTERS = "pPnNbBrRqQkK";

// Piece code of each kind index, in the order of PIECE_LETTERS.
constexpr int KIND_PIECE[12] = {BLACK_PAWN,   WHITE_PAWN,   BLACK_KNIGHT, WHITE_KNIGHT,
                                BLACK_BISHOP, WHITE_BISHOP, BLACK_ROOK,   WHITE_ROOK,
                                BLACK_QUEEN,  WHITE_QUEEN,  BLACK_KING,   WHITE_KING};

// a1 = 36 maps to 0 and h8 = 155 to 63; the other 128 entries keep 255, so one lookup also tells
// whether a square is real.
constexpr std::array<std::uint8_t, BOARD_SIZE> SQUARE_TO_64 = [] {
    std::array<std::uint8_t, BOARD_SIZE> table{};
    for (auto& entry : table)
        entry = NOT_A_SQUARE;
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            table[sq_make(file, rank)] = static_cast<std::uint8_t>(8 * rank + file);
    return table;
}();

// The low three bits are the file and the rest the rank: index 28 gives file 4, rank 3, square 16
// * 5 + 8 = 88 (e4).
constexpr std::array<std::uint8_t, 64> SQUARE_FROM_64 = [] {
    std::array<std::uint8_t, 64> table{};
    for (int index = 0; index < 64; ++index)
        table[index] = static_cast<std::uint8_t>(sq_make(index & 7, index >> 3));
    return table;
}();

// Covers every byte value, so EMPTY and BORDER need no test of their own: they keep -1.
constexpr std::array<std::int8_t, 256> PIECE_TO_KIND = [] {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (int kind = 0; kind < 12; ++kind)
        table[KIND_PIECE[kind]] = static_cast<std::int8_t>(kind);
    return table;
}();

// XOR of the castling entries of every 4-bit combination of rights. Built
// during dynamic initialisation; ZobristKeys is constant-initialised, so it
// is complete by then.
const std::array<std::uint64_t, 16> CASTLE_KEY = [] {
    std::array<std::uint64_t, 16> table{};
    // Bits 5, for example, combines entries 768 and 770; bits 0 stays 0, so a board without rights
    // leaves the key unchanged.
    for (int bits = 0; bits < 16; ++bits)
        for (int j = 0; j < 4; ++j)
            if (bits & (1 << j)) table[bits] ^= ZobristKeys[ZOBRIST_CASTLE + j];
    return table;
}();

} // namespace

int sq_to_64(int sq) {
    if (sq < 0 || sq >= BOARD_SIZE) return NOT_A_SQUARE;
    return SQUARE_TO_64[sq];
}

int sq_from_64(int index) {
    if (index < 0 || index >= 64) return 0;
    return SQUARE_FROM_64[index];
}

bool sq_is_on_board(int sq) {
    return sq_to_64(sq) != NOT_A_SQUARE;
}

int sq_from_text(const char* text) {
    if (text == nullptr) return 0;
    // Each test returns before the next character is read, so a short string is not read past its
    // terminator.
    if (text[0] < 'a' || text[0] > 'h') return 0;
    if (text[1] < '1' || text[1] > '8') return 0;
    if (text[2] != '\0') return 0;
    return sq_make(text[0] - 'a', text[1] - '1');
}

bool sq_to_text(int sq, char* buffer, int size) {
    if (buffer == nullptr || size < 3 || !sq_is_on_board(sq)) return false;
    buffer[0] = static_cast<char>('a' + sq_file(sq));
    buffer[1] = static_cast<char>('1' + sq_rank(sq));
    buffer[2] = '\0';
    return true;
}

int piece_kind(int piece) {
    if (piece < 0 || piece > 255) return -1;
    return PIECE_TO_KIND[piece];
}

char piece_letter(int kind) {
    if (kind < 0 || kind >= 12) return '?';
    return PIECE_LETTERS[kind];
}

int piece_from_letter(char letter) {
    // strchr also finds the terminator, at offset 12, which would index past the end of
    // KIND_PIECE.
    if (letter == '\0') return 0;
    const char* found = std::strchr(PIECE_LETTERS, letter);
    return found == nullptr ? 0 : KIND_PIECE[found - PIECE_LETTERS];
}

void board_empty(AdapterBoard& board) {
    std::memset(&board, 0, sizeof board);
    for (int sq = 0; sq < BOARD_SIZE; ++sq) {
        board.square[sq] = sq_is_on_board(sq) ? EMPTY : BORDER;
        board.pos[sq] = NOT_A_SQUARE;
    }
}

void board_build_lists(AdapterBoard& board) {
    for (auto& entry : board.pos)
        entry = NOT_A_SQUARE;
    std::memset(board.list, 0, sizeof board.list);
    std::memset(board.list_size, 0, sizeof board.list_size);
    std::memset(board.number, 0, sizeof board.number);
    // Pass 0 puts the king first, pass 1 the other pieces in 0-63 order.
    for (int colour = BLACK; colour <= WHITE; ++colour) {
        int size = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int index = 0; index < 64; ++index) {
                const int sq = sq_from_64(index);
                const int piece = board.square[sq];
                if (piece == EMPTY || piece_colour(piece) != colour) continue;
                if (piece_is_king(piece) != (pass == 0)) continue;
                // The list keeps room for its terminator; the FEN reader never fills
                // more than MAX_PIECES_PER_COLOUR, so this only guards misuse.
                if (size >= 31) continue;
                board.list[colour][size] = static_cast<std::uint8_t>(sq);
                board.pos[sq] = static_cast<std::uint8_t>(size);
                ++size;
                ++board.number[piece_kind(piece)];
            }
        }
        // Index 0 is a border entry, so no piece's square can be mistaken for the terminator.
        board.list[colour][size] = 0;
        board.list_size[colour] = static_cast<std::uint8_t>(size);
    }
    board.key = position_key(board);
}

void board_assign(AdapterBoard& destination, const AdapterBoard& source) {
    if (&destination != &source) std::memcpy(&destination, &source, sizeof destination);
}

// The bit order must follow the key table: bit j selects entry ZOBRIST_CASTLE + j in CASTLE_KEY.
int castling_bits(const AdapterBoard& board) {
    int bits = 0;
    if (board.castle[WHITE][0] != 0) bits |= 1;
    if (board.castle[WHITE][1] != 0) bits |= 2;
    if (board.castle[BLACK][0] != 0) bits |= 4;
    if (board.castle[BLACK][1] != 0) bits |= 8;
    return bits;
}

std::uint64_t position_key(const AdapterBoard& board) {
    std::uint64_t key = 0;
    for (int index = 0; index < 64; ++index) {
        const int sq = sq_from_64(index);
        if (board.square[sq] != EMPTY) key ^= key_piece(board.square[sq], sq);
    }
    key ^= key_castle(castling_bits(board));
    // Any non-zero ep_square counts; whether a pawn could actually capture there is not examined.
    if (board.ep_square != 0) key ^= key_ep(board.ep_square);
    if (board.turn == WHITE) key ^= key_turn();
    return key;
}

int king_square(const AdapterBoard& board, int colour) {
    if (colour != BLACK && colour != WHITE) return 0;
    const int sq = board.list[colour][0];
    // Without a king, slot 0 holds another piece or the terminator, hence both tests.
    return (sq != 0 && piece_is_king(board.square[sq])) ? sq : 0;
}

// XOR undoes itself, so the same value adds or removes a piece. A white knight (kind 3) on e4
// (index 28) uses entry 64 * 3 + 28 = 220.
std::uint64_t key_piece(int piece, int sq) {
    const int kind = piece_kind(piece);
    const int index = sq_to_64(sq);
    if (kind < 0 || index == NOT_A_SQUARE) return 0;
    return ZobristKeys[64 * kind + index];
}

std::uint64_t key_castle(int bits) {
    return CASTLE_KEY[bits & 15];
}

// Only the file matters: e3 and e6 both give entry 772 + 4 = 776.
std::uint64_t key_ep(int sq) {
    return sq_is_on_board(sq) ? ZobristKeys[ZOBRIST_EP + sq_file(sq)] : 0;
}

std::uint64_t key_turn() {
    return ZobristKeys[ZOBRIST_TURN];
}

} // namespace adapter
