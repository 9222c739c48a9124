// Book making: every (position, move) of a PGN file's main lines, up to a ply
// limit, is counted with the games' results in an open-addressing table; the
// counts seen in enough games and with points are sorted (key ascending, then
// points descending) and written as opening-book entries whose weight is the
// points and whose learn fields are 0.
//
// Counting table: entries of 16 bytes (key, move, n, points, side to move)
// and an index of twice as many slots holding entry numbers (-1 empty),
// probed linearly from the low 32 bits of the key. It doubles when full. An
// entry whose n passes 16383 halves, rounding up, n and points of every entry
// of its position, so counts never overflow and shares are kept.
//
// Games that carry a set-up position ("FEN" tag) are skipped: their moves
// belong to another position than the start.
//
// The book is written to a temporary file in the same directory and renamed
// over the old one only when it is complete and closed, so a failed or killed
// run leaves the old book exactly as it was. The temporary files of killed
// runs (their processes gone) are removed when the next compile starts.
#pragma once

namespace adapter {

// The book that book making writes, in the current directory.
constexpr const char* BOOK_MAKE_FILE = "book.bin";

// Compiles the games of the PGN file into book_path, with progress lines on
// standard output. On any failure (a PGN error, an unreadable file, an
// illegal move, no entry to save, a failed write or allocation) the message
// goes to standard error and the log, the compile is abandoned and false is
// returned; the file at book_path is then unchanged (or still missing).
bool book_make(const char* pgn_path, const char* book_path = BOOK_MAKE_FILE);

} // namespace adapter
