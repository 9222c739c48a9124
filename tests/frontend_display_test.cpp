// The front end's text pictures: the board diagram, move lists with
// exchange values, the game listing and the "show" sub-commands, compared
// character for character.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/move_input.h"

using namespace frontend;

namespace {

// Shared by the start-position tests. Each rank line is 17 characters, with a space after every
// square, the last included, and then the newline; the offsets in the substr checks below rest on
// that width.
const std::string START_DIAGRAM = "\n"
                                  "white  KQkq\n"
                                  "r n b q k b n r \n"
                                  "p p p p p p p p \n"
                                  ". . . . . . . . \n"
                                  ". . . . . . . . \n"
                                  ". . . . . . . . \n"
                                  ". . . . . . . . \n"
                                  "P P P P P P P P \n"
                                  "R N B Q K B N R \n"
                                  "\n";

// The front end keeps its board, flags, log stream and game history in globals, so each test
// starts by putting them back. The tables are set up once per suite, before the first SetUp needs
// them.
class DisplayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
    void SetUp() override {
        FrontFlags = 0;
        ResetLogStream();
        ResetFrontBoard();
    }
    void TearDown() override { ResetLogStream(); }

    // ASSERT_TRUE leaves only this helper when the FEN is refused. The calling test is marked
    // failed but runs on with whatever board it has.
    void Setup(const char* fen) { ASSERT_TRUE(SetFrontBoardFromFen(fen)) << fen; }

    // Plays a move given as SAN and records its text, as the console does.
    void Play(const char* san) {
        FrontMove* m = ParseMove(san);
        ASSERT_NE(m, nullptr) << san;
        // SAN describes a move in the position it is made from, so the text is built before
        // ApplyMove changes the board.
        const std::string text = SanText(*m, 1);
        FrontMove played = *m;
        ASSERT_TRUE(ApplyMove(Board.sideToMove, played)) << san;
        // This comes after ApplyMove because HistoryIndex then names the entry of the move just
        // played. The listing tests read the text back through DisplayGame.
        std::snprintf(GameHistory[HistoryIndex].san, sizeof GameHistory[HistoryIndex].san, "%s",
                      text.c_str());
    }
};

// Takes a plain function, so it suits the display calls without arguments. Google Test allows one
// stdout capture at a time, so the action must not start its own.
std::string Captured(void (*action)()) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

std::string Show(const char* arg, int computerRating = 0, int opponentRating = 0) {
    ::testing::internal::CaptureStdout();
    ShowCommand(arg, computerRating, opponentRating);
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(DisplayTest, StartPositionDiagram) {
    EXPECT_EQ(Captured(DisplayBoard), START_DIAGRAM);
}

TEST_F(DisplayTest, StatusLineShowsSideRightsAndEnPassant) {
    Play("e4");
    const std::string after = Captured(DisplayBoard);
    // The first 17 characters are the newline, the 15 of "black  KQkq  e3" and another newline.
    // The square e3 is shown although no black pawn could capture there.
    EXPECT_EQ(after.substr(0, 17), "\nblack  KQkq  e3\n");
    // Skips the status part and four rank lines of 17 characters, for ranks 8 to 5, and so lands
    // on rank 4.
    EXPECT_EQ(after.substr(17 + 17 * 4, 16), ". . . . P . . . ");
    Setup("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // Without castling rights the two spaces after the side remain.
    EXPECT_EQ(Captured(DisplayBoard).substr(0, 9), "\nwhite  \n");
    Setup("r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1");
    const std::string rights = Captured(DisplayBoard);
    EXPECT_EQ(rights.substr(0, 11), "\nblack  Kq\n");
    EXPECT_EQ(rights.substr(11, 16), "r . . . k . . . ");
    EXPECT_EQ(rights.substr(11 + 17 * 7, 16), ". . . . K . . R ");
}

TEST_F(DisplayTest, DiagramFollowsTheLogStream) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    LogStream = log;
    EXPECT_EQ(Captured(DisplayBoard), "");
    // A stream that was written must be repositioned before it is read; this also flushes the
    // diagram and goes back to its start.
    std::rewind(log);
    std::string written;
    // An int holds EOF apart from every byte value, which a char could not.
    for (int c; (c = std::fgetc(log)) != EOF;)
        written += static_cast<char>(c);
    std::fclose(log);
    ResetLogStream();
    EXPECT_EQ(written, START_DIAGRAM);
}

TEST_F(DisplayTest, ShowMovesListsFiveAnEntryLineWithTheCount) {
    // A move is right-aligned in five columns, then come a space, the value in at least three
    // columns and a tab. A newline follows every fifth entry and another ends the list, so 20
    // entries leave a blank line before the count.
    const std::string expected = "  Na3   0\t  Nc3   0\t  Nf3   0\t  Nh3   0\t   a3   0\t\n"
                                 "   b3   0\t   c3   0\t   d3   0\t   e3   0\t   f3   0\t\n"
                                 "   g3   0\t   h3   0\t   a4   0\t   b4   0\t   c4   0\t\n"
                                 "   d4   0\t   e4   0\t   f4   0\t   g4   0\t   h4   0\t\n"
                                 "\n"
                                 "No. of moves generated = 20\n";
    EXPECT_EQ(Show("moves"), expected);
}

TEST_F(DisplayTest, ShowMovesIncludesIllegalMovesShowNoncaptureDoesNot) {
    Setup("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1"); // the knight is pinned
    EXPECT_EQ(Show("moves"), "  Nc1   0\t  Ng1   0\t  Nc3   0\t  Ng3   0\t  Nd4   0\t\n"
                             "  Nf4   0\t  Kd1   0\t  Kf1   0\t  Kd2   0\t  Kf2   0\t\n"
                             "\n"
                             "No. of moves generated = 10\n");
    // Only the four king moves remain, in the reverse of the order above. The comparison fixes the
    // order as well as the set of moves.
    EXPECT_EQ(Show("noncapture"), "  Kf2   0\t  Kd2   0\t  Kf1   0\t  Kd1   0\t\n"
                                  "No. of moves generated = 4\n");
}

TEST_F(DisplayTest, ShowCaptureGivesExchangeValues) {
    Setup("4k3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1");
    // On exd5 White wins a pawn, loses one to cxd5 and wins another with Qxd5: 100 - 100 + 100 =
    // 100. Qxd5 loses the queen to the c6 pawn, hence the negative value. The worse capture comes
    // first, so the list is not sorted by value.
    EXPECT_EQ(Show("capture"), " Qxd5 -900\t exd5 100\t\nNo. of moves generated = 2\n");
}

TEST_F(DisplayTest, ShowEscape) {
    // White is not in check, so the list is empty and only its closing newline precedes the count.
    EXPECT_EQ(Show("escape"), "\nNo. of moves generated = 0\n");
    Setup("4r2k/8/8/8/8/8/8/4K3 w - - 0 1");
    // Ke2 is missing because the king would still stand on the rook's file.
    EXPECT_EQ(Show("escape"),
              "  Kd1   0\t  Kf1   0\t  Kd2   0\t  Kf2   0\t\nNo. of moves generated = 4\n");
}

TEST_F(DisplayTest, ShowSubCommandsMatchWholeWordsOnly) {
    struct Case {
        const char* arg;
        std::string output;
    };
    // Only the first word counts, and it must match exactly: "boards", "boar" and "Board" are all
    // refused. No case changes the position, so they can share one board.
    const Case cases[] = {
        {"board", START_DIAGRAM},
        {"board and more", START_DIAGRAM},
        {"rating", "My rating = 2100\nOpponent rating = -5\n"},
        {"eval", "'show eval/score' not currently supported\n"},
        {"score", "'show eval/score' not currently supported\n"},
        {"pin", "'show pin' not currently supported\n"},
        {"time", ""},
        {"", "Missing show option (see help show)\n"},
        {"boards", "Incorrect show option: boards (see help show)\n"},
        {"Board", "Incorrect show option: Board (see help show)\n"},
        {"boar", "Incorrect show option: boar (see help show)\n"},
        {"nonsense", "Incorrect show option: nonsense (see help show)\n"},
        {"game", ""}, // no move played yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(c.arg, 2100, -5), c.output) << "show " << c.arg;
    // A null argument prints nothing, unlike the empty string, which brings the message about a
    // missing option.
    EXPECT_EQ(Show(nullptr), "");
}

TEST_F(DisplayTest, GameListingInTwoColumns) {
    EXPECT_EQ(Captured(DisplayGame), "");
    Play("e4");
    // The pieces are the number, White's move padded to seven, a space and Black's column, also
    // seven wide and filled with blanks while Black has not replied.
    const std::string afterE4 = "      White   Black\n"
                                "  1.  "
                                "e4     "
                                " "
                                "       "
                                "\n"
                                "\n";
    EXPECT_EQ(Captured(DisplayGame), afterE4);
    Play("e5");
    Play("Nf3");
    EXPECT_EQ(Captured(DisplayGame), "      White   Black\n"
                                     "  1.  e4      e5     \n"
                                     "  2.  Nf3            \n"
                                     "\n");
    // Taken-back moves are not listed.
    RetractMove(Board.sideToMove, GameHistory[HistoryIndex].move);
    // Both arguments are read afresh: the first call took back Nf3, so this one takes back e5 and
    // leaves e4 alone.
    RetractMove(Board.sideToMove, GameHistory[HistoryIndex].move);
    EXPECT_EQ(Captured(DisplayGame), afterE4);
    EXPECT_EQ(Show("game"), afterE4);
}

TEST_F(DisplayTest, GameSetUpWithBlackToMoveStartsInTheBlackColumn) {
    Setup("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    Play("e5");
    // White's column stays blank in the first row, and Nf3 opens row 2.
    EXPECT_EQ(Captured(DisplayGame), "      White   Black\n"
                                     "  1.          e5     \n"
                                     "\n");
    Play("Nf3");
    Play("Nc6");
    Play("Bb5");
    EXPECT_EQ(Captured(DisplayGame), "      White   Black\n"
                                     "  1.          e5     \n"
                                     "  2.  Nf3     Nc6    \n"
                                     "  3.  Bb5            \n"
                                     "\n");
}

TEST_F(DisplayTest, MoveListOfAnEmptyListIsOneEmptyLine) {
    // The moves of ply 1 end where those of ply 2 start, so equal starts make an empty list.
    PlyStart[2] = PlyStart[1];
    ::testing::internal::CaptureStdout();
    DisplayMoveList(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");
}

} // namespace

// ---------------------------------------------------------------------------
// Board styles and orientation; the FEN line.

namespace {

// Style and orientation outlast a single test, and the other tests expect the plain board with
// White at the bottom.
class BoardStyleTest : public DisplayTest {
  protected:
    void TearDown() override {
        SetBoardStyle(BoardStyle::PLAIN);
        // FlipBoard turns the board and returns true when Black is now at the bottom. From the
        // normal view the first call returns true and the second turns it back; from the turned
        // view the first returns false and is enough.
        if (FlipBoard()) FlipBoard(); // back to White at the bottom
        DisplayTest::TearDown();
    }
};

TEST_F(BoardStyleTest, StylesAndOrientation) {
    Setup("4k3/8/8/8/8/8/P7/4K2R w K - 0 1");
    const std::string plain = Captured(DisplayBoard);
    SetBoardStyle(BoardStyle::COORDINATES);
    EXPECT_EQ(Captured(DisplayBoard), "\nwhite  K\n"
                                      "8 . . . . k . . . \n"
                                      "7 . . . . . . . . \n"
                                      "6 . . . . . . . . \n"
                                      "5 . . . . . . . . \n"
                                      "4 . . . . . . . . \n"
                                      "3 . . . . . . . . \n"
                                      "2 P . . . . . . . \n"
                                      "1 . . . . K . . R \n"
                                      "  a b c d e f g h \n\n");
    EXPECT_TRUE(FlipBoard());
    // Turning reverses files as well as ranks: the h1 rook comes first in the top row and the a2
    // pawn last in the second.
    EXPECT_EQ(Captured(DisplayBoard), "\nwhite  K\n"
                                      "1 R . . K . . . . \n"
                                      "2 . . . . . . . P \n"
                                      "3 . . . . . . . . \n"
                                      "4 . . . . . . . . \n"
                                      "5 . . . . . . . . \n"
                                      "6 . . . . . . . . \n"
                                      "7 . . . . . . . . \n"
                                      "8 . . . k . . . . \n"
                                      "  h g f e d c b a \n\n");
    // Figures, and never an escape code when the board does not go to a
    // terminal (here a capture file).
    SetBoardStyle(BoardStyle::FIGURES);
    const std::string figures = Captured(DisplayBoard);
    EXPECT_EQ(figures.find('\033'), std::string::npos) << figures;
    // The escapes are the white rook and king, and below the black king.
    EXPECT_NE(figures.find("1 \u2656 . . \u2654 . . . . \n"), std::string::npos) << figures;
    EXPECT_NE(figures.find("8 . . . \u265A . . . . \n"), std::string::npos) << figures;
    SetBoardStyle(BoardStyle::PLAIN);
    const std::string turned = Captured(DisplayBoard);
    // A turned board keeps its coordinates even in the plain style, which shows none with White at
    // the bottom.
    EXPECT_NE(turned.find("\n1 R . . K . . . . \n"), std::string::npos) << turned;
    EXPECT_NE(turned.find("\n  h g f e d c b a \n"), std::string::npos) << turned;
    EXPECT_FALSE(FlipBoard());
    EXPECT_EQ(Captured(DisplayBoard), plain) << "the plain board as before";
}

TEST_F(DisplayTest, FenCountsOnFromTheStart) {
    EXPECT_EQ(Show("fen"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
    Play("e4");
    Play("e5");
    Play("Nf3");
    // Nf3 is one half-move after the last pawn move, giving clock 1, and Black's e5 has raised the
    // move number to 2.
    EXPECT_EQ(Show("fen"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\n");
    Play("Nc6");
    Play("Bb5");
    EXPECT_EQ(Show("fen"), "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3\n");
    Play("Nd4");
    EXPECT_EQ(Show("fen"), "r1bqkbnr/pppp1ppp/8/1B2p3/3nP3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n");
    Play("Nxd4"); // a capture starts the count again
    // The move number stays 4, since it rises only after Black's move.
    EXPECT_EQ(Show("fen"), "r1bqkbnr/pppp1ppp/8/1B2p3/3NP3/8/PPPP1PPP/RNBQK2R b KQkq - 0 4\n");
}

} // namespace
