// The adapter's settings: the option table (the ini file's adapter part, some
// of it changed by CECP commands), the reading of ini lines, the hash size
// and the book-only run.
#pragma once

namespace adapter {

// The hash size in megabytes the adapter last saw or set (ini "Hash" line,
// the engine's "Hash" default, the "memory" command).
extern int hash_size;

// The program runs only to compile a book (-a), from the wiring.
extern bool book_only;

// Sets every option to its default (OptionFile: the ini path found now).
void options_defaults();

// Stores a copy of value in the row named name (any case); false, changing nothing, for an unknown
// name.
bool option_store(const char* name, const char* value);

// The value text of the row named name (any case); an unknown name is fatal.
const char* option_get(const char* name);

// True for "true" or "yes" in any case and for exactly "1"; false otherwise.
bool option_bool(const char* name);

// The value's leading decimal integer, 0 when there is none.
int option_int(const char* name);

// The value read as a floating-point number.
double option_double(const char* name);

// Same as option_get.
const char* option_text(const char* name);

// Splits an ini line into name and value (comments cut, blanks trimmed); false
// when it is not an option line. line is modified; name and value point into it.
bool ini_split_line(char* line, char** name, char** value);

} // namespace adapter
