#include "frontend/pgn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/epd.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "frontend/position.h"
#include "frontend/text.h"

namespace frontend {

namespace {

// The program's name and version, as its own side is named in a header.
const char* const PGN_PROGRAM_NAME = "Quarn Chess";
const char* const PGN_PROGRAM_VERSION = QUARN_VERSION;

// ---------------------------------------------------------------------------
// Growing heap texts

[[noreturn]] void OutOfMemory() {
    std::fprintf(stderr, "LoadPgn(): out of memory\n");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

// Appends to the heap text in *slot (null for none) while remembering its
// length and room, so that a long comment read piece by piece is not
// measured again for every piece. NUL bytes from a file are left out: the
// texts are C strings.
struct TextBuilder {
    char** slot = nullptr;
    std::size_t length = 0;
    std::size_t room = 0;
};

void AppendText(TextBuilder& b, char** slot, const char* add, std::size_t n) {
    if (b.slot != slot) {
        b.slot = slot;
        b.length = *slot != nullptr ? std::strlen(*slot) : 0;
        b.room = *slot != nullptr ? b.length + 1 : 0;
    }
    if (*slot == nullptr || b.length + n + 1 > b.room) {
        std::size_t room = b.room < 64 ? 64 : b.room;
        while (room < b.length + n + 1)
            room *= 2;
        char* grown = static_cast<char*>(std::realloc(*slot, room));
        if (grown == nullptr) OutOfMemory();
        if (*slot == nullptr) grown[0] = '\0';
        *slot = grown;
        b.room = room;
    }
    char* out = *slot + b.length;
    for (std::size_t i = 0; i < n; ++i)
        if (add[i] != '\0') *out++ = add[i];
    *out = '\0';
    b.length = static_cast<std::size_t>(out - *slot);
}

void ReplaceText(char*& text, const char* value) {
    std::free(text);
    text = strdup(value);
    if (text == nullptr) OutOfMemory();
}

// ---------------------------------------------------------------------------
// Input: a window on the file that grows as far as a token looks ahead.

struct PgnInput {
    std::FILE* file = nullptr;
    char* data = nullptr;
    std::size_t start = 0; // first byte not yet consumed
    std::size_t end = 0;   // bytes read so far
    std::size_t room = 0;
    bool ended = false;
};

// Byte k places after the start, or -1 past the end of the file.
int Peek(PgnInput& in, std::size_t k) {
    while (in.start + k >= in.end) {
        if (in.ended) return -1;
        if (in.start > 0) {
            std::memmove(in.data, in.data + in.start, in.end - in.start);
            in.end -= in.start;
            in.start = 0;
        }
        if (in.end + 4096 > in.room) {
            const std::size_t room = in.room == 0 ? 65536 : in.room * 2;
            char* grown = static_cast<char*>(std::realloc(in.data, room));
            if (grown == nullptr) OutOfMemory();
            in.data = grown;
            in.room = room;
        }
        const std::size_t got = std::fread(in.data + in.end, 1, in.room - in.end, in.file);
        if (got == 0) in.ended = true;
        in.end += got;
    }
    return static_cast<unsigned char>(in.data[in.start + k]);
}

// Runs of like characters (blanks, comment text) are taken in pieces of at
// most this length; a piece acts as the whole run would. Single tokens
// (moves, glyphs, tag names) are not looked at further than this either.
constexpr std::size_t PIECE_LIMIT = 65536;

// ---------------------------------------------------------------------------
// Character classes

// White space between tokens: IsWhiteSpace without the vertical tab, which
// a PGN file never separates tokens with (c is a byte, or -1 at the end).
bool IsPgnSpace(int c) {
    return c != '\v' && IsWhiteSpace(static_cast<char>(c));
}
bool IsLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsMoveCharacter(int c) {
    return IsLetter(c) || IsDigit(c) || (c > 0 && std::strchr("!#+,-=?", c) != nullptr);
}
bool IsTagNameCharacter(int c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}

// Length of the run from k of bytes that satisfy keep, at most PIECE_LIMIT.
template <typename Keep> std::size_t RunFrom(PgnInput& in, std::size_t k, Keep keep) {
    std::size_t n = k;
    for (int c = Peek(in, n); c >= 0 && keep(c) && n < PIECE_LIMIT; c = Peek(in, ++n)) {
    }
    return n;
}

// Length of text at the start when the input begins with it, else 0.
std::size_t Literal(PgnInput& in, const char* text) {
    std::size_t n = 0;
    for (; text[n] != '\0'; ++n)
        if (Peek(in, n) != static_cast<unsigned char>(text[n])) return 0;
    return n;
}

// A line end of the brace comments: "\r\n", "\n\r", "\r" or "\n".
std::size_t LineEndAnyPair(PgnInput& in) {
    const int c = Peek(in, 0);
    if (c != '\r' && c != '\n') return 0;
    const int d = Peek(in, 1);
    return (d == '\r' || d == '\n') && d != c ? 2 : 1;
}

// A line end elsewhere: "\n" or "\r\n".
std::size_t LineEnd(PgnInput& in) {
    if (Peek(in, 0) == '\n') return 1;
    return Peek(in, 0) == '\r' && Peek(in, 1) == '\n' ? 2 : 0;
}

std::size_t AnyCharacter(PgnInput& in) {
    return Peek(in, 0) >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Scanner state

enum ScanState {
    MAIN,
    TAG_NAME,
    TAG_SEPARATOR,
    TAG_VALUE,
    SKIP_LINES,
    LINE_COMMENT,
    BRACE_COMMENT,
    VARIATION,
    STOPPED,
};

// Tags known by name in any case: the first nine are PgnTags entries, the
// other three go to OtherTagsText under the name written here.
const char* const KNOWN_TAGS[] = {"Event",    "Site",       "Date",       "Round",
                                  "White",    "Black",      "Result",     "WhiteElo",
                                  "BlackElo", "WhiteTitle", "BlackTitle", "FEN"};
constexpr int FEN_TAG = 11;
constexpr std::size_t TAG_NAME_LIMIT = 78;
constexpr std::size_t FEN_VALUE_LIMIT = 82;

struct Scanner {
    PgnInput in;
    ScanState state = MAIN;
    bool bodySeen = false;
    int depth = 0;       // of the open variation
    int linesToSkip = 0; // SKIP_LINES: line feeds still to pass
    char tagName[TAG_NAME_LIMIT + 1] = {};
    int tag = -1;          // KNOWN_TAGS index of tagName, -1 for another
    char* value = nullptr; // the tag value being read
    TextBuilder valueText;
    TextBuilder comment; // the current comment (GameComment or the last move's)
    TextBuilder otherTags;
};

void Stop(Scanner& s) {
    s.state = STOPPED;
}

void AppendComment(Scanner& s, const char* text, std::size_t n) {
    char** slot = HistoryIndex >= 0 ? &GameHistory[HistoryIndex].comment : &GameComment;
    AppendText(s.comment, slot, text, n);
}

// Prints text of a token, which is not terminated in the input window.
void PrintToken(const char* format, const char* text, std::size_t n) {
    std::printf(format, static_cast<int>(n), text);
}

// ---------------------------------------------------------------------------
// Main state

std::size_t MatchBlanks(PgnInput& in) {
    return RunFrom(in, 0, IsPgnSpace);
}
std::size_t MatchPercent(PgnInput& in) {
    return Peek(in, 0) == '%' ? 1 : 0;
}
std::size_t MatchTagStart(PgnInput& in) {
    if (Peek(in, 0) != '[') return 0;
    return RunFrom(in, 1, [](int c) { return c == ' ' || c == '\t'; });
}
std::size_t MatchGlyph(PgnInput& in) {
    if (Peek(in, 0) != '$') return 0;
    return RunFrom(in, 1, [](int c) { return !IsPgnSpace(c); });
}
std::size_t MatchOpenParen(PgnInput& in) {
    return Peek(in, 0) == '(' ? 1 : 0;
}
std::size_t MatchResult(PgnInput& in) {
    const char* const results[] = {"1/2-1/2", "1-0", "0-1", "*"};
    for (const char* result : results) {
        const std::size_t n = Literal(in, result);
        if (n > 0) return RunFrom(in, n, IsPgnSpace);
    }
    return 0;
}
std::size_t MatchMoveNumber(PgnInput& in) {
    const int c = Peek(in, 0);
    if (c < '1' || c > '9') return 0;
    const std::size_t n = RunFrom(in, 1, IsDigit);
    return Peek(in, n) == '.' ? n + 1 : n;
}
std::size_t MatchDots(PgnInput& in) {
    const std::size_t n = RunFrom(in, 0, [](int c) { return c == '.'; });
    return n >= 2 ? n : 0;
}
std::size_t MatchSemicolon(PgnInput& in) {
    return Peek(in, 0) == ';' ? 1 : 0;
}
std::size_t MatchOpenBrace(PgnInput& in) {
    return Peek(in, 0) == '{' ? 1 : 0;
}
std::size_t MatchMove(PgnInput& in) {
    const int c = Peek(in, 0);
    if (!IsLetter(c) && c != '0') return 0;
    return RunFrom(in, 1, IsMoveCharacter);
}

void SkipToken(Scanner&, const char*, std::size_t) {}

void BodyToken(Scanner& s, const char*, std::size_t) {
    s.bodySeen = true;
}

void StartEscapeLine(Scanner& s, const char*, std::size_t) {
    s.linesToSkip = 1;
    s.state = SKIP_LINES;
}

void StartTag(Scanner& s, const char*, std::size_t) {
    if (s.bodySeen) {
        Stop(s); // the next game's header
        return;
    }
    s.state = TAG_NAME;
}

// A glyph is kept with a blank after it, so that comment text following it
// does not run into it when the game is written and read again.
void Glyph(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
    AppendComment(s, " ", 1);
    s.bodySeen = true;
}

void StartVariation(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
    s.depth = 1;
    s.state = VARIATION;
}

void StartLineComment(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
    s.bodySeen = true;
    s.state = LINE_COMMENT;
}

void StartBraceComment(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
    s.bodySeen = true;
    s.state = BRACE_COMMENT;
}

// The longest move text a record keeps.
constexpr std::size_t MOVE_TOKEN_LIMIT = 7;

void Move(Scanner& s, const char* text, std::size_t n) {
    if (n > MOVE_TOKEN_LIMIT) {
        PrintToken("Error: move too long: %.*s\n", text, n);
        Stop(s);
        return;
    }
    char token[MOVE_TOKEN_LIMIT + 1];
    std::memcpy(token, text, n);
    token[n] = '\0';
    FrontMove* found = ParseMove(token);
    if (found == nullptr) {
        std::printf("Invalid move: %s\n", token);
        Stop(s);
        return;
    }
    FrontMove move = *found;
    if (!ApplyRecordedMove(move, token)) {
        std::printf("%s\n", HISTORY_FULL_MESSAGE);
        Stop(s);
        return;
    }
    s.bodySeen = true;
}

void InvalidCharacter(Scanner& s, const char* text, std::size_t) {
    std::printf("Invalid character %c in input stream.\n", text[0]);
    Stop(s);
}

void GameEnds(Scanner& s, const char*, std::size_t) {
    Stop(s);
}

// ---------------------------------------------------------------------------
// Tags

std::size_t MatchTagName(PgnInput& in) {
    return RunFrom(in, 0, IsTagNameCharacter);
}
std::size_t MatchTagClose(PgnInput& in) {
    const std::size_t n = RunFrom(in, 0, [](int c) { return c == ' ' || c == '\t'; });
    return Peek(in, n) == ']' ? n + 1 : 0;
}

void TagName(Scanner& s, const char* text, std::size_t n) {
    if (n > TAG_NAME_LIMIT) {
        PrintToken("Error, tagname too long: %.*s", text, n);
        Stop(s);
        return;
    }
    std::memcpy(s.tagName, text, n);
    s.tagName[n] = '\0';
    s.tag = -1;
    for (int i = 0; i < static_cast<int>(sizeof KNOWN_TAGS / sizeof KNOWN_TAGS[0]); ++i)
        if (strcasecmp(s.tagName, KNOWN_TAGS[i]) == 0) s.tag = i;
    s.state = TAG_SEPARATOR;
}

void BackToMain(Scanner& s, const char*, std::size_t) {
    s.state = MAIN;
}

void BadTagName(Scanner& s, const char* text, std::size_t) {
    std::printf("Bad character as tag name: %c\n", text[0]);
    Stop(s);
}

std::size_t MatchSeparator(PgnInput& in) {
    const std::size_t n = RunFrom(in, 0, [](int c) { return c == ' ' || c == '\t'; });
    if (n == 0) return 0;
    return Peek(in, n) == '"' ? n + 1 : n;
}
std::size_t MatchLineFeed(PgnInput& in) {
    return Peek(in, 0) == '\n' ? 1 : 0;
}

void Separator(Scanner& s, const char*, std::size_t) {
    std::free(s.value);
    s.value = nullptr;
    s.valueText = TextBuilder{};
    s.state = TAG_VALUE;
}

void SeparatorLineFeed(Scanner&, const char*, std::size_t) {
    std::fputc('\n', stdout);
}

void BadSeparator(Scanner& s, const char* text, std::size_t) {
    std::printf("Bad character as tag separator: %c\n", text[0]);
    Stop(s);
}

std::size_t MatchValueText(PgnInput& in) {
    return RunFrom(in, 0, [](int c) { return c != '"' && c != '\\' && c != '\n' && c != '\r'; });
}
std::size_t MatchQuote(PgnInput& in) {
    return Peek(in, 0) == '"' ? 1 : 0;
}
std::size_t MatchCarriageReturn(PgnInput& in) {
    return Peek(in, 0) == '\r' ? 1 : 0;
}
// A backslash with the character after it, both kept; a line end after it
// still ends the value.
std::size_t MatchBackslash(PgnInput& in) {
    if (Peek(in, 0) != '\\') return 0;
    const int next = Peek(in, 1);
    return next >= 0 && next != '\n' && next != '\r' ? 2 : 1;
}

void ValueText(Scanner& s, const char* text, std::size_t n) {
    AppendText(s.valueText, &s.value, text, n);
}

// Stores the value read under the tag's name.
void StoreTag(Scanner& s) {
    if (s.tag >= 0 && s.tag < PGN_TAG_ENTRIES) {
        ReplaceText(*TagEntry(s.tag), s.value);
        return;
    }
    if (s.tag == FEN_TAG) {
        if (std::strlen(s.value) > FEN_VALUE_LIMIT) {
            std::printf("Error: FEN too long: %s\n", s.value);
            Stop(s);
            return;
        }
        // A position that cannot be set up leaves the one before it: the
        // moves that follow belong to the refused position, so reading ends.
        const BoardCopy before = CopyBoard();
        if (!SetFrontBoardFromFen(s.value)) {
            RestoreBoard(before);
            std::printf("Error: bad FEN: %s\n", s.value);
            Stop(s);
            return;
        }
        TakeStartCounters(s.value);
    }
    const char* name = s.tag >= 0 ? KNOWN_TAGS[s.tag] : s.tagName;
    AppendText(s.otherTags, &OtherTagsText, "[", 1);
    AppendText(s.otherTags, &OtherTagsText, name, std::strlen(name));
    AppendText(s.otherTags, &OtherTagsText, " \"", 2);
    AppendText(s.otherTags, &OtherTagsText, s.value, std::strlen(s.value));
    AppendText(s.otherTags, &OtherTagsText, "\"]\n", 3);
}

// The closing quote: the value is stored and the rest of the line skipped.
// An empty value stores nothing; its line is skipped as well, since what
// follows the quote ("]") is no token of the move text.
void ValueClosed(Scanner& s, const char*, std::size_t) {
    const bool empty = s.value == nullptr || s.value[0] == '\0';
    s.linesToSkip = 1;
    s.state = SKIP_LINES;
    if (!empty) StoreTag(s);
}

// A value without its closing quote ends at the line end, and the line after
// it is skipped too.
void ValueRanToLineEnd(Scanner& s, const char*, std::size_t) {
    const bool empty = s.value == nullptr || s.value[0] == '\0';
    std::fputc('\n', stdout);
    s.linesToSkip = 1;
    s.state = SKIP_LINES;
    if (!empty) StoreTag(s);
}

// ---------------------------------------------------------------------------
// Skipped lines and comments

std::size_t MatchNotLineFeed(PgnInput& in) {
    return RunFrom(in, 0, [](int c) { return c != '\n'; });
}

void SkippedLineFeed(Scanner& s, const char*, std::size_t) {
    if (--s.linesToSkip <= 0) s.state = MAIN;
}

std::size_t MatchLineCommentText(PgnInput& in) {
    return RunFrom(in, 0, [](int c) { return c != '\n' && c != '\r'; });
}

void CommentText(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
}

void LineCommentEnds(Scanner& s, const char*, std::size_t) {
    AppendComment(s, "\n", 1);
    s.state = MAIN;
}

std::size_t MatchBraceText(PgnInput& in) {
    return RunFrom(in, 0, [](int c) { return c != '}' && c != '\n' && c != '\r'; });
}
std::size_t MatchCloseBrace(PgnInput& in) {
    return Peek(in, 0) == '}' ? 1 : 0;
}

void BraceLineEnd(Scanner& s, const char*, std::size_t) {
    AppendComment(s, "\n", 1);
}

void BraceCommentEnds(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
    s.state = MAIN;
}

std::size_t MatchVariationText(PgnInput& in) {
    return RunFrom(in, 0, [](int c) { return c != '(' && c != ')' && c != '[' && c != '\n'; });
}
std::size_t MatchCloseParen(PgnInput& in) {
    return Peek(in, 0) == ')' ? 1 : 0;
}
std::size_t MatchOpenBracket(PgnInput& in) {
    return Peek(in, 0) == '[' ? 1 : 0;
}
// A line feed followed by a line that begins with "[White" in any case.
std::size_t MatchWhiteTagLine(PgnInput& in) {
    if (Peek(in, 0) != '\n') return 0;
    const char* const word = "[white";
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        const int c = Peek(in, i + 1);
        if (c < 0 || (c | 0x20) != word[i]) return 0;
    }
    return 7;
}

void NestedVariation(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
    ++s.depth;
}

void VariationCloses(Scanner& s, const char* text, std::size_t n) {
    AppendComment(s, text, n);
    if (--s.depth <= 0) s.state = MAIN;
}

// ---------------------------------------------------------------------------
// The tables: per state, its tokens; the longest match wins, the earlier row
// among equal lengths. Every state ends with a row that takes any one
// character, so the scanner always moves on.

using Matcher = std::size_t (*)(PgnInput&);
using Action = void (*)(Scanner&, const char*, std::size_t);

struct TokenRow {
    Matcher match;
    Action act;
};

const TokenRow MAIN_ROWS[] = {
    {MatchBlanks, SkipToken},
    {MatchPercent, StartEscapeLine},
    {MatchTagStart, StartTag},
    {MatchGlyph, Glyph},
    {MatchOpenParen, StartVariation},
    {MatchResult, GameEnds},
    {MatchMoveNumber, BodyToken},
    {MatchDots, BodyToken},
    {MatchSemicolon, StartLineComment},
    {MatchOpenBrace, StartBraceComment},
    {MatchMove, Move},
    {AnyCharacter, InvalidCharacter},
};

const TokenRow TAG_NAME_ROWS[] = {
    {MatchTagName, TagName},
    {MatchTagClose, BackToMain},
    {LineEnd, BackToMain},
    {AnyCharacter, BadTagName},
};

const TokenRow TAG_SEPARATOR_ROWS[] = {
    {MatchSeparator, Separator},
    {MatchLineFeed, SeparatorLineFeed},
    {AnyCharacter, BadSeparator},
};

const TokenRow TAG_VALUE_ROWS[] = {
    {MatchValueText, ValueText},  {MatchBackslash, ValueText},      {MatchQuote, ValueClosed},
    {LineEnd, ValueRanToLineEnd}, {MatchCarriageReturn, ValueText}, {AnyCharacter, ValueText},
};

const TokenRow SKIP_LINES_ROWS[] = {
    {MatchNotLineFeed, SkipToken},
    {AnyCharacter, SkippedLineFeed},
};

const TokenRow LINE_COMMENT_ROWS[] = {
    {MatchLineCommentText, CommentText},
    {LineEnd, LineCommentEnds},
    {AnyCharacter, CommentText},
};

const TokenRow BRACE_COMMENT_ROWS[] = {
    {MatchBraceText, CommentText},
    {LineEndAnyPair, BraceLineEnd},
    {MatchCloseBrace, BraceCommentEnds},
    {AnyCharacter, CommentText},
};

const TokenRow VARIATION_ROWS[] = {
    {MatchVariationText, CommentText},  {MatchOpenParen, NestedVariation},
    {MatchCloseParen, VariationCloses}, {MatchOpenBracket, CommentText},
    {MatchWhiteTagLine, GameEnds},      {AnyCharacter, CommentText},
};

struct StateRows {
    const TokenRow* rows;
    int count;
};

template <int N> constexpr StateRows Rows(const TokenRow (&rows)[N]) {
    return {rows, N};
}

// Indexed by ScanState.
const StateRows STATE_TABLE[] = {
    Rows(MAIN_ROWS),       Rows(TAG_NAME_ROWS),     Rows(TAG_SEPARATOR_ROWS), Rows(TAG_VALUE_ROWS),
    Rows(SKIP_LINES_ROWS), Rows(LINE_COMMENT_ROWS), Rows(BRACE_COMMENT_ROWS), Rows(VARIATION_ROWS),
};

// Reads tokens until the game ends, the file ends or an error stops it.
void PgnScanner(Scanner& s) {
    while (s.state != STOPPED && Peek(s.in, 0) >= 0) {
        const StateRows& table = STATE_TABLE[s.state];
        std::size_t best = 0;
        const TokenRow* chosen = nullptr;
        for (int i = 0; i < table.count; ++i) {
            const std::size_t n = table.rows[i].match(s.in);
            if (n > best) {
                best = n;
                chosen = &table.rows[i];
            }
        }
        if (chosen == nullptr) break; // cannot happen: the last row takes any byte
        chosen->act(s, s.in.data + s.in.start, best);
        s.in.start += best;
    }
}

// ---------------------------------------------------------------------------
// Writing

// Writes a value typed at the console as a tag value: quotes and
// backslashes escaped, so the header stays one well-formed tag.
void WriteEscaped(std::FILE* out, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') std::fputc('\\', out);
        std::fputc(*p, out);
    }
}

void WritePlayerTag(std::FILE* out, const char* tag, const char* stored, int side) {
    if (stored != nullptr) {
        std::fprintf(out, "[%s \"%s\"]\n", tag, stored);
    } else if (ComputerSide == side) {
        std::fprintf(out, "[%s \"%s %s\"]\n", tag, PGN_PROGRAM_NAME, PGN_PROGRAM_VERSION);
    } else {
        std::fprintf(out, "[%s \"", tag);
        WriteEscaped(out, OpponentName);
        std::fputs("\"]\n", out);
    }
}

void WriteRatingTag(std::FILE* out, const char* tag, const char* stored, int side) {
    if (stored != nullptr)
        std::fprintf(out, "[%s \"%s\"]\n", tag, stored);
    else
        std::fprintf(out, "[%s \"%d\"]\n", tag,
                     ComputerSide == side ? ComputerRating : OpponentRating);
}

// Where the game began, when that is not the standard start: the FEN
// fields, the side to move, the counters of a typed or loaded position and
// the number of its first move. A loaded game keeps its own FEN tag.
struct GameStart {
    bool setUp = false;
    char fen[FEN_FIELDS_ROOM] = "";
    int side = WHITE;
    int halfmoveClock = 0;
    int moveNumber = 1;
};

const char* const STANDARD_START_FIELDS = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

GameStart FindGameStart() {
    GameStart start;
    if (!GameStartFen(start.fen, sizeof start.fen, start.side)) start.fen[0] = '\0';
    // The standard position with the counters of a later move is set up
    // too: without a FEN tag the moves would be numbered from 1.
    start.setUp = start.fen[0] != '\0' && (std::strcmp(start.fen, STANDARD_START_FIELDS) != 0 ||
                                           StartHalfmoveClock != 0 || StartMoveNumber != 1);
    if (start.setUp) {
        start.halfmoveClock = StartHalfmoveClock;
        start.moveNumber = StartMoveNumber;
    }
    return start;
}

bool HasLoadedTag(const char* name) {
    if (OtherTagsText == nullptr) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = OtherTagsText; (p = std::strchr(p, '[')) != nullptr; ++p)
        if (std::strncmp(p + 1, name, n) == 0 && p[1 + n] == ' ') return true;
    return false;
}

void WriteHeader(std::FILE* out, const char* result, bool boardResult, const GameStart& start) {
    std::fprintf(out, "[Event \"%s\"]\n", LoadedTags.event != nullptr ? LoadedTags.event : "");
    std::fprintf(out, "[Site \"%s\"]\n", LoadedTags.site != nullptr ? LoadedTags.site : "");
    if (LoadedTags.date != nullptr) {
        std::fprintf(out, "[Date \"%s\"]\n", LoadedTags.date);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::fprintf(out, "[Date \"%4d.%02d.%02d\"]\n", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday);
    }
    std::fprintf(out, "[Round \"%s\"]\n", LoadedTags.round != nullptr ? LoadedTags.round : "");
    WritePlayerTag(out, "White", LoadedTags.white, WHITE);
    WritePlayerTag(out, "Black", LoadedTags.black, BLACK);
    WriteRatingTag(out, "WhiteELO", LoadedTags.whiteElo, WHITE);
    WriteRatingTag(out, "BlackELO", LoadedTags.blackElo, BLACK);
    // A game the board has ended says so, also over a loaded "*".
    if (LoadedTags.result != nullptr && !boardResult)
        std::fprintf(out, "[Result \"%s\"]\n", LoadedTags.result);
    else
        std::fprintf(out, "[Result \"%.*s\"]\n", static_cast<int>(std::strcspn(result, " {")),
                     result);
    // Readers play the moves from the position named here.
    if (start.setUp && !HasLoadedTag("FEN")) {
        if (!HasLoadedTag("SetUp")) std::fputs("[SetUp \"1\"]\n", out);
        std::fprintf(out, "[FEN \"%s %d %d\"]\n", start.fen, start.halfmoveClock, start.moveNumber);
    }
    if (OtherTagsText != nullptr) std::fputs(OtherTagsText, out);
    std::fputc('\n', out);
}

// Writes a comment on lines of its own, ending with a line feed.
void WriteComment(std::FILE* out, const char* comment) {
    std::fputs(comment, out);
    const std::size_t n = std::strlen(comment);
    if (n > 0 && comment[n - 1] != '\n') std::fputc('\n', out);
}

constexpr int MOVE_LINE_WIDTH = 80;

void WriteMoves(std::FILE* out, const GameStart& start) {
    // A line holds at most the width plus one move ("%d. " and SAN text).
    char line[MOVE_LINE_WIDTH + 64];
    int length = 0;
    for (int i = 0; i <= HistoryIndex && i < MAX_HISTORY; ++i) {
        const GameRecord& record = GameHistory[i];
        char piece[48];
        int n = 0;
        // Plies counted from White's move of the first move number.
        const int ply = i + start.side;
        const int number = start.moveNumber + ply / 2;
        if (ply % 2 == 0)
            n = std::snprintf(piece, sizeof piece, "%d. ", number);
        else if (i == 0)
            n = std::snprintf(piece, sizeof piece, "%d... ", number);
        n += std::snprintf(piece + n, sizeof piece - static_cast<std::size_t>(n), "%.*s ",
                           static_cast<int>(sizeof record.san), record.san);
        std::memcpy(line + length, piece, static_cast<std::size_t>(n));
        length += n;
        if (length > MOVE_LINE_WIDTH) {
            int cut = MOVE_LINE_WIDTH - 1;
            while (cut > 0 && line[cut] != ' ')
                --cut;
            if (cut == 0)
                cut = length - 1; // no blank in the first width: never, as every move ends with one
            std::fprintf(out, "%.*s\n", cut, line);
            length -= cut + 1;
            std::memmove(line, line + cut + 1, static_cast<std::size_t>(length));
        }
        if (record.comment != nullptr) {
            std::fprintf(out, "%.*s\n", length, line);
            WriteComment(out, record.comment);
            length = 0;
        }
    }
    std::fprintf(out, "%.*s", length, line);
}

// A game must end with a result: without one, the result of the loaded
// Result tag when it is one, else "*" (game not ended).
const char* TerminationFor(const char* loadedResult) {
    const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
    for (const char* result : results)
        if (loadedResult != nullptr && std::strcmp(loadedResult, result) == 0) return result;
    return "*";
}

// The termination marker ends the movetext, so the words that come with a
// result ("0-1 {Black mates}") are written before it, as one comment: a
// reader takes nothing after the marker as part of the game. A closing
// brace inside would end the comment early.
void WriteTermination(std::FILE* out, const char* result) {
    const int marker = static_cast<int>(std::strcspn(result, " {"));
    const char* words = SkipWhiteSpace(result + marker);
    if (words[0] == '{') ++words;
    if (words[0] != '\0') {
        std::fputc('{', out);
        for (const char* c = words; *c != '\0'; ++c)
            if (*c != '}') std::fputc(*c, out);
        std::fputs("} ", out);
    }
    std::fprintf(out, "%.*s\n\n", marker, result);
}

bool UsableForReading(const char* fileName) {
    struct stat info;
    return stat(fileName, &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace

bool SavePgn(const char* fileName, const char* result, bool followLinks) {
    // A loaded game keeps the result its file gave it; one not ended there,
    // or not loaded, takes the result its board shows.
    bool boardResult = false;
    if (result == nullptr || result[0] == '\0') {
        result = TerminationFor(LoadedTags.result);
        if (std::strcmp(result, "*") == 0) {
            const char* ended = BoardResult();
            boardResult = ended != nullptr;
            if (boardResult) result = ended;
        }
    }
    std::FILE* out = nullptr;
    if (followLinks) {
        out = std::fopen(fileName, "a");
    } else {
        const int fd = open(fileName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
        out = fd >= 0 ? fdopen(fd, "a") : nullptr;
        if (out == nullptr && fd >= 0) close(fd);
    }
    if (out == nullptr) {
        std::printf("Cannot write to file %s\n", fileName);
        return false;
    }
    const GameStart start = FindGameStart();
    WriteHeader(out, result, boardResult, start);
    if (GameComment != nullptr) {
        // A blank line before the comment and one after it.
        std::fputc('\n', out);
        WriteComment(out, GameComment);
        std::fputc('\n', out);
    }
    WriteMoves(out, start);
    WriteTermination(out, result);
    const bool written = !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
        std::printf("Cannot write to file %s\n", fileName);
        return false;
    }
    return true;
}

bool LoadPgn(const char* fileName) {
    std::FILE* file = UsableForReading(fileName) ? std::fopen(fileName, "r") : nullptr;
    if (file == nullptr) {
        std::printf("Cannot open file %s\n", fileName);
        return false;
    }
    ResetFrontBoard();
    // A game without a FEN tag starts a new game's count.
    TakeStartCounters("");
    Scanner s;
    s.in.file = file;
    // Editors on some systems begin a UTF-8 file with a byte-order mark.
    s.in.start = Literal(s.in, "\xEF\xBB\xBF");
    PgnScanner(s);
    if (std::ferror(file)) std::printf("Error reading file %s\n", fileName);
    std::fclose(file);
    std::free(s.in.data);
    std::free(s.value);
    DisplayBoard();
    return true;
}

// ---------------------------------------------------------------------------
// Console commands

LineResult CmdPgnsave(const ConsoleLine& line) {
    if (line.arg[0] == '\0') {
        std::printf("Invalid filename.\n");
        return LineResult{};
    }
    SavePgn(line.arg, "");
    return LineResult{};
}

// The engine is given the loaded position, built from the board itself; the
// game's moves stay in the front end's history for saving.
LineResult CmdPgnload(const ConsoleLine& line) {
    // The board has no impossible rights to drop: the FEN reader drops them
    // and the moves played make none.
    const PositionTry tried = TryPosition(LoadPgn, line.arg);
    LineResult result;
    if (tried == PositionTry::UNPLAYABLE) {
        // The engine still holds the earlier game: so does the console.
        std::printf("Board is wrong!\n");
        return result;
    }
    if (tried != PositionTry::TAKEN) return result;
    TakeBackLimit = HistoryIndex;
    ForgetUndone();
    char setboard[SETBOARD_LINE_ROOM];
    SetboardLine(setboard, sizeof setboard, " bm 1; id 1;");
    SetSend(result, setboard);
    FrontFlags &= ~PositionRejected;
    // The prompt names the loaded position's side and move.
    result.promptResync = true;
    result.autoGo = AutoGoChange::SET;
    EngineHolds = true;
    EngineIdle = false;
    return result;
}

} // namespace frontend
