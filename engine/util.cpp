/*
 * Ends the process, and wraps allocation, file reading, the clock, random numbers and text
 * comparison for the engine. A failed allocation or read goes through engine_fatal, which prints
 * its message and leaves through engine_exit with status 1, so callers test no error result. The
 * exit handler and the state of std::rand are shared by the whole process.
 */
#include "engine/util.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/stop_watch.h"

namespace engine {

namespace {
void (*exit_handler)(int status) = nullptr;
}

void set_exit_handler(void (*handler)(int status)) {
    exit_handler = handler;
}

void engine_exit(int status) {
    // Not fflush(nullptr): that waits for the lock of any stream another
    // thread is blocked reading. The engine's own streams are unbuffered.
    std::fflush(stdout);
    std::fflush(stderr);
    // The handler runs after the flush; if it returns, _exit ends the process without running
    // atexit functions or static destructors.
    if (exit_handler != nullptr) exit_handler(status);
    _exit(status);
}

void engine_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    engine_exit(1);
}

void* my_malloc(std::size_t size) {
    // malloc(0) may answer null without failing; ask for one byte instead.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) engine_fatal("my_malloc(): malloc(): %s\n", std::strerror(errno));
    return block;
}

char* my_strdup(const char* text) {
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(my_malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

double now_real() {
    return platform::now_real(engine_fatal);
}

void random_seed_from_time() {
    std::srand(unsigned(std::time(nullptr)));
}

static_assert(RAND_MAX == 2147483647, "random_below() assumes a 31-bit generator");

int random_below(int n) {
    if (n <= 0) return 0;
    // The product needs 64 bits.
    long long r = std::rand();
    // Dividing by 2^31, one more than the largest r, keeps the result below n: for n = 10 the
    // largest r gives 9.
    return int((long long)n * r / 2147483648LL);
}

bool my_file_read_line(FILE* file, char* buffer, int size) {
    if (size < 2) engine_fatal("my_file_read_line(): buffer too small\n");
    errno = 0;
    // A line longer than size - 1 characters comes back in pieces over several calls, and a last
    // line without a newline still counts as a line.
    if (std::fgets(buffer, size, file) == nullptr) {
        if (std::feof(file)) return false;
        engine_fatal("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
    }
    char* newline = std::strchr(buffer, '\n');
    if (newline != nullptr) *newline = '\0';
    return true;
}

bool text_equal_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::tolower((unsigned char)*a);
        int cb = std::tolower((unsigned char)*b);
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

} // namespace engine
