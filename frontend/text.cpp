/*
 * Scans terminated strings in place without copying: the skipping functions return pointers into
 * the caller's own text.
 */
#include "frontend/text.h"

#include <cstring>

namespace frontend {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipWhiteSpace(const char* p) {
    while (*p != '\0' && IsWhiteSpace(*p))
        ++p;
    return p;
}

const char* SkipWord(const char* p) {
    while (*p != '\0' && !IsWhiteSpace(*p))
        ++p;
    return p;
}

const char* SkipBlanks(const char* p) {
    // The terminator is not a blank, so this loop stops there without a separate test.
    while (IsBlank(*p))
        ++p;
    return p;
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool WordMatches(const char* text, const char* keyword) {
    int i = 0;
    for (; keyword[i] != '\0'; ++i)
        if (text[i] != keyword[i]) return false;
    // A shorter text has already failed at its terminator, so text[i] is in bounds; "go\n" matches
    // "go", "gone" does not.
    return text[i] == '\0' || IsWhiteSpace(text[i]);
}

} // namespace frontend
