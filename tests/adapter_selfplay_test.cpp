// The adapter playing both sides against itself through "go" after every
// move, with the real engine thread: every game must end with the result
// text of its final position, every move must be legal by the adapter
// library's own generator, and nothing must go wrong on the way.

#include "tests/support/adapter_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "adapter/game.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"

namespace {

using namespace test_support;

#ifdef QUARN_SANITIZED
constexpr int GAMES = 6;
#else
constexpr int GAMES = 24;
#endif
constexpr int OPENING_PLIES = 6; // random moves chosen by the test, so that the games differ
constexpr int PLY_CAP = 1200;    // far beyond any game the fifty-move rule lets run
constexpr int REPLY_MS = 30000;

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

struct GameRun {
    int plies = 0;
    int status = 0;
    std::string failure; // empty when the game went as it should
};

// Plays one game in an open session; the test's own game record follows it.
GameRun play_game(AdapterSession& s, adapter::AdapterGame& game, int index) {
    GameRun run;
    std::mt19937 random(static_cast<unsigned>(1000 + index));
    adapter::game_reset(game);

    // Even games by depth, odd ones by a few milliseconds per move.
    std::vector<std::string> setup = {"new", "easy", index % 2 == 0 ? "sd 2" : "st 0.01", "force"};
    for (const auto& line : setup)
        send_line(s, line);

    auto expect_result = [&](int status) {
        std::string line;
        if (!read_line(s, line, REPLY_MS)) {
            run.failure = "no result text after the final move";
        } else if (line != adapter::game_result_text(status)) {
            run.failure =
                "result \"" + line + "\", expected \"" + adapter::game_result_text(status) + "\"";
        }
        run.status = status;
    };

    for (int ply = 0; ply < OPENING_PLIES; ply++) {
        adapter::AdapterMoveList list;
        adapter::moves_legal(list, game.board);
        adapter::AdapterMove move = list.move[random() % list.count];
        char text[16];
        adapter::move_to_can(move, game.board, text, sizeof text);
        send_line(s, std::string("usermove ") + text);
        adapter::game_add_move(game, move);
        run.plies++;
        int status = adapter::game_end_status(game);
        if (status != 0) {
            expect_result(status);
            return run;
        }
    }

    while (run.plies < PLY_CAP) {
        send_line(s, "go");
        std::string line;
        if (!read_line(s, line, REPLY_MS)) {
            run.failure = "no answer to go at ply " + std::to_string(run.plies);
            return run;
        }
        if (!starts_with(line, "move ")) {
            run.failure = "unexpected line \"" + line + "\" at ply " + std::to_string(run.plies);
            return run;
        }
        std::string text = line.substr(5);
        adapter::AdapterMove move = adapter::can_to_move(text.c_str(), game.board);
        adapter::AdapterMoveList legal;
        adapter::moves_legal(legal, game.board);
        if (move == adapter::NO_MOVE || !adapter::list_contains(legal, move)) {
            run.failure = "illegal move " + text + " at ply " + std::to_string(run.plies);
            return run;
        }
        adapter::game_add_move(game, move);
        run.plies++;
        int status = adapter::game_end_status(game);
        if (status != 0) {
            expect_result(status);
            return run;
        }
    }
    run.failure = "no end within the ply cap";
    return run;
}

TEST(AdapterSelfPlay, FastGamesEndWithTheirResultAndOnlyLegalMoves) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, AdapterSessionOptions{}, &error)) << error;
    auto game = std::make_unique<adapter::AdapterGame>();
    int decisive = 0;
    int total_plies = 0;
    for (int i = 0; i < GAMES; i++) {
        GameRun run = play_game(s, *game, i);
        ASSERT_TRUE(run.failure.empty()) << "game " << i << ": " << run.failure;
        decisive +=
            run.status == adapter::STATUS_BLACK_MATED || run.status == adapter::STATUS_WHITE_MATED;
        total_plies += run.plies;
    }
    // Nothing but moves and results was sent: a stray reply would show here.
    send_line(s, "ping 1");
    std::string line;
    ASSERT_TRUE(read_line(s, line, REPLY_MS));
    EXPECT_EQ(line, "pong 1");
    send_line(s, "quit");
    EXPECT_EQ(wait_exit(s, REPLY_MS), 0);
    std::string errors = session_file(s, "stderr.txt");
    EXPECT_EQ(errors.find("(): "), std::string::npos) << errors;
    RecordProperty("plies", total_plies);
    RecordProperty("decisive", decisive);
}

} // namespace
