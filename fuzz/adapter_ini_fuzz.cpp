// The adapter's ini file reader on arbitrary bytes: the adapter section read
// into the option table, the engine section passed on as "setoption" lines
// (to a fake engine), then a short game, so that every option value read
// is also used. Each line is also split on its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/options.h"
#include "fuzz/adapter_session.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::adapter_session_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 60000) return 0;
    for (const std::string& text : fuzz::input_lines(data, size)) {
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        char* name = nullptr;
        char* value = nullptr;
        if (adapter::ini_split_line(line.data(), &name, &value)) {
            if (*name == '\0' || *value == '\0' || std::strchr(name, '=') != nullptr)
                __builtin_trap();
        }
    }
    fuzz::run_adapter_session(
        std::string(reinterpret_cast<const char*>(data), size),
        "xboard\nprotover 2\nnew\nlevel 40 1 0\npost\ngo\nusermove e7e5\nquit\n");
    return 0;
}
