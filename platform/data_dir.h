// Where the program's data files (ini, books) live when the environment does
// not say; shared by the engine and the adapter, which look there alike.
#pragma once

namespace platform {

// The data directory compiled in with QUARN_DATA_DIR; without one, the
// installed data directory beside the running program (the program in
// PREFIX/bin finds PREFIX/share/viduruveda), and when that is not there, the
// configured prefix's. Worked out once; the text lives as long as the process.
const char* installed_data_directory();

} // namespace platform
