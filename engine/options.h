// The engine's UCI option table. Every value is held as heap text and
// converted on each read; no range or type check is made when a value is set.
#pragma once

namespace engine {

// Every row's value becomes a fresh copy of its default.
void option_reset_all();

// Stores a copy of text as the value of the named option (name matched
// ignoring case); false, changing nothing, for an unknown name.
bool option_set_value(const char* name, const char* text);

// Current value text of the named option; an unknown name is fatal.
const char* option_get(const char* name);

// True when the value is "true", "yes" or "1" ignoring case; false otherwise.
bool option_as_bool(const char* name);

// Leading decimal number of the value (0 if there is none).
int option_as_int(const char* name);

// Current value text (as option_get).
const char* option_as_string(const char* name);

// The fixed-point factor of a percentage option (256 = 100 %); percentages
// outside the option's range 0..400 are clamped into it first.
int weight_from_percent(int percent);

// Sends one "option name ..." line per declared row, reporting the current
// value after "default".
void option_print_all();

} // namespace engine
