// The adapter's PGN reader: characters with their position, tokens, tag
// sections and main-line moves. Errors are returned, never fatal: a bad file
// given to a running program must not end it.

#include "adapter/pgn_reader.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace adapter {

namespace {

// Character classes, indexed by byte value.
struct CharClasses {
    // Characters that may begin a symbol: letters and digits.
    bool symbol_start[256];
    bool symbol_continue[256];
    bool blank[256];
    bool single[256]; // a token of its own
};

// Runs at compile time, so the tables are constant data and a class test costs one lookup.
constexpr CharClasses make_classes() {
    CharClasses c{};
    const char* start = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const char* more = "_+#=:-/";
    for (const char* p = start; *p != '\0'; ++p)
        c.symbol_start[static_cast<unsigned char>(*p)] = true;
    // Whatever may begin a symbol may also continue it; the second string adds the characters
    // allowed only after the first, so "e8=Q+" stays one symbol while a leading "-" begins none.
    for (int i = 0; i < 256; ++i)
        c.symbol_continue[i] = c.symbol_start[i];
    for (const char* p = more; *p != '\0'; ++p)
        c.symbol_continue[static_cast<unsigned char>(*p)] = true;
    for (const char* p = " \t\n\r\v\f"; *p != '\0'; ++p)
        c.blank[static_cast<unsigned char>(*p)] = true;
    for (const char* p = ".[]()<>"; *p != '\0'; ++p)
        c.single[static_cast<unsigned char>(*p)] = true;
    return c;
}

constexpr CharClasses CLASSES = make_classes();

// The bound keeps codes beyond the byte range out of the tables, as does the one in the tests
// below; c must not be negative, which is why read errors are handled before a character is
// stored.
bool is_symbol_start(int c) {
    return c < 256 && CLASSES.symbol_start[c];
}
bool is_symbol_continue(int c) {
    return c < 256 && CLASSES.symbol_continue[c];
}
bool is_blank(int c) {
    return c < 256 && CLASSES.blank[c];
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_single(int c) {
    return c < 256 && CLASSES.single[c];
}

bool fail(PgnReader& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Leaves the text in r.error, cut to fit, and returns false so that a caller can report and give
// up in one return statement.
bool fail(PgnReader& r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(r.error, sizeof r.error, format, args);
    va_end(args);
    return false;
}

// The next byte of the file, PGN_CHAR_EOF at its end, -1 on a read error.
int next_byte(PgnReader& r) {
    if (r.buffer_next < r.buffer_end) return r.buffer[r.buffer_next++];
    if (r.at_end) return PGN_CHAR_EOF;
    // buffer_offset is the file position of buffer[0], so the chunk just used up is added before
    // the next one replaces it. On the first read buffer_end is 0 and the starting offset stands.
    r.buffer_offset += r.buffer_end;
    std::size_t n = std::fread(r.buffer, 1, sizeof r.buffer, r.file);
    if (n == 0) {
        if (std::ferror(r.file)) return -1;
        // From here each call answers PGN_CHAR_EOF without reading again. With buffer_end at 0,
        // buffer_offset + buffer_end is the file's size, which pgn_read_token uses for the end
        // token.
        r.at_end = true;
        r.buffer_end = 0;
        r.buffer_next = 0;
        return PGN_CHAR_EOF;
    }
    // Byte 0 is handed out by this call, so the next one starts at index 1.
    r.buffer_next = 1;
    r.buffer_end = static_cast<int>(n);
    return r.buffer[0];
}

// The first character of a file. Editors on some systems begin a text file
// with a UTF-8 byte-order mark: no part of the games, and no column. The
// first read fills the buffer as far as the file goes, so a mark there is whole.
bool first_char_read(PgnReader& r) {
    int c = next_byte(r);
    // next_byte has already moved past the first byte, so two more must be in the buffer. The
    // offset test limits the mark to the start of the file: a reader opened further on keeps such
    // bytes as text.
    if (c == 0xEF && r.buffer_offset == 0 && r.buffer_end - r.buffer_next >= 2 &&
        r.buffer[r.buffer_next] == 0xBB && r.buffer[r.buffer_next + 1] == 0xBF) {
        r.buffer_next += 2;
        c = next_byte(r);
    }
    if (c < 0) return fail(r, "pgn_char_read(): fgetc(): %s\n", std::strerror(errno));
    r.character = c;
    return true;
}

// The character layer, inlined into the tokenizer: every byte of the file
// passes here. The position moves past the previous character before the
// next one is read.
__attribute__((always_inline)) inline bool char_read(PgnReader& r) {
    // The character handed back is still in r.character and the position still belongs to it, so
    // neither is touched.
    if (r.char_unread) {
        r.char_unread = false;
        return true;
    }
    // The first character has no predecessor to move past, so it keeps the line and column set on
    // opening.
    if (!r.char_first) {
        if (r.character == '\n') {
            r.char_line++;
            r.char_column = 0;
        } else if (r.character == '\t') {
            // A tab moves to the next multiple of 8: from column 3, (3 + 8) & ~7 gives 8; from
            // column 8 it gives 16.
            r.char_column = (r.char_column + 8) & ~7;
        } else {
            r.char_column++;
        }
    } else {
        r.char_first = false;
        return first_char_read(r);
    }
    if (r.buffer_next < r.buffer_end) {
        r.character = r.buffer[r.buffer_next++];
        return true;
    }
    int c = next_byte(r);
    if (c < 0) return fail(r, "pgn_char_read(): fgetc(): %s\n", std::strerror(errno));
    r.character = c;
    return true;
}

// Does not check for room; read_nag, its caller, stops after three digits.
void token_char(PgnReader& r, int c) {
    r.token_text[r.token_length++] = static_cast<char>(c);
    r.token_text[r.token_length] = '\0';
}

// Sets a token of a known short text.
void token_set(PgnReader& r, int type, const char* text) {
    r.token_type = type;
    r.token_length = 0;
    while (text[r.token_length] != '\0' && r.token_length < PGN_STRING_SIZE - 1) {
        r.token_text[r.token_length] = text[r.token_length];
        r.token_length++;
    }
    r.token_text[r.token_length] = '\0';
}

// One character can be handed back at a time, since this sets a flag and stores nothing.
// r.character and the position must still be those of that character.
void unread_char(PgnReader& r) {
    r.char_unread = true;
}

// The token's type, text and position stay in the reader, so the next pgn_read_token has just to
// clear the flag. Like unread_char, it holds one token.
void unread_token(PgnReader& r) {
    r.token_unread = true;
}

// A comment's characters on their way to the comment listener, passed on
// in pieces of the buffer's size; nothing is kept without a listener or
// inside a variation.
struct CommentPieces {
    bool wanted;
    // True until a piece has been delivered; the listener gets it and can tell a new comment from
    // the continuation of a long one.
    bool first;
    int length;
    char text[PGN_STRING_SIZE];
};

void comment_begin(const PgnReader& r, CommentPieces& pieces) {
    // Decided once when the comment opens, from the depth that pgn_next_move keeps in the reader.
    pieces.wanted = r.listeners.comment != nullptr && r.variation_depth == 0;
    pieces.first = true;
    pieces.length = 0;
}

void comment_flush(const PgnReader& r, CommentPieces& pieces) {
    // An empty comment such as "{}" is still delivered once, because first is set. A comment that
    // exactly filled its last piece gets no extra empty one at its end.
    if (!pieces.wanted || (pieces.length == 0 && !pieces.first)) return;
    pieces.text[pieces.length] = '\0';
    // The text buffer is used again for the next piece, so a listener must copy what it wants to
    // keep. move_count tells it how many main-line moves came before the comment.
    r.listeners.comment(r.listeners.context, r.move_count, pieces.text, pieces.length,
                        pieces.first);
    pieces.first = false;
    pieces.length = 0;
}

void comment_add(const PgnReader& r, CommentPieces& pieces, int c) {
    if (!pieces.wanted) return;
    pieces.text[pieces.length++] = static_cast<char>(c);
    // Flushes one short of the array's size, leaving the place comment_flush needs for the
    // terminator.
    if (pieces.length == PGN_STRING_SIZE - 1) comment_flush(r, pieces);
}

// Runs to the end of the line (a ";" comment or a "%" escape line), passing
// a comment's text on.
bool skip_to_line_end(PgnReader& r, bool comment) {
    CommentPieces pieces;
    comment_begin(r, pieces);
    // A "%" line takes the same path, but its text goes to no listener.
    pieces.wanted = pieces.wanted && comment;
    for (;;) {
        if (!char_read(r)) return false;
        // The line feed is required: a comment or escape line cut off by the end of the file is an
        // error, and its unflushed text is not delivered.
        if (r.character == PGN_CHAR_EOF) {
            return fail(r, "pgn_skip_blanks(): EOF in comment at line %d, column %d\n", r.char_line,
                        r.char_column);
        }
        // The line feed stays in r.character, so the next char_read moves to column 0 of the
        // following line, where a "%" is recognised again.
        if (r.character == '\n') {
            comment_flush(r, pieces);
            return true;
        }
        comment_add(r, pieces, r.character);
    }
}

// Stops at the first character that is neither blank nor comment, or at the end of the file, and
// hands it back for pgn_read_token to read with its position intact.
bool pgn_skip_blanks(PgnReader& r) {
    for (;;) {
        if (!char_read(r)) return false;
        int c = r.character;
        if (is_blank(c)) continue;
        // "%" starts an escape line in the first column; elsewhere it is left to the tokenizer,
        // which rejects it.
        if (c == ';' || (c == '%' && r.char_column == 0)) {
            if (!skip_to_line_end(r, c == ';')) return false;
            continue;
        }
        if (c == '{') {
            CommentPieces pieces;
            comment_begin(r, pieces);
            for (;;) {
                if (!char_read(r)) return false;
                if (r.character == PGN_CHAR_EOF) {
                    return fail(r, "pgn_skip_blanks(): EOF in comment at line %d, column %d\n",
                                r.char_line, r.char_column);
                }
                // Brace comments do not nest: the first "}" ends the comment, whatever "{" it
                // contained.
                if (r.character == '}') break;
                comment_add(r, pieces, r.character);
            }
            comment_flush(r, pieces);
            continue;
        }
        unread_char(r);
        return true;
    }
}

// Most of a file is symbols (moves and move numbers). Their characters are
// neither line feeds nor tabs, so each one moves the column by one: the run
// is taken straight from the buffer with the position in locals (stores into
// the token text could otherwise alias them), and only the buffer's end goes
// through the character layer.
bool read_symbol(PgnReader& r) {
    bool digits_only = true;
    int length = 0;
    // The symbol's first character has already been read by pgn_read_token. While the loop runs,
    // the locals are the true position and the reader's fields are stale, so each way out must
    // write them back first.
    int c = r.character;
    int next = r.buffer_next;
    int end = r.buffer_end;
    int column = r.char_column;
    for (;;) {
        // Tested before storing, so the last place of token_text remains for the terminator.
        if (length >= PGN_STRING_SIZE - 1) {
            r.buffer_next = next;
            r.char_column = column;
            r.token_length = length;
            r.token_text[length] = '\0';
            return fail(r, "pgn_read_token(): symbol too long at line %d, column %d\n", r.char_line,
                        r.char_column);
        }
        if (!is_digit(c)) digits_only = false;
        r.token_text[length++] = static_cast<char>(c);
        if (next < end) {
            c = r.buffer[next++];
            ++column;
        } else {
            // char_read moves the position on from the reader's own fields, so these must be
            // current before the call and be loaded again after it, when the buffer may have been
            // refilled.
            r.buffer_next = next;
            r.char_column = column;
            r.character = c;
            if (!char_read(r)) return false;
            c = r.character;
            next = r.buffer_next;
            end = r.buffer_end;
            column = r.char_column;
        }
        if (!is_symbol_continue(c)) break;
    }
    // c is now the character after the symbol, with its own column. For "e4 " starting at column
    // 3, the blank is handed back at column 5.
    r.character = c;
    r.buffer_next = next;
    r.char_column = column;
    r.token_length = length;
    r.token_text[length] = '\0';
    unread_char(r);
    // "12" is an integer, a move number to pgn_next_move; a single other character, as in "1-0",
    // makes it a symbol.
    r.token_type = digits_only ? TOKEN_INTEGER : TOKEN_SYMBOL;
    const char* text = r.token_text;
    // The test of the first character spares most moves the string comparisons. Castling written
    // "0-0" passes it but matches no result and stays a symbol.
    if ((text[0] == '0' || text[0] == '1') && r.token_type == TOKEN_SYMBOL &&
        (std::strcmp(text, "1-0") == 0 || std::strcmp(text, "0-1") == 0 ||
         std::strcmp(text, "1/2-1/2") == 0)) {
        r.token_type = TOKEN_RESULT;
    }
    return true;
}

// Tag values are the rest of a file: read as symbols are, with the position
// in locals and the character layer only at the buffer's end; a string may
// hold line feeds and tabs, so the column moves as that layer moves it.
bool read_string(PgnReader& r) {
    r.token_type = TOKEN_STRING;
    int length = 0;
    int c = r.character;
    int line = r.char_line;
    int column = r.char_column;
    int next = r.buffer_next;
    int end = r.buffer_end;
    // Writes the locals back to the reader. It must run before char_read, before an error is
    // reported and before a successful return, as the next read continues from these fields.
    const auto sync = [&] {
        r.character = c;
        r.char_line = line;
        r.char_column = column;
        r.buffer_next = next;
        r.token_length = length;
        r.token_text[length] = '\0';
    };
    // Reads one character as char_read does: the position moves by the character being left, still
    // in c, before c is replaced.
    const auto read = [&] {
        if (next < end) {
            if (c == '\n') {
                ++line;
                column = 0;
            } else if (c == '\t') {
                column = (column + 8) & ~7;
            } else {
                ++column;
            }
            c = r.buffer[next++];
            return true;
        }
        sync();
        if (!char_read(r)) return false;
        c = r.character;
        line = r.char_line;
        column = r.char_column;
        next = r.buffer_next;
        end = r.buffer_end;
        return true;
    };
    const auto too_long = [&] {
        sync();
        return fail(r, "pgn_read_token(): string too long at line %d, column %d\n", line, column);
    };
    for (;;) {
        if (!read()) return false;
        if (c == PGN_CHAR_EOF) {
            sync();
            return fail(r, "pgn_read_token(): EOF in string at line %d, column %d\n", line, column);
        }
        // The closing quote is consumed and not stored. r.character keeps it, so the next read
        // counts its column.
        if (c == '"') {
            sync();
            return true;
        }
        if (c == '\\') {
            if (!read()) return false;
            if (c == PGN_CHAR_EOF) {
                sync();
                return fail(r, "pgn_read_token(): EOF in string at line %d, column %d\n", line,
                            column);
            }
            if (c != '\\' && c != '"') {
                // Kept as written: the backslash and the character after it.
                if (length >= PGN_STRING_SIZE - 1) return too_long();
                r.token_text[length++] = '\\';
            }
        }
        // Needed in addition to the test above, since a kept backslash may just have taken the
        // last free place.
        if (length >= PGN_STRING_SIZE - 1) return too_long();
        r.token_text[length++] = static_cast<char>(c);
    }
}

// The "$" is not stored: "$14" gives the text "14". One to three digits are accepted, and their
// value is not checked.
bool read_nag(PgnReader& r) {
    r.token_type = TOKEN_NAG;
    r.token_length = 0;
    r.token_text[0] = '\0';
    for (;;) {
        if (!char_read(r)) return false;
        if (!is_digit(r.character)) break;
        if (r.token_length >= 3) {
            return fail(r, "pgn_read_token(): NAG too long at line %d, column %d\n", r.char_line,
                        r.char_column);
        }
        token_char(r, r.character);
    }
    if (r.token_length == 0) {
        return fail(r, "pgn_read_token(): malformed NAG at line %d, column %d\n", r.char_line,
                    r.char_column);
    }
    unread_char(r);
    return true;
}

// "!", "!!", "!?" and "?", "??", "?!": the NAG a second character makes of the first.
bool read_suffix(PgnReader& r, int first) {
    struct Suffix {
        int first;
        int second;
        const char* nag;
    };
    // Order matters: a row whose second is 0 accepts whatever follows, so it must come after the
    // two-character rows with the same first character.
    static const Suffix SUFFIXES[] = {
        {'!', '!', "3"}, {'!', '?', "5"}, {'!', 0, "1"},
        {'?', '?', "4"}, {'?', '!', "6"}, {'?', 0, "2"},
    };
    if (!char_read(r)) return false;
    for (const Suffix& s : SUFFIXES) {
        if (s.first != first) continue;
        if (s.second == 0) {
            // The character read ahead is no part of the suffix and goes back. "?!" becomes NAG 6
            // with both characters used, while "! " becomes NAG 1 and returns the blank.
            unread_char(r);
        } else if (s.second != r.character) {
            continue;
        }
        token_set(r, TOKEN_NAG, s.nag);
        return true;
    }
    return false; // not reached: each first character has a catch-all row
}

// Reads tags until a token other than "[" turns up and leaves that one unread for pgn_next_move. A
// game without tags therefore succeeds at once; a token out of place inside a tag leaves the loop
// for the error at the end.
bool tag_section(PgnReader& r) {
    for (;;) {
        if (!pgn_read_token(r)) return false;
        if (r.token_type != '[') {
            unread_token(r);
            return true;
        }
        char name[PGN_STRING_SIZE];
        if (!pgn_read_token(r)) return false;
        if (r.token_type != TOKEN_SYMBOL) break;
        // The name has to be copied because reading the value overwrites token_text. The extra
        // byte is the terminator.
        std::memcpy(name, r.token_text, static_cast<std::size_t>(r.token_length) + 1);
        if (!pgn_read_token(r)) return false;
        if (r.token_type != TOKEN_STRING) break;
        // Called before the "]" is checked, so a listener may receive a tag whose section then
        // fails.
        if (r.listeners.tag != nullptr) r.listeners.tag(r.listeners.context, name, r.token_text);
        // These two values are also kept in the reader; when a tag is repeated, the last one
        // stands.
        if (std::strcmp(name, "Result") == 0) {
            std::memcpy(r.result, r.token_text, static_cast<std::size_t>(r.token_length) + 1);
        } else if (std::strcmp(name, "FEN") == 0) {
            std::memcpy(r.fen, r.token_text, static_cast<std::size_t>(r.token_length) + 1);
        }
        if (!pgn_read_token(r)) return false;
        if (r.token_type != ']') break;
    }
    return fail(r, "pgn_next_game(): malformed tag at line %d, column %d\n", r.token_line,
                r.token_column);
}

} // namespace

bool pgn_open(PgnReader& r, const char* path) {
    r.file = std::fopen(path, "r");
    // Cleared before the file is checked, so an error text present after a successful open comes
    // from a later call.
    r.error[0] = '\0';
    if (r.file == nullptr) {
        return fail(r, "pgn_open(): can't open file \"%s\": %s\n", path, std::strerror(errno));
    }
    r.character = PGN_CHAR_EOF;
    r.char_line = 1;
    r.char_column = 0;
    r.char_unread = false;
    r.char_first = true;
    r.token_type = TOKEN_NONE;
    token_set(r, TOKEN_NONE, "?");
    r.token_line = -1;
    r.token_column = -1;
    r.token_unread = false;
    r.token_first = true;
    std::snprintf(r.result, sizeof r.result, "?");
    std::snprintf(r.fen, sizeof r.fen, "?");
    r.move_line = -1;
    r.move_column = -1;
    r.move_count = 0;
    r.variation_depth = 0;
    // Opening drops any listeners, so they must be set after pgn_open or pgn_open_at and before
    // the first read.
    r.listeners = PgnListeners{nullptr, nullptr, nullptr};
    r.buffer_next = 0;
    r.buffer_end = 0;
    r.at_end = false;
    r.buffer_offset = 0;
    r.token_offset = -1;
    r.game_offset = -1;
    return true;
}

// Starts reading in the middle of a file, for instance at an earlier game_offset. The line number
// cannot be derived from the offset, so the caller supplies it; the column starts at 0.
bool pgn_open_at(PgnReader& r, const char* path, long long offset, int line) {
    if (!pgn_open(r, path)) return false;
    if (offset > 0 && fseeko(r.file, off_t(offset), SEEK_SET) != 0) {
        std::fclose(r.file);
        r.file = nullptr;
        return fail(r, "pgn_open(): can't open file \"%s\": %s\n", path, std::strerror(errno));
    }
    // The buffer is still empty, so the first refill adds nothing to this value and later token
    // offsets count from the start of the file.
    r.buffer_offset = offset;
    r.char_line = line;
    return true;
}

// Clearing the pointer makes a second call, or one after a failed open, do nothing.
void pgn_finish(PgnReader& r) {
    if (r.file != nullptr) std::fclose(r.file);
    r.file = nullptr;
}

bool pgn_char_read(PgnReader& r) {
    return char_read(r);
}

bool pgn_read_token(PgnReader& r) {
    // An unread token is returned with its original position and offset, and no character is read.
    if (r.token_unread) {
        r.token_unread = false;
        return true;
    }
    r.token_first = false;
    if (!pgn_skip_blanks(r)) return false;
    // Takes again the character that pgn_skip_blanks handed back, so line and column are those of
    // the token's first character.
    if (!char_read(r)) return false;
    r.token_line = r.char_line;
    r.token_column = r.char_column;
    // buffer_next is already one past that character: with buffer_offset 4096 and buffer_next 11,
    // the token starts at 4096 + 11 - 1 = 4106.
    r.token_offset = r.buffer_offset + r.buffer_next - 1;
    const int c = r.character;
    if (c == PGN_CHAR_EOF) {
        r.token_offset = r.buffer_offset + r.buffer_end; // the file's size
        token_set(r, TOKEN_EOF, "");
        return true;
    }
    if (is_single(c)) {
        // Such a token has its character as its type, which lets callers compare token_type with
        // '[' or '(' directly.
        r.token_type = c;
        r.token_text[0] = static_cast<char>(c);
        r.token_text[1] = '\0';
        r.token_length = 1;
        return true;
    }
    if (c == '*') {
        token_set(r, TOKEN_RESULT, "*");
        return true;
    }
    if (c == '!' || c == '?') return read_suffix(r, c);
    if (is_symbol_start(c)) return read_symbol(r);
    if (c == '"') return read_string(r);
    if (c == '$') return read_nag(r);
    // Whatever can begin no token ends up here, for example a "}" without its "{" or a leading
    // "-".
    return fail(r, "pgn_token_read(): lexical error at line %d, column %d\n", r.token_line,
                r.token_column);
}

int pgn_next_game(PgnReader& r) {
    // Defaults for a game lacking these tags: result "*" and an empty fen. tag_section overwrites
    // them when it finds the tags.
    std::snprintf(r.result, sizeof r.result, "*");
    r.fen[0] = '\0';
    r.move_count = 0;
    r.variation_depth = 0;
    if (!pgn_read_token(r)) return PGN_ERROR;
    // The offset of the game's first token, so comments ahead of it are not included; at PGN_END
    // it is the file's size.
    r.game_offset = r.token_offset;
    if (r.token_type == TOKEN_EOF) return PGN_END;
    // tag_section expects to read the first token itself. Moves left over from a game not read to
    // its PGN_END would be taken here for a new game without tags.
    unread_token(r);
    return tag_section(r) ? PGN_ITEM : PGN_ERROR;
}

// Delivers the next main-line move, walking through variations on the way. In "1. e4 (1. d4 d5)
// e5" the first call returns e4 and leaves "(" unread; the second reads d4 and d5 at depth 1,
// returns to depth 0 at ")" and delivers e5.
int pgn_next_move(PgnReader& r, char* buffer, int size) {
    r.move_line = -1;
    r.move_column = -1;
    // The depth is the reader's, so that comments inside variations are
    // not passed on as the main line's.
    int& depth = r.variation_depth;
    depth = 0;
    for (;;) {
        if (!pgn_read_token(r)) return PGN_ERROR;
        const int type = r.token_type;
        if (type == '(') {
            depth++;
            continue;
        }
        // A result ends the game in the main line alone; inside an open variation it is as
        // malformed as a ")" that closes nothing.
        if (type == ')' || (type == TOKEN_RESULT && depth > 0)) {
            if (depth == 0 || type == TOKEN_RESULT) {
                fail(r, "pgn_next_move(): malformed variation at line %d, column %d\n",
                     r.token_line, r.token_column);
                return PGN_ERROR;
            }
            depth--;
            continue;
        }
        if (type == TOKEN_RESULT) return PGN_END;
        if (type == TOKEN_INTEGER) {
            // Drops the number and however many dots follow it, so "3." and "3..." are treated
            // alike. The number is not compared with the moves read.
            do {
                if (!pgn_read_token(r)) return PGN_ERROR;
            } while (r.token_type == '.');
        }
        // Also reached at the end of the file: a game must close with a result token, or this call
        // fails.
        if (r.token_type != TOKEN_SYMBOL) {
            fail(r, "pgn_next_move(): malformed move at line %d, column %d\n", r.token_line,
                 r.token_column);
            return PGN_ERROR;
        }
        if (depth == 0) {
            // size includes the terminator, so a move of size - 1 characters is the longest that
            // fits.
            if (r.token_length >= size) {
                fail(r, "pgn_next_move(): move too long at line %d, column %d\n", r.token_line,
                     r.token_column);
                return PGN_ERROR;
            }
            std::memcpy(buffer, r.token_text, static_cast<std::size_t>(r.token_length) + 1);
            r.move_line = r.token_line;
            r.move_column = r.token_column;
            r.move_count++;
        }
        // Reads one token past the move and its NAGs. Comments met on the way reach the listener
        // before this call returns, with move_count already including the move.
        do {
            if (!pgn_read_token(r)) return PGN_ERROR;
        } while (r.token_type == TOKEN_NAG);
        unread_token(r);
        if (depth == 0) return PGN_ITEM;
    }
}

// The counterpart of fail for a PgnFailure: the message is cut to fit, and the result is false so
// it can be returned directly.
bool pgn_fail(PgnFailure& failure, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(failure.message, sizeof failure.message, format, args);
    va_end(args);
    return false;
}

} // namespace adapter
