/*
 * Translates between the options a UCI engine declared and the CECP commands and feature lines of
 * a front end. Outward, the option table in uci_engine is filtered and each listed option is
 * written in CECP's form. Inward, a command's text is looked up in that table, checked against the
 * option's type, held to its range and passed on with uci_setoption; text that fails a check is
 * answered with an error line and nothing is set. The adapter's own hash_size is shared state,
 * updated here whenever the engine's Hash is set.
 */
#include "adapter/engine_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "adapter/io.h"
#include "adapter/options.h"
#include "adapter/uci_client.h"
#include "adapter/util.h"

namespace adapter {
namespace {

bool is_type(const UciOption& option, const char* type) {
    return text_equal_nocase(option.type, type);
}

bool listed_in_dialog(const UciOption& option) {
    const char* name = option.name;
    // The strength pair must be tested first, since the prefix test below would reject both names.
    if (text_equal_nocase(name, "UCI_LimitStrength") || text_equal_nocase(name, "UCI_Elo"))
        return true;
    if (std::strncmp(name, "UCI_", 4) == 0) return false;
    return !text_equal_nocase(name, "Hash") && !text_equal_nocase(name, "Threads") &&
           !text_equal_nocase(name, "Ponder");
}

// Anything else counts as false, so a caller that must refuse bad text has to check it beforehand,
// as cecp_option does.
bool value_is_true(const char* value) {
    return text_equal_nocase(value, "true") || std::strcmp(value, "1") == 0;
}

// The whole text as a decimal number.
bool read_whole_number(const char* text, long long* value) {
    // Without this test empty text would pass as 0, because strtoll then stops at the terminating
    // null just as after a full number.
    if (text[0] == '\0') return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    long long number = std::strtoll(text, &end, 10);
    // Text after the digits is refused: "12x" leaves end at the "x". The caller's value is written
    // only on success.
    if (*end != '\0' || errno == ERANGE) return false;
    *value = number;
    return true;
}

long long held_to_range(const UciOption& option, long long value) {
    // Only a range with min below max is applied; otherwise the value passes unchanged. With 1 to
    // 64, 100 becomes 64 and 0 becomes 1.
    if (option.min < option.max) {
        if (value < option.min) return option.min;
        if (value > option.max) return option.max;
    }
    return value;
}

// A combo's choices as CECP writes them: "A /// *B /// C", the current one
// marked. False when the line would not fit.
bool combo_text(const UciOption& option, char* out, std::size_t size) {
    std::size_t used = 0;
    out[0] = '\0';
    const char* choice = option.choices;
    while (*choice != '\0') {
        // Each choice has to end in a line feed, the last one too, because the result of strchr is
        // used without a null test.
        const char* end = std::strchr(choice, '\n');
        std::size_t length = static_cast<std::size_t>(end - choice);
        // The null test after the prefix keeps a value "Normal" from marking a choice "Norm".
        bool current =
            std::strncmp(choice, option.value, length) == 0 && option.value[length] == '\0';
        // For choices "Solid" and "Normal" with "Normal" current, the first needs 5 and the second
        // 5 + 1 + 6 = 12, giving "Solid /// *Normal", 17 characters and the null.
        std::size_t needed = (used > 0 ? 5 : 0) + (current ? 1 : 0) + length;
        if (used + needed + 1 > size) return false;
        if (used > 0) {
            std::memcpy(out + used, " /// ", 5);
            used += 5;
        }
        if (current) out[used++] = '*';
        std::memcpy(out + used, choice, length);
        used += length;
        out[used] = '\0';
        choice = end + 1;
    }
    // An option without choices also gives false, so no feature line is sent for it.
    return used > 0;
}

bool combo_has(const UciOption& option, const char* value) {
    const char* choice = option.choices;
    std::size_t length = std::strlen(value);
    while (*choice != '\0') {
        const char* end = std::strchr(choice, '\n');
        // Lengths are compared first so that a mere prefix of a choice is no match; case counts.
        if (static_cast<std::size_t>(end - choice) == length &&
            std::strncmp(choice, value, length) == 0)
            return true;
        choice = end + 1;
    }
    return false;
}

void send_option_feature(const UciOption& option) {
    if (is_type(option, "check")) {
        to_front_end("feature option=\"%s -check %d\"", option.name,
                     value_is_true(option.value) ? 1 : 0);
    } else if (is_type(option, "spin")) {
        to_front_end("feature option=\"%s -spin %s %lld %lld\"", option.name, option.value,
                     option.min, option.max);
    } else if (is_type(option, "combo")) {
        char choices[IO_LINE_SIZE];
        if (combo_text(option, choices, sizeof choices))
            to_front_end("feature option=\"%s -combo %s\"", option.name, choices);
    } else if (is_type(option, "button")) {
        to_front_end("feature option=\"%s -button\"", option.name);
    } else if (is_type(option, "string")) {
        // UCI spells an empty string value "<empty>", while CECP just leaves the place blank.
        to_front_end("feature option=\"%s -string %s\"", option.name,
                     std::strcmp(option.value, "<empty>") == 0 ? "" : option.value);
    }
}

void refuse(const char* reason, const char* command) {
    to_front_end("Error (%s): %s", reason, command);
}

} // namespace

void send_option_features() {
    if (uci_has_option("Threads")) to_front_end("feature smp=1");
    if (uci_has_option("Hash")) to_front_end("feature memory=1");
    for (int i = 0; i < uci_engine.option_count; i++) {
        const UciOption& option = uci_engine.options[i];
        // Once per name: a second "uci" declares every option again.
        if (listed_in_dialog(option) && uci_find_option(option.name) == &option)
            send_option_feature(option);
    }
}

void cecp_option(const char* argument, const char* command) {
    char name[UCI_NAME_SIZE];
    // Only the first equals sign splits, so a value may itself contain more of them.
    const char* equals = std::strchr(argument, '=');
    std::size_t name_length =
        equals != nullptr ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
    // A name as long as the buffer is refused too, as the terminating null needs a place.
    if (name_length >= sizeof name) {
        refuse("unknown option", command);
        return;
    }
    std::memcpy(name, argument, name_length);
    name[name_length] = '\0';
    // Null means no equals sign at all; "NAME=" gives an empty value instead, which is not
    // reported as missing.
    const char* value = equals != nullptr ? equals + 1 : nullptr;

    const UciOption* option = uci_find_option(name);
    if (option == nullptr) {
        refuse("unknown option", command);
        return;
    }
    // Buttons are handled before the test for a missing value, since they take none; one that is
    // given is ignored.
    if (is_type(*option, "button")) {
        uci_press_button(option->name);
        return;
    }
    if (value == nullptr) {
        refuse("missing value", command);
        return;
    }
    long long number = 0;
    if (is_type(*option, "check")) {
        if (std::strcmp(value, "0") != 0 && std::strcmp(value, "1") != 0 &&
            !text_equal_nocase(value, "true") && !text_equal_nocase(value, "false")) {
            refuse("bad value", command);
            return;
        }
        uci_setoption(option->name, "%s", value_is_true(value) ? "true" : "false");
    } else if (is_type(*option, "spin")) {
        if (!read_whole_number(value, &number)) {
            refuse("bad value", command);
            return;
        }
        // The number is held before hash_size takes it, so that the adapter and the engine are
        // given the same size.
        number = held_to_range(*option, number);
        if (text_equal_nocase(option->name, "Hash")) hash_size = int(number);
        uci_setoption(option->name, "%lld", number);
    } else if (is_type(*option, "combo")) {
        if (!combo_has(*option, value)) {
            refuse("bad value", command);
            return;
        }
        uci_setoption(option->name, "%s", value);
    } else {
        uci_setoption(option->name, "%s", value);
    }
}

void cecp_cores(const char* argument, const char* command) {
    const UciOption* threads = uci_find_option("Threads");
    long long cores = 0;
    // A bad number is refused even when the engine has no Threads option. Counts below 1 are
    // refused, not raised to the minimum.
    if (!read_whole_number(argument, &cores) || cores < 1) {
        refuse("bad value", command);
        return;
    }
    // An engine of one thread has nothing to set.
    if (threads == nullptr) return;
    uci_setoption(threads->name, "%lld", held_to_range(*threads, cores));
}

void cecp_memory(int megabytes) {
    const UciOption* hash = uci_find_option("Hash");
    // The size in use is the one the engine takes: held to its range.
    long long held = hash != nullptr ? held_to_range(*hash, megabytes) : megabytes;
    hash_size = int(held);
    if (hash != nullptr) uci_setoption("Hash", "%lld", held);
}

bool set_strength(const char* argument, const char* command, bool announce) {
    const UciOption* limit = uci_find_option("UCI_LimitStrength");
    const UciOption* elo = uci_find_option("UCI_Elo");
    // Both options are required before either is set, even for "off", so a refusal leaves the
    // engine's settings as they were.
    if (limit == nullptr || elo == nullptr) {
        refuse("the engine has no UCI_LimitStrength and UCI_Elo", command);
        return false;
    }
    if (text_equal_nocase(argument, "off")) {
        uci_setoption(limit->name, "%s", "false");
        if (announce) to_front_end("Playing at full strength");
        return true;
    }
    long long rating = 0;
    if (!read_whole_number(argument, &rating)) {
        refuse("bad value", command);
        return false;
    }
    long long held = held_to_range(*elo, rating);
    // The rating goes out before the limit is switched on, so the limit never takes effect with an
    // earlier rating.
    uci_setoption(elo->name, "%lld", held);
    uci_setoption(limit->name, "%s", "true");
    if (!announce) return true;
    // The range is mentioned only when it changed the request: with 1300 to 3000, asking for 1000
    // reports 1300 and the range.
    if (held != rating) {
        to_front_end("Playing at a strength of %lld Elo (the engine's range is %lld to %lld)", held,
                     elo->min, elo->max);
    } else {
        to_front_end("Playing at a strength of %lld Elo", held);
    }
    return true;
}

} // namespace adapter
