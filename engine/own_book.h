// The engine's own opening book. The file format is the program's one book
// format, described in adapter/book.h; its keys are the engine's position
// keys (book_keys.h). Particular to the engine: the book is only read, never
// learned into; a position's move is picked at random by weight; and a book
// move is matched to a legal move by its origin and destination bits alone
// (bits 0-11, laid out as in the engine's move word), so a book move with any
// higher bit set matches nothing.
#pragma once

#include <cstdint>
#include <cstdio>

namespace engine {

struct EngineBoard;

struct BookEntry {
    std::uint64_t key;
    std::uint16_t move; // matched by bits 0-11 (see above)
    std::uint16_t weight;
    std::uint16_t learn_count;
    std::uint16_t learn_points;
};

// No file open, no entries (thread start).
void book_reset();

// Opens the named book from the current directory or else the data directory;
// a missing file silently leaves the engine without a book.
void book_open(const char* name);

// The record at byte offset index * 16; false when the file ends before it
// does (it has shrunk since it was opened); read errors are fatal.
bool read_entry(long index, BookEntry& entry);

// Unsigned value assembled big-endian from the next byte_count bytes; false at
// end of file, read errors are fatal.
bool read_integer(FILE* file, int byte_count, std::uint64_t& value);

// A legal move of the board picked by weight from the book, or 0 (also when
// the book has shrunk below an entry it reads).
std::uint16_t book_choose_move(const EngineBoard& board);

} // namespace engine
