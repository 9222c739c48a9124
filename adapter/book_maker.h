// Book making: every (position, move) of a PGN file's main lines, up to a ply
// limit, is counted with the games' results; the counts seen in enough games
// and with points are sorted (key ascending, then points descending) and
// written as opening-book entries whose weight is the points and whose learn
// fields are 0.
//
// Counting: the games are read in parts of the file, each part by a thread
// of its own, into lists of (key, move, result); the keys are split into as
// many ranges as there are threads, and each thread counts the moves of its
// range from all parts in the order of the file, so every position sees its
// moves in the same order whatever the thread count. An entry whose n passes
// 16383 halves, rounding up, n and points of every entry of its position, so
// counts never overflow and shares are kept; the order of the file makes the
// halving the same as one thread's. Parts begin at a tag line after a line
// that is none; a part whose reader does not end exactly where the next one
// begins (a comment across the seam) makes the compile start again on one
// thread. A PGN error is reported as one reader of the whole file reports
// it: the part it is in is read again with its true line numbers.
//
// Counting table: open addressing of 16-byte entries (key, move, n, points,
// side to move, a pin flag), probed linearly from a home slot that rises
// with the key, so that a position's moves lie in one run of slots and the
// slots are nearly in key order. It is sized for the input up to the memory
// limit; past it, the entries are sorted and spilled as a run to a
// temporary file beside the book, and the runs are merged at the end. A
// position whose count of a move reaches PIN_COUNT stays in memory from then
// on, its spilled counts taken back from the runs: a position that is ever
// halved is then counted in order in one place, and every other one never
// reaches the limit, so the runs' sums are its exact counts.
//
// Games that carry a set-up position ("FEN" tag) are skipped: their moves
// belong to another position than the start.
//
// The book is written to a temporary file in the same directory and renamed
// over the old one only when it is complete and closed, so a failed or killed
// run leaves the old book exactly as it was; the runs' file goes on success,
// failure and signal alike. The temporary files of killed runs (their
// processes gone) are removed when the next compile starts.
#pragma once

namespace adapter {

// The book that book making writes, in the current directory.
constexpr const char* BOOK_MAKE_FILE = "book.bin";

// How later compiles run: threads (1 keeps the progress lines of one reader;
// 0 for every processor, at most 64), the memory for counts in megabytes (0
// for a quarter of the machine's), and whether a progress line may be shown
// when standard output is a terminal.
void book_make_configure(int threads, int memory_mb, bool progress);

// Compiles the games of the PGN file into book_path, with progress lines on
// standard output. On any failure (a PGN error, an unreadable file, an
// illegal move, no entry to save, a failed write or allocation) the message
// goes to standard error and the log, the compile is abandoned and false is
// returned; the file at book_path is then unchanged (or still missing).
bool book_make(const char* pgn_path, const char* book_path = BOOK_MAKE_FILE);

// As book_make, for the games of several files one after the other; a
// directory stands for its files named "*.pgn", in the order of their names.
bool book_make_files(const char* const* paths, int count, const char* book_path = BOOK_MAKE_FILE);

} // namespace adapter
