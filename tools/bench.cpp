// bench: searches a fixed list of positions to a fixed depth with the default
// options and prints the total node count and the speed. The node count is a
// signature of the search's behaviour: it changes only when the search does.
//
//   bench [--depth N] [--file EPD] [--threads T[,T...]] [--verbose]
//         (default depth 8, data/bench.epd, one thread)
//
// Each position is searched from an empty hash table. The last line is
// "Nodes searched: N"; with --verbose the engine's own output goes to the
// standard output too. With --threads the whole list is searched once per
// thread count given, each run ending with its own summary (after a
// "Threads: T" line); "Time (s)" is then the time to the depth over all
// positions, the measure of a parallel search's gain, and "Nodes/second"
// counts every thread's nodes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/io.h"
#include "engine/options.h"
#include "engine/search_driver.h"
#include "engine/search_state.h"
#include "engine/time_control.h"
#include "engine/uci_loop.h"
#include "engine/util.h"

#ifdef QUARN_PROFILE_GENERATE
// The training run of the profile-guided build writes its profile here:
// _exit below skips the compiler's own exit-time writer.
extern "C" void __gcov_dump();
#endif

namespace {

constexpr int DEFAULT_DEPTH = 8; // the depth of the reference count in data/bench.signature
constexpr int LINE_SIZE = 1024;

constexpr int MAX_RUNS = 16;

void usage() {
    std::fprintf(stderr,
                 "usage: bench [--depth N] [--file EPD] [--threads T[,T...]] [--verbose]\n");
    std::exit(2);
}

// The thread counts of "--threads 1,4,8"; false on anything else.
bool read_thread_counts(const char* text, int* counts, int& count) {
    count = 0;
    while (*text != '\0') {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end == text || value < 1 || value > 1024 || count == MAX_RUNS) return false;
        counts[count++] = static_cast<int>(value);
        if (*end == ',')
            end++;
        else if (*end != '\0')
            return false;
        text = end;
    }
    return count > 0;
}

// The position part of an EPD line (four fields) as a FEN; false for a blank
// or comment line or one with fewer than four fields.
bool epd_to_fen(const char* line, char* fen, std::size_t size) {
    int fields = 0;
    std::size_t length = 0;
    const char* p = line;
    while (*p == ' ')
        p++;
    if (*p == '\0' || *p == '#' || *p == '\n') return false;
    while (*p != '\0' && *p != '\n' && fields < 4) {
        if (*p == ' ') {
            fields++;
            while (*p == ' ')
                p++;
            if (fields < 4 && length + 1 < size) fen[length++] = ' ';
            continue;
        }
        if (length + 1 >= size) return false;
        fen[length++] = *p++;
    }
    if (*p == '\0' || *p == '\n') fields++;
    if (fields < 4) return false;
    static const char CLOCKS[] = " 0 1";
    if (length + sizeof CLOCKS > size) return false;
    std::memcpy(fen + length, CLOCKS, sizeof CLOCKS);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int depth = DEFAULT_DEPTH;
    const char* file_name = QUARN_DATA_DIR "/bench.epd";
    bool verbose = false;
    int thread_counts[MAX_RUNS] = {1};
    int runs = 1;
    bool threads_given = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 1 || value > engine::MAX_ITERATION_DEPTH)
                usage();
            depth = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            file_name = argv[++i];
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            if (!read_thread_counts(argv[++i], thread_counts, runs)) usage();
            threads_given = true;
        } else if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else {
            usage();
        }
    }

    FILE* file = std::fopen(file_name, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "bench: cannot open %s\n", file_name);
        return 1;
    }

    // The search polls its input: give it a pipe that never carries a line.
    int quiet_input[2];
    if (pipe(quiet_input) != 0) {
        std::perror("bench: pipe");
        return 1;
    }
    const int output = verbose ? dup(1) : open("/dev/null", O_WRONLY);
    if (output < 0) {
        std::perror("bench: output");
        return 1;
    }
    engine::uci_open_streams(quiet_input[0], output);
    engine::engine_build_tables();
    engine::option_set_value("OwnBook", "false");
    engine::engine_first_init();

    for (int run = 0; run < runs; run++) {
        char threads_text[16];
        std::snprintf(threads_text, sizeof threads_text, "%d", thread_counts[run]);
        engine::option_set_value("Threads", threads_text);
        std::rewind(file);
        long long total_nodes = 0;
        double total_time = 0.0;
        int positions = 0;
        char line[LINE_SIZE];
        char fen[LINE_SIZE];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            if (!epd_to_fen(line, fen, sizeof fen)) continue;
            engine::board_from_fen(engine::game_board, fen);
            engine::table_clear();
            engine::reset_search_state();
            engine::search_limits.has_depth_limit = true;
            engine::search_limits.depth_limit = depth;
            engine::searching = true;
            engine::run_search(engine::game_board);
            engine::searching = false;
            engine::update_search_clock();
            char move_text[8];
            engine::move_to_text(static_cast<uint16_t>(engine::search_status.best_move),
                                 engine::game_board, move_text, sizeof move_text);
            positions++;
            total_nodes += engine::search_status.nodes;
            total_time += engine::search_status.elapsed;
            std::printf("position %2d: nodes %10lld  bestmove %-5s  score %6d  %s\n", positions,
                        static_cast<long long>(engine::search_status.nodes), move_text,
                        engine::search_status.best_value, fen);
            std::fflush(stdout);
        }
        if (positions == 0) {
            std::fprintf(stderr, "bench: no positions in %s\n", file_name);
            return 1;
        }
        if (threads_given) std::printf("Threads: %d\n", thread_counts[run]);
        std::printf(
            "Positions: %d\nDepth: %d\nTime (s): %.3f\nNodes/second: %.0f\nNodes searched: %lld\n",
            positions, depth, total_time,
            total_time > 0.0 ? static_cast<double>(total_nodes) / total_time : 0.0, total_nodes);
    }
    std::fclose(file);
    std::fflush(nullptr);
#ifdef QUARN_PROFILE_GENERATE
    __gcov_dump();
#endif
    _exit(0);
}
