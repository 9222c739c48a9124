#include "engine/options.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/io.h"
#include "engine/util.h"

namespace engine {
namespace {

struct EngineOption {
    const char* name;
    bool declared; // listed in the answer to "uci"
    const char* default_value;
    const char* type;
    const char* extra; // printed after the default; empty for check and string
    char* value;       // owned heap copy
};

EngineOption option_table[] = {
    {"Hash", true, "16", "spin", "min 4 max 1024", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"OwnBook", true, "true", "check", "", nullptr},
    {"BookFile", true, "book_small.bin", "string", "", nullptr},
    {"NullMove Pruning", true, "Fail High", "combo", "var Always var Fail High var Never", nullptr},
    {"NullMove Reduction", true, "3", "spin", "min 1 max 3", nullptr},
    {"Verification Search", true, "Endgame", "combo", "var Always var Endgame var Never", nullptr},
    {"Verification Reduction", true, "5", "spin", "min 1 max 6", nullptr},
    {"History Pruning", true, "true", "check", "", nullptr},
    {"History Threshold", true, "60", "spin", "min 0 max 100", nullptr},
    {"Futility Pruning", true, "false", "check", "", nullptr},
    {"Futility Margin", true, "100", "spin", "min 0 max 500", nullptr},
    {"Delta Pruning", true, "false", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2", nullptr},
    {"Material", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 400", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 400", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 400", nullptr},
    {"MultiPV", true, "1", "spin", "min 1 max 256", nullptr},
    {"UCI_LimitStrength", true, "false", "check", "", nullptr},
    {"UCI_Elo", true, "1350", "spin", "min 1350 max 2100", nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

EngineOption* find_option(const char* name) {
    for (EngineOption* row = option_table; row->name != nullptr; ++row) {
        if (text_equal_nocase(row->name, name)) return row;
    }
    return nullptr;
}

void store_value(EngineOption& row, const char* text) {
    char* copy = my_strdup(text); // copy first: text may be the old value itself
    std::free(row.value);
    row.value = copy;
}

} // namespace

void option_reset_all() {
    for (EngineOption* row = option_table; row->name != nullptr; ++row)
        store_value(*row, row->default_value);
}

bool option_set_value(const char* name, const char* text) {
    EngineOption* row = find_option(name);
    if (row == nullptr) return false;
    store_value(*row, text);
    return true;
}

const char* option_get(const char* name) {
    EngineOption* row = find_option(name);
    if (row == nullptr) engine_fatal("option_get(): unknown option \"%s\"\n", name);
    // Reads before the first reset see the default rather than nothing.
    return row->value != nullptr ? row->value : row->default_value;
}

bool option_as_bool(const char* name) {
    const char* value = option_get(name);
    return text_equal_nocase(value, "true") || text_equal_nocase(value, "yes") ||
           text_equal_nocase(value, "1");
}

int option_as_int(const char* name) {
    // strtol saturates instead of overflowing; the result is then held to int.
    long value = std::strtol(option_get(name), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

const char* option_as_string(const char* name) {
    return option_get(name);
}

int weight_from_percent(int percent) {
    percent = std::clamp(percent, 0, 400);
    return (percent * 256 + 50) / 100;
}

void option_print_all() {
    for (const EngineOption* row = option_table; row->name != nullptr; ++row) {
        if (!row->declared) continue;
        const char* value = row->value != nullptr ? row->value : row->default_value;
        if (row->extra[0] != '\0') {
            send_line("option name %s type %s default %s %s", row->name, row->type, value,
                      row->extra);
        } else {
            send_line("option name %s type %s default %s", row->name, row->type, value);
        }
    }
}

} // namespace engine
