// The engine's UCI loop on arbitrary lines: "position", "go", "setoption" and
// the rest, searches included, read from a pipe exactly as the engine thread
// reads them. "quit" follows every input, so each ends by the engine's own
// exit path, which jumps back here. No line may end the engine otherwise: a
// malformed "position fen", a position it cannot hold or a "go" word without
// its number is refused and the loop goes on, so any other exit is reported
// as a crash.
//
// The loop's unit is compiled into this target so that the harness can reset
// its file-private line state between inputs; the engine library's copy of it
// is then never linked.
#include "engine/uci_loop.cpp"

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "engine/search_driver.h"
#include "fuzz/fuzz_support.h"

namespace {

int input_write = -1;
int input_read = -1;

// The pipe holds the whole input; longer ones are not tried.
constexpr std::size_t INPUT_LIMIT = 60000;

// A "setoption name Hash" above this many megabytes is not tried: the table
// is allocated and cleared at once, and the fuzzer's memory is limited.
constexpr int MAX_HASH_MB = 64;

bool hash_too_large(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::string lower;
        for (char c : line)
            lower += char(std::tolower((unsigned char)c));
        if (lower.compare(0, 10, "setoption ") != 0 || lower.find("hash") == std::string::npos)
            continue;
        std::size_t value = lower.find("value ");
        if (value == std::string::npos) continue;
        if (std::atoi(lower.c_str() + value + 6) > MAX_HASH_MB) return true;
    }
    return false;
}

void drain_input() {
    char buffer[4096];
    while (read(input_read, buffer, sizeof buffer) > 0) {
    }
}

// The exit hook: status 0 is the "quit" every input ends with.
[[noreturn]] void engine_ended(int status) {
    if (status != 0) {
        // Straight to descriptor 2: the C stream stderr is silenced.
        char message[96];
        const int length =
            std::snprintf(message, sizeof message,
                          "engine_uci: a line ended the engine with status %d\n", status);
        if (length > 0 && write(2, message, std::size_t(length)) < 0) {
        }
        std::abort();
    }
    fuzz::jump_out(status);
}

void serve(void*) {
    for (;;)
        engine::uci_step();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_streams();
    engine::set_exit_handler(engine_ended);
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    input_read = fds[0];
    input_write = fds[1];
    // Non-blocking, so that the harness can empty it; the engine only reads
    // when input_available() has seen data, or at top level, where the input
    // always ends with "quit".
    fcntl(input_read, F_SETFL, fcntl(input_read, F_GETFL) | O_NONBLOCK);
    int output = open("/dev/null", O_WRONLY);
    engine::uci_open_streams(input_read, output);
    engine::engine_build_tables();
    // No book file: the engine's own book is read in a target of its own.
    engine::option_set_value("OwnBook", "false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > INPUT_LIMIT) return 0;
    std::vector<std::string> lines = fuzz::input_lines(data, size);
    if (hash_too_large(lines)) return 0;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    text += "quit\n";

    engine::option_reset_all();
    engine::option_set_value("OwnBook", "false");
    engine::option_set_value("Hash", "4");
    engine::line_depth = 0;
    engine::searching = false;
    engine::delay_best_move = false;
    engine::pending_delay = false;
    engine::reset_search_state();
    engine::board_from_fen(engine::game_board, engine::START_FEN);

    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(input_write, text.data() + written, text.size() - written);
        if (n <= 0) std::abort();
        written += std::size_t(n);
    }
    fuzz::run_guarded(serve, nullptr);
    drain_input();
    return 0;
}
