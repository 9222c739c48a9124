/*
 * Gives the shared search state its storage and starting values, hash use switched on.
 */
#include "engine/search_state.h"

namespace engine {

SearchLimits search_limits;
constinit thread_local SearchStatus search_status{};
std::atomic<bool> hash_enabled{true};
std::atomic<int64_t> helper_nodes{0};
std::atomic<bool> helpers_stop{false};

} // namespace engine
