// How long and how deep the engine thinks, as the console sets it: the time
// control, the time per move, the clock of the side not to move and the
// depth. Each handler takes the split line and returns what it sends
// (console_line.h).
#pragma once

#include "frontend/console_line.h"

namespace frontend {

// "depth N": searches N ply deep; sends "sd N".
LineResult CmdDepth(const ConsoleLine& line);
// "level MOVES MINUTES INCREMENT": the time control.
LineResult CmdLevel(const ConsoleLine& line);
// "st N": N seconds a move.
LineResult CmdSt(const ConsoleLine& line);
// "time N": the time left, in hundredths of a second, of the side not to move.
LineResult CmdTime(const ConsoleLine& line);

} // namespace frontend
