// The engine thread: its entry, the UCI command loop, the limits a "go" sets
// for the search, and the engine's line output and input polling.
#pragma once

#include <cstdio>

namespace engine {

struct EngineBoard;

// Limits of the current "go" (filled by parse_go; reset with the search state).
struct SearchLimits {
    bool infinite; // search until "stop" or "ponderhit"
    bool has_depth_limit;
    int depth_limit; // last iteration depth to complete
    bool has_time_limit;
    double soft_time; // seconds: no new iteration after this
    double hard_time; // seconds: the search is interrupted after this
    bool has_node_limit;
    long long node_limit; // the search ends at the first periodic check at or past it
};

// Engine-thread state shared with the search (plain, unsynchronised).
extern SearchLimits search_limits;
extern bool initialised;       // engine_first_init has run
extern bool searching;         // a search is running
extern bool delay_best_move;   // the last search ended but its "bestmove" is held back
extern bool pending_delay;     // what delay_best_move becomes when the running search ends
extern bool hash_enabled;      // the search probes and stores the hash table
extern EngineBoard game_board; // the single game board set by "position"

// Thread entry: opens the two pipe ends, builds the tables and runs the loop;
// never returns (the process ends on "quit", end of input or a fatal error).
[[noreturn]] void engine_thread_main(int in_fd, int out_fd);

// Opens the input ("r") and output ("w") streams on the descriptors, unbuffered.
void uci_open_streams(int in_fd, int out_fd);

// Seeds the generator, resets the options, builds the fixed tables and empties
// the hash-table and book records: everything the thread does before its loop.
void engine_build_tables();

// Resets the loop state and the game board, then serves commands forever.
[[noreturn]] void uci_loop();

// Reads one line and serves it.
void uci_step();

// Serves one command line (the line may be modified while it is parsed).
void uci_handle_line(char* line);

// Once per process: book, hash, pawn and material tables, evaluation tables.
void engine_first_init();

// Reads the words of a "go" line into search_limits and pending_delay
// (resetting the search state first); a missing argument is fatal.
void parse_go(const char* text);

// The closing "info" lines and "bestmove" of the last search.
void send_best_move();

// Formats one line and writes it with a newline to the engine's output.
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether the input descriptor is readable right now (zero wait).
bool input_available();

// Called from inside the search: serves input lines while any are waiting
// and no stop has been requested.
void poll_input();

// Reads one line into buffer; ends the process with status 0 at end of input.
void read_line_or_exit(char* buffer, int size);

} // namespace engine
