// "UCI_AnalyseMode": in analysis a position of the game before the search is
// a draw only at its third occurrence, while in play (the default) the
// engine still scores the first return to it as a draw.
#include "tests/support/uci_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test_support::starts_with;

class UciAnalyseMode : public test_support::UciEngineTest {
  protected:
    // The score (centipawns) of the last "info" with one, after "go depth 5".
    int score_after(const std::string& position) {
        send(position);
        send("go depth 5");
        int score = 12345;
        for (const std::string& line : until("bestmove ", 30000)) {
            const std::size_t at = line.find(" score cp ");
            if (starts_with(line, "info ") && at != std::string::npos)
                score = std::atoi(line.c_str() + at + 10);
        }
        return score;
    }
};

// White a queen up; Black to move can bring its knight back to g8, the
// position of the game's start: its second occurrence.
const char* const RETURN_ONCE =
    "position fen 4k1n1/8/8/8/8/8/8/1N1QK3 w - - 0 1 moves b1c3 g8f6 c3b1";
// The same return when the start position has come twice already.
const char* const RETURN_TWICE = "position fen 4k1n1/8/8/8/8/8/8/1N1QK3 w - - 0 1 moves b1c3 g8f6 "
                                 "c3b1 f6g8 b1c3 g8f6 c3b1";

TEST_F(UciAnalyseMode, AnEarlierPositionIsADrawOnlyAtItsThirdOccurrence) {
    start();
    // In play the first return is taken as the draw it may lead to.
    EXPECT_EQ(score_after(RETURN_ONCE), 0);
    send("setoption name UCI_AnalyseMode value true");
    EXPECT_LT(score_after(RETURN_ONCE), -500);
    EXPECT_EQ(score_after(RETURN_TWICE), 0);
    send("setoption name UCI_AnalyseMode value false");
    EXPECT_EQ(score_after(RETURN_ONCE), 0);
}

} // namespace
