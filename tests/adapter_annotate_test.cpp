// The grading of annotated moves: winning chances from a centipawn score,
// and the NAG a move earns by the drop of its side's chances, so that the
// same loss weighs less in a decided position than in a balanced one.
#include <gtest/gtest.h>

#include "adapter/annotate.h"

#include <cmath>

namespace {

using namespace adapter;

TEST(WinningChances, AreEvenAtZeroSymmetricAndBounded) {
    EXPECT_DOUBLE_EQ(winning_chances(0), 0.0);
    for (int cp : {35, 200, 1000}) {
        EXPECT_NEAR(winning_chances(-cp), -winning_chances(cp), 1e-12) << cp;
        EXPECT_GT(winning_chances(cp), winning_chances(cp - 1)) << cp;
        EXPECT_LT(winning_chances(cp), 1.0) << cp;
    }
    EXPECT_NEAR(winning_chances(100), 0.182, 0.001);
    EXPECT_LE(winning_chances(30000), 1.0);
    EXPECT_GE(winning_chances(-30000), -1.0);
}

TEST(MoveAccuracy, FollowsTheCurveOfTheWinningChancesLost) {
    EXPECT_DOUBLE_EQ(move_accuracy(50.0, 50.0), 100.0);
    EXPECT_DOUBLE_EQ(move_accuracy(40.0, 60.0), 100.0);
    EXPECT_NEAR(move_accuracy(60.0, 50.0), 103.1668 * std::exp(-0.4354) - 3.1669, 1e-9);
    EXPECT_NEAR(move_accuracy(80.0, 40.0), 14.91, 0.01);
    EXPECT_DOUBLE_EQ(move_accuracy(100.0, 0.0), 0.0);
}

struct NagCase {
    const char* name;
    int before; // the mover's view
    int after;
    int nag;
};

void PrintTo(const NagCase& c, std::ostream* os) {
    *os << c.name;
}

class MoveNagTest : public ::testing::TestWithParam<NagCase> {};

TEST_P(MoveNagTest, FollowsTheDropOfTheMoversChances) {
    const NagCase& c = GetParam();
    EXPECT_EQ(move_nag(c.before, c.after), c.nag) << c.before << " -> " << c.after;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveNagTest,
    ::testing::Values(
        NagCase{"NoLoss", 30, 30, 0}, NagCase{"AGain", -100, 50, 0},
        NagCase{"SmallLossFromEven", 0, -40, 0}, NagCase{"InaccuracyFromEven", 0, -70, 6},
        NagCase{"MistakeFromEven", 0, -130, 2}, NagCase{"NotYetABlunderFromEven", 0, -180, 2},
        NagCase{"JustAMistakeFromEven", 0, -85, 2}, NagCase{"NotYetAMistakeFromEven", 0, -80, 6},
        NagCase{"BlunderFromEven", 0, -220, 4},
        // The same 200 centipawns in a won position, and a won
        // position given away.
        NagCase{"TwoPawnsOfAWin", 800, 600, 0}, NagCase{"AWinToADraw", 300, 0, 4},
        // Scores beyond ten pawns (and mates) count as ten.
        NagCase{"InsideTheBound", 5000, 1200, 0}, NagCase{"MateToEven", 29990, 0, 4},
        NagCase{"LostAlready", -900, -3000, 0},
        // Three pawns thrown away are a mistake however
        // decided the position, and never more than that.
        NagCase{"ThreePawnsOfALoss", -600, -1000, 2}, NagCase{"ThreePawnsOfAWin", 1500, 700, 2}),
    [](const ::testing::TestParamInfo<NagCase>& param_info) {
        return std::string(param_info.param.name);
    });

} // namespace
