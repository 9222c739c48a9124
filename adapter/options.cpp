// The adapter's option table and the reading of ini lines.

#include "adapter/options.h"

#include <cstdlib>
#include <cstring>

#include "adapter/shutdown.h"
#include "adapter/util.h"

namespace adapter {

int hash_size = 0;
bool book_only = false;

namespace {

const char* const INI_FILE_NAME = "viduruveda.ini";

// The rows are fixed at compile time and only value changes. It stays null until the first
// option_set, which is why option_get has a fallback.
struct AdapterOption {
    const char* name;
    const char* default_value; // nullptr: computed by options_defaults
    char* value;               // heap copy owned by the table
};

AdapterOption option_table[] = {
    {"OptionFile", nullptr, nullptr},
    {"EngineName", "Quarn Chess", nullptr},
    {"EngineDir", ".", nullptr},
    {"EngineCommand", "<empty>", nullptr},
    {"Log", "false", nullptr},
    {"LogFile", "adapter.log", nullptr},
    {"Chess960", "false", nullptr},
    {"Resign", "false", nullptr},
    {"ResignMoves", "3", nullptr},
    {"ResignScore", "600", nullptr},
    {"MateScore", "10000", nullptr},
    {"Book", "false", nullptr},
    {"BookFile", "book.bin", nullptr},
    {"BookRandom", "true", nullptr},
    {"BookWorst", "false", nullptr},
    {"BookLearn", "false", nullptr},
    {"KibitzMove", "false", nullptr},
    {"KibitzPV", "false", nullptr},
    {"KibitzCommand", "tellall", nullptr},
    {"KibitzDelay", "5", nullptr},
    {"ShowPonder", "true", nullptr},
    {"UCIVersion", "2", nullptr},
    {"CanPonder", "false", nullptr},
    {"SyncStop", "false", nullptr},
    {"PromoteWorkAround", "false", nullptr},
    {"Strength", "off", nullptr},
};

// Linear search ignoring case. The pointer returned refers to the table row itself, so option_set
// can change it in place.
AdapterOption* option_find(const char* name) {
    for (AdapterOption& option : option_table) {
        if (text_equal_nocase(option.name, name)) return &option;
    }
    return nullptr;
}

void option_set(AdapterOption* option, const char* value) {
    // Copying before the free lets value point at the row's own current text, for example a
    // pointer obtained from option_get. Pointers handed out earlier for this row dangle once the
    // old text is freed.
    char* copy = my_strdup(value);
    std::free(option->value);
    option->value = copy;
}

// Trims in place and returns a pointer into text, so the result must not be freed. Only spaces
// count as blanks; tabs and line ends stay. Text of spaces alone becomes empty.
char* trim_blanks(char* text) {
    while (*text == ' ')
        text++;
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        text[--length] = '\0';
    return text;
}

} // namespace

void options_defaults() {
    for (AdapterOption& option : option_table) {
        // OptionFile is skipped here because its path has to be computed below. Running this again
        // discards values stored since.
        if (option.default_value != nullptr) option_set(&option, option.default_value);
    }
    char* ini_path = data_file_path(INI_FILE_NAME);
    option_set(option_find("OptionFile"), ini_path);
    std::free(ini_path);
}

bool option_store(const char* name, const char* value) {
    AdapterOption* option = option_find(name);
    if (option == nullptr) return false;
    option_set(option, value);
    return true;
}

// The pointer belongs to the table and is good only until the same row is next set; copy the text
// to keep it longer.
const char* option_get(const char* name) {
    AdapterOption* option = option_find(name);
    if (option == nullptr) fatal_error("option_get(): unknown option \"%s\"\n", name);
    // A row read before options_defaults has run reads as empty, never as null.
    return option->value != nullptr ? option->value : "";
}

bool option_bool(const char* name) {
    const char* value = option_get(name);
    return text_equal_nocase(value, "true") || text_equal_nocase(value, "yes") ||
           std::strcmp(value, "1") == 0;
}

int option_int(const char* name) {
    return text_to_int(option_get(name));
}

double option_double(const char* name) {
    return std::atof(option_get(name));
}

const char* option_text(const char* name) {
    return option_get(name);
}

// "Hash = 64 ; note" is cut to "Hash = 64 ", then split into "Hash" and "64". Neither part can
// contain ';' or '#', quoted or not.
bool ini_split_line(char* line, char** name, char** value) {
    char* comment = std::strchr(line, ';');
    if (comment != nullptr) *comment = '\0';
    comment = std::strchr(line, '#');
    if (comment != nullptr) *comment = '\0';
    // Splitting at the first '=' leaves later ones in the value: "A=b=c" gives "A" and "b=c".
    // Without one, name and value are left unset.
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) return false;
    *equals = '\0';
    *name = trim_blanks(line);
    *value = trim_blanks(equals + 1);
    return **name != '\0' && **value != '\0';
}

} // namespace adapter
