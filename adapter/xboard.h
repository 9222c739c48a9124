// The CECP command handler: every command the front end (or a driving
// interface) may send, tried against a table of patterns in a fixed order,
// and the lines written back in direct answer to them.
#pragma once

namespace adapter {

// Longest opponent name kept (terminator included); longer names are cut.
constexpr int OPPONENT_NAME_SIZE = 256;

// Settings and per-game flags changed by CECP commands.
struct XboardState {
    bool analyse;                           // analysis mode ("analyze" until "exit")
    bool opponent_computer;                 // "computer" seen since the last "new"
    char opponent_name[OPPONENT_NAME_SIZE]; // from "name"
    bool ics;                               // "ics" seen; nothing reads it
    bool hold;                              // no thinking until a move is played or "go" arrives
    bool hard;                              // pondering wanted
    bool post;                              // thinking output wanted
    int protocol_version;                   // from "protover"
    bool result;                            // a "result" command has ended the game
    int moves_per_control;                  // first field of "level" (0 = whole game)
    double base_time;                       // seconds
    double increment;                       // seconds
    bool time_limit;                        // "st" given
    double time_per_move;                   // seconds
    bool depth_limit;                       // "sd" given; cleared by "new"
    int depth_max;
    double my_time;       // seconds, never below 0
    double opponent_time; // seconds, never below 0
};

// The single CECP state, read by game control.
extern XboardState xboard_state;

// Start values of the CECP state, the game record and game control
// (called once when the event loop starts).
void xboard_init();

// Reads one line from the front end's stream and handles it; at the end of
// that stream, shuts the adapter down.
void xboard_step();

// Maximum number of captures match_command fills.
constexpr int MATCH_CAPTURES = 4;

// True when line has the form of pattern: letters match exactly, a space
// matches one or more spaces, "*" captures the shortest text ending in a
// non-space after which the rest matches; trailing spaces are allowed.
// On success the captures are terminated in place (line is modified) and
// captures[0..] point into line; on failure line is unchanged.
bool match_command(char* line, const char* pattern, char* captures[MATCH_CAPTURES]);

} // namespace adapter
