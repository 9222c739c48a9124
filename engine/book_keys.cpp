// The opening-book format's random table, in its order: the build writes
// book_keys.inc from data/book-keys.txt. engine_board_test compares every
// value with the data file.
#include "engine/book_keys.h"

namespace engine {

const uint64_t ZobristKeys[ZOBRIST_KEY_COUNT] = {
#include "book_keys.inc"
};

} // namespace engine
