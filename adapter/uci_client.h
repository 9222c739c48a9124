// The adapter's side of the UCI conversation with the engine.
//
// Pairing of "go" and "bestmove": every "go" raises go_count and sets
// searching; an asynchronous stop clears searching only. A "bestmove" is the
// engine's move only while searching with exactly one "go" outstanding; any
// other "bestmove" just answers an older, stopped search.
#pragma once

#include <cstdint>

#include "adapter/board.h"
#include "adapter/io.h"
#include "adapter/move.h"

namespace adapter {

constexpr int UCI_OPTION_MAX = 256;
constexpr int UCI_LINE_MAX = 256; // moves per line, terminator included
constexpr int UCI_NAME_SIZE = 256;
constexpr int UCI_VALUE_SIZE = IO_LINE_SIZE;

// Events returned by uci_read_line (a bit set).
constexpr int UCI_EVENT_UCI = 1;    // "uciok"
constexpr int UCI_EVENT_READY = 2;  // the "readyok" that answers the last "isready"
constexpr int UCI_EVENT_STOP = 4;   // the last outstanding "bestmove" of stopped searches
constexpr int UCI_EVENT_MOVE = 8;   // the current search's "bestmove"
constexpr int UCI_EVENT_PV = 16;    // an "info" of the current search with a "pv"
constexpr int UCI_EVENT_DEPTH = 32; // an "info" of the current search with a greater "depth"

struct UciOption {
    char name[UCI_NAME_SIZE];
    char value[UCI_VALUE_SIZE];   // declared default, then the last value sent
    char type[16];                // "check", "spin", "combo", "button", "string"; "" if not given
    long long min, max;           // of a spin (0 when not given)
    char choices[UCI_VALUE_SIZE]; // a combo's "var" values, each followed by '\n'
};

struct UciEngine {
    IoStream* stream;
    char name[UCI_NAME_SIZE];   // "id name", initially "<empty>"
    char author[UCI_NAME_SIZE]; // "id author", initially "<empty>"
    int option_count;
    UciOption options[UCI_OPTION_MAX]; // in order of arrival
    bool ready;                        // "readyok" seen since start-up (set by game control)
    int isready_count;                 // "isready" sent and not yet answered
    bool searching;                    // a search whose result is wanted is running
    int go_count;                      // "go" sent whose "bestmove" has not arrived
    AdapterBoard board;                // position the current search started from
    AdapterMove best_move;
    AdapterMove ponder_move;
    int score; // centipawns, mates converted
    int mate;  // the moves of a "score mate" (negative: the side to move is mated), else 0
    int depth;
    int sel_depth;
    AdapterMove pv[UCI_LINE_MAX]; // 0-terminated
    int best_score;               // copies taken when a "pv" arrives
    int best_mate;
    int best_depth;
    int best_sel_depth;
    AdapterMove best_pv[UCI_LINE_MAX];
    int64_t node_count;
    double time;  // seconds
    double speed; // nodes per second
    double cpu;   // fraction
    double hash;  // fraction
    AdapterMove current_line[UCI_LINE_MAX];
    AdapterMove current_move; // root move being searched
    int current_move_index;   // "currmovenumber" - 1
    int legal_move_count;     // legal moves in board, counted by uci_reset_search
};

// The single engine record.
extern UciEngine uci_engine;

// Resets the record for a conversation on stream without sending anything:
// id texts "<empty>", no options, counters 0, start position, search cleared.
void uci_init(IoStream* stream);

// uci_init, then "uci" and engine lines until "uciok".
void uci_start(IoStream* stream);

// uci_init, then "uci" and engine lines until "uciok", for at most
// timeout_ms; false when it did not come in time.
bool uci_start_within(IoStream* stream, int timeout_ms);

// Sends "isready" (one more answer outstanding).
void uci_isready();

// uci_isready, then engine lines until the ready event.
void uci_isready_wait();

// Sends "stop" and clears searching; the late "bestmove" will be discarded.
void uci_stop();

// uci_stop, then engine lines until the stop event (none when no "go" is outstanding).
void uci_stop_wait();

// Sends "ucinewgame" when the option UCIVersion is 2 or more.
void uci_newgame();

// Records that a "go" has been sent: one more outstanding, searching on.
void uci_go_sent();

// An external engine ended or broke the protocol (why, as "ended"): it is
// stopped and the null engine answers what it owed and what follows.
void uci_engine_lost(const char* why);

// The first declared option of that name (any case), or null.
const UciOption* uci_find_option(const char* name);

// Whether the engine declared an option of that name (any case).
bool uci_has_option(const char* name);

// Formats the value and sends "setoption name %s value %s" for every declared
// option of that name (any case) whose stored value differs, storing it.
void uci_setoption(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sends "setoption name NAME" without a value, as a button option is set.
void uci_press_button(const char* name);

// Clears the search information; legal_move_count from board.
void uci_reset_search();

// Mate distance in moves (UCI "score mate") as a score: MateScore + 1 - 2n
// for n > 0, -MateScore - 2n for n < 0, 0 for n = 0.
int uci_mate_score(int mate);

// Parses one engine line into the record; returns its events.
int uci_read_line(const char* line);

} // namespace adapter
