#include "engine/search_state.h"

namespace engine {

SearchLimits search_limits;
SearchStatus search_status;
bool hash_enabled = true;

} // namespace engine
