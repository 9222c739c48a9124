// Small adapter utilities.

#include "adapter/util.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/data_dir.h"
#include "adapter/shutdown.h"

namespace adapter {

void* my_malloc(std::size_t size) {
    // malloc(0) may return null without having failed, so a zero size asks for one byte and null
    // can only mean exhaustion.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) fatal_error("my_malloc(): malloc(): %s\n", std::strerror(errno));
    return block;
}

void* my_realloc(void* block, std::size_t size) {
    void* resized = std::realloc(block, size == 0 ? 1 : size);
    if (resized == nullptr) fatal_error("my_realloc(): realloc(): %s\n", std::strerror(errno));
    return resized;
}

char* my_strdup(const char* text) {
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(my_malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

bool my_file_read_line(FILE* file, char* buffer, int size) {
    // With room for only the terminator, fgets could never take a character from the file.
    if (size < 2) return false;
    if (std::fgets(buffer, size, file) == nullptr) {
        if (std::ferror(file))
            fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
        return false;
    }
    // Drop every line end, not only a trailing one: files written on other
    // systems carry stray carriage returns.
    char* out = buffer;
    // Compacts in place, as out never overtakes in. A blank line becomes an empty text and still
    // returns true; the rest of an overlong line comes with the next call.
    for (const char* in = buffer; *in != '\0'; in++) {
        if (*in != '\r' && *in != '\n') *out++ = *in;
    }
    *out = '\0';
    return true;
}

void random_seed() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

int random_below(int n) {
    if (n <= 0) return 0;
    // With the usual RAND_MAX of 2^31 - 1 this is the generator's output times 2^-31.
    double draw = double(std::rand()) / (double(RAND_MAX) + 1.0);
    // The divisor exceeds RAND_MAX by one, so draw stays below 1: with n = 6, a draw of 0.5 gives
    // 3.
    int value = int(draw * double(n));
    return value < n ? value : n - 1;
}

bool text_equal_nocase(const char* a, const char* b) {
    for (;; a++, b++) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // could become.
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        // Both characters are equal here, so zero means both texts ended together.
        if (ca == 0) return true;
    }
}

void text_copy(char* dst, std::size_t size, const char* src) {
    if (size == 0) return;
    std::size_t length = std::strlen(src);
    // Leaves room for the terminator: "abcdef" with size 4 becomes "abc".
    if (length >= size) length = size - 1;
    std::memcpy(dst, src, length);
    dst[length] = '\0';
}

char* data_file_path(const char* name) {
    FILE* probe = std::fopen(name, "r");
    if (probe != nullptr) {
        std::fclose(probe);
        return my_strdup(name);
    }
    const char* dir = platform::data_directory();
    // The added ones are for the slash and the terminator.
    std::size_t size = std::strlen(dir) + 1 + std::strlen(name) + 1;
    char* path = static_cast<char*>(my_malloc(size));
    std::snprintf(path, size, "%s/%s", dir, name);
    return path;
}

int text_to_int(const char* text) {
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    // strtol saturates at the limits of long, so even longer digit strings end up clamped here:
    // "3000000000" gives INT_MAX.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

} // namespace adapter
