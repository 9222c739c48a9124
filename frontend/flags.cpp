/*
 * Defines the shared flags word, the echo stream and the all-bits test.
 */
#include "frontend/flags.h"

namespace frontend {

std::uint32_t FrontFlags = 0;
std::FILE* LogStream = stdout;

bool FlagSet(std::uint32_t mask) {
    return (FrontFlags & mask) == mask;
}

void ResetLogStream() {
    LogStream = stdout;
}

} // namespace frontend
