// The opening-book format's random table, in its order: the build writes
// book_keys.inc from data/book-keys.txt. adapter_board_test compares every
// entry with that file.
#include "adapter/book_keys.h"

namespace adapter {

const std::uint64_t ZobristKeys[ZOBRIST_KEY_COUNT] = {
#include "book_keys.inc"
};

} // namespace adapter
