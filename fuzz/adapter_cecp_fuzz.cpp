// The adapter's CECP handler and game control on arbitrary front-end lines,
// with the real event loop and a fake engine that answers every search at
// once with a legal move.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/adapter_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::adapter_session_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 60000) return 0;
    fuzz::run_adapter_session("Book = false\n[Engine]\n",
                              std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
