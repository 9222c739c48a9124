// The turn loop between a console and a scripted adapter on real pipes:
// lines that cross each other, which a whole-program session meets only by
// chance, are set up here in the order that matters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/console.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/turn_loop.h"

using namespace frontend;

namespace {

class TurnLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitFrontTables();
        FrontFlags = 0;
        ResetFrontBoard();
        ResetGameState();
        ClearGameHistory();
        ASSERT_EQ(pipe(toAdapter), 0);
        ASSERT_EQ(pipe(fromAdapter), 0);
        SetEngineChannel(toAdapter[1], fromAdapter[0]);
        int console[2];
        ASSERT_EQ(pipe(console), 0);
        savedInput = dup(0);
        ASSERT_EQ(dup2(console[0], 0), 0);
        close(console[0]);
        typing = console[1];
    }

    void TearDown() override {
        dup2(savedInput, 0);
        close(savedInput);
        for (int fd : {toAdapter[0], toAdapter[1], fromAdapter[0], fromAdapter[1], typing})
            close(fd);
    }

    static void Write(int fd, const std::string& text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // One pass of the main loop, everything waiting read first.
    static void Pass() {
        PollConsole();
        PollAdapter();
        HandleUserLine();
        HandleAdapterLine();
    }

    // What the console sent to the adapter since the last call.
    std::string Sent() {
        std::string text;
        char buffer[4096];
        for (;;) {
            // Nothing is written after the pass: a read would wait.
            if (!ReadyToRead(toAdapter[0])) return text;
            const ssize_t n = read(toAdapter[0], buffer, sizeof buffer);
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }

    static bool ReadyToRead(int fd) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval none{0, 0};
        return select(fd + 1, &set, nullptr, nullptr, &none) > 0;
    }

    int toAdapter[2] = {-1, -1};
    int fromAdapter[2] = {-1, -1};
    int typing = -1;
    int savedInput = -1;
};

// "new" typed while the engine's move is already on its way: the move is of
// the old game and must not be played on the new game's board.
TEST_F(TurnLoopTest, AMoveCrossingNewIsNotPlayedInTheNewGame) {
    ::testing::internal::CaptureStdout();
    Write(typing, "go\n");
    Pass();
    const std::string went = Sent();
    Write(fromAdapter[1], "move e2e4\n");
    Write(typing, "new\n");
    Pass(); // "new" first, then the old game's move
    const std::string after = Sent();
    if (after.find("ping game-closed") != std::string::npos)
        Write(fromAdapter[1], "pong game-closed\n");
    for (int i = 0; i < 4; ++i)
        Pass();
    const std::string shown = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(went, "go\n");
    EXPECT_EQ(after.rfind("new\n", 0), 0u) << after;
    EXPECT_EQ(HistoryIndex, -1) << shown;
    EXPECT_EQ(Board.sideToMove, WHITE);
    EXPECT_EQ(shown.find("My move is"), std::string::npos) << shown;
}

} // namespace
