// The adapter's PGN reader, for book making: a character layer that keeps
// line (from 1) and column (from 0, tabs to the next multiple of 8) and
// skips a UTF-8 byte-order mark at the start of the file, a tokenizer for
// the PGN lexical elements, and two calls that walk a file game by game: the
// tag section, then the main-line moves with comments, "%" escape lines, NAGs
// and variations skipped. A reader that needs the tags and the comments too
// (annotation writes them back) gets them through listeners.
//
// Nothing here ends the process: a syntax or read error makes the call
// return PGN_ERROR (or false), with the complete message, line feed included,
// in error. The reader is then spent; only pgn_finish may follow.
#pragma once

#include <cstdio>

namespace adapter {

// Character value at the end of the file.
constexpr int PGN_CHAR_EOF = 256;

// Token types besides the single characters ".[]()<>" (their own codes).
constexpr int TOKEN_NONE = -1; // before the first token
constexpr int TOKEN_EOF = 256;
constexpr int TOKEN_SYMBOL = 257;
constexpr int TOKEN_STRING = 258;
constexpr int TOKEN_INTEGER = 259; // a symbol of digits only
constexpr int TOKEN_NAG = 260;     // text: the number
constexpr int TOKEN_RESULT = 261;  // "*", "1-0", "0-1" or "1/2-1/2"

constexpr int PGN_STRING_SIZE = 256; // token text, tag values (terminator included)
constexpr int PGN_ERROR_SIZE = 512;

// The message of a failure in a unit that reads games through this reader
// (book making, annotation), complete as the reader's own messages are.
struct PgnFailure {
    char message[PGN_ERROR_SIZE];
};

// Formats the message into failure; always false, so that a caller can
// "return pgn_fail(...)".
bool pgn_fail(PgnFailure& failure, const char* format, ...) __attribute__((format(printf, 2, 3)));
constexpr int PGN_BUFFER_SIZE = 1 << 16;

// Optional listeners, called while the reader passes over the text: every
// tag of a tag section, and every comment outside variations ("{...}" and
// ";" to the line's end) with the number of main-line moves of its game
// returned before it (0: before the first move, a comment between games
// belongs to the next one). A comment's text comes in pieces in order, the
// first with first_piece set. Cleared by pgn_open; set them after it.
struct PgnListeners {
    void* context;
    void (*tag)(void* context, const char* name, const char* value);
    void (*comment)(void* context, int moves_before, const char* text, int length,
                    bool first_piece);
};

// What pgn_next_game and pgn_next_move report.
constexpr int PGN_ERROR = -1;
constexpr int PGN_END = 0;  // end of the file / the game's result
constexpr int PGN_ITEM = 1; // a game follows / a move was read

struct PgnReader {
    FILE* file;
    int character; // current character, PGN_CHAR_EOF at the end
    int char_line; // of the current character
    int char_column;
    bool char_unread; // the next read returns the current character again
    bool char_first;  // nothing read yet
    int token_type;
    char token_text[PGN_STRING_SIZE];
    int token_length;
    int token_line; // of the token's first character
    int token_column;
    bool token_unread; // the next read returns the current token again
    bool token_first;
    char result[PGN_STRING_SIZE]; // the game's "Result" tag, "*" when absent
    char fen[PGN_STRING_SIZE];    // the game's "FEN" tag, empty when absent
    int move_line;                // of the last move returned, -1 before
    int move_column;
    int move_count;      // main-line moves of the game returned so far
    int variation_depth; // of the token being read in pgn_next_move
    PgnListeners listeners;
    char error[PGN_ERROR_SIZE]; // the message of the failure that stopped the reader
    unsigned char buffer[PGN_BUFFER_SIZE];
    int buffer_next;
    int buffer_end;
    bool at_end;             // the file has been read to its end
    long long buffer_offset; // of buffer[0] in the file
    long long token_offset;  // of the token's first character
    long long game_offset;   // of the first token of the game pgn_next_game read
};

// Opens the file for reading and sets the start state; false with the
// message "pgn_open(): can't open file ..." in error.
bool pgn_open(PgnReader& reader, const char* path);

// Opens the file as pgn_open does, but reads it from the byte offset on, that
// byte being taken as the first of the given line (column 0): for reading a
// part of a file that begins at a line start. A byte-order mark is skipped
// only at offset 0.
bool pgn_open_at(PgnReader& reader, const char* path, long long offset, int line);

// Closes the file (also after a failure).
void pgn_finish(PgnReader& reader);

// Reads the tag section of the next game, setting result and fen:
// PGN_ITEM when a game follows, PGN_END at the end of the file.
int pgn_next_game(PgnReader& reader);

// The next main-line move as text into buffer: PGN_ITEM for a move, PGN_END
// at the game's result; every game must end with a result token.
int pgn_next_move(PgnReader& reader, char* buffer, int size);

// The lexical layer: the next token into token_type and token_text; false on error.
bool pgn_read_token(PgnReader& reader);

// The next character into character, keeping line and column; false on a read error.
bool pgn_char_read(PgnReader& reader);

} // namespace adapter
