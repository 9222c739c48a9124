// The game as the console saves it, from strings: the result of a game the
// board has ended (mate by either side, stalemate, the draws), the start
// position of a game that did not begin at the standard one, and the limit
// of taking moves back after a loaded game.
#include "tests/support/files.h"
#include "tests/support/frontend_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "frontend/pgn.h"

using namespace frontend;

namespace {

using test_support::interpret_captured;
using test_support::read_file;
using test_support::write_file;

class SavedGameTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }

    void SetUp() override {
        ASSERT_TRUE(test_support::enter_scratch_dir(work_, "saved"));
        FrontFlags = 0;
        ResetLogStream();
        interpret_captured("new");
        // Both sides' moves typed at the console.
        interpret_captured("force");
        AutoGoPending = false;
    }

    void TearDown() override { ASSERT_TRUE(test_support::leave_scratch_dir(work_)); }

    // Plays the moves; fails the test on one the console refuses.
    static void Play(const std::vector<std::string>& moves) {
        for (const std::string& move : moves) {
            const std::string printed = interpret_captured(move);
            ASSERT_EQ(printed.find("Invalid move"), std::string::npos) << move << "\n" << printed;
        }
    }

    // The game pgnsave writes, from its header to its end.
    static std::string Saved() {
        std::remove("saved.pgn");
        interpret_captured("pgnsave saved.pgn");
        return read_file("saved.pgn");
    }

    static std::string BoardFen() {
        char fen[FEN_FIELDS_ROOM];
        return FrontBoardFen(fen, sizeof fen) ? fen : "";
    }

    test_support::WorkingDir work_;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------
// The result

struct EndCase {
    const char* name;
    const char* setboard; // "" for the standard start
    std::vector<std::string> moves;
    const char* result; // as written after the moves: its comment, then the result
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class GameEndTest : public SavedGameTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GameEndTest, SavedWithTheResultInTheTagAndAfterTheMoves) {
    const EndCase& c = GetParam();
    if (c.setboard[0] != '\0') {
        const std::string printed = interpret_captured(std::string("setboard ") + c.setboard);
        ASSERT_EQ(printed, "") << printed;
    }
    Play(c.moves);
    const std::string text = Saved();
    const std::string result = c.result;
    const std::string tag = result.substr(result.rfind(' ') + 1);
    EXPECT_TRUE(Has(text, "[Result \"" + tag + "\"]\n")) << text;
    EXPECT_TRUE(Has(text, " " + result + "\n\n") || Has(text, "\n" + result + "\n\n")) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GameEndTest,
    ::testing::Values(
        EndCase{"BlackMates", "", {"f3", "e5", "g4", "Qh4#"}, "{Black mates} 0-1"},
        EndCase{"WhiteMates",
                "",
                {"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "Qxf7#"},
                "{White mates} 1-0"},
        EndCase{
            "MateFromASetUpPosition", "4k3/8/4K3/8/8/8/8/7R w - -", {"Rh8#"}, "{White mates} 1-0"},
        EndCase{"StalemateByAMove", "7k/8/8/5Q2/8/8/8/6K1 w - -", {"Qf7"}, "{Stalemate} 1/2-1/2"},
        EndCase{"StalematePositionLoaded", "7k/5Q2/6K1/8/8/8/8/8 b - -", {}, "{Stalemate} 1/2-1/2"},
        EndCase{"BareKingsLoaded",
                "8/8/4k3/8/8/4K3/8/8 w - -",
                {},
                "{Draw by insufficient material} 1/2-1/2"},
        EndCase{"BishopsOnOneColourLoaded",
                "8/8/4kb2/8/8/3KB3/8/8 w - -",
                {},
                "{Draw by insufficient material} 1/2-1/2"},
        EndCase{"LastPawnTaken",
                "8/8/8/4p3/3K4/8/8/7k w - -",
                {"Kxe5"},
                "{Draw by insufficient material} 1/2-1/2"},
        EndCase{"ThirdRepetition",
                "",
                {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"},
                "{Draw by repetition} 1/2-1/2"},
        EndCase{"TwoRepetitionsGoOn", "", {"Nf3", "Nf6", "Ng1", "Ng8"}, "*"},
        EndCase{"BishopsOnTwoColoursGoOn", "8/8/4kb2/8/8/4KB2/8/8 w - -", {}, "*"},
        EndCase{"KnightAndBishopGoOn", "8/8/4k3/8/8/3KBN2/8/8 w - -", {}, "*"},
        EndCase{"GameInProgress", "", {"e4", "e5"}, "*"}),
    [](const ::testing::TestParamInfo<EndCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The first legal move (coordinate text) after which the position has not
// stood on the board before and the game goes on; "" when there is none.
std::string FreshMove(std::vector<std::string>& seen) {
    ReadMoveText(nullptr);
    const int end = PlyStart[2];
    for (int i = PlyStart[1]; i < end; ++i) {
        FrontMove move = MoveStack[i];
        const std::string text = CoordinateText(move);
        const int mover = Board.sideToMove;
        if (!ApplyMove(mover, move)) return "";
        char fen[FEN_FIELDS_ROOM];
        FrontBoardFen(fen, sizeof fen);
        const bool fresh = std::find(seen.begin(), seen.end(), fen) == seen.end();
        RetractMove(1 - mover, move);
        if (fresh) {
            seen.push_back(fen);
            return text;
        }
    }
    return "";
}

TEST_F(SavedGameTest, FiftyMovesWithoutCaptureOrPawnMoveDraw) {
    ASSERT_EQ(interpret_captured("setboard 8/8/4k3/8/8/4K3/8/R7 w - -"), "");
    std::vector<std::string> seen{BoardFen()};
    for (int ply = 0; ply < 100; ++ply) {
        if (ply == 99) {
            EXPECT_TRUE(Has(Saved(), "[Result \"*\"]")) << "ply 99 goes on";
        }
        const std::string move = FreshMove(seen);
        ASSERT_NE(move, "") << ply;
        Play({move});
    }
    EXPECT_TRUE(Has(Saved(), " {Draw by fifty-move rule} 1/2-1/2\n\n")) << Saved();
}

// A result typed with "result" and a result read from a file stay as given.
TEST_F(SavedGameTest, AGivenResultIsKept) {
    Play({"f3", "e5", "g4", "Qh4#"});
    SavePgn("given.pgn", "1-0 {time}");
    EXPECT_TRUE(Has(read_file("given.pgn"), "[Result \"1-0\"]")) << read_file("given.pgn");
    write_file("loaded.pgn", "[Result \"1/2-1/2\"]\n\n1. f3 e5 2. g4 Qh4# 1/2-1/2\n");
    interpret_captured("pgnload loaded.pgn");
    EXPECT_TRUE(Has(Saved(), "\n\n1. f3 e5 2. g4 Qh4# 1/2-1/2\n\n"));
}

// The words given with a result become one comment before it, where a
// reader keeps it as part of the game.
TEST_F(SavedGameTest, AGivenResultsWordsAreACommentBeforeIt) {
    Play({"e4"});
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"1-0", "1. e4 1-0\n\n"},
                 {"1-0 {White resigns}", "1. e4 {White resigns} 1-0\n\n"},
                 {"0-1 Black wins on time", "1. e4 {Black wins on time} 0-1\n\n"},
                 {"1/2-1/2 {agreed} } at last", "1. e4 {agreed  at last} 1/2-1/2\n\n"}};
    for (const auto& c : cases) {
        std::remove("given.pgn");
        SavePgn("given.pgn", c.given);
        const std::string text = read_file("given.pgn");
        EXPECT_TRUE(Has(text, std::string("\n\n") + c.written)) << c.given << "\n" << text;
    }
}

// ---------------------------------------------------------------------------
// The start position

TEST_F(SavedGameTest, SetboardGameNamesItsStartPosition) {
    ASSERT_EQ(interpret_captured("setboard r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 17"), "");
    Play({"O-O", "O-O-O", "Rf7"});
    const std::string text = Saved();
    EXPECT_TRUE(Has(text, "[Result \"*\"]\n[SetUp \"1\"]\n"
                          "[FEN \"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 17\"]\n\n"
                          "17... O-O 18. O-O-O Rf7 *\n\n"))
        << text;

    // Read back, it is the same game.
    const std::string end = BoardFen();
    interpret_captured("pgnload saved.pgn");
    EXPECT_EQ(HistoryIndex, 2);
    EXPECT_EQ(BoardFen(), end);
    const std::string again = Saved();
    EXPECT_EQ(again.substr(again.find("[Round")), text.substr(text.find("[Round")));
}

TEST_F(SavedGameTest, EpdloadGameNamesItsStartPosition) {
    write_file("p.epd", "4k3/8/8/8/8/8/4P3/4K3 w - - bm e4; id \"p\";\n");
    interpret_captured("epdload p.epd");
    Play({"e4", "Kd7"});
    const std::string text = Saved();
    EXPECT_TRUE(Has(text, "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n"
                          "1. e4 Kd7 *\n\n"))
        << text;
}

TEST_F(SavedGameTest, StandardStartHasNoSetUp) {
    Play({"e4"});
    EXPECT_FALSE(Has(Saved(), "SetUp"));
    interpret_captured("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Play({"d4"});
    EXPECT_FALSE(Has(Saved(), "SetUp")) << "the standard position typed";
}

// A loaded game keeps its own FEN tag, written once, and its move number.
TEST_F(SavedGameTest, LoadedFenTagIsKeptAndNotRepeated) {
    write_file("in.pgn", "[SetUp \"1\"]\n[FEN \"rnbqkbnr/ppp1pppp/8/8/3pP3/5N2/PPPP1PPP/RNBQKB1R "
                         "b KQkq e3 0 3\"]\n\n3... dxe3 4. dxe3 *\n");
    interpret_captured("pgnload in.pgn");
    Play({"Qxd1+"});
    const std::string text = Saved();
    EXPECT_EQ(text.find("[FEN"), text.rfind("[FEN")) << text;
    EXPECT_EQ(text.find("[SetUp"), text.rfind("[SetUp")) << text;
    EXPECT_TRUE(Has(text, "\n\n3... dxe3 4. dxe3 Qxd1+ *\n\n")) << text;
}

// ---------------------------------------------------------------------------
// Taking back after a loaded game: the engine was given its last position
// alone, so no take-back goes below it.

TEST_F(SavedGameTest, UndoStopsAtTheLoadedPosition) {
    write_file("g.pgn", "1. e4 c5 2. Nf3 *\n");
    interpret_captured("pgnload g.pgn");
    const std::string loaded = BoardFen();
    EXPECT_EQ(interpret_captured("undo").rfind("No moves to undo! ", 0), 0u);
    EXPECT_STREQ(test_support::last_result().send, "force\nundo");
    EXPECT_EQ(HistoryIndex, 2);
    EXPECT_EQ(BoardFen(), loaded);
    Play({"Nc6", "d4"});
    interpret_captured("undo");
    interpret_captured("undo");
    EXPECT_EQ(BoardFen(), loaded);
    EXPECT_EQ(interpret_captured("undo").rfind("No moves to undo! ", 0), 0u);
    EXPECT_EQ(HistoryIndex, 2);
    EXPECT_EQ(interpret_captured("remove"), "No moves to undo! ");
    Play({"Nc6"});
    EXPECT_EQ(interpret_captured("remove"), "No moves to undo! ")
        << "the engine takes back two moves or none";
    EXPECT_EQ(HistoryIndex, 3);
    Play({"d4"});
    interpret_captured("remove");
    EXPECT_EQ(BoardFen(), loaded);
    // The whole game is still saved.
    EXPECT_TRUE(Has(Saved(), "\n\n1. e4 c5 2. Nf3 *\n\n"));
}

// A new game, a position typed or one refused keep or lift the limit as the
// engine's game goes.
TEST_F(SavedGameTest, TheLimitFollowsTheEnginesGame) {
    write_file("g.pgn", "1. e4 c5 *\n");
    interpret_captured("pgnload g.pgn");
    write_file("bad.epd", "4k3/4R3/8/8/8/8/8/4K3 w - -\n");
    EXPECT_NE(interpret_captured("epdload bad.epd").find("Board is wrong!"), std::string::npos);
    EXPECT_EQ(interpret_captured("undo").rfind("No moves to undo! ", 0), 0u)
        << "the loaded game goes on";
    EXPECT_EQ(HistoryIndex, 1);
    interpret_captured("new");
    interpret_captured("force");
    Play({"d4", "d5"});
    interpret_captured("undo");
    interpret_captured("undo");
    EXPECT_EQ(HistoryIndex, -1);
    interpret_captured("pgnload g.pgn");
    interpret_captured("setboard 4k3/8/8/8/8/8/8/4K2R w K -");
    Play({"O-O"});
    interpret_captured("undo");
    EXPECT_EQ(HistoryIndex, -1) << "a typed position lifts the limit";
}

} // namespace
