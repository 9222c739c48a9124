// The adapter's log: a file, opened at start-up when the option Log is on,
// that receives every line exchanged with both peers, the state changes and
// the error messages. Without an open log every write is a no-op.
#pragma once

#include <cstdarg>

namespace adapter {

// Opens path for appending, line-buffered, as the log; when it cannot be
// opened the log stays as it was (off at start-up), silently.
void log_open(const char* path);

// Writes the formatted text to the log when it is open; callers supply the
// "VARLOCK " prefix and the line feed.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// log_line with the arguments as a list (for callers that format twice).
void log_vline(const char* format, va_list args);

// The log file's descriptor, -1 without an open log (an external engine's
// standard error goes there).
int log_descriptor();

// Pushes what the log holds to its file (nothing without an open log).
void log_flush();

} // namespace adapter
