// The 781 random numbers of the opening-book key, in the book format's
// order: 64 * kind + square (a1 = 0 .. h8 = 63) for the pieces, then the
// four castling rights (white king side, white queen side, black king side,
// black queen side), the eight en-passant files and the side-to-move entry
// (present when White is to move).
#pragma once

#include <cstdint>

namespace adapter {

constexpr int ZOBRIST_KEY_COUNT = 781;
constexpr int ZOBRIST_CASTLE = 768;
constexpr int ZOBRIST_EP = 772;
constexpr int ZOBRIST_TURN = 780;

extern const std::uint64_t ZobristKeys[ZOBRIST_KEY_COUNT];

} // namespace adapter
