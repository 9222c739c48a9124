// The adapter's log file.

#include "adapter/log.h"

#include <cstdio>

namespace adapter {

namespace {

// Null until log_open succeeds; log_vline, log_descriptor and log_flush test it first, and
// log_line is covered through log_vline.
FILE* log_file = nullptr;

} // namespace

void log_open(const char* path) {
    FILE* file = std::fopen(path, "a");
    if (file == nullptr) return; // logging simply stays off
    // setvbuf has to precede any other operation on the stream, so it runs before log_file makes
    // the stream reachable.
    std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
    log_file = file;
}

void log_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vline(format, args);
    va_end(args);
}

void log_vline(const char* format, va_list args) {
    if (log_file != nullptr) std::vfprintf(log_file, format, args);
}

int log_descriptor() {
    return log_file != nullptr ? fileno(log_file) : -1;
}

void log_flush() {
    if (log_file != nullptr) std::fflush(log_file);
}

} // namespace adapter
