// Taking moves back and playing them again: "undo", "remove" and "redo",
// with the moves taken back kept in game_state. Each handler takes the
// split line and returns what it sends (console_line.h).
#pragma once

#include "frontend/console_line.h"

namespace frontend {

// "undo": takes back one move on both boards; the next move gets its answer.
LineResult CmdUndo(const ConsoleLine& line);
// "remove": takes back two moves and saves the game to game.log.
LineResult CmdRemove(const ConsoleLine& line);
// "redo": plays again the last move taken back while it continues the game.
LineResult CmdRedo(const ConsoleLine& line);

} // namespace frontend
