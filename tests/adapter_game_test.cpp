// The adapter's game record: moves and keys, moving back and forth, and the
// end-of-game status with its result texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/board.h"
#include "adapter/game.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"

namespace {

using namespace adapter;

// The record is large; keep it off the stack.
std::unique_ptr<AdapterGame> NewGame(const char* fen) {
    // The caller owns the record through the returned pointer. game_start sets the game up from
    // the FEN, so a test may begin with any side to move, clock or move number.
    auto game = std::make_unique<AdapterGame>();
    game_start(*game, fen);
    return game;
}

// Plays space-separated SAN moves; each must be legal.
void Play(AdapterGame& game, const std::string& moves) {
    // SAN has a meaning only against a position, so each word is parsed on the current board and
    // added before the next one is read. A failed ASSERT leaves this helper alone; the calling
    // test runs on with the moves played so far.
    std::istringstream words(moves);
    for (std::string san; words >> san;) {
        // The check for NO_MOVE comes first, so a word that could not be parsed is not passed on
        // to move_legal.
        const AdapterMove move = san_to_move(san.c_str(), game.board);
        ASSERT_TRUE(move != NO_MOVE && move_legal(move, game.board)) << san;
        game_add_move(game, move);
    }
}

class AdapterGameTest : public testing::Test {
  protected:
    // The option table belongs to the whole process. Filling it once is enough here, because no
    // test of this fixture stores an option.
    static void SetUpTestSuite() { options_defaults(); }
};

TEST_F(AdapterGameTest, EndStatus) {
    // One game per row: the moves are played from the FEN, and the status is asked for after the
    // last of them.
    struct Case {
        const char* name;
        const char* fen;
        const char* moves;
        int status;
    };
    // Many rows come in pairs that differ in one fact. With the clock at 99, the quiet Ra2 makes
    // it 100 and draws, while Rxa2 or a3 sets it back to zero. In the castling rows the start
    // position still has its rights, so at ply 8 the same placement without rights has occurred
    // just twice (plies 4 and 8). Two plies later the placement with both kings on the d-file
    // stands for the third time (plies 2, 6 and 10).
    const Case cases[] = {
        {"game goes on", StartPositionFen, "e4 e5 Nf3", STATUS_PLAYING},
        {"White mated", StartPositionFen, "f3 e5 g4 Qh4#", STATUS_WHITE_MATED},
        {"Black mated", StartPositionFen, "e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7#", STATUS_BLACK_MATED},
        {"stalemate", "7k/8/4Q3/6K1/8/8/8/8 w - - 0 1", "Qf7", STATUS_STALEMATE},
        {"mate beats the fifty-move count", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", "Ra8#",
         STATUS_BLACK_MATED},
        {"bare kings", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "Kxd2", STATUS_MATERIAL},
        {"king and knight", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "Nc3", STATUS_MATERIAL},
        {"king and bishop", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "Bd2", STATUS_MATERIAL},
        {"two knights play on", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nc3", STATUS_PLAYING},
        {"knight against bishop plays on", "2b1k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "Nc3",
         STATUS_PLAYING},
        {"bishops on light squares", "2b1k3/8/8/8/8/8/8/4KB2 w - - 0 1", "Be2", STATUS_MATERIAL},
        {"bishops on opposite colours", "4kb2/8/8/8/8/8/8/4KB2 w - - 0 1", "Be2", STATUS_PLAYING},
        {"two bishops of one side", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", "Be2", STATUS_PLAYING},
        {"a pawn plays on", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "Kd2", STATUS_PLAYING},
        {"fifty moves", "4k3/8/8/8/8/8/8/R3K3 w - - 99 70", "Ra2", STATUS_FIFTY},
        {"fifty moves reset by a capture", "4k3/8/8/8/8/8/r7/R3K3 w - - 99 70", "Rxa2",
         STATUS_PLAYING},
        {"fifty moves reset by a pawn", "4k3/8/8/8/8/8/P7/R3K3 w - - 99 70", "a3", STATUS_PLAYING},
        {"twice is not yet a repetition", StartPositionFen, "Nf3 Nf6 Ng1 Ng8", STATUS_PLAYING},
        {"third time", StartPositionFen, "Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8", STATUS_REPETITION},
        {"third time of a later position", StartPositionFen,
         "e4 e5 Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8", STATUS_REPETITION},
        {"a pawn move between", StartPositionFen, "Nf3 Nf6 Ng1 Ng8 e4 e5 Nf3 Nf6 Ng1 Ng8",
         STATUS_PLAYING},
        {"a castling right lost between", "r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1",
         "Kd1 Kd8 Ke1 Ke8 Kd1 Kd8 Ke1 Ke8", STATUS_PLAYING},
        {"repetition after the rights are gone", "r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1",
         "Kd1 Kd8 Ke1 Ke8 Kd1 Kd8 Ke1 Ke8 Kd1 Kd8", STATUS_REPETITION},
    };
    // A new game per row keeps the keys of one row from counting as repetitions in the next.
    for (const Case& c : cases) {
        auto game = NewGame(c.fen);
        Play(*game, c.moves);
        EXPECT_EQ(game_end_status(*game), c.status) << c.name;
    }
}

// No move is played here, so the status has to come from the position itself: no legal reply with
// or without check, or a clock that already stands at 100 in the FEN.
TEST_F(AdapterGameTest, StatusOfTheStartingPosition) {
    EXPECT_EQ(game_end_status(*NewGame("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")), STATUS_STALEMATE);
    EXPECT_EQ(game_end_status(*NewGame("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1")), STATUS_BLACK_MATED);
    EXPECT_EQ(game_end_status(*NewGame("4k3/8/8/8/8/8/8/R3K3 w - - 100 90")), STATUS_FIFTY);
    EXPECT_EQ(game_end_status(*NewGame(StartPositionFen)), STATUS_PLAYING);
}

// The repetition window reaches back only as far as the half-move clock.
TEST_F(AdapterGameTest, RepetitionWindow) {
    // The key list is built by hand, so that distances can be set without playing moves. With a
    // count of 10, keys[10 - n] is the position n half-moves back. At clock 6 the distances 4 and
    // 6 both match, which with the current board makes three occurrences.
    AdapterBoard board;
    board_from_fen(board, "4k3/8/8/8/8/8/8/R3K3 w - - 6 40");
    std::vector<std::uint64_t> keys(10, 0);
    keys[10 - 4] = board.key;
    keys[10 - 6] = board.key;
    EXPECT_EQ(board_end_status(board, keys.data(), 10), STATUS_REPETITION);
    // At clock 5 the match at distance 6 falls out of the window. Distance 4 remains, which makes
    // two occurrences, and that is no draw.
    board.half_move_clock = 5;
    EXPECT_EQ(board_end_status(board, keys.data(), 10), STATUS_PLAYING);
    // Keys of the other side to move (odd distances) never count.
    board.half_move_clock = 9;
    // The match at distance 4 stays in place. If the odd distances 5 and 3 were counted, the total
    // would reach four and the test would fail.
    keys[10 - 6] = 0;
    keys[10 - 5] = board.key;
    keys[10 - 3] = board.key;
    EXPECT_EQ(board_end_status(board, keys.data(), 10), STATUS_PLAYING);
}

TEST_F(AdapterGameTest, ResultTexts) {
    EXPECT_STREQ(game_result_text(STATUS_PLAYING), "");
    EXPECT_STREQ(game_result_text(STATUS_BLACK_MATED), "1-0 {White mates}");
    EXPECT_STREQ(game_result_text(STATUS_WHITE_MATED), "0-1 {Black mates}");
    EXPECT_STREQ(game_result_text(STATUS_STALEMATE), "1/2-1/2 {Stalemate}");
    EXPECT_STREQ(game_result_text(STATUS_MATERIAL), "1/2-1/2 {Draw by insufficient material}");
    EXPECT_STREQ(game_result_text(STATUS_FIFTY), "1/2-1/2 {Draw by fifty-move rule}");
    EXPECT_STREQ(game_result_text(STATUS_REPETITION), "1/2-1/2 {Draw by repetition}");
    // A number without a text of its own gives the empty string, just as a running game does.
    EXPECT_STREQ(game_result_text(7), "");
}

TEST_F(AdapterGameTest, RecordSeekAndTakeBack) {
    auto game = NewGame(StartPositionFen);
    EXPECT_EQ(game_turn(*game), WHITE);
    Play(*game, "e4 e5 Nf3 Nc6 Bb5");
    // The position is the number of moves leading to the current board, the size the number of
    // moves stored. They are equal until a seek moves the position back.
    ASSERT_EQ(game_pos(*game), 5);
    ASSERT_EQ(game_size(*game), 5);
    EXPECT_EQ(game_turn(*game), BLACK);
    // The move number counts from zero: after five half-moves the FEN number would be 3, so 2 is
    // expected.
    EXPECT_EQ(game_move_number(*game), 2);
    std::vector<std::uint64_t> keys;
    AdapterBoard replay;
    // The replay checks that keys[i] belongs to the position before move i. The comparison
    // therefore comes before play_move, and the key after the last move is compared separately
    // with the game's board.
    board_assign(replay, game->start_board);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(game->keys[i], replay.key) << i;
        keys.push_back(replay.key);
        play_move(replay, game_move(*game, i));
    }
    const std::uint64_t final_key = game->board.key;
    EXPECT_EQ(final_key, replay.key);
    // The valid indexes are 0 to 4; one past the end and a negative index give NO_MOVE.
    EXPECT_EQ(game_move(*game, 5), NO_MOVE);
    EXPECT_EQ(game_move(*game, -1), NO_MOVE);

    // Seeking changes the board and the position but keeps the stored moves, so the game can go
    // forward again afterwards.
    game_seek(*game, 2);
    EXPECT_EQ(game_pos(*game), 2);
    EXPECT_EQ(game_size(*game), 5);
    EXPECT_EQ(game->board.key, keys[2]);
    game_seek(*game, 5);
    EXPECT_EQ(game->board.key, final_key);
    // Targets outside the record are clamped: 99 stops at the last move, 5, and -3 at the start,
    // 0.
    game_seek(*game, 99);
    EXPECT_EQ(game_pos(*game), 5);
    game_seek(*game, -3);
    EXPECT_EQ(game_pos(*game), 0);
    EXPECT_EQ(game->board.key, game->start_board.key);

    // The requested position may lie ahead of the current one or behind it. Here 3 is ahead of 0,
    // and further down 1 is behind 4.
    AdapterBoard at;
    game_board_at(*game, at, 3);
    EXPECT_EQ(at.key, keys[3]);
    game_seek(*game, 4);
    game_board_at(*game, at, 1);
    EXPECT_EQ(at.key, keys[1]);
    game_board_at(*game, at, 5);
    EXPECT_EQ(at.key, final_key);
    // A negative index asks for the current position, which is 4 at this point.
    game_board_at(*game, at, -1);
    EXPECT_EQ(at.key, keys[4]);
    EXPECT_EQ(game_pos(*game), 4); // a copy: the game stays where it was

    // Taking back from position 4 leaves three moves: the last played one goes, and so does the
    // fifth, which was still stored beyond the current position.
    game_take_back(*game);
    EXPECT_EQ(game_pos(*game), 3);
    EXPECT_EQ(game_size(*game), 3);
    EXPECT_EQ(game->board.key, keys[3]);
    // A new move after seeking back drops the later ones.
    game_seek(*game, 1);
    // After the seek only e4 is on the board, so Black is to move and d5 becomes the second move
    // of the record.
    Play(*game, "d5");
    EXPECT_EQ(game_size(*game), 2);
    EXPECT_EQ(game_pos(*game), 2);
    auto empty = NewGame(StartPositionFen);
    // With nothing to take back the call changes nothing, and the position does not fall below
    // zero.
    game_take_back(*empty);
    EXPECT_EQ(game_pos(*empty), 0);
    EXPECT_EQ(game_size(*empty), 0);
}

TEST_F(AdapterGameTest, ResetAndStartFromFen) {
    auto game = NewGame("4k3/8/8/8/8/8/8/R3K3 b - - 3 20");
    EXPECT_EQ(game_turn(*game), BLACK);
    // The FEN says move 20, which is 19 when counted from zero.
    EXPECT_EQ(game_move_number(*game), 19);
    // The reset also gives up the FEN the game was started from: the expected key is that of the
    // ordinary start position.
    game_reset(*game);
    EXPECT_EQ(game->board.key, 0x463B96181691FC9CULL);
    EXPECT_EQ(game_pos(*game), 0);
    EXPECT_EQ(game_size(*game), 0);
}

TEST_F(AdapterGameTest, OverflowIsFatal) {
    auto game = NewGame("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // Four half-moves that lead back to the same placement, so the cycle can be repeated for as
    // long as the record has room.
    const char* cycle[] = {"a1a2", "e8d8", "a2a1", "d8e8"};
    // The half-move clock would call the game drawn long before; the record
    // still stores moves, and the one past its capacity is fatal.
    for (int i = 0; i < GAME_MAX_MOVES; ++i)
        game_add_move(*game, can_to_move(cycle[i % 4], game->board));
    EXPECT_EQ(game_pos(*game), GAME_MAX_MOVES);
    // The overflowing call runs in a child process, since it ends the program.
    EXPECT_EXIT(game_add_move(*game, can_to_move("a1a2", game->board)), testing::ExitedWithCode(1),
                "game_add_move\\(\\): game overflow");
}

} // namespace
