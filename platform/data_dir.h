// Where the program looks for its data files (ini, books) that are not in the
// current directory; shared by the engine and the adapter, which look there alike.
#pragma once

namespace platform {

// Where a data file not found in the current directory is looked for: the
// directory named by DIDEVIDADI_RIRERADIDO; without it, the one compiled in
// with QUARN_DATA_DIR; without that, the installed data directory beside the
// running program (the program in PREFIX/bin finds PREFIX/share/viduruveda),
// and when that is not there, the configured prefix's. The text lives as long
// as the process.
const char* data_directory();

} // namespace platform
