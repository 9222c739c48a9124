// Where the engine's data files live when the environment does not say: the
// lookup shared with the adapter (platform/data_dir.h).
#pragma once

#include "platform/data_dir.h"

namespace engine {

using platform::installed_data_directory;

} // namespace engine
