// The adapter's PGN reader, from texts written to a temporary file: tokens
// and their positions, the tag section, the main-line moves with everything
// else skipped, and every error with its message, line and column.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <unistd.h>
#include <utility>
#include <vector>

#include "adapter/pgn_reader.h"

namespace {

using namespace adapter;

// A reader over a text in a temporary file, removed at the end.
struct TextReader {
    std::string path;
    // Allocated with malloc, so no constructor runs and the memory starts out undefined. Nothing
    // in the reader may be used before pgn_open.
    PgnReader* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    bool opened = false;

    explicit TextReader(const std::string& text) {
        char pattern[] = "/tmp/adapter_pgn_XXXXXX";
        int fd = mkstemp(pattern);
        path = pattern;
        if (fd >= 0) {
            EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
            close(fd);
        }
        // Opened even if the temporary file could not be made. The name is then the bare pattern,
        // and the expectation below reports the failed open.
        opened = pgn_open(*reader, path.c_str());
        EXPECT_TRUE(opened) << reader->error;
    }
    ~TextReader() {
        // The reader is finished before its memory is freed, and the file is removed last.
        pgn_finish(*reader);
        std::free(reader);
        unlink(path.c_str());
    }
    PgnReader& r() { return *reader; }
};

struct Game {
    std::string result;
    std::string fen;
    std::vector<std::string> moves;
};

// Every game of the text; error holds the message of a failure ("" when none).
std::vector<Game> read_games(const std::string& text, std::string* error) {
    TextReader t(text);
    std::vector<Game> games;
    error->clear();
    if (!t.opened) return games;
    for (;;) {
        // There are three outcomes: a game to read, the end of the file, or an error whose message
        // is in the reader.
        const int step = pgn_next_game(t.r());
        if (step == PGN_ERROR) {
            *error = t.r().error;
            return games;
        }
        if (step == PGN_END) return games;
        // Result and FEN are copied now, because the reader's fields describe the current game and
        // change with the next one.
        Game game{t.r().result, t.r().fen, {}};
        char move[PGN_STRING_SIZE];
        int got;
        while ((got = pgn_next_move(t.r(), move, sizeof move)) == PGN_ITEM)
            game.moves.push_back(move);
        // The game is stored before the outcome is looked at, so one cut short by an error keeps
        // the moves read up to there.
        games.push_back(game);
        if (got == PGN_ERROR) {
            *error = t.r().error;
            return games;
        }
    }
}

struct Token {
    // Punctuation has its own character as its type, such as '['; the other tokens have a TOKEN_
    // constant.
    int type;
    std::string text;
    int line;
    // Counted from 0, while lines count from 1. Both give the token's first character, which for a
    // string is the opening quote.
    int column;
    bool operator==(const Token&) const = default;
};

// Googletest finds this overload by itself and uses it to print tokens when two lists differ.
void PrintTo(const Token& t, std::ostream* os) {
    *os << "{" << t.type << " \"" << t.text << "\" " << t.line << ":" << t.column << "}";
}

// The end of the file is part of the list, as a last token with its own position. On an error the
// tokens before it are returned and the message is set.
std::vector<Token> tokens_of(const std::string& text, std::string* error) {
    TextReader t(text);
    std::vector<Token> tokens;
    error->clear();
    for (;;) {
        if (!pgn_read_token(t.r())) {
            *error = t.r().error;
            return tokens;
        }
        tokens.push_back(
            {t.r().token_type, t.r().token_text, t.r().token_line, t.r().token_column});
        if (t.r().token_type == TOKEN_EOF) return tokens;
    }
}

TEST(PgnTokens, TypesTextsAndPositions) {
    std::string error;
    const std::vector<Token> got = tokens_of(
        "[Event \"a \\\"b\\\" \\\\ \\n\"]\n12.e4 $14 ! !! !? ? ?? ?!\t* 1-0 0-1 1/2-1/2 ( ) < >\n",
        &error);
    EXPECT_EQ(error, "");
    const std::vector<Token> want = {
        {'[', "[", 1, 0},
        {TOKEN_SYMBOL, "Event", 1, 1},
        {TOKEN_STRING, "a \"b\" \\ \\n", 1, 7},
        {']', "]", 1, 22},
        {TOKEN_INTEGER, "12", 2, 0},
        {'.', ".", 2, 2},
        {TOKEN_SYMBOL, "e4", 2, 3},
        {TOKEN_NAG, "14", 2, 6},
        {TOKEN_NAG, "1", 2, 10},
        {TOKEN_NAG, "3", 2, 12},
        {TOKEN_NAG, "5", 2, 15},
        {TOKEN_NAG, "2", 2, 18},
        {TOKEN_NAG, "4", 2, 20},
        {TOKEN_NAG, "6", 2, 23},
        {TOKEN_RESULT, "*", 2, 32}, // the tab at column 26 runs to 32
        {TOKEN_RESULT, "1-0", 2, 34},
        {TOKEN_RESULT, "0-1", 2, 38},
        {TOKEN_RESULT, "1/2-1/2", 2, 42},
        {'(', "(", 2, 50},
        {')', ")", 2, 52},
        {'<', "<", 2, 54},
        {'>', ">", 2, 56},
        {TOKEN_EOF, "", 3, 0},
    };
    EXPECT_EQ(got, want);
}

TEST(PgnTokens, SymbolsOfTheLimitLength) {
    std::string error;
    // 255 characters is the longest symbol accepted. The second symbol shows that reading goes on
    // normally after it.
    const std::string longest(255, 'a');
    const std::vector<Token> got = tokens_of(longest + " x", &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, longest);
    tokens_of(std::string(256, 'a'), &error);
    // The position is that of the first character too many, the 256th, which is at column 255.
    EXPECT_EQ(error, "pgn_read_token(): symbol too long at line 1, column 255\n");
}

// Line (from 1) and column (from 0, a tab running to the next multiple of
// 8) of text[index], counted afresh.
std::pair<int, int> position_at(const std::string& text, std::size_t index) {
    int line = 1;
    int column = 0;
    // Stops before the character at index, so the result is the position of that character itself.
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else if (text[i] == '\t') {
            // Adding 8 and clearing the low three bits moves to the next multiple of 8: column 3
            // gives 8, and column 8 gives 16.
            column = (column + 8) & ~7;
        } else {
            ++column;
        }
    }
    return {line, column};
}

TEST(PgnTokens, TokensAcrossTheReadBufferKeepTheirPositions) {
    // Symbols and tag values are taken straight from the read buffer; where
    // one straddles a refill, texts and positions must come out as the
    // character layer counts them. Every shift puts another character of the
    // tokens on the first byte of the second buffer.
    const std::string tokens = "[Event \"x\ty\n\tz\tz\\\"q\"]\t" + std::string(20, 'N') +
                               "f3 12.\te4\n{c}\t" + std::string(255, 'b') + " *\n";
    // The byte at offset shift within the tokens is the first one past the buffer size. Shift 1
    // splits after the bracket, before Event. The long b symbol begins at offset 56, so shifts 57
    // to 64 cut through it.
    for (int shift = 1; shift <= 64; ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        const std::size_t start = PGN_BUFFER_SIZE - static_cast<std::size_t>(shift);
        // The filler is a comment, which yields no token. Its brace, start - 3 letters, closing
        // brace and newline add up to start characters, so the tokens begin exactly there.
        const std::string text = "{" + std::string(start - 3, 'p') + "}\n" + tokens;
        // Each search begins at the part found before it, so a short text such as "]" or "12"
        // can't match something earlier.
        const auto at = [&](const std::string& part, std::size_t from) {
            const std::size_t index = text.find(part, from);
            EXPECT_NE(index, std::string::npos) << part;
            return index;
        };
        const std::size_t event = at("Event", start);
        const std::size_t value = at("\"x", event);
        const std::size_t close = at("]", value);
        const std::size_t knights = at("NNN", close);
        const std::size_t number = at("12", knights);
        const std::size_t pawn = at("e4", number);
        const std::size_t bishops = at("bbb", pawn);
        const std::size_t result = at("*", bishops);
        // The expected position is counted from the text itself by position_at, independently of
        // the reader.
        const auto token = [&](int type, const std::string& token_text, std::size_t index) {
            const auto [line, column] = position_at(text, index);
            return Token{type, token_text, line, column};
        };
        // The tag value holds tabs and a newline, so the tokens after it are on a later line. The
        // comment {c} gives no token of its own.
        const std::vector<Token> want = {
            token('[', "[", start),
            token(TOKEN_SYMBOL, "Event", event),
            token(TOKEN_STRING, "x\ty\n\tz\tz\"q", value),
            token(']', "]", close),
            token(TOKEN_SYMBOL, std::string(20, 'N') + "f3", knights),
            token(TOKEN_INTEGER, "12", number),
            token('.', ".", number + 2),
            token(TOKEN_SYMBOL, "e4", pawn),
            token(TOKEN_SYMBOL, std::string(255, 'b'), bishops),
            token(TOKEN_RESULT, "*", result),
            token(TOKEN_EOF, "", text.size()),
        };
        std::string error;
        EXPECT_EQ(tokens_of(text, &error), want);
        EXPECT_EQ(error, "");
        // One character more is too long, wherever the buffer ends.
        const std::string longer = text.substr(0, bishops) + "b" + text.substr(bishops);
        tokens_of(longer, &error);
        const auto [line, column] = position_at(longer, bishops + 255);
        EXPECT_EQ(error, "pgn_read_token(): symbol too long at line " + std::to_string(line) +
                             ", column " + std::to_string(column) + "\n");
        // One failing shift is enough; the others would mostly repeat the same message.
        if (HasFailure()) return;
    }
}

struct ErrorCase {
    const char* name;
    // The whole PGN text of the case, written to a temporary file by read_games.
    std::string text;
    std::string message;
};

// Prints the name alone, since some of the texts are hundreds of characters long.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class PgnErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PgnErrors, NameTheLineAndColumn) {
    std::string error;
    // The games read before the error are ignored; only the message matters here.
    read_games(GetParam().text, &error);
    EXPECT_EQ(error, GetParam().message);
}

// An early end of file is reported one past the last character: "1. e4 {open" has 11 characters,
// so column 11. A text that is too long is reported at the first character too many. In
// StringTooLong the quote is at 7 and the letters start at 8, so the 256th is at 263. In
// NagTooLong the fourth digit is at column 10.
INSTANTIATE_TEST_SUITE_P(
    Messages, PgnErrors,
    ::testing::Values(ErrorCase{"EofInBraceComment", "1. e4 {open",
                                "pgn_skip_blanks(): EOF in comment at line 1, column 11\n"},
                      ErrorCase{"EofInLineComment", "1. e4 ; no end",
                                "pgn_skip_blanks(): EOF in comment at line 1, column 14\n"},
                      ErrorCase{"EofInString", "[Event \"open",
                                "pgn_read_token(): EOF in string at line 1, column 12\n"},
                      ErrorCase{"StringTooLong", "[Event \"" + std::string(256, 's') + "\"]",
                                "pgn_read_token(): string too long at line 1, column 263\n"},
                      ErrorCase{"NagTooLong", "1. e4 $1234 *",
                                "pgn_read_token(): NAG too long at line 1, column 10\n"},
                      ErrorCase{"MalformedNag", "1. e4 $x *",
                                "pgn_read_token(): malformed NAG at line 1, column 7\n"},
                      ErrorCase{"PercentOutsideColumnZero", "1. e4 % e5 *",
                                "pgn_token_read(): lexical error at line 1, column 6\n"},
                      ErrorCase{"LexicalError", "\n  1. e4 & *",
                                "pgn_token_read(): lexical error at line 2, column 8\n"},
                      ErrorCase{"TagWithoutValue", "[Event]\n*",
                                "pgn_next_game(): malformed tag at line 1, column 6\n"},
                      ErrorCase{"TagWithoutClose", "[Event \"x\" [Site \"y\"]\n*",
                                "pgn_next_game(): malformed tag at line 1, column 11\n"},
                      ErrorCase{"CloseWithoutVariation", "1. e4 ) e5 *",
                                "pgn_next_move(): malformed variation at line 1, column 6\n"},
                      ErrorCase{"ResultInsideVariation", "1. e4 (1. d4 *",
                                "pgn_next_move(): malformed variation at line 1, column 13\n"},
                      ErrorCase{"MissingFinalResult", "[Result \"1-0\"]\n1. e4 e5\n",
                                "pgn_next_move(): malformed move at line 3, column 0\n"},
                      ErrorCase{"NumberBeforeNoMove", "1. ( e4 ) *",
                                "pgn_next_move(): malformed move at line 1, column 3\n"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(PgnGames, MoveNumbersWithOneOrThreeDotsAreSkipped) {
    std::string error;
    // Covers a number with one dot, three dots, no dot and dots set apart by blanks. In each case
    // the dots are passed over and the move behind them is returned.
    const auto games = read_games("1. e4 1... e5 2.Nf3 2...Nc6 3 Bb5 3. . . a6 *", &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].moves, (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}));
}

TEST(PgnGames, VariationsCommentsAndNagsAreSkipped) {
    std::string error;
    // Variations are nested two deep, and parentheses inside brace and line comments must not
    // count. If the one in "{a ) brace" did, the reader would report a malformed variation.
    const auto games = read_games("1. e4 (1. d4 d5 (1... Nf6 2. c4 {in (a) variation}) 2. c4) {a ) "
                                  "brace ( comment} e5 $1 ; rest ) (\n"
                                  "2. Nf3!? Nc6?? (2... d6 (2... f5)) 3. Bb5 1-0",
                                  &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].moves, (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6", "Bb5"}));
}

TEST(PgnGames, MoveTextAndPositionOfTheLastMove) {
    TextReader t("1. e4\n\t e5 *");
    ASSERT_EQ(pgn_next_game(t.r()), PGN_ITEM);
    char move[PGN_STRING_SIZE];
    ASSERT_EQ(pgn_next_move(t.r(), move, sizeof move), PGN_ITEM);
    EXPECT_EQ(std::string(move), "e4");
    EXPECT_EQ(t.r().move_line, 1);
    EXPECT_EQ(t.r().move_column, 3);
    ASSERT_EQ(pgn_next_move(t.r(), move, sizeof move), PGN_ITEM);
    EXPECT_EQ(std::string(move), "e5");
    EXPECT_EQ(t.r().move_line, 2);
    // The tab runs from column 0 to 8 and the blank takes column 8, so e5 is at 9.
    EXPECT_EQ(t.r().move_column, 9);
    EXPECT_EQ(pgn_next_move(t.r(), move, sizeof move), PGN_END);
    // At the end of the game there is no last move, and the line is set to -1 to say so.
    EXPECT_EQ(t.r().move_line, -1);
    EXPECT_EQ(pgn_next_game(t.r()), PGN_END);
}

TEST(PgnGames, MoveLongerThanTheBuffer) {
    TextReader t("1. Nbd2 *");
    ASSERT_EQ(pgn_next_game(t.r()), PGN_ITEM);
    // "Nbd2" needs five bytes with its terminator. The reader reports an error and does not hand
    // back a shortened move, which might read as another one.
    char move[4];
    EXPECT_EQ(pgn_next_move(t.r(), move, sizeof move), PGN_ERROR);
    EXPECT_EQ(std::string(t.r().error), "pgn_next_move(): move too long at line 1, column 3\n");
}

TEST(PgnGames, TagsEscapeLinesAndGamesWithoutTags) {
    std::string error;
    // A % in column 0 makes the whole line an escape, so the Result tags on those lines must not
    // be taken. The tag named Other has a result for its value but must not change the game's
    // result either.
    const auto games = read_games("% an escape line [Result \"1-0\"]\n"
                                  "[Event \"x\"]\n[Result \"0-1\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - "
                                  "0 1\"]\n[Other \"1-0\"]\n\n1. Kb1 0-1\n"
                                  "%[Result \"1-0\"]\n"
                                  "1. d4 d5 *\n\n"
                                  "[Result \"1/2-1/2\"]\n1/2-1/2\n",
                                  &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].result, "0-1");
    EXPECT_EQ(games[0].fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(games[0].moves, std::vector<std::string>{"Kb1"});
    EXPECT_EQ(games[1].result, "*"); // no tags: nothing of the game before
    EXPECT_EQ(games[1].fen, "");
    EXPECT_EQ(games[1].moves, (std::vector<std::string>{"d4", "d5"}));
    EXPECT_EQ(games[2].result, "1/2-1/2");
    // A game may consist of tags and a result alone; it still counts as a game.
    EXPECT_TRUE(games[2].moves.empty());
}

TEST(PgnGames, CarriageReturnsAreBlanks) {
    std::string error;
    const auto games = read_games("[Result \"1-0\"]\r\n\r\n1. e4 e5 1-0\r\n", &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].moves, (std::vector<std::string>{"e4", "e5"}));
}

// A UTF-8 byte-order mark at the start is skipped and takes no column;
// anywhere else, or cut short, it is a lexical error as any other byte.
TEST(PgnGames, AByteOrderMarkAtTheStartIsSkipped) {
    const std::string MARK = "\xEF\xBB\xBF";
    std::string error;
    const auto games = read_games(MARK + "[Result \"1-0\"]\r\n\r\n1. e4 e5 1-0\r\n", &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].result, "1-0");
    EXPECT_EQ(games[0].moves, (std::vector<std::string>{"e4", "e5"}));

    // The tokens must have the same columns as without the mark, so e4 is at column 0.
    const std::vector<Token> tokens = tokens_of(MARK + "e4 *", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(tokens,
              (std::vector<Token>{
                  {TOKEN_SYMBOL, "e4", 1, 0}, {TOKEN_RESULT, "*", 1, 3}, {TOKEN_EOF, "", 1, 4}}));
    // A file of nothing but the mark counts as empty and not as an error.
    EXPECT_TRUE(read_games(MARK, &error).empty());
    EXPECT_EQ(error, "");

    // The cut-short mark is written as two adjacent literals because a hex escape takes every hex
    // digit that follows: joined, the 1 of "1." would become part of the last escape. A second
    // mark is not skipped and fails at column 0, since the first took no column.
    const std::pair<std::string, std::string> ERRORS[] = {
        {MARK + "1. e4 {open", "pgn_skip_blanks(): EOF in comment at line 1, column 11\n"},
        {MARK + "\n  1. e4 & *", "pgn_token_read(): lexical error at line 2, column 8\n"},
        {MARK + MARK + "1. e4 *", "pgn_token_read(): lexical error at line 1, column 0\n"},
        {"1. e4 " + MARK + " *", "pgn_token_read(): lexical error at line 1, column 6\n"},
        {"\xEF\xBB"
         "1. e4 *",
         "pgn_token_read(): lexical error at line 1, column 0\n"},
    };
    for (const auto& [text, message] : ERRORS) {
        read_games(text, &error);
        EXPECT_EQ(error, message) << text;
    }
}

TEST(PgnGames, EmptyFileHasNoGame) {
    std::string error;
    EXPECT_TRUE(read_games("", &error).empty());
    EXPECT_EQ(error, "");
}

TEST(PgnGames, MissingFileIsReported) {
    // TextReader can't be used here, because it expects the open to succeed.
    PgnReader* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    EXPECT_FALSE(pgn_open(*reader, "/nonexistent/games.pgn"));
    EXPECT_EQ(
        std::string(reader->error),
        "pgn_open(): can't open file \"/nonexistent/games.pgn\": No such file or directory\n");
    // pgn_finish is called after a failed open as well, which is also what the destructor of
    // TextReader does.
    pgn_finish(*reader);
    std::free(reader);
}

TEST(PgnGames, GamesLongerThanTheReadBuffer) {
    // Moves that straddle the reader's buffer boundary come out whole.
    std::string text;
    int count = 0;
    // Three buffers' worth of text makes the reader refill several times within one game. The
    // repeated numbers 1 and 2 don't matter, as move numbers are skipped and not checked.
    while (text.size() < 3 * PGN_BUFFER_SIZE) {
        text += "1. Nf3 Nf6 2. Ng1 Ng8 ";
        count += 4;
    }
    text += "*";
    std::string error;
    const auto games = read_games(text, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(games.size(), 1u);
    // The exact count shows that no move was lost or split in two at a refill.
    ASSERT_EQ(int(games[0].moves.size()), count);
    for (int i = 0; i < count; i += 4) {
        ASSERT_EQ(games[0].moves[i], "Nf3");
        ASSERT_EQ(games[0].moves[i + 3], "Ng8");
    }
}

} // namespace

// What the listeners heard: tags as "name=value", comments as "after N: text"
// (pieces joined), and the moves read.
struct Heard {
    std::vector<std::string> tags;
    std::vector<std::string> comments;
    std::vector<std::string> moves;
};

void heard_tag(void* context, const char* name, const char* value) {
    // The context is the Heard object that listen registered with the reader.
    static_cast<Heard*>(context)->tags.push_back(std::string(name) + "=" + value);
}

void heard_comment(void* context, int moves_before, const char* text, int length, bool first) {
    Heard& h = *static_cast<Heard*>(context);
    // A long comment may arrive in several calls. The first piece opens a new entry with its place
    // in the game, and the later ones are added to that entry.
    if (first) {
        h.comments.push_back("after " + std::to_string(moves_before) + ": ");
    } else {
        EXPECT_FALSE(h.comments.empty());
    }
    // Each piece must be terminated exactly at its length, so that a listener may use it either
    // way.
    EXPECT_EQ(int(std::string(text).size()), length);
    h.comments.back() += std::string(text, std::size_t(length));
}

std::vector<Heard> listen(const std::string& text) {
    TextReader t(text);
    std::vector<Heard> games;
    Heard next;
    // Set after the constructor has opened the file and before the first game is asked for,
    // because tags are reported while pgn_next_game runs.
    t.r().listeners = PgnListeners{&next, heard_tag, heard_comment};
    for (;;) {
        // An error ends the list just as the end of the file does, so a text that fails shows up
        // as too few games.
        if (pgn_next_game(t.r()) != PGN_ITEM) return games;
        char move[PGN_STRING_SIZE];
        while (pgn_next_move(t.r(), move, sizeof move) == PGN_ITEM)
            next.moves.push_back(move);
        games.push_back(next);
        // Cleared in place, because the reader keeps the address of this object. It has to happen
        // before the next pgn_next_game, which reports the tags and leading comments of the
        // following game.
        next = Heard{};
    }
}

TEST(PgnListeners, HearTagsAndMainLineCommentsWithTheirPlace) {
    // Long enough to go past the 255 characters that a symbol or a string may have, which comments
    // are not bound by.
    const std::string long_comment(600, 'x');
    const auto games = listen("[Event \"e\"]\n[White \"a \\\"b\\\"\"]\n\n"
                              "{before} 1. e4 {after e4} (1. d4 {in a variation}) {still e4}\n"
                              "1... e5 $1 ; to the end of the line\n"
                              "2. Nf3 {" +
                              long_comment +
                              "} 1-0\n"
                              "{between games} [Event \"f\"] 1. d4 *\n");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].tags, (std::vector<std::string>{"Event=e", "White=a \"b\""}));
    EXPECT_EQ(games[0].moves, (std::vector<std::string>{"e4", "e5", "Nf3"}));
    // The comment inside the variation is not heard, and the variation's d4 doesn't raise the
    // count, so "still e4" is again after 1. A line comment keeps the blank behind its semicolon.
    EXPECT_EQ(
        games[0].comments,
        (std::vector<std::string>{"after 0: before", "after 1: after e4", "after 1: still e4",
                                  "after 2:  to the end of the line", "after 3: " + long_comment}));
    EXPECT_EQ(games[1].tags, std::vector<std::string>{"Event=f"});
    // A comment between two games goes to the later one, before its first move.
    EXPECT_EQ(games[1].comments, std::vector<std::string>{"after 0: between games"});
    EXPECT_EQ(games[1].moves, std::vector<std::string>{"d4"});
}
