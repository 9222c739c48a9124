// Small adapter utilities: checked allocation, line input from files, the
// shared pseudo-random generator and bounded text helpers.
#pragma once

#include <cstddef>
#include <cstdio>

namespace adapter {

// malloc that never returns null: failure is fatal.
void* my_malloc(std::size_t size);

// realloc that never returns null: failure is fatal.
void* my_realloc(void* block, std::size_t size);

// Heap copy of a text made with my_malloc (release with free()).
char* my_strdup(const char* text);

// Reads one line of at most size - 1 characters and removes every carriage
// return and line feed from it; false at end of file; a read error is fatal.
bool my_file_read_line(FILE* file, char* buffer, int size);

// Seeds the process-wide standard generator with the current time in seconds.
void random_seed();

// Integer part of n * r * 2^-31 for the generator's next value r: 0 to n - 1 (0 for n <= 0).
int random_below(int n);

// Whether two texts are equal ignoring the case of ASCII letters.
bool text_equal_nocase(const char* a, const char* b);

// Copies src into dst (capacity size, at least 1), cut to fit; always terminated.
void text_copy(char* dst, std::size_t size, const char* src);

// Where a data file is looked up: the bare name when it can be opened for
// reading in the current directory, else $DIDEVIDADI_RIRERADIDO (or the
// installed data directory), "/" and the name. Heap copy, sized to the path.
char* data_file_path(const char* name);

// Leading decimal integer of a text (optional blanks and sign), 0 when there is none.
int text_to_int(const char* text);

} // namespace adapter
