// The adapter's board with its Chess960 option on, against the castling
// cases and FEN castling fields the engine's and the front end's boards are
// tested with: castling generated and read as king takes own rook, written
// as O-O or O-O-O, and played as the table says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "adapter/board.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "tests/support/chess960_cases.h"

namespace {

using namespace adapter;
using test_support::Chess960Castling;
using test_support::Chess960Field;

// The option is set through a global call, not on a board, so it is turned on before each test
// body and set back to "false" afterwards. A failed assertion in SetUp skips the body, but
// TearDown still runs.
class AdapterChess960 : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(option_store("Chess960", "true")); }
    void TearDown() override { option_store("Chess960", "false"); }
};

std::string CanOf(AdapterMove move, const AdapterBoard& board) {
    // The text is read only once move_to_can reports success; a failed conversion gives an empty
    // string.
    char text[8];
    return move_to_can(move, board, text, sizeof text) ? text : "";
}

// The first n blank-separated fields of the board's FEN.
std::string Fields(const AdapterBoard& board, int n) {
    char text[128];
    EXPECT_TRUE(fen_of_board(board, text, sizeof text));
    std::istringstream in(text);
    std::string fields, word;
    // The blank goes before every word but the first, so the result has no trailing blank and its
    // last field can be found by the last blank. With n = 3, "P w KQkq - 0 1" gives "P w KQkq".
    for (int i = 0; i < n && in >> word; ++i)
        fields += (i > 0 ? " " : "") + word;
    return fields;
}

class AdapterChess960Castling : public AdapterChess960,
                                public ::testing::WithParamInterface<Chess960Castling> {};

TEST_P(AdapterChess960Castling, IsGeneratedReadAndPlayedAsTheTableSays) {
    const Chess960Castling& c = GetParam();
    AdapterBoard board;
    ASSERT_TRUE(board_from_fen_checked(board, c.fen)) << c.fen;
    AdapterMoveList list;
    moves_legal(list, board);
    AdapterMove castle = NO_MOVE;
    for (int i = 0; i < list.count; ++i)
        if (is_castling(list.move[i], board) && CanOf(list.move[i], board) == c.king_takes_rook)
            castle = list.move[i];
    const AdapterMove read = can_to_move(c.king_takes_rook, board);
    // An illegal row may be refused either while reading or by move_legal. The short circuit keeps
    // NO_MOVE from reaching move_legal.
    EXPECT_EQ(read != NO_MOVE && move_legal(read, board), c.legal);
    if (!c.legal) {
        // The generator must leave the castling out too, and with no move to write or play the row
        // ends here.
        EXPECT_EQ(castle, NO_MOVE) << CanOf(castle, board);
        return;
    }
    ASSERT_NE(castle, NO_MOVE);
    EXPECT_EQ(read, castle);
    char san[16];
    // SAN is written before play_move, which changes the board the move belongs to.
    ASSERT_TRUE(move_to_san(castle, board, san, sizeof san));
    EXPECT_STREQ(san, c.san);
    play_move(board, castle);
    // Four fields cover placement, side to move, castling rights and en passant square; the move
    // counters are not compared.
    EXPECT_EQ(Fields(board, 4), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, AdapterChess960Castling,
                         ::testing::ValuesIn(test_support::CHESS960_CASTLINGS),
                         test_support::Chess960RowName());

class AdapterChess960Field : public AdapterChess960,
                             public ::testing::WithParamInterface<Chess960Field> {};

TEST_P(AdapterChess960Field, IsReadInEitherFormAndWrittenByRookFile) {
    AdapterBoard board;
    ASSERT_TRUE(board_from_fen_checked(board, GetParam().fen));
    const std::string fields = Fields(board, 3);
    // Castling is the third FEN field, so it is whatever follows the last blank: "P w HAha" gives
    // "HAha".
    EXPECT_EQ(fields.substr(fields.rfind(' ') + 1), GetParam().written) << fields;
}

INSTANTIATE_TEST_SUITE_P(Table, AdapterChess960Field,
                         ::testing::ValuesIn(test_support::CHESS960_FIELDS),
                         test_support::Chess960RowName());

} // namespace
