// Where the adapter's data files live when the environment does not say: the
// lookup shared with the engine (platform/data_dir.h).
#pragma once

#include "platform/data_dir.h"

namespace adapter {

using platform::installed_data_directory;

} // namespace adapter
