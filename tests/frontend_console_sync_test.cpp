// The console and the adapter keep one game: every move the console accepts,
// however it was typed (annotations, check signs, "e.p.", promotions,
// castling, "usermove"), is passed on as a move the adapter reads, and after
// it both boards hold the same position. The adapter's side is played here
// with its own library, reading what the console sent as its CECP handler
// does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/board.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/flags.h"
#include "frontend/move_input.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Interprets the line; returns what it sends and asks for.
frontend::LineResult Interpret(const std::string& line) {
    ::testing::internal::CaptureStdout();
    frontend::LineResult result = frontend::parse_input((line + "\n").c_str());
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    return result;
}

// Placement, side to move and castling rights of the console's board, as FEN.
std::string FrontPosition() {
    using namespace frontend;
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = 8 * rank + file;
            if (PieceOn[sq] == EMPTY) {
                ++empty;
                continue;
            }
            if (empty > 0) text += static_cast<char>('0' + empty);
            empty = 0;
            text +=
                SideOn(sq) == BLACK ? PieceLettersLower[PieceOn[sq]] : PieceLetters[PieceOn[sq]];
        }
        if (empty > 0) text += static_cast<char>('0' + empty);
        if (rank > 0) text += '/';
    }
    text += Board.sideToMove == BLACK ? " b " : " w ";
    std::string rights;
    const char letters[4] = {'K', 'Q', 'k', 'q'};
    for (int i = 0; i < 4; ++i)
        if (Board.castleRights & (1 << i)) rights += letters[i];
    return text + (rights.empty() ? "-" : rights);
}

// The same three fields of the adapter's board.
std::string AdapterPosition(const adapter::AdapterBoard& board) {
    char fen[128];
    if (!adapter::fen_of_board(board, fen, sizeof fen)) return "<no FEN>";
    std::istringstream fields(fen);
    std::string placement, side, rights;
    fields >> placement >> side >> rights;
    return placement + " " + side + " " + rights;
}

// The adapter's reading of a move line: "usermove" and its move, or the
// whole line read as a move.
bool AdapterPlays(adapter::AdapterBoard& board, const std::string& line) {
    std::string text = line;
    const std::string usermove = "usermove ";
    if (text.compare(0, usermove.size(), usermove) == 0) text = text.substr(usermove.size());
    const adapter::AdapterMove move = adapter::san_to_move(text.c_str(), board);
    if (move == adapter::NO_MOVE || !adapter::move_legal(move, board)) return false;
    adapter::play_move(board, move);
    return true;
}

struct SyncCase {
    const char* name;
    const char* fen; // start position when empty
    std::vector<std::string> moves;
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleSyncTest : public ::testing::TestWithParam<SyncCase> {
  protected:
    static void SetUpTestSuite() { frontend::InitFrontTables(); }
    void SetUp() override {
        frontend::FrontFlags = 0;
        frontend::ResetLogStream();
        Interpret("new");
        Interpret("force");
    }
};

TEST_P(ConsoleSyncTest, BothSidesHoldTheSamePositionAfterEveryMove) {
    const SyncCase& c = GetParam();
    adapter::AdapterBoard board;
    if (c.fen[0] == '\0') {
        adapter::board_from_fen(board, START);
    } else {
        const std::string sent = Interpret(std::string("setboard ") + c.fen).send;
        ASSERT_EQ(sent.compare(0, 9, "setboard "), 0) << "position refused: " << sent;
        ASSERT_TRUE(adapter::board_from_fen_checked(board, sent.c_str() + 9)) << sent;
    }
    ASSERT_EQ(FrontPosition(), AdapterPosition(board));
    for (const std::string& typed : c.moves) {
        const frontend::LineResult result = Interpret(typed);
        ASSERT_TRUE(result.userMoveMade) << "the console refused " << typed;
        const std::string sent = result.send;
        ASSERT_TRUE(AdapterPlays(board, sent))
            << typed << " was sent as \"" << sent << "\", which the adapter refuses";
        ASSERT_EQ(FrontPosition(), AdapterPosition(board)) << "after " << typed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AnnotatedAndPlainMoves, ConsoleSyncTest,
    ::testing::Values(
        SyncCase{"Annotations",
                 "",
                 {"e4!", "e5?!", "Nf3!!", "Nc6?", "Bb5!?", "a6", "Ba4", "Nf6", "O-O", "Be7!"}},
        SyncCase{"EnPassantWrittenOut",
                 "",
                 {"e4", "f5", "exf5", "g5", "fxg6 e.p.", "Nf6", "gxh7", "Rg8"}},
        SyncCase{"ChecksAndCaptures", "", {"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6?", "Qxf7#"}},
        SyncCase{"CoordinatesAndUsermove",
                 "",
                 {"e2e4", "usermove e7e5", "usermove g1f3", "b8c6", "f1c4", "g8f6"}},
        SyncCase{"CastlingBothWays",
                 "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
                 {"O-O-O", "O-O", "usermove d1e1"}},
        SyncCase{"PromotionAnnotated", "8/4P1k1/8/8/8/8/6K1/8 w - - 0 1", {"e8=Q!", "Kf6", "Qe4"}},
        SyncCase{
            "UnderPromotionWithCheck", "8/1P3k2/8/8/8/8/6K1/8 w - - 0 1", {"b8=N+", "Ke6", "Nc6"}},
        SyncCase{"BlackToMove",
                 "4k3/8/8/8/4p3/8/3P4/4K3 w - - 0 1",
                 {"d4", "exd3 e.p.!", "Kd2", "Kd7"}}),
    [](const ::testing::TestParamInfo<SyncCase>& param_info) {
        return std::string(param_info.param.name);
    });

} // namespace
