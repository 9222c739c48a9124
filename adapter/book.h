// The opening-book file: a sequence of 16-byte big-endian entries sorted by
// position key (unsigned), entries of one key adjacent. No header; a trailing
// partial record is ignored; an empty file is refused.
//
//   offset 0  8 bytes  key           position key of the adapter's board
//   offset 8  2 bytes  move          AdapterMove (castling as king takes own rook)
//   offset 10 2 bytes  weight        higher is better
//   offset 12 2 bytes  learn count   games learned for this move
//   offset 14 2 bytes  learn points  2 per win, 1 per draw, from the mover's side
//
// The file is never loaded: each lookup is a binary search, one 16-byte read
// at its offset per probe, so that what other programs learned into the file
// is seen. Only one book is open at a time; it stays open.
#pragma once

#include <cstdint>
#include <cstdio>

#include "adapter/board.h"
#include "adapter/move.h"

namespace adapter {

constexpr int BOOK_ENTRY_SIZE = 16;

struct BookEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint16_t learn_count;
    uint16_t learn_points;
};

// The entry's BOOK_ENTRY_SIZE bytes as they stand in the file.
void book_entry_encode(const BookEntry& entry, unsigned char* out);

// No book open, count 0.
void book_reset();

// Opens the named book (current directory first, then the data directory),
// read-write for learning; every failure is fatal.
void book_open(const char* name, bool read_write);

// Whether book_open with these arguments would succeed (a readable, non-empty
// file, writable too when read_write); nothing is kept open.
bool book_can_open(const char* name, bool read_write);

// Whether a book is open.
bool book_is_open();

// Number of entries of the open book (0 when none is open).
int64_t book_entry_count();

// Index of the first entry with that key, or the entry count when none has it
// (or the file has shrunk below an entry the search reads).
int64_t book_first_index(uint64_t key);

// The entry at index; false for an index outside the file, also when the
// file has shrunk below it since it was opened.
bool read_entry(BookEntry* entry, int64_t index);

// A legal book move for the board or 0: the lowest weight below 10000 (worst),
// weighted random (random), else the highest non-zero weight.
AdapterMove book_pick(const AdapterBoard& board, bool random, bool worst);

// Whether any entry has the board's key.
bool book_has_position(const AdapterBoard& board);

// The "bk" listing: " %s (%.0f%%)" per legal weighted move, then an empty line.
void book_list(const AdapterBoard& board, FILE* out = stdout);

// Adds one game's result (+1 win, 0 draw, -1 loss for the mover) to the entry
// of move in the board's position and writes that entry back; no entry, no
// change. The book is locked (flock) from the read to the write, so programs
// learning into one book lose no result.
void book_record_result(const AdapterBoard& board, AdapterMove move, int result);

// Flushes the book's stream (entries themselves are written at once);
// failure is fatal.
void book_flush();

// After the file at path has been replaced (book making renames a new book
// over it): when the open book's name now leads to that file, the book is
// opened again from it with the same mode, so no lookup or learning goes to
// the replaced file; a new file without entries leaves no book open.
void book_reopen_replaced(const char* path);

} // namespace adapter
