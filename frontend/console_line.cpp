/*
 * Builds the LineResult values handlers return, with every request but the sent text left at its
 * default, and reads or rejects the arguments of a ConsoleLine.
 */
#include "frontend/console_line.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "frontend/flags.h"

namespace frontend {

void SetSend(LineResult& result, const char* text) {
    // The %s format keeps percent signs in typed text literal.
    std::snprintf(result.send, sizeof result.send, "%s", text);
}

LineResult Sends(const char* text) {
    LineResult result;
    SetSend(result, text);
    return result;
}

LineResult SendsLine(const ConsoleLine& line) {
    return Sends(line.text);
}

void NotSupported(const char* word) {
    std::printf("'%s' not currently supported\n", word);
}

bool CheckArguments() {
    return !FlagSet(XboardMode);
}

bool WholeNumber(const char* text, long low, long high, long* value) {
    errno = 0;
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    // Text may follow the digits only after white space: "12 7" reads as 12, "12x" is refused, and
    // a refusal leaves value untouched.
    if (end == text || errno == ERANGE || (*end != '\0' && !IsWhiteSpace(*end))) return false;
    if (read < low || read > high) return false;
    *value = read;
    return true;
}

int IntegerValue(const char* text, bool* found) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (found != nullptr) *found = end != text;
    // On overflow strtol returns the nearest limit of long, so this clamp covers that case too.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void BadArgument(const ConsoleLine& line, const char* what, const char* form) {
    if (line.arg[0] == '\0')
        std::printf("Missing %s (%s)\n", what, form);
    else
        std::printf("Invalid %s: %s (%s)\n", what, line.arg, form);
}

} // namespace frontend
