// The engine's own opening book: a read-only file of 16-byte big-endian
// records (key 8, move 2, weight 2, learn count 2, learn points 2), sorted by
// key; the entry count is the file size / 16.
#pragma once

#include <cstdint>
#include <cstdio>

namespace engine {

struct EngineBoard;

struct BookEntry {
    std::uint64_t key;
    std::uint16_t move; // book encoding: bits 0-5 destination, 6-11 origin, 12-14 promotion
    std::uint16_t weight;
    std::uint16_t learn_count;
    std::uint16_t learn_points;
};

// No file open, no entries (thread start).
void book_reset();

// Opens the named book from the current directory or else the data directory;
// a missing file silently leaves the engine without a book.
void book_open(const char* name);

// The record at byte offset index * 16; read errors are fatal.
void read_entry(long index, BookEntry& entry);

// Unsigned value assembled big-endian from the next byte_count bytes; fatal at end of file.
std::uint64_t read_integer(FILE* file, int byte_count);

// A legal move of the board picked by weight from the book, or 0.
std::uint16_t book_choose_move(const EngineBoard& board);

} // namespace engine
