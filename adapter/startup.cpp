// Adapter start-up: the ini file, the engine handshake, the engine's part of
// the shutdown and the adapter thread's entry.

#include "adapter/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/book.h"
#include "adapter/engine_options.h"
#include "adapter/engine_process.h"
#include "adapter/event_loop.h"
#include "adapter/io.h"
#include "adapter/log.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "adapter/uci_client.h"
#include "adapter/util.h"

namespace adapter {

namespace {

bool interface_mode = false; // engine mode: a graphical interface reads our output

// The wiring's choices for this run (null: the ini file's, or none).
const char* engine_command_override = nullptr;
const char* engine_dir_override = nullptr;
void (*start_builtin_engine)(int* engine_in, int* engine_out) = nullptr;
bool handshake_done = false;

// Reads a whole line of any length into a growing heap buffer, dropping
// every carriage return and line feed; false at end of file.
bool ini_read_line(FILE* file, char** buffer, std::size_t* capacity) {
    std::size_t length = 0;
    bool any = false;
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF) {
            if (std::ferror(file))
                fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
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

// The engine's part of the shutdown, run by adapter_quit once the engine has
// been addressed: stops a running search, sends "quit" and drains the
// engine's output until it ends.
void engine_shutdown() {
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
        while (!io_has_line(&engine_stream))
            io_get_update(&engine_stream);
        if (!io_get_line(&engine_stream, line, sizeof line)) return;
    }
}

// A child engine's part of the shutdown: a running search is stopped
// without waiting (the engine may be the reason for the shutdown), "quit" is
// sent and the child gets its grace period before it is ended.
void external_engine_shutdown() {
    if (engine_is_lost()) return;
    if (uci_engine.searching) {
        log_line("VARLOCK STOP SEARCH\n");
        uci_stop();
    }
    to_engine("quit");
    char how[160];
    engine_process_stop(ENGINE_QUIT_GRACE_MS, how, sizeof how);
    log_line("VARLOCK engine ended (%s)\n", how);
}

// The end of a child engine's output: before its "uciok" the start has
// failed; later the game goes on without it.
void external_engine_ended() {
    if (handshake_done) {
        uci_engine_lost("ended");
        return;
    }
    char how[160];
    engine_process_stop(0, how, sizeof how);
    fatal_error("Engine \"%s\" ended before answering \"uci\" (%s)\n", option_get("EngineCommand"),
                how);
}

// Puts the ENGINE stream on the chosen engine: a child process when
// EngineCommand names one, else the built-in engine.
void connect_engine(int* engine_in, int* engine_out) {
    const char* command = option_get("EngineCommand");
#ifdef QUARN_FUZZ
    // A fuzzed ini file must never name a program to run.
    command = "<empty>";
#endif
    if (std::strcmp(command, "<empty>") == 0) {
        if (start_builtin_engine != nullptr) start_builtin_engine(engine_in, engine_out);
        return;
    }
    char error[256];
    if (!engine_process_start(command, option_get("EngineDir"), log_descriptor(), interface_mode,
                              engine_in, engine_out, error, sizeof error)) {
        fatal_error("Cannot start engine \"%s\": %s\n", command, error);
    }
    log_line("VARLOCK engine \"%s\" started in \"%s\"\n", command, option_get("EngineDir"));
}

} // namespace

void parse_option(int engine_in, int engine_out) {
    set_engine_shutdown(nullptr); // until "uci" goes out, a shutdown must not talk to the engine
    const char* ini_path = option_get("OptionFile");
    FILE* file = std::fopen(ini_path, "r");
    // A graphical interface takes "No such file" in an engine's output for a
    // failed start, so in engine mode a missing ini file means defaults, silently.
    if (file == nullptr && !interface_mode) {
        std::fprintf(stderr, "Can't open file \"%s\": %s - using defaults\n", ini_path,
                     std::strerror(errno));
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

    if (engine_command_override != nullptr) option_store("EngineCommand", engine_command_override);
    if (engine_dir_override != nullptr) option_store("EngineDir", engine_dir_override);

    if (option_bool("Log")) log_open(option_get("LogFile"));
    log_line("VARLOCK *** START ***\n");
    log_line("VARLOCK INI file \"%s\"\n", option_get("OptionFile"));

    connect_engine(&engine_in, &engine_out);
    io_init(&engine_stream, "ENGINE", engine_in, engine_out);
    // From "uci" on a shutdown must talk to the engine; the shutdown unit is
    // below the engine conversation, so it reaches it through this hook.
    if (engine_is_external()) {
        set_engine_shutdown(external_engine_shutdown);
        set_engine_end(external_engine_ended);
        if (!uci_start_within(&engine_stream, ENGINE_UCI_TIMEOUT_MS)) {
            fatal_error("Engine \"%s\" did not answer \"uci\" within %d seconds\n",
                        option_get("EngineCommand"), ENGINE_UCI_TIMEOUT_MS / 1000);
        }
        handshake_done = true;
    } else {
        set_engine_shutdown(engine_shutdown);
        uci_start(&engine_stream);
    }

    if (file != nullptr) {
        while (ini_read_line(file, &line, &capacity)) {
            if (line[0] == '[') fatal_error("parse_option(): unknown section %s\n", line);
            if (!ini_split_line(line, &name, &value)) continue;
            if (std::strcmp(name, "Hash") == 0) hash_size = text_to_int(value);
            uci_setoption(name, "%s", value);
        }
    }
    // A strength chosen in the ini file holds from the first game; only a
    // value other than the default reaches the engine.
    if (!text_equal_nocase(option_get("Strength"), "off"))
        set_strength(option_get("Strength"), "Strength", false);

    uci_isready();
    if (file != nullptr) std::fclose(file);
    std::free(line);

    if (std::strcmp(option_get("EngineName"), "<empty>") == 0)
        option_store("EngineName", uci_engine.name);
}

void adapter_main(int, char**, const AdapterWiring& wiring) {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    options_defaults();
    random_seed();
    interface_mode = wiring.interface_mode;
    engine_command_override = wiring.engine_command;
    engine_dir_override = wiring.engine_dir;
    start_builtin_engine = wiring.start_engine;
    set_exit_hook(wiring.on_exit);
    book_only = wiring.book_only;
    parse_option(wiring.engine_in, wiring.engine_out);

    book_reset();
    if (option_bool("Book")) book_open(option_get("BookFile"), option_bool("BookLearn"));

    if (wiring.signal_ready != nullptr) wiring.signal_ready();
    adapter_step(wiring.xboard_in, wiring.xboard_out);
}

} // namespace adapter
