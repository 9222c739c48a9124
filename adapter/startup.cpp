// Adapter start-up: option table, ini file, log, fatal errors and shutdown.

#include "adapter/startup.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "adapter/book.h"
#include "adapter/io.h"
#include "adapter/uci_client.h"
#include "adapter/util.h"

namespace adapter {

int hash_size = 0;
bool book_only = false;

namespace {

const char* const INI_FILE_NAME = "viduruveda.ini";

// The wiring's last word before the process ends (the console's terminal modes).
void (*exit_hook)(int status) = nullptr;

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
};

// Set just before "uci" is sent: from then on a shutdown must talk to the engine.
bool engine_started = false;
bool fatal_in_progress = false;
FILE* log_file = nullptr;
bool interface_mode = false; // engine mode: a graphical interface reads our output

AdapterOption* option_find(const char* name) {
    for (AdapterOption& option : option_table) {
        if (text_equal_nocase(option.name, name)) return &option;
    }
    return nullptr;
}

void option_set(AdapterOption* option, const char* value) {
    char* copy = my_strdup(value);
    std::free(option->value);
    option->value = copy;
}

// Reads a whole line of any length into a growing heap buffer, dropping
// every carriage return and line feed; false at end of file.
bool ini_read_line(FILE* file, char** buffer, std::size_t* capacity) {
    std::size_t length = 0;
    bool any = false;
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF) {
            if (std::ferror(file)) fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
            break;
        }
        any = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (length + 1 >= *capacity) {
            *capacity = *capacity == 0 ? 256 : *capacity * 2;
            *buffer = static_cast<char*>(my_realloc(*buffer, *capacity));
        }
        (*buffer)[length++] = char(c);
    }
    if (!any) return false;
    if (*capacity == 0) {
        *capacity = 256;
        *buffer = static_cast<char*>(my_realloc(*buffer, *capacity));
    }
    (*buffer)[length] = '\0';
    return true;
}

char* trim_blanks(char* text) {
    while (*text == ' ') text++;
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
    return text;
}

void log_open() {
    if (!option_bool("Log")) return;
    FILE* file = std::fopen(option_get("LogFile"), "a");
    if (file == nullptr) return; // logging simply stays off
    std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
    log_file = file;
}

} // namespace

void options_defaults() {
    for (AdapterOption& option : option_table) {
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

const char* option_get(const char* name) {
    AdapterOption* option = option_find(name);
    if (option == nullptr) fatal_error("option_get(): unknown option \"%s\"\n", name);
    // A row read before options_defaults has run reads as empty, never as null.
    return option->value != nullptr ? option->value : "";
}

bool option_bool(const char* name) {
    const char* value = option_get(name);
    return text_equal_nocase(value, "true") || text_equal_nocase(value, "yes") || std::strcmp(value, "1") == 0;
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

bool ini_split_line(char* line, char** name, char** value) {
    char* comment = std::strchr(line, ';');
    if (comment != nullptr) *comment = '\0';
    comment = std::strchr(line, '#');
    if (comment != nullptr) *comment = '\0';
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) return false;
    *equals = '\0';
    *name = trim_blanks(line);
    *value = trim_blanks(equals + 1);
    return **name != '\0' && **value != '\0';
}

void parse_option(int engine_in, int engine_out) {
    engine_started = false; // until "uci" goes out, a shutdown must not talk to the engine
    const char* ini_path = option_get("OptionFile");
    FILE* file = std::fopen(ini_path, "r");
    // A graphical interface takes "No such file" in an engine's output for a
    // failed start, so in engine mode a missing ini file means defaults, silently.
    if (file == nullptr && !interface_mode) {
        std::fprintf(stderr, "Can't open file \"%s\": %s - using defaults\n", ini_path, std::strerror(errno));
    }

    char* line = nullptr;
    std::size_t capacity = 0;
    char* name = nullptr;
    char* value = nullptr;

    if (file != nullptr) {
        bool engine_section = false;
        while (ini_read_line(file, &line, &capacity)) {
            if (text_equal_nocase(line, "[engine]")) {
                engine_section = true;
                break;
            }
            if (ini_split_line(line, &name, &value)) option_store(name, value);
        }
        if (!engine_section) {
            std::free(line);
            std::fclose(file);
            fatal_error("parse_option(): missing [Engine] section\n");
        }
    }

    log_open();
    log_line("VARLOCK *** START ***\n");
    log_line("VARLOCK INI file \"%s\"\n", option_get("OptionFile"));

    io_init(&engine_stream, "ENGINE", engine_in, engine_out);
    engine_started = true;
    uci_start(&engine_stream);

    if (file != nullptr) {
        while (ini_read_line(file, &line, &capacity)) {
            if (line[0] == '[') fatal_error("parse_option(): unknown section %s\n", line);
            if (!ini_split_line(line, &name, &value)) continue;
            if (std::strcmp(name, "Hash") == 0) hash_size = text_to_int(value);
            uci_setoption(name, "%s", value);
        }
    }

    uci_isready();
    if (file != nullptr) std::fclose(file);
    std::free(line);

    if (std::strcmp(option_get("EngineName"), "<empty>") == 0) option_store("EngineName", uci_engine.name);
}

void log_line(const char* format, ...) {
    if (log_file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log_file, format, args);
    va_end(args);
}

#ifdef QUARN_FUZZ
void (*fuzz_exit_hook)(int status) = nullptr;
#endif

void adapter_exit(int status) {
    if (exit_hook != nullptr) exit_hook(status);
    // Only the adapter's own streams: flushing every stream would wait on the
    // lock of a stream another thread is blocked reading (the engine's input).
    std::fflush(stdout);
    std::fflush(stderr);
    if (log_file != nullptr) std::fflush(log_file);
#ifdef QUARN_FUZZ
    if (fuzz_exit_hook != nullptr) fuzz_exit_hook(status);
#endif
    _exit(status);
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list log_args;
    va_copy(log_args, args);
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
    if (log_file != nullptr) std::vfprintf(log_file, format, log_args);
    va_end(log_args);
    va_end(args);

    if (fatal_in_progress) {
        log_line("VARLOCK *** RECURSIVE ERROR ***\n");
        adapter_exit(1);
    }
    fatal_in_progress = true;
    adapter_quit();
}

void adapter_quit() {
#ifdef QUARN_FUZZ
    if (fuzz_exit_hook != nullptr) fuzz_exit_hook(fatal_in_progress ? 1 : 0);
#endif
    log_line("VARLOCK *** QUIT ***\n");
    // A shutdown after a fatal error must not report success.
    const int status = fatal_in_progress ? 1 : 0;
    if (!engine_started) adapter_exit(status);

    if (uci_engine.searching) {
        log_line("VARLOCK STOP SEARCH\n");
        if (option_bool("SyncStop")) {
            uci_stop_wait();
        } else {
            uci_stop();
        }
    }
    to_engine("quit");

    // Any line the engine can still hold fits this buffer, so draining never
    // fails on an over-long line.
    static char line[IO_BUFFER_SIZE];
    for (;;) {
        while (!io_has_line(&engine_stream)) io_get_update(&engine_stream);
        if (!io_get_line(&engine_stream, line, sizeof line)) adapter_exit(status);
    }
}

void adapter_main(int, char**, const AdapterWiring& wiring) {
    engine_started = false;

    fatal_in_progress = false;
    log_file = nullptr;
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    options_defaults();
    random_seed();
    interface_mode = wiring.interface_mode;
    exit_hook = wiring.on_exit;
    book_only = wiring.book_only;
    parse_option(wiring.engine_in, wiring.engine_out);

    book_reset();
    if (option_bool("Book")) book_open(option_get("BookFile"), option_bool("BookLearn"));

    if (wiring.signal_ready != nullptr) wiring.signal_ready();
    adapter_step(wiring.xboard_in, wiring.xboard_out);
}

} // namespace adapter
