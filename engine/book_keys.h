// The 781 random numbers of the 16-byte opening-book format, in that format's
// order; position keys built from them equal the keys stored in book files.
//
// Layout: 0..767 piece on square, index 64 * k + square index (a1 = 0, h8 = 63)
// with k the book's piece number, which is the engine's kind index XOR 1
// (the book counts Black first); 768..771 castling rights in bit order
// (White king side, White queen side, Black king side, Black queen side);
// 772..779 en-passant file a..h; 780 White to move.
#pragma once

#include <cstdint>

namespace engine {

constexpr int ZOBRIST_KEY_COUNT = 781;
constexpr int ZOBRIST_CASTLE_BASE = 768;
constexpr int ZOBRIST_EP_BASE = 772;
constexpr int ZOBRIST_WHITE_TO_MOVE = 780;

extern const uint64_t ZobristKeys[ZOBRIST_KEY_COUNT];

// Key entry of a man of engine kind `kind` on 64-square index `index`.
constexpr int zobrist_piece_index(int kind, int index) {
    return 64 * (kind ^ 1) + index;
}

} // namespace engine
