// Static exchange evaluation on the front end's board.
#pragma once

#include "frontend/board_tables.h"

namespace frontend {

// Static exchange result of a move on its destination, in centipawns from
// the mover's point of view.
int ExchangeValue(FrontMove move);

} // namespace frontend
