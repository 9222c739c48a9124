// Small text helpers every front-end reader shares: the classes of blank
// characters, skipping words, and comparing a text's start or first word.
#pragma once

namespace frontend {

// Size of every console and channel line buffer, terminator included.
constexpr int BUF_SIZE = 4096;

// The six characters C calls white space: blank, tab, line feed, vertical
// tab, form feed, carriage return.
bool IsWhiteSpace(char c);
// A blank or a tab: what separates the fields of one line.
bool IsBlank(char c);

// The first character of p that is not white space (IsWhiteSpace).
const char* SkipWhiteSpace(const char* p);
// The first white-space character or terminator from p on.
const char* SkipWord(const char* p);
// The first character of p that is not blank (IsBlank).
const char* SkipBlanks(const char* p);

// True when text begins with prefix.
bool StartsWith(const char* text, const char* prefix);
// True when the first word of text is exactly keyword: case matters, and
// neither a shortened word nor one with letters appended matches.
bool WordMatches(const char* text, const char* keyword);

} // namespace frontend
