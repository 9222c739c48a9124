// The engine's UCI options seen from CECP: the option features a graphical
// interface lists in its engine-settings dialog, the "option NAME=VALUE",
// "cores" and "memory" commands that set them, and the console's strength.
#pragma once

namespace adapter {

// Sends "feature smp=1" and "feature memory=1" where the engine has Threads
// and Hash, then one "feature option=..." line per other option the engine
// declared. The options dialog has no use for those the protocol sets by
// commands of its own (Hash, Threads, Ponder, UCI_Chess960, the other
// UCI_ options) apart from the strength pair, which is listed.
void send_option_features();

// "option NAME[=VALUE]": sets the engine option of that name, the value in
// CECP's form (0 or 1 for a check, none for a button); an unknown name or a
// value the option cannot take is answered with an "Error (...)" line that
// repeats the command.
void cecp_option(const char* argument, const char* command);

// "cores N": the engine's Threads, held to its range.
void cecp_cores(const char* argument, const char* command);

// "memory N": the engine's Hash, held to its range; the adapter's hash size
// becomes the value held.
void cecp_memory(int megabytes);

// "strength N" (in Elo, held to the engine's UCI_Elo range) or "strength off"
// (full strength); with announce, answered with a line that says which
// strength holds. False, with an "Error (...)" line, when it cannot be set.
bool set_strength(const char* argument, const char* command, bool announce);

} // namespace adapter
