// Option reading, typing and printing (the rows are in option_rows.cpp).
#include "engine/options.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/io.h"
#include "engine/util.h"

namespace engine {
namespace {

// Scans the rows in table order and returns a pointer into the table, so callers change the row in
// place. An unknown name gives null, which each caller must handle before using the row.
EngineOption* find_option(const char* name) {
    for (EngineOption& row : option_table) {
        if (text_equal_nocase(row.name, name)) return &row;
    }
    return nullptr;
}

// The leading decimal number, held to int (strtol saturates instead of overflowing).
int leading_int(const char* text) {
    // Where long is wider than int, both bounds have to be tested before narrowing. Text without a
    // leading number reads as 0.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

bool text_is_true(const char* text) {
    return text_equal_nocase(text, "true") || text_equal_nocase(text, "yes") ||
           text_equal_nocase(text, "1");
}

// Declared ahead because typed_value and default_number call each other. The recursion ends
// because default_number hands over only check, string and button rows, whose cases never call
// back.
int default_number(const EngineOption& row);

// The typed value of a text for the row; sets in_bounds to false when the
// text had to be clamped (spin) or named no choice (combo).
int typed_value(const EngineOption& row, const char* text, bool& in_bounds) {
    in_bounds = true;
    switch (row.type) {
    case OPTION_CHECK: return text_is_true(text) ? 1 : 0;
    case OPTION_SPIN: {
        const int value = leading_int(text);
        if (value >= row.min && value <= row.max) return value;
        in_bounds = false;
        // "Hash" has bounds 4..1024 and default 16: "2" gives 16 because the row sets
        // below_min_is_default, while "5000" gives 1024. "MultiPV" has no such flag, so "0" gives
        // its minimum, 1.
        if (value < row.min) return row.below_min_is_default ? default_number(row) : row.min;
        return row.max;
    }
    case OPTION_COMBO:
        for (int i = 0; row.choices[i] != nullptr; i++) {
            if (text_equal_nocase(row.choices[i], text)) return i;
        }
        in_bounds = false;
        // An unknown word selects the default's index: for "NullMove Pruning" that is 1, "Fail
        // High".
        return default_number(row);
    case OPTION_STRING:
    case OPTION_BUTTON: return 0;
    }
    return 0;
}

int default_number(const EngineOption& row) {
    bool in_bounds;
    // Combo and spin defaults are resolved here, not through typed_value: a default that is no
    // choice, or lies under min with below_min_is_default set, would otherwise send the two
    // functions round forever.
    if (row.type == OPTION_COMBO) {
        for (int i = 0; row.choices[i] != nullptr; i++) {
            if (text_equal_nocase(row.choices[i], row.default_value)) return i;
        }
        return 0;
    }
    if (row.type == OPTION_SPIN)
        return std::clamp(leading_int(row.default_value), row.min, row.max);
    return typed_value(row, row.default_value, in_bounds);
}

void store_value(EngineOption& row, const char* text) {
    if (row.type == OPTION_BUTTON) return;
    char* copy = my_strdup(text); // copy first: text may be the old value itself
    std::free(row.value);
    row.value = copy;
}

// "info string" naming what is used instead of an out-of-bounds value.
void report_replacement(const EngineOption& row, const char* text) {
    // Needs row.number already replaced by typed_value. Only spin and combo rows ever clear
    // in_bounds, so the else branch can rely on choices being set.
    if (row.type == OPTION_SPIN) {
        send_line("info string %s %s is out of range %d..%d, %d is used", row.name, text, row.min,
                  row.max, row.number);
    } else {
        send_line("info string %s %s is not a choice, %s is used", row.name, text,
                  row.choices[row.number]);
    }
}

} // namespace

void option_reset_all() {
    for (int i = 0; i < OPTION_COUNT; i++) {
        EngineOption& row = option_table[i];
        // The typed accessors index the table by OptionId, so a misplaced row would silently
        // answer for another option.
        if (row.id != i) engine_fatal("option_reset_all(): row %d is out of order\n", i);
        // The bound must be set before default_number runs, since that clamps the default to
        // row.max.
        if (row.dynamic_max != nullptr) row.max = row.dynamic_max();
        if (row.type == OPTION_BUTTON) continue;
        store_value(row, row.default_value);
        row.number = default_number(row);
    }
}

bool option_set_value(const char* name, const char* text) {
    EngineOption* row = find_option(name);
    if (row == nullptr) return false;
    store_value(*row, text);
    bool in_bounds;
    // in_bounds is dropped here, which is what keeps a clamped value silent. A button stores no
    // text and its number becomes 0.
    row->number = typed_value(*row, text, in_bounds);
    return true;
}

bool option_setoption(const char* name, const char* text) {
    EngineOption* row = find_option(name);
    if (row == nullptr) return false;
    if (row->type != OPTION_BUTTON) {
        store_value(*row, text);
        bool in_bounds;
        row->number = typed_value(*row, text, in_bounds);
        if (!in_bounds) report_replacement(*row, text);
    }
    // Effects run last because they read the new value through the table: set_castling_notation,
    // for instance, calls option_check.
    if (row->apply != nullptr) row->apply(*row);
    return true;
}

bool option_is_button(const char* name) {
    const EngineOption* row = find_option(name);
    return row != nullptr && row->type == OPTION_BUTTON;
}

const char* option_get(const char* name) {
    EngineOption* row = find_option(name);
    // The row is dereferenced next, so this relies on engine_fatal not returning.
    if (row == nullptr) engine_fatal("option_get(): unknown option \"%s\"\n", name);
    // Reads before the first reset see the default rather than nothing.
    if (row->value != nullptr) return row->value;
    // A button has neither value nor default, so it reads as an empty text.
    return row->default_value != nullptr ? row->default_value : "";
}

bool option_as_bool(const char* name) {
    return text_is_true(option_get(name));
}

int option_as_int(const char* name) {
    // Reads the stored text, not the typed number, so bounds do not apply: after "Hash" is set to
    // "5000" this gives 5000 while option_spin gives 1024.
    return leading_int(option_get(name));
}

const char* option_as_string(const char* name) {
    return option_get(name);
}

int weight_from_percent(int percent) {
    percent = std::clamp(percent, 0, 400);
    // Adding 50 rounds to the nearest step: 100 gives 256, 400 gives 1024, and 1 gives 306 / 100 =
    // 3 rather than 2.
    return (percent * 256 + 50) / 100;
}

void option_print_all() {
    // Indexed by OptionType, so the names must follow the order of that enum.
    static const char* const TYPE_NAMES[] = {"check", "spin", "combo", "string", "button"};
    // Room for the widest bounds or choices of any row.
    char extra[256];
    for (const EngineOption& row : option_table) {
        const char* type = TYPE_NAMES[row.type];
        if (row.type == OPTION_BUTTON) {
            send_line("option name %s type %s", row.name, type);
            continue;
        }
        // The value in use, as its type holds it: a clamped number, the
        // choice's own spelling, true or false; a string as set.
        char number[16];
        const char* value = row.value != nullptr ? row.value : row.default_value;
        if (row.type == OPTION_CHECK) {
            value = row.number != 0 ? "true" : "false";
        } else if (row.type == OPTION_SPIN) {
            std::snprintf(number, sizeof number, "%d", row.number);
            value = number;
        } else if (row.type == OPTION_COMBO) {
            value = row.choices[row.number];
        }
        // The buffer is shared by all rows; emptying it keeps one row's bounds from showing up on
        // a following check or string row.
        extra[0] = '\0';
        if (row.type == OPTION_SPIN) {
            std::snprintf(extra, sizeof extra, "min %d max %d", row.min, row.max);
        } else if (row.type == OPTION_COMBO) {
            int length = 0;
            for (int i = 0; row.choices[i] != nullptr; i++) {
                const int room = int(sizeof extra) - length;
                const int n = std::snprintf(extra + length, size_t(room), "%svar %s",
                                            i > 0 ? " " : "", row.choices[i]);
                // snprintf returns the length it wanted to write, so n >= room means the text was
                // cut. "NullMove Pruning" adds 10, 14 and 10 characters, 34 in all.
                if (n < 0 || n >= room) engine_fatal("option_print_all(): too many choices\n");
                length += n;
            }
        }
        if (extra[0] != '\0') {
            send_line("option name %s type %s default %s %s", row.name, type, value, extra);
        } else {
            send_line("option name %s type %s default %s", row.name, type, value);
        }
    }
}

} // namespace engine
