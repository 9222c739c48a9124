// The engine's UCI option table: one row per option (name, type, default,
// bounds or choices, and the effect of setting it), defined in
// option_rows.cpp. A row keeps the text last set and its typed value (a
// clamped number, a choice index, a flag), which the engine reads through
// the typed accessors below and "uci" reports.
//
// Adding an option: an id at the end of OptionId (before OPTION_COUNT) and
// its row at the same place in option_rows.cpp; nothing else.
#pragma once

namespace engine {

enum OptionType : unsigned char {
    OPTION_CHECK,
    OPTION_SPIN,
    OPTION_COMBO,
    OPTION_STRING,
    OPTION_BUTTON
};

// Row ids, in the order of the answer to "uci".
enum OptionId : int {
    OPTION_HASH,
    OPTION_PONDER,
    OPTION_OWN_BOOK,
    OPTION_BOOK_FILE,
    OPTION_NULL_PRUNING,
    OPTION_NULL_REDUCTION,
    OPTION_VERIFY_SEARCH,
    OPTION_VERIFY_REDUCTION,
    OPTION_HISTORY_PRUNING,
    OPTION_HISTORY_THRESHOLD,
    OPTION_FUTILITY_PRUNING,
    OPTION_FUTILITY_MARGIN,
    OPTION_DELTA_PRUNING,
    OPTION_DELTA_MARGIN,
    OPTION_CHECK_PLIES,
    OPTION_MATERIAL,
    OPTION_PIECE_ACTIVITY,
    OPTION_KING_SAFETY,
    OPTION_PAWN_STRUCTURE,
    OPTION_PASSED_PAWNS,
    OPTION_THREADS,
    OPTION_CLEAR_HASH,
    OPTION_MULTI_PV,
    OPTION_LIMIT_STRENGTH,
    OPTION_ELO,
    OPTION_CHESS960,
    OPTION_ANALYSE_MODE,
    OPTION_COUNT
};

struct EngineOption {
    OptionId id; // its index in the table (checked at reset)
    const char* name;
    OptionType type;
    const char* default_value;  // null for a button
    int min, max;               // spin bounds
    int (*dynamic_max)();       // spin: when set, the upper bound is computed at reset
    bool below_min_is_default;  // spin: a number under min gives the default, not min
    const char* const* choices; // combo: null-terminated
    // Run by "setoption" after the value is stored: the moment the option
    // takes effect when that is not the next read of its value.
    void (*apply)(const EngineOption& row);
    char* value; // owned heap copy of the text last set
    int number;  // check: 0/1; spin: the value within bounds; combo: the choice index
};

// The rows, indexed by OptionId (defined in option_rows.cpp).
extern EngineOption option_table[OPTION_COUNT];

// Typed values: what the engine reads.
inline bool option_check(OptionId id) {
    return option_table[id].number != 0;
}
inline int option_spin(OptionId id) {
    return option_table[id].number;
}
inline int option_combo(OptionId id) {
    return option_table[id].number;
}
inline const char* option_string(OptionId id) {
    return option_table[id].value != nullptr ? option_table[id].value
                                             : option_table[id].default_value;
}

// Every row's value becomes a fresh copy of its default (and its bounds are set).
void option_reset_all();

// Stores a copy of text as the value of the named option (name matched
// ignoring case) and its typed value, silently and without its effect;
// false, changing nothing, for an unknown name.
bool option_set_value(const char* name, const char* text);

// What "setoption" does: as option_set_value, then an "info string" line
// when the value is out of bounds or no choice, then the row's effect. A
// button takes no value (text may be null). False for an unknown name.
bool option_setoption(const char* name, const char* text);

// Whether the named option is a button (its "setoption" line has no value).
bool option_is_button(const char* name);

// Current value text of the named option; an unknown name is fatal.
const char* option_get(const char* name);

// Text readings by name (for tests and tools; the engine reads typed values).
// True when the value is "true", "yes" or "1" ignoring case; false otherwise.
bool option_as_bool(const char* name);

// Leading decimal number of the value (0 if there is none).
int option_as_int(const char* name);

// Current value text (as option_get).
const char* option_as_string(const char* name);

// The fixed-point factor of a percentage option (256 = 100 %); percentages
// outside the option's range 0..400 are clamped into it first.
int weight_from_percent(int percent);

// Sends one "option name ..." line per row, reporting the value in use
// after "default" (a string option's text as set).
void option_print_all();

} // namespace engine
