#include "engine/search_state.h"

#include "engine/board.h"

namespace engine {

SearchLimits search_limits;
SearchStatus search_status;
bool searching = false;
bool delay_best_move = false;
bool hash_enabled = true;
EngineBoard game_board;

} // namespace engine
