// The engine thread: its entry and the UCI command loop, which parses each
// command and dispatches it to the units below.
#pragma once

namespace engine {

struct EngineBoard;

// The loop's own state (the state it shares with the search is in search_state.h).
extern bool initialised;       // engine_first_init has run
extern bool searching;         // a search is running
extern bool delay_best_move;   // the last search ended but its "bestmove" is held back
extern bool pending_delay;     // what delay_best_move becomes when the running search ends
extern EngineBoard game_board; // the single game board set by "position"

// Thread entry: opens the two pipe ends, builds the tables and runs the loop;
// never returns (the process ends on "quit", end of input or a fatal error).
[[noreturn]] void engine_thread_main(int in_fd, int out_fd);

// Seeds the generator, resets the options, builds the fixed tables, empties
// the hash-table and book records and installs uci_step as the server of the
// lines polled during a search: everything the thread does before its loop.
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
// (resetting the search state first); the clock words become the time limit
// through set_time_budget, the moves after "searchmoves" the root-move
// restriction. A keyword without its number refuses the line: an "info
// string" naming it, false, and the search state as it was.
bool parse_go(const char* text);

// The closing "info" lines and "bestmove" of the last search.
void send_best_move();

} // namespace engine
