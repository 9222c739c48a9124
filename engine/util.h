// Small engine utilities: fatal errors and process exit, checked allocation,
// the wall clock, the shared pseudo-random generator and line input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace engine {

// Flushes the standard streams and ends the whole process at once with the status
// (static destructors are skipped: other threads may still be running).
[[noreturn]] void engine_exit(int status);

// Lets the process wiring take over the end of the process: the handler is
// called by engine_exit (after the flush) and must not return. Used where the
// engine's output passes through a relay that has to deliver it first.
void set_exit_handler(void (*handler)(int status));

// Prints the formatted message to standard error and ends the process with status 1.
[[noreturn]] void engine_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// malloc that never returns null: failure is fatal.
void* my_malloc(std::size_t size);

// Heap copy of a text, allocated with my_malloc (release with free()).
char* my_strdup(const char* text);

// Wall-clock time in seconds with microsecond resolution; failure is fatal.
double now_real();

// Seeds the process-wide standard generator with the current time in seconds.
void random_seed_from_time();

// floor(n * r / 2^31) for the generator's next value r: 0..n-1, and 0 for n <= 0.
int random_below(int n);

// Reads one line into buffer (at most size - 1 characters), removing the first
// line feed only; false at end of input; a read error is fatal.
bool my_file_read_line(FILE* file, char* buffer, int size);

// Whether two texts are equal after lower-casing both, character by character.
bool text_equal_nocase(const char* a, const char* b);

} // namespace engine
