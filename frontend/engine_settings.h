// The engine's settings the console changes: the opening book, the hash
// table and its size, null moves, the playing strength and the thinking
// output. Each handler takes the split line and returns what it sends
// (console_line.h).
#pragma once

#include "frontend/console_line.h"

namespace frontend {

// The hash sizes the console's "memory" takes, in MB: the engine's Hash
// range (smaller values it would take as its default, larger ones it would
// cut down).
constexpr int MEMORY_MIN_MEGABYTES = 4;
constexpr int MEMORY_MAX_MEGABYTES = 1024;

// "book add FILE" or "book on|prefer|off|best|worst|random".
LineResult CmdBook(const ConsoleLine& line);
// "bk": the book's moves for the position.
LineResult CmdBk(const ConsoleLine& line);
// "hash [on|off]": switches the hash table, and reports it.
LineResult CmdHash(const ConsoleLine& line);
// "null [on|off]": switches null moves, and reports them.
LineResult CmdNull(const ConsoleLine& line);
// "memory [N]": sets the hash size and asks for it back, or only asks.
LineResult CmdMemory(const ConsoleLine& line);
// "strength N|off": plays at N Elo, or at full strength.
LineResult CmdStrength(const ConsoleLine& line);
// "post": thinking output on; the adapter answers.
LineResult CmdPost(const ConsoleLine& line);
// "nopost": thinking output off.
LineResult CmdNopost(const ConsoleLine& line);

} // namespace frontend
