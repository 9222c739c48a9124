#include "platform/data_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Set by the build: QUARN_DATA_DIR only when chosen at configure time,
// QUARN_PREFIX_DATA_DIR always, QUARN_PREFIX_DATA_SUBDIR the data directory
// below the prefix.
#ifndef QUARN_PREFIX_DATA_DIR
#define QUARN_PREFIX_DATA_DIR "/usr/local/share/viduruveda"
#endif
#ifndef QUARN_PREFIX_DATA_SUBDIR
#define QUARN_PREFIX_DATA_SUBDIR "share/viduruveda"
#endif

namespace platform {
namespace {

constexpr int PATH_SIZE = 4096;

// Cuts the last "/name" off path; false when nothing is left to cut.
bool drop_last_component(char* path) {
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr || slash == path) return false;
    *slash = '\0';
    return true;
}

// The program is installed as PREFIX/bin/NAME: two components off its own
// resolved path give the prefix. A program image not reachable that way, or a
// prefix without the data directory (a build tree), gives false.
bool data_directory_beside_program(char* buffer, int size) {
    char program[PATH_SIZE];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
    if (length <= 0 || length >= ssize_t(sizeof program)) return false;
    program[length] = '\0';
    if (program[0] != '/' || !drop_last_component(program) || !drop_last_component(program))
        return false;
    const int written = std::snprintf(buffer, size, "%s/%s", program, QUARN_PREFIX_DATA_SUBDIR);
    if (written < 0 || written >= size) return false;
    struct stat status;
    return stat(buffer, &status) == 0 && S_ISDIR(status.st_mode);
}

struct DataDirectory {
    char path[PATH_SIZE];
    DataDirectory() {
#ifdef QUARN_DATA_DIR
        std::snprintf(path, sizeof path, "%s", QUARN_DATA_DIR);
#else
        if (!data_directory_beside_program(path, sizeof path))
            std::snprintf(path, sizeof path, "%s", QUARN_PREFIX_DATA_DIR);
#endif
    }
};

// Worked out once.
const char* installed_data_directory() {
    static const DataDirectory directory; // thread-safe first initialisation
    return directory.path;
}

} // namespace

const char* data_directory() {
    const char* named = std::getenv("DIDEVIDADI_RIRERADIDO");
    return named != nullptr ? named : installed_data_directory();
}

} // namespace platform
