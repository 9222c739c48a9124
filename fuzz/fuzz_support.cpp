#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz {

std::jmp_buf exit_jump;

namespace {
bool guarded = false;
}

void silence_streams() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    // Not freopen on stderr: that would close descriptor 2, which the
    // sanitizers and libFuzzer write their reports to.
    FILE* null_stream = std::fopen("/dev/null", "w");
    if (null_stream == nullptr) std::abort();
    stderr = null_stream;
}

std::vector<std::string> input_lines(const uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    bool any = false;
    for (std::size_t i = 0; i < size; i++) {
        char c = char(data[i]);
        if (c == '\n') {
            lines.push_back(line.c_str()); // cut at a NUL byte
            line.clear();
            any = false;
        } else {
            line += c;
            any = true;
        }
    }
    if (any) lines.push_back(line.c_str());
    return lines;
}

bool run_guarded(void (*body)(void* context), void* context) {
    // volatile: read again after the jump back.
    volatile bool completed = false;
    if (setjmp(exit_jump) == 0) {
        guarded = true;
        body(context);
        completed = true;
    }
    guarded = false;
    return completed;
}

void jump_out(int status) {
    // An exit outside a guarded run is a real end of the process.
    if (!guarded) _exit(status);
    std::longjmp(exit_jump, status == 0 ? 256 : status);
}

std::string scratch_path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    char path[512];
    std::snprintf(path, sizeof path, "%s/quarn-fuzz-%d-%s", dir != nullptr ? dir : "/tmp",
                  int(getpid()), name);
    return path;
}

bool write_file(const std::string& path, const uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace fuzz
