// PGN games of the front end from files in a scratch directory: the scanner's
// tokens and messages, the stored tags and comments, the writer's header and
// move text, the round trip of the sample files and of the game collections,
// and bad input (missing files, directories, binary data, very long lines).
#include "tests/support/files.h"
#include "tests/support/frontend_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/pgn.h"
#include "frontend/players.h"
#include "frontend/position.h"

using namespace frontend;

namespace {

using test_support::interpret;
using test_support::interpret_captured;
using test_support::last_result;
using test_support::read_file;
using test_support::write_file;

// Tests call this after they have moved into a scratch directory, so the data directory must be a
// path that still holds from there.
std::string DataFile(const std::string& name) {
    return std::string(QUARN_TEST_DATA_DIR) + "/" + name;
}

// Every test runs in a fresh scratch directory, on a fresh game.
class PgnTest : public ::testing::Test {
  protected:
    // gtest runs this once per test suite, before the suite's first SetUp. The fixtures derived
    // from PgnTest inherit it, so the tables are ready before the first board is reset.
    static void SetUpTestSuite() { InitFrontTables(); }

    void SetUp() override {
        // A failed assertion here leaves SetUp at once, and gtest then skips the test body, so no
        // test writes its files outside the scratch directory.
        ASSERT_TRUE(test_support::enter_scratch_dir(work_, "pgn"));
        ResetLogStream();
        ResetFrontBoard();
        // A game loaded by an earlier test must not limit this one's take-backs.
        ClearGameHistory();
        // The writer makes up its header from these globals when the loaded game lacks a tag. They
        // outlive a test, so each test starts from the same values and sets the ones it needs
        // itself.
        ComputerSide = BLACK;
        ComputerRating = OpponentRating = 0;
        SetOpponentName("");
    }

    void TearDown() override { ASSERT_TRUE(test_support::leave_scratch_dir(work_)); }

    // Loads the text as a file; returns what the load printed.
    static std::string Load(const std::string& text, bool* loaded = nullptr) {
        // The same file name serves every call, so a test that loads twice relies on the earlier
        // text being replaced. The text goes through a real file because LoadPgn takes a name.
        write_file("in.pgn", text);
        return LoadFileCaptured("in.pgn", loaded);
    }

    // Loads a file by name while standard output is captured, and passes on LoadPgn's result if
    // the caller asks for it. gtest allows one capture of standard output at a time, so each
    // capture must be read back before the next begins.
    static std::string LoadFileCaptured(const std::string& name, bool* loaded = nullptr) {
        ::testing::internal::CaptureStdout();
        const bool ok = LoadPgn(name.c_str());
        std::fflush(stdout);
        if (loaded != nullptr) *loaded = ok;
        return ::testing::internal::GetCapturedStdout();
    }

    // Saves the current game and returns what was printed, normally nothing. With the default
    // empty result the writer falls back on the loaded Result tag, or on * if there is none.
    static std::string Save(const std::string& name, const char* result = "") {
        ::testing::internal::CaptureStdout();
        SavePgn(name.c_str(), result);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    // HistoryIndex is the index of the last move played, so it is -1 for a game without moves and
    // the count is one more.
    static int Plies() { return HistoryIndex + 1; }

    // Gives the board as the four FEN fields, without the move counters, or an empty string if the
    // conversion fails.
    static std::string BoardFen() {
        char fen[FEN_FIELDS_ROOM];
        return FrontBoardFen(fen, sizeof fen) ? fen : "";
    }

    // The ply counts from zero: 0 is the first move played, whichever side made it. A null comment
    // becomes a marker text, which keeps it apart from an empty comment "{}" and avoids building a
    // string from a null pointer. The index is not checked.
    static std::string Comment(int ply) {
        const char* c = GameHistory[ply].comment;
        return c == nullptr ? "<none>" : c;
    }

    // Filled when SetUp enters the scratch directory and handed back in TearDown to leave it.
    test_support::WorkingDir work_;
};

// The first line a load printed (the board diagram follows every load).
std::string FirstLine(const std::string& printed) {
    // The line feed is part of the result. If the text has none, npos + 1 wraps to 0 and the
    // result is an empty string.
    return printed.substr(0, printed.find('\n') + 1);
}

// ---------------------------------------------------------------------------
// The scanner, token by token: moves applied, where it stops and what it says.

struct ScanCase {
    // Becomes the last part of the gtest name, so it must be unique in its list and use only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    int plies;           // moves applied when it stops
    const char* message; // first line printed ("" when it stops silently)
};
// gtest finds this by argument lookup and uses it in failure messages; without it the struct would
// be shown as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanTest : public PgnTest, public ::testing::WithParamInterface<ScanCase> {};

// Loads the case's text and checks two things: how many moves were applied before the scan
// stopped, and whether it stopped with a message or silently. Moves applied before a refused token
// stay on the board.
TEST_P(ScanTest, AppliesMovesAndStopsWhereItShould) {
    const ScanCase& c = GetParam();
    const std::string printed = Load(c.text);
    EXPECT_EQ(Plies(), c.plies) << printed;
    if (c.message[0] == '\0') {
        // A silent load prints just the board, which begins with a line feed and the side to move.
        // Both colour names have five letters, so six characters cover either.
        const std::string start = printed.substr(0, 6);
        EXPECT_TRUE(start == "\nwhite" || start == "\nblack")
            << "only the board is shown: " << printed;
    } else {
        EXPECT_EQ(FirstLine(printed), c.message) << printed;
    }
}

// The counts are half-moves. In IllegalMoveStops e4 and e5 are applied and Ke3 is refused, which
// gives 2. A fault in a tag stops the scan before the moves are reached, so those cases expect 0.
// In EscapeLinesSkipped the % hides the rest of its line, "2. d4" included, and e5 on the next
// line is Black's reply, which gives 2.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ScanTest,
    ::testing::Values(
        ScanCase{"MovesUpToTheResult", "1. e4 e5 2. Nf3 Nc6 *\n", 4, ""},
        ScanCase{"MoveNumbersWithoutBlank", "1.e4 e5 2.Nf3 1-0", 3, ""},
        ScanCase{"OnlyTheFirstGameIsRead", "1. e4 e5 1-0\n\n[Event \"second\"]\n\n1. d4 d5 *\n", 2,
                 ""},
        ScanCase{"TagAfterTheMovesEndsTheGame", "1. e4 e5\n[Event \"next\"]\n1. d4 *\n", 2, ""},
        ScanCase{"ZeroOneIsTheResult", "1. e4 e5 0-1 2. Nf3\n", 2, ""},
        ScanCase{"DrawResult", "1. e4 e5 1/2-1/2 Nf3", 2, ""},
        ScanCase{"CastlingWithZeros", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 *", 7, ""},
        ScanCase{"DotsAfterTheNumber", "1. e4 1... e5 2. Nf3 *", 3, ""},
        ScanCase{"EscapeLinesSkipped", "% a note\n1. e4 % to the line end 2. d4\ne5 *", 2, ""},
        ScanCase{"EndOfFileWithoutResult", "1. e4 e5 2. Nf3", 3, ""},
        ScanCase{"AnnotatedPieceMoveLoads", "1. e4 e5 2. Nf3! Nc6?! *", 4, ""},
        ScanCase{"AnnotatedPawnCaptureStops", "1. e4 d5 2. exd5! Qxd5 *", 2,
                 "Invalid move: exd5!\n"},
        ScanCase{"IllegalMoveStops", "1. e4 e5 2. Ke3 *", 2, "Invalid move: Ke3\n"},
        ScanCase{"MoveTooLong", "1. e4 Nbd7xyzw *", 1, "Error: move too long: Nbd7xyzw\n"},
        ScanCase{"SingleDotIsInvalid", "1. e4 . e5", 1, "Invalid character . in input stream.\n"},
        ScanCase{"StrayCharacter", "1. e4 & e5", 1, "Invalid character & in input stream.\n"},
        ScanCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF[Event \"x\"]\n1. e4 *", 1, ""},
        ScanCase{"WhiteTagInsideOpenVariationEndsTheGame",
                 "1. e4 e5 (1... c5 2. Nf3\n[White \"next game\"]\n2. Nf3 *", 2, ""},
        ScanCase{"WhiteTagInAnyCaseEndsIt", "1. e4 (1. d4\n[wHiTe \"x\"]\n e5 *", 1, ""},
        ScanCase{"OtherBracketInVariationIsText", "1. e4 (1. d4\n[Event x] ) e5 *", 2, ""},
        ScanCase{"BadTagNameCharacter", "[%Event \"x\"]\n1. e4 *", 0,
                 "Bad character as tag name: %\n"},
        ScanCase{"BadTagSeparator", "[Event\"x\"]\n1. e4 *", 0,
                 "Bad character as tag separator: \"\n"},
        ScanCase{"EmptyTagValueThenMoves", "[WhiteElo \"\"]\n[BlackElo \"\"]\n\n1. e4 e5 *", 2, ""},
        ScanCase{"EmptyTagClosedAtOnce", "[ ]\n[]\n1. e4 *", 1, ""},
        ScanCase{"FenTagSetsThePosition", "[FEN \"4k3/8/4K3/8/8/8/8/7R w - - 0 1\"]\n\n1. Rh8# 1-0",
                 1, ""},
        ScanCase{"FenTagBlackToMoveWithEnPassant",
                 "[FEN \"rnbqkbnr/ppp1pppp/8/8/3pP3/5N2/PPPP1PPP/RNBQKB1R b KQkq e3 0 3\"]\n\n"
                 "3... dxe3 4. dxe3 Qxd1+ 5. Kxd1 *",
                 4, ""},
        ScanCase{"FenTooLong",
                 "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 "
                 "padding-padding-padding-padding\"]\n1. e4 *",
                 0,
                 "Error: FEN too long: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 "
                 "padding-padding-padding-padding\n"},
        ScanCase{"BadFenKeepsTheStartPosition", "[FEN \"8/8/8/8/8/8/8/8 w - -\"]\n1. e4 *", 0,
                 "Error: bad FEN: 8/8/8/8/8/8/8/8 w - -\n"}),
    [](const ::testing::TestParamInfo<ScanCase>& param_info) {
        return std::string(param_info.param.name);
    });

// Checks both sides of the limit: 78 characters are stored, 79 are refused. The second load also
// shows that the tag and the move of the first do not survive a load that fails.
TEST_F(PgnTest, TagNamesUpTo78CharactersAreKept) {
    const std::string name78(78, 'T');
    Load("[" + name78 + " \"v\"]\n1. e4 *");
    ASSERT_NE(OtherTagsText, nullptr);
    EXPECT_EQ(std::string(OtherTagsText), "[" + name78 + " \"v\"]\n");
    EXPECT_EQ(Plies(), 1);
    const std::string name79(79, 'T');
    const std::string printed = Load("[" + name79 + " \"v\"]\n1. e4 *");
    EXPECT_EQ(printed.substr(0, printed.find('\n')), "Error, tagname too long: " + name79)
        << "no line feed of its own";
    EXPECT_EQ(Plies(), 0);
    EXPECT_EQ(OtherTagsText, nullptr);
}

TEST_F(PgnTest, BadFenLeavesTheStartPosition) {
    // The FEN has no kings and is refused. The scan ends there, so e4 is not played on the start
    // position either.
    Load("[FEN \"8/8/8/8/8/8/8/8 w - -\"]\n1. e4 *");
    char fen[FEN_FIELDS_ROOM];
    ASSERT_TRUE(FrontBoardFen(fen, sizeof fen));
    EXPECT_STREQ(fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

TEST_F(PgnTest, FenTagPositionIsPlayedOnAndKeptAsAHeaderLine) {
    // The tag name is in lower case on purpose: it must still set up the position, and it is
    // stored as FEN.
    Load("[fen \"rnbqkbnr/ppp1pppp/8/8/3pP3/5N2/PPPP1PPP/RNBQKB1R b KQkq e3 0 3\"]\n\n3... dxe3 4. "
         "dxe3 *");
    char fen[FEN_FIELDS_ROOM];
    ASSERT_TRUE(FrontBoardFen(fen, sizeof fen));
    // Black's d4 pawn takes on e3 en passant and removes the pawn on e4, then White's d2 pawn
    // takes back on e3. That leaves rank 4 empty and the en passant field cleared.
    EXPECT_STREQ(fen, "rnbqkbnr/ppp1pppp/8/8/8/4PN2/PPP2PPP/RNBQKB1R b KQkq -");
    ASSERT_NE(OtherTagsText, nullptr);
    // The tag keeps the starting position, not the one reached, so a saved game can be replayed
    // from the same place.
    EXPECT_STREQ(OtherTagsText,
                 "[FEN \"rnbqkbnr/ppp1pppp/8/8/3pP3/5N2/PPPP1PPP/RNBQKB1R b KQkq e3 0 3\"]\n");
    // Index 0 holds Black's move here: the history counts from the loaded position and does not
    // leave a gap for White.
    EXPECT_STREQ(GameHistory[0].san, "dxe3");
}

// ---------------------------------------------------------------------------
// Tags and comments as stored

TEST_F(PgnTest, TagsAreStoredByNameInAnyCaseAndOthersKeptInOrder) {
    // Nine tag names have fields of their own in LoadedTags; the rest are collected in
    // OtherTagsText in file order. The mixed case shows that names match in any case. A recognised
    // name such as whitetitle comes out in its standard spelling, while my_Tag9 is kept as
    // written.
    Load("[event \"E\"]\n[SITE \"S\"]\n[Date \"2001.02.03\"]\n[Round \"4\"]\n[White \"W\"]\n[Black "
         "\"B\"]\n"
         "[Result \"0-1\"]\n[whiteelo \"2100\"]\n[BlackElo \"2200\"]\n[TimeControl \"40/7200\"]\n"
         "[whitetitle \"GM\"]\n[my_Tag9 \"x y\"]\n\n1. e4 *");
    EXPECT_STREQ(LoadedTags.event, "E");
    EXPECT_STREQ(LoadedTags.site, "S");
    EXPECT_STREQ(LoadedTags.date, "2001.02.03");
    EXPECT_STREQ(LoadedTags.round, "4");
    EXPECT_STREQ(LoadedTags.white, "W");
    EXPECT_STREQ(LoadedTags.black, "B");
    EXPECT_STREQ(LoadedTags.result, "0-1");
    EXPECT_STREQ(LoadedTags.whiteElo, "2100");
    EXPECT_STREQ(LoadedTags.blackElo, "2200");
    ASSERT_NE(OtherTagsText, nullptr);
    EXPECT_STREQ(OtherTagsText,
                 "[TimeControl \"40/7200\"]\n[WhiteTitle \"GM\"]\n[my_Tag9 \"x y\"]\n");
    EXPECT_EQ(Plies(), 1);
}

TEST_F(PgnTest, TagValuesKeepTheirEscapesAndUnclosedValuesSkipTheNextLine) {
    const std::string printed =
        Load("[Event \"a \\\"b\\\" \\\\ c\"]\n[Site \"open\nthis line is skipped\n1. e4 *");
    // The value is stored as it stands in the file, backslashes included; just the enclosing
    // quotes are gone.
    EXPECT_STREQ(LoadedTags.event, "a \\\"b\\\" \\\\ c");
    // A value without a closing quote ends at the end of its line. The line after it is dropped,
    // and reading goes on with 1. e4.
    EXPECT_STREQ(LoadedTags.site, "open");
    EXPECT_EQ(Plies(), 1);
    EXPECT_EQ(printed.substr(0, 2), "\n\n")
        << "the unclosed value's line feed is shown before the board";
}

TEST_F(PgnTest, NewGameForgetsTagsAndComments) {
    Load("[Event \"E\"]\n[Annotator \"A\"]\n{before} 1. e4 {after} *");
    // Makes sure the load really stored a comment; otherwise the null check after the reset would
    // prove nothing.
    ASSERT_NE(GameComment, nullptr);
    ResetFrontBoard();
    EXPECT_EQ(LoadedTags.event, nullptr);
    EXPECT_EQ(OtherTagsText, nullptr);
    EXPECT_EQ(GameComment, nullptr);
    EXPECT_EQ(Plies(), 0);
}

struct CommentCase {
    const char* name;
    const char* text;
    const char* gameComment; // "<none>" for none
    // Zero-based index into the history, not the printed move number: ply 1 is Black's first move
    // in a game from the start position.
    int ply;                 // the move whose comment is checked
    const char* moveComment;
};
void PrintTo(const CommentCase& c, std::ostream* os) {
    *os << c.name;
}

class CommentTest : public PgnTest, public ::testing::WithParamInterface<CommentCase> {};

// A comment belongs to the move applied last, or to the game if no move has been played yet. Each
// case checks both places, so a comment stored in the wrong one shows up.
TEST_P(CommentTest, CommentsGoToTheGameOrTheLastMove) {
    const CommentCase& c = GetParam();
    Load(c.text);
    EXPECT_EQ(GameComment == nullptr ? std::string("<none>") : std::string(GameComment),
              c.gameComment);
    EXPECT_EQ(Comment(c.ply), c.moveComment);
}

// In LineEndsBecomeLineFeeds the four breaks \r\n, \r, \n\r and \n each become one line feed, the
// two-byte pairs included. In PiecesRunTogether the pieces after e4 are joined in one string: the
// blank between {b} and the semicolon is dropped, the semicolon comment keeps its line feed, and
// the glyph $3 gets one blank after it.
INSTANTIATE_TEST_SUITE_P(
    Comments, CommentTest,
    ::testing::Values(
        CommentCase{"BraceBeforeFirstMove", "{Opening} 1. e4 e5 *", "{Opening}", 0, "<none>"},
        CommentCase{"BraceAfterFirstMove", "1. e4 {best by test} e5 *", "<none>", 0,
                    "{best by test}"},
        CommentCase{"LineEndsBecomeLineFeeds", "1. e4 {a\r\nb\rc\n\rd\ne} *", "<none>", 0,
                    "{a\nb\nc\nd\ne}"},
        CommentCase{"RestOfLine", "1. e4 ; to the end\r\ne5 *", "<none>", 0, "; to the end\n"},
        CommentCase{"GlyphKeptWithABlank", "1. e4 $1 {good} e5 $2 *", "<none>", 0, "$1 {good}"},
        CommentCase{"VariationVerbatim", "1. e4 e5 (1... c5 (1... e6 {French}) 2. Nf3) 2. Nf3 *",
                    "<none>", 1, "(1... c5 (1... e6 {French}) 2. Nf3)"},
        CommentCase{"PiecesRunTogether", "1. e4 {a}{b} ; c\n$3 e5 *", "<none>", 0,
                    "{a}{b}; c\n$3 "},
        CommentCase{"EmptyComment", "1. f3 e5 {} 2. g4 Qh4# 0-1", "<none>", 1, "{}"}),
    [](const ::testing::TestParamInfo<CommentCase>& param_info) {
        return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------------------
// The writer

TEST_F(PgnTest, HeaderOfAConsoleGameNamesTheProgramItsOpponentAndTheRatings) {
    // The quotes in the name must come out escaped in the Black tag, or the tag would end too
    // early when read back. The name, side and ratings are set before the load, and the expected
    // header shows that loading leaves them alone.
    SetOpponentName("Fred \"the\" Blogs");
    ComputerSide = WHITE;
    ComputerRating = 2100;
    OpponentRating = 1850;
    Load("1. e4 e5 *"); // no tags read: the header is made up
    // The result argument carries the result and a comment. The writer puts 1-0 in the Result tag
    // and turns the order round at the end of the moves: first the comment, then 1-0.
    Save("out.pgn", "1-0 {White mates}");
    const std::string text = read_file("out.pgn");
    // A pattern is used because the date changes from day to day. regex_match must cover the whole
    // text, so extra output before or after the game fails as well.
    const std::regex header(
        "\\[Event \"\"\\]\n\\[Site \"\"\\]\n\\[Date "
        "\"[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}\"\\]\n\\[Round \"\"\\]\n"
        "\\[White \"Quarn Chess 6\\.0\\.2\"\\]\n\\[Black \"Fred \\\\\"the\\\\\" Blogs\"\\]\n"
        "\\[WhiteELO \"2100\"\\]\n\\[BlackELO \"1850\"\\]\n\\[Result \"1-0\"\\]\n\n"
        "1\\. e4 e5 \\{White mates\\} 1-0\n\n");
    EXPECT_TRUE(std::regex_match(text, header)) << text;
}

TEST_F(PgnTest, TodaysDateWhenNoneWasLoaded) {
    Load("1. e4 *");
    Save("out.pgn");
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The expected date is in local time. A writer that used UTC would disagree with it for part
    // of the day in most time zones.
    localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y.%m.%d", &local);
    EXPECT_NE(read_file("out.pgn").find(std::string("[Date \"") + today + "\"]\n"),
              std::string::npos);
}

TEST_F(PgnTest, StoredTagsAreWrittenBackAndAMissingWhiteIsTheProgram) {
    ComputerSide = WHITE;
    // The game has no White tag and no ratings. With the computer playing White the program's name
    // fills the first gap, and the ratings of 0 from SetUp fill the others.
    Load("[Event \"E\"]\n[Black \"B\"]\n[Date \"1999.??.??\"]\n[Result \"0-1\"]\n[ECO \"C20\"]\n"
         "[FEN \"4k3/8/4K3/8/8/8/8/7R w - - 0 1\"]\n\n1. Rh8# *");
    Save("out.pgn");
    // The loaded Result tag 0-1 wins over the * that ended the moves in the file, both in the
    // header and after the last move. ECO and FEN follow the fixed tags in the order they were
    // read.
    EXPECT_EQ(read_file("out.pgn"),
              "[Event \"E\"]\n[Site \"\"]\n[Date \"1999.??.??\"]\n[Round \"\"]\n"
              "[White \"Quarn Chess 6.0.2\"]\n[Black \"B\"]\n[WhiteELO \"0\"]\n"
              "[BlackELO \"0\"]\n[Result \"0-1\"]\n[ECO \"C20\"]\n"
              "[FEN \"4k3/8/4K3/8/8/8/8/7R w - - 0 1\"]\n\n1. Rh8# 0-1\n\n");
}

TEST_F(PgnTest, GameWithoutMovesIsHeaderEmptyLineAndResult) {
    Save("out.pgn", "1/2-1/2");
    const std::string text = read_file("out.pgn");
    // The first empty line ends the header. Without moves, nothing but the result may follow it.
    const size_t body = text.find("\n\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(text.substr(body), "\n\n1/2-1/2\n\n");
}

TEST_F(PgnTest, AnEmptyResultIsWrittenAsNotEnded) {
    // Neither a result token nor a Result tag is given, so the writer has nothing to fall back on
    // and must write * in both places.
    Load("1. e4 e5");
    Save("out.pgn");
    const std::string text = read_file("out.pgn");
    EXPECT_NE(text.find("[Result \"*\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n1. e4 e5 *\n\n"), std::string::npos) << text;
}

TEST_F(PgnTest, SavingAppends) {
    Load("1. e4 *");
    Save("out.pgn", "*");
    Save("out.pgn", "*");
    const std::string text = read_file("out.pgn");
    // The first game begins at position 0, so the search from position 1 can succeed only if a
    // second header follows.
    EXPECT_EQ(text.find("[Event"), 0u);
    EXPECT_NE(text.find("[Event", 1), std::string::npos);
}

TEST_F(PgnTest, MoveTextIsWrappedAt80AndCommentsStandOnTheirOwnLines) {
    // 140 plies of knight moves there and back, with two comments.
    std::string moves;
    // Every four plies both knights are back home, so the moves stay legal for as long as the
    // cycle runs. The repeated positions do not stop the load.
    const char* const cycle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 140; ++i) {
        if (i % 2 == 0) moves += std::to_string(i / 2 + 1) + ". ";
        moves += cycle[i % 4];
        // Both comments end with a line feed. The semicolon comment needs it, since it would
        // otherwise take in the moves that follow. Ply 77 is 1 in the cycle (77 % 4), so that
        // comment belongs to an Nf6.
        moves += i == 0 ? " {first}\n" : i == 77 ? " ; seventy-eighth\n" : " ";
    }
    Load(moves + "*");
    ASSERT_EQ(Plies(), 140);
    // This comment is longer than 80 characters on purpose: the text given with the result is
    // written as it is, without wrapping.
    Save("out.pgn", "1/2-1/2 {a long text after the moves that runs past the width of a line, "
                    "ninety characters}");
    std::istringstream text(read_file("out.pgn"));
    std::vector<std::string> body;
    bool inBody = false;
    // Collects the lines after the first empty one, which ends the header. Later empty lines are
    // left out, so neighbouring entries are neighbouring lines of text.
    for (std::string line; std::getline(text, line);) {
        if (inBody && !line.empty()) body.push_back(line);
        if (line.empty()) inBody = true;
    }
    // The checks below index the first lines and look at the last one, so a body that is too short
    // must end the test here.
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ(body[0], "1. Nf3 ");
    EXPECT_EQ(body[1], "{first}");
    // The last line is left out, as it carries the long result text that may pass the limit.
    for (size_t i = 0; i + 1 < body.size(); ++i)
        EXPECT_LE(body[i].size(), 80u) << body[i];
    EXPECT_GT(body.back().size(), 80u) << "the result text runs on";
    int semicolon = -1;
    for (size_t i = 0; i < body.size(); ++i)
        if (body[i] == "; seventy-eighth") semicolon = static_cast<int>(i);
    // Zero is refused too, because the next check reads the line before the comment.
    ASSERT_GT(semicolon, 0);
    EXPECT_EQ(body[semicolon - 1].substr(body[semicolon - 1].size() - 4), "Nf6 ")
        << body[semicolon - 1];
    // Read back, the moves and comments are the same.
    Load(read_file("out.pgn"));
    EXPECT_EQ(Plies(), 140);
    EXPECT_EQ(Comment(0), "{first}");
    // The stored comment includes its line feed, which getline removed from the body line compared
    // above.
    EXPECT_EQ(Comment(77), "; seventy-eighth\n");
}

TEST_F(PgnTest, UnwritableFileSaysSoAndWritesNothing) {
    // Opening for writing fails in two ways here: the name is a directory, or the folders on its
    // path do not exist. The message repeats the name as it was given.
    ASSERT_EQ(mkdir("adir", 0755), 0);
    EXPECT_EQ(Save("adir"), "Cannot write to file adir\n");
    EXPECT_EQ(Save("no/such/dir/x.pgn"), "Cannot write to file no/such/dir/x.pgn\n");
}

// ---------------------------------------------------------------------------
// Round trips of the sample files: load, save, load again, save again.

class SampleTest : public PgnTest, public ::testing::WithParamInterface<const char*> {};

// A sample may be laid out differently from the writer's style, so its text is not compared with
// the first save. Instead the first save is loaded and saved again, and the two saves must be
// identical. The ply count and final position are checked against the sample itself.
TEST_P(SampleTest, SavingTheLoadedGameReproducesItsMovesTagsAndComments) {
    const std::string sample = DataFile(std::string("pgn-samples/") + GetParam());
    LoadFileCaptured(sample);
    const int plies = Plies();
    char fen[FEN_FIELDS_ROOM];
    ASSERT_TRUE(FrontBoardFen(fen, sizeof fen));
    // Saving appends, so the two saves need different names. Under one name the file would hold
    // two games, and the next load would read just the first.
    Save("first.pgn");
    const std::string first = read_file("first.pgn");

    const std::string printed = LoadFileCaptured("first.pgn");
    // Only this second load is searched for a complaint: what the writer produced must be
    // readable, whatever the sample itself printed.
    EXPECT_EQ(printed.find("Invalid"), std::string::npos) << printed;
    EXPECT_EQ(Plies(), plies);
    char again[FEN_FIELDS_ROOM];
    ASSERT_TRUE(FrontBoardFen(again, sizeof again));
    EXPECT_STREQ(again, fen);
    Save("second.pgn");
    EXPECT_EQ(read_file("second.pgn"), first);
}

// The sample with the byte order mark is loaded in a test of its own further down.
INSTANTIATE_TEST_SUITE_P(Samples, SampleTest,
                         ::testing::Values("01-comments-nags-variations.pgn",
                                           "03-no-tags-escape-lines.pgn", "04-fen-setup.pgn",
                                           "05-edge-cases.pgn", "06-crlf-only.pgn"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             // Test names may not hold hyphens or dots, so the name is cut at the
                             // first dot and the other signs are dropped: 04-fen-setup.pgn becomes
                             // 04fensetup.
                             std::string name = param_info.param;
                             std::string id;
                             for (char c : name.substr(0, name.find('.')))
                                 if (std::isalnum(static_cast<unsigned char>(c))) id += c;
                             return id;
                         });

TEST_F(PgnTest, SampleWithCommentsLoadsEveryMoveAndComment) {
    LoadFileCaptured(DataFile("pgn-samples/01-comments-nags-variations.pgn"));
    EXPECT_EQ(Plies(), 33);
    EXPECT_STREQ(LoadedTags.white, "Morphy, Paul");
    EXPECT_STREQ(GameComment, "{A comment before the first move.}");
    // Index 5 is Black's third move. Inside braces the semicolon, parentheses and brackets are
    // plain text, and the line break is kept.
    EXPECT_EQ(
        Comment(5),
        "$2 {A weak move\nspread over two lines; it contains ; a semicolon, (parentheses) and "
        "[brackets].}");
    EXPECT_EQ(Comment(32), "; a rest-of-line comment after the mate\n");
    // The game ends in mate after White's 17th move, index 32, so the side to move must stand in
    // check.
    EXPECT_TRUE(InCheck());
}

TEST_F(PgnTest, SampleWithCrLfLineEndsReadsAsTheSameGame) {
    LoadFileCaptured(DataFile("pgn-samples/01-comments-nags-variations.pgn"));
    // The two sample files differ in their line ends, so they are compared through the writer,
    // which gives both the same layout.
    Save("lf.pgn");
    LoadFileCaptured(DataFile("pgn-samples/06-crlf-only.pgn"));
    Save("crlf.pgn");
    // Only the variation, kept verbatim, still holds its carriage return.
    std::string crlf = read_file("crlf.pgn");
    crlf.erase(std::remove(crlf.begin(), crlf.end(), '\r'), crlf.end());
    EXPECT_EQ(crlf, read_file("lf.pgn"));
}

// The mark is skipped at the start of the file only: the game reads whole,
// its tags included; elsewhere the same bytes are no token.
TEST_F(PgnTest, ByteOrderMarkAtTheStartIsSkipped) {
    const std::string printed = LoadFileCaptured(DataFile("pgn-samples/02-bom-crlf.pgn"));
    EXPECT_EQ(printed.find("Invalid"), std::string::npos) << printed;
    EXPECT_EQ(Plies(), 74);
    ASSERT_NE(LoadedTags.event, nullptr);
    EXPECT_STREQ(LoadedTags.event, "BOM at start of file");
    EXPECT_STREQ(LoadedTags.result, "0-1");

    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, \xBF and the 1 of the move number would become a single escape. Either load may run
    // first, and both leave two plies for the check below.
    EXPECT_EQ(FirstLine(Load("\xEF\xBB\xBF"
                             "1. e4 e5 *\n")),
              FirstLine(Load("1. e4 e5 *\n")));
    EXPECT_EQ(Plies(), 2);
    // In the middle of a game the scan stops at the first of the three bytes and names only that
    // one, so e5 is not played.
    EXPECT_EQ(FirstLine(Load("1. e4 \xEF\xBB\xBF"
                             " e5 *\n")),
              "Invalid character \xEF in input stream.\n");
    EXPECT_EQ(Plies(), 1);
    EXPECT_EQ(FirstLine(Load("\xEF\xBB*\n")), "Invalid character \xEF in input stream.\n")
        << "a part of the mark is no mark";
}

// Every game of the collections loads to its end: the moves applied are as
// many as the game's move words, counted here without the scanner.
int CountMoveWords(const std::string& game) {
    std::string body;
    std::istringstream lines(game);
    // Tag lines are recognised by the bracket at their start and left out, so that their values
    // are not counted as moves.
    for (std::string line; std::getline(lines, line);)
        if (line.empty() || line[0] != '[') body += line + "\n";
    int count = 0;
    int depth = 0;
    bool brace = false;
    std::string word;
    // Ends the current word and counts it if it is a move. Leading digits and dots are cut first,
    // so 12.Nf3 counts through Nf3 and 12. alone leaves nothing. Results are compared as whole
    // words, because cutting 1-0 leaves -0; castling written 0-0 leaves the same rest but is no
    // result, so it counts.
    auto finish = [&]() {
        if (word.empty()) return;
        size_t at = 0;
        while (at < word.size() &&
               (std::isdigit(static_cast<unsigned char>(word[at])) || word[at] == '.'))
            ++at;
        const std::string rest = word.substr(at);
        const bool result = word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
        if (!rest.empty() && rest[0] != '$' && !result) ++count;
        word.clear();
    };
    for (char c : body) {
        // Brace text is tested first, so parentheses inside a comment do not change the depth.
        if (brace) {
            brace = c != '}';
        } else if (c == '{') {
            // A comment may follow a move without a blank, as in e4{good}, so the brace has to end
            // the word.
            finish();
            brace = true;
        } else if (c == '(') {
            finish();
            ++depth;
        } else if (c == ')') {
            // No word needs ending here: characters inside a variation are not collected, so the
            // word is still empty.
            --depth;
        } else if (depth == 0) {
            if (std::isspace(static_cast<unsigned char>(c)))
                finish();
            else
                word += c;
        }
    }
    finish();
    return count;
}

class CollectionTest : public PgnTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CollectionTest, EveryGameLoadsToItsLastMove) {
    const std::string all = read_file(DataFile(std::string("games/") + GetParam()));
    ASSERT_FALSE(all.empty());
    int games = 0;
    size_t at = all.find("[Event ");
    while (at != std::string::npos) {
        // A new game is recognised only at the start of a line. The position found is that of the
        // line feed, which stays with the current game, and the next game starts one character
        // later.
        const size_t next = all.find("\n[Event ", at + 1);
        const std::string game =
            all.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
        at = next == std::string::npos ? next : next + 1;
        const std::string printed = Load(game);
        ++games;
        // An assertion, so the loop ends at the first game that differs and prints that game
        // alone, not hundreds of failures.
        ASSERT_EQ(Plies(), CountMoveWords(game))
            << "game " << games << ": " << FirstLine(printed) << game;
    }
    // Guards against passing on too little: a data file cut short, or a split that takes the whole
    // file for one game, would fail here.
    EXPECT_GT(games, 700);
}

INSTANTIATE_TEST_SUITE_P(Games, CollectionTest,
                         ::testing::Values("historical-masters-1749-1941.pgn",
                                           "selfplay-stockfish15.pgn"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             // The file names hold characters a test name may not have, so the
                             // first four letters choose a fixed name.
                             return std::string(param_info.param).substr(0, 4) == "hist"
                                        ? std::string("Historical")
                                        : std::string("Selfplay");
                         });

// ---------------------------------------------------------------------------
// Bad input: a message, the game kept where it must be, no crash.

TEST_F(PgnTest, MissingFileOrDirectoryLeavesTheGameAsItWas) {
    Load("1. e4 e5 2. Nf3 *");
    // On Linux a directory can be opened for reading and fails only at the first read, so it is a
    // separate case from a missing file.
    ASSERT_EQ(mkdir("adir", 0755), 0);
    const char* const names[] = {"missing.pgn", "adir"};
    for (const char* name : names) {
        // Starts as true, so that the false checked below can only have come from the load.
        bool loaded = true;
        const std::string printed = LoadFileCaptured(name, &loaded);
        EXPECT_FALSE(loaded);
        // The whole output is compared, so a board printed after the message would fail too.
        EXPECT_EQ(printed, std::string("Cannot open file ") + name + "\n");
        EXPECT_EQ(Plies(), 3);
    }
}

TEST_F(PgnTest, BinaryDataStopsWithAMessage) {
    std::string data;
    // A fixed start value gives the same bytes on every run, so a failure can be repeated. The
    // unsigned product wraps by definition, and the shift takes higher bits, which vary better
    // than the lowest ones in this kind of generator.
    unsigned state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        data += static_cast<char>(state >> 16);
    }
    for (int round = 0; round < 50; ++round) {
        // Each round starts 997 bytes further on, so the scanner meets the data at a different
        // point. The last offset is 49 * 997 = 48853, which leaves more than 51000 bytes.
        const std::string printed = Load(data.substr(static_cast<size_t>(round) * 997));
        EXPECT_FALSE(printed.empty());
        EXPECT_GE(Plies(), 0);
    }
    // The length 15 is given because a string built from the bare literal would end at the zero
    // byte. Inside the comment the zero byte is dropped, giving {ab}; outside it is an invalid
    // character, reached only after e5 has been played.
    const std::string nul = Load(std::string("1. e4 {a\0b} e5 ", 15) + std::string("\0", 1));
    EXPECT_EQ(Plies(), 2);
    EXPECT_EQ(Comment(0), "{ab}");
    EXPECT_NE(nul.find("Invalid character"), std::string::npos);
}

struct LongLineCase {
    const char* name;
    std::string prefix;
    char filler;
    std::string suffix;
    int plies;
    // Only the start of the output is compared, since a refused token is followed by a long run of
    // filler. A single line feed stands for a silent load, where the board comes first.
    const char* messageStart;
};
void PrintTo(const LongLineCase& c, std::ostream* os) {
    *os << c.name;
}

class LongLineTest : public PgnTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, MegabyteLinesAreReadOrRefusedWhole) {
    const LongLineCase& c = GetParam();
    // The filler is 1,048,576 characters, all on one line between the prefix and the suffix. The
    // moves in the suffix show whether the scanner found its way out of the long token.
    const std::string text = c.prefix + std::string(1 << 20, c.filler) + c.suffix;
    const std::string printed = Load(text);
    EXPECT_EQ(Plies(), c.plies);
    EXPECT_EQ(printed.substr(0, std::strlen(c.messageStart)), c.messageStart);
    EXPECT_LT(printed.size(), 70000u) << "a refused token is shown only in part";
}

// Comments, blanks, glyphs and tag values may be of this length, and the moves after them still
// load. A move or a tag name has a limit, so those two cases stop with a message and keep just the
// plies played before it.
INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    ::testing::Values(
        LongLineCase{"Comment", "1. e4 {", 'x', "} e5 *", 2, "\n"},
        LongLineCase{"RestOfLineComment", "1. e4 ;", 'x', "\ne5 *", 2, "\n"},
        LongLineCase{"Variation", "1. e4 (", 'x', ") e5 *", 2, "\n"},
        LongLineCase{"Blanks", "1. e4", ' ', "e5 *", 2, "\n"},
        LongLineCase{"EscapeLine", "%", 'x', "\n1. e4 *", 1, "\n"},
        LongLineCase{"TagValue", "[Event \"", 'x', "\"]\n1. e4 *", 1, "\n"},
        LongLineCase{"MoveToken", "1. e4 N", 'x', " *", 1, "Error: move too long: Nxxxx"},
        LongLineCase{"TagName", "[T", 'x', " \"v\"]\n1. e4 *", 0, "Error, tagname too long: Txxx"},
        LongLineCase{"Glyph", "1. e4 $", '1', " e5 *", 2, "\n"}),
    [](const ::testing::TestParamInfo<LongLineCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(PgnTest, LongCommentAndTagAreKeptWhole) {
    Load("[Event \"" + std::string(300000, 'e') + "\"]\n1. e4 {" + std::string(500000, 'c') +
         "} *");
    ASSERT_NE(LoadedTags.event, nullptr);
    EXPECT_EQ(std::strlen(LoadedTags.event), 300000u);
    // The 500000 characters and the two braces, which are stored with the text.
    EXPECT_EQ(Comment(0).size(), 500002u);
    Save("out.pgn");
    Load(read_file("out.pgn"));
    EXPECT_EQ(std::strlen(LoadedTags.event), 300000u);
    EXPECT_EQ(Comment(0).size(), 500002u);
}

TEST_F(PgnTest, HistoryFullStopsTheLoad) {
    std::string moves;
    const char* const cycle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    // Ten moves more than the history holds, so the limit is reached while there is still text to
    // read. The scanner does not need move numbers.
    for (int i = 0; i < MAX_HISTORY + 10; ++i)
        moves += std::string(cycle[i % 4]) + " ";
    const std::string printed = Load(moves);
    // The moves that fit are kept. Saved and loaded again, the game fills the history exactly and
    // loses nothing.
    EXPECT_EQ(Plies(), MAX_HISTORY);
    EXPECT_EQ(FirstLine(printed), std::string(HISTORY_FULL_MESSAGE) + "\n");
    Save("out.pgn");
    Load(read_file("out.pgn"));
    EXPECT_EQ(Plies(), MAX_HISTORY);
}

// ---------------------------------------------------------------------------
// The position the adapter is given after a load

TEST_F(PgnTest, SetboardLineIsTheLoadedPosition) {
    Load("1. e4 c5 2. e5 d5 *");
    char line[SETBOARD_LINE_ROOM];
    ASSERT_TRUE(SetboardLine(line, sizeof line, " bm 1; id 1;"));
    // Black's d7-d5 passed the white pawn on e5, so the en passant field is d6. The text given by
    // the caller follows the four fields unchanged.
    EXPECT_STREQ(line,
                 "setboard rnbqkbnr/pp2pppp/8/2ppP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 bm 1; id 1;");
    ResetFrontBoard();
    ASSERT_TRUE(SetboardLine(line, sizeof line, " bm 1; id 1;"));
    EXPECT_STREQ(line, "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm 1; id 1;");
    // The full line has 73 characters: 9 for the command, 52 for the position and 12 for the
    // ending. It does not fit in 64 bytes and must be refused, not cut.
    EXPECT_FALSE(SetboardLine(line, 64, " bm 1; id 1;"));
}

TEST_F(PgnTest, SetboardLineRefusesAPositionTheAdapterCannotTake) {
    // Positions the front end's reader takes: the side not to move in check,
    // a pawn on the last rank.
    char line[SETBOARD_LINE_ROOM];
    // The rook on e7 checks the king on e8 although White is to move, a position no legal game can
    // reach.
    Load("[FEN \"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1\"]\n*");
    ASSERT_NE(OtherTagsText, nullptr) << "the position was set up";
    EXPECT_FALSE(SetboardLine(line, sizeof line, " bm 1; id 1;"));
    // A refusal also empties the buffer, so a caller that goes on to read it finds no old or
    // partial line.
    EXPECT_STREQ(line, "");
    Load("[FEN \"4k2P/8/8/8/8/8/8/4K3 w - - 0 1\"]\n*");
    ASSERT_NE(OtherTagsText, nullptr);
    EXPECT_FALSE(SetboardLine(line, sizeof line, " bm 1; id 1;"));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// The console commands that save and load

class PgnCommandTest : public PgnTest {
  protected:
    void SetUp() override {
        // The override replaces the base version, so the scratch directory and the fresh game
        // depend on this call. The flags and the pending go are globals that an earlier command
        // test may have left set.
        PgnTest::SetUp();
        FrontFlags = 0;
        AutoGoPending = false;
    }
};

TEST_F(PgnCommandTest, PgnsaveNeedsAFileName) {
    EXPECT_EQ(interpret_captured("pgnsave"), "Invalid filename.\n");
    EXPECT_STREQ(last_result().send, "");
    // The scratch directory starts out empty, so an empty list shows that no file was made under
    // any name.
    EXPECT_EQ(test_support::list_dir("."), std::vector<std::string>{});
}

TEST_F(PgnCommandTest, PgnsaveWritesTheGamePlayed) {
    interpret_captured("e4");
    interpret_captured("e5");
    // Everything after the command is the file name, blanks included.
    EXPECT_EQ(interpret_captured("pgnsave my game.pgn"), "");
    EXPECT_STREQ(last_result().send, "");
    const std::string text = read_file("my game.pgn");
    EXPECT_NE(text.find("\n\n1. e4 e5 *\n\n"), std::string::npos) << text;
}

TEST_F(PgnCommandTest, PgnloadGivesTheAdapterTheLoadedPosition) {
    write_file("g.pgn", "[Event \"E\"]\n\n1. e4 c5 2. Nf3 {Sicilian} *\n");
    interpret_captured("pgnload g.pgn");
    // The position after all three plies is sent, with Black to move. The moves themselves stay
    // with the front end.
    EXPECT_STREQ(last_result().send,
                 "setboard rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - bm 1; id 1;");
    EXPECT_TRUE(AutoGoPending);
    EXPECT_TRUE(PromptResync);
    EXPECT_EQ(Plies(), 3) << "the game stays for saving";
    EXPECT_STREQ(LoadedTags.event, "E");
    EXPECT_EQ(test_support::list_dir("."), std::vector<std::string>{"g.pgn"})
        << "no temporary file";
}

TEST_F(PgnCommandTest, PgnloadOfAMissingFileSendsNothingAndKeepsTheGame) {
    interpret_captured("d4");
    // The message is the entire output. With nothing sent and no go pending, the adapter and the
    // console both stay at the position after d4.
    EXPECT_EQ(interpret_captured("pgnload nothing.pgn"), "Cannot open file nothing.pgn\n");
    EXPECT_STREQ(last_result().send, "");
    EXPECT_FALSE(AutoGoPending);
    EXPECT_EQ(Plies(), 1);
}

// The adapter keeps the earlier game, and so must the console.
TEST_F(PgnCommandTest, PgnloadOfAPositionTheAdapterCannotTakeIsRefusedAndKeepsTheGame) {
    interpret_captured("d4");
    const std::string before = BoardFen();
    // The front end's own FEN reader accepts both positions, so the refusal comes later, when the
    // game has already been replaced. The first has the side not to move in check, the second has
    // nine white pawns.
    for (const char* fen :
         {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1"}) {
        write_file("g.pgn", std::string("[FEN \"") + fen + "\"]\n\n*\n");
        const std::string printed = interpret_captured("pgnload g.pgn");
        EXPECT_NE(printed.find("Board is wrong!\n"), std::string::npos) << printed;
        EXPECT_STREQ(last_result().send, "");
        // The mark of the refusal must be cleared again, or it would carry over into later
        // commands.
        EXPECT_FALSE(FlagSet(PositionRejected));
        EXPECT_EQ(Plies(), 1) << fen;
        // The ply count alone would not show that the pieces are back in place, so the board is
        // compared as well.
        EXPECT_EQ(BoardFen(), before) << fen;
    }
}

TEST_F(PgnCommandTest, RemoveAppendsTheGameToGameLog) {
    interpret_captured("e4");
    interpret_captured("e5");
    interpret_captured("Nf3");
    // Takes back two plies, one for each side, so of e4 e5 Nf3 only e4 is left.
    interpret_captured("remove");
    EXPECT_STREQ(last_result().send, "remove");
    EXPECT_EQ(Plies(), 1);
    interpret_captured("remove"); // one move left: taken back, saved again
    EXPECT_EQ(Plies(), 0);
    EXPECT_EQ(interpret_captured("remove"), "No moves to undo! ");
    const std::string log = read_file("game.log");
    // The log begins with a header at position 0, so the search from 1 finds the second one.
    // Exactly two must exist, one for each remove that took something back.
    const size_t second = log.find("[Event", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(log.find("[Event", second + 1), std::string::npos)
        << "nothing saved on an empty history";
    // What is logged is the game as it stands after the moves are taken back: first e4 alone, then
    // a game with no moves, which is only its result.
    EXPECT_NE(log.find("\n\n1. e4 *\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n\n*\n\n"), std::string::npos) << log;
}

} // namespace
