// The engine's board set up as Chess960: castling generated, made and taken
// back for every castling case of the shared table, its text as king takes
// own rook, and the FEN castling field in both forms; a standard board keeps
// the standard texts, and the UCI option sets the game board's notation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/evaluation.h"
#include "engine/make_move.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/uci_loop.h"
#include "tests/support/chess960_cases.h"

using namespace engine;
using test_support::Chess960Castling;
using test_support::Chess960Field;

namespace {

class EngineChess960 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        init_square_tables();
        init_piece_tables();
        init_distance_table();
        init_attack_tables();
        init_castle_key_combos();
        init_psq_tables(100, 100, 100);
    }
};

constexpr bool CHESS960 = true;

std::string text_of(uint16_t move, const EngineBoard& board) {
    char text[8];
    move_to_text(move, board, text, sizeof text);
    return text;
}

// The first n blank-separated fields.
std::string fields(const std::string& fen, int n) {
    size_t end = 0;
    for (int i = 0; i < n && end != std::string::npos; ++i)
        end = fen.find(' ', end + (i > 0 ? 1 : 0));
    return fen.substr(0, end);
}

// Field i (from 0) of a FEN text.
std::string field(const std::string& fen, int i) {
    std::istringstream in(fen);
    std::string word;
    for (int n = 0; n <= i; ++n)
        in >> word;
    return word;
}

std::string fen_of(const EngineBoard& board) {
    char text[128];
    EXPECT_TRUE(board_to_fen(board, text, sizeof text));
    return text;
}

class EngineChess960Castling : public EngineChess960,
                               public ::testing::WithParamInterface<Chess960Castling> {};

TEST_P(EngineChess960Castling, IsGeneratedMadeAndTakenBackAsTheTableSays) {
    const Chess960Castling& c = GetParam();
    static EngineBoard board, before;
    board_from_fen(board, c.fen, CHESS960);
    board_duplicate(before, board);
    MoveList list;
    gen_legal_move_list(list, board);
    uint16_t castle = MOVE_NONE;
    for (int i = 0; i < list.count; ++i)
        if (move_kind(list.moves[i]) == MOVE_CASTLE &&
            text_of(list.moves[i], board) == c.king_takes_rook)
            castle = list.moves[i];
    // the text read back is the generated move, legal or not
    const uint16_t read = move_from_text(c.king_takes_rook, board);
    EXPECT_EQ(move_kind(read), MOVE_CASTLE);
    EXPECT_EQ(move_is_legal(read, board), c.legal);
    if (!c.legal) {
        EXPECT_EQ(castle, MOVE_NONE) << text_of(castle, board);
        return;
    }
    ASSERT_NE(castle, MOVE_NONE);
    EXPECT_EQ(read, castle);
    EXPECT_EQ(text_of(castle, board), c.king_takes_rook);
    UndoRecord undo;
    make_move(board, castle, undo);
    EXPECT_EQ(fields(fen_of(board), 4), c.after);
    EXPECT_EQ(board.hash_key, compute_hash_key(board));
    EXPECT_EQ(board.material_hash_key, before.material_hash_key);
    EXPECT_EQ(board.piece_list[1 - board.side_to_move][0], move_to(castle)) << "king first";
    unmake_move(board, castle, undo);
    EXPECT_EQ(fen_of(board), fen_of(before));
    EXPECT_EQ(board.hash_key, before.hash_key);
    EXPECT_EQ(board.psq_opening, before.psq_opening);
    EXPECT_EQ(board.psq_endgame, before.psq_endgame);
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        EXPECT_EQ(board.occupied[colour], before.occupied[colour]);
        for (int i = 0; i < board.piece_count[colour]; ++i)
            EXPECT_EQ(board.piece_list[colour][i], before.piece_list[colour][i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineChess960Castling,
                         ::testing::ValuesIn(test_support::CHESS960_CASTLINGS),
                         test_support::Chess960RowName());

class EngineChess960Field : public EngineChess960,
                            public ::testing::WithParamInterface<Chess960Field> {};

TEST_P(EngineChess960Field, IsReadInEitherFormAndWrittenByRookFile) {
    static EngineBoard board;
    board_from_fen(board, GetParam().fen, CHESS960);
    EXPECT_EQ(field(fen_of(board), 2), GetParam().written) << fen_of(board);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineChess960Field,
                         ::testing::ValuesIn(test_support::CHESS960_FIELDS),
                         test_support::Chess960RowName());

// Rights are lost by the men leaving their Chess960 homes, and by a rook
// taken there; moves elsewhere keep them.
TEST_F(EngineChess960, RightsGoWithTheMenLeavingTheirHomes) {
    static EngineBoard board;
    const char* fen = "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1";
    struct Case {
        const char* move;
        const char* rights;
    } cases[] = {{"b1b8", "Gg"}, {"g1g2", "Bgb"}, {"e1d1", "gb"}, {"b1a1", "Ggb"}};
    for (const Case& c : cases) {
        board_from_fen(board, fen, CHESS960);
        const uint16_t move = move_from_text(c.move, board);
        ASSERT_TRUE(move_is_legal(move, board)) << c.move;
        UndoRecord undo;
        make_move(board, move, undo);
        EXPECT_EQ(field(fen_of(board), 2), c.rights) << c.move;
        EXPECT_EQ(board.hash_key, compute_hash_key(board)) << c.move;
    }
}

// A standard board reads and writes as it always did, and the letters of the
// other form are no castling field.
TEST_F(EngineChess960, OffTheStandardTextsStay) {
    static EngineBoard board;
    board_from_fen(board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const uint16_t castle = move_from_text("e1g1", board);
    EXPECT_EQ(castle, make_move_word(SQ_E1, SQ_G1, MOVE_CASTLE));
    EXPECT_EQ(text_of(castle, board), "e1g1");
    EXPECT_EQ(move_kind(move_from_text("e1h1", board)), MOVE_ORDINARY);
    EXPECT_EQ(fields(fen_of(board), 3), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
    // the same position in Chess960 mode: the same move word, another text
    board_from_fen(board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS960);
    EXPECT_EQ(move_from_text("e1h1", board), castle);
    EXPECT_EQ(text_of(castle, board), "e1h1");
    EXPECT_EQ(move_kind(move_from_text("e1g1", board)), MOVE_ORDINARY);
}

// "setoption name UCI_Chess960" switches the game board's notation at once;
// its castling squares wait for the next position.
TEST_F(EngineChess960, TheOptionSwitchesTheGameBoardsNotation) {
    board_from_fen(game_board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const uint16_t castle = make_move_word(SQ_E1, SQ_G1, MOVE_CASTLE);
    ASSERT_TRUE(option_setoption("UCI_Chess960", "true"));
    EXPECT_EQ(text_of(castle, game_board), "e1h1");
    ASSERT_TRUE(option_setoption("UCI_Chess960", "false"));
    EXPECT_EQ(text_of(castle, game_board), "e1g1");
}

} // namespace
