// The CECP command handler: every command the front end (or a driving
// interface) may send, tried against a table of patterns in a fixed order,
// and the lines written back in direct answer to them.
#pragma once

namespace adapter {

// Start values of the CECP state, the game record and game control
// (called once when the event loop starts).
void xboard_init();

// Reads one line from the front end's stream and handles it; at the end of
// that stream, shuts the adapter down.
void xboard_step();

// The pattern of the command table's row index, in the order the rows are
// tried; null past the last row. The table never changes, so another thread
// may read it (the front end passes on in engine mode the lines whose first
// word begins a pattern).
const char* xboard_command_pattern(int index);

// Maximum number of captures match_command fills.
constexpr int MATCH_CAPTURES = 4;

// True when line has the form of pattern: letters match exactly, a space
// matches one or more spaces, "*" captures the shortest text ending in a
// non-space after which the rest matches; trailing spaces are allowed.
// On success the captures are terminated in place (line is modified) and
// captures[0..] point into line; on failure line is unchanged.
bool match_command(char* line, const char* pattern, char* captures[MATCH_CAPTURES]);

} // namespace adapter
