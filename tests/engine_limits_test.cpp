// The limits of a "go" that interfaces get wrong or that match runners rely
// on: negative times, depths and counts, and the node limit with the stop
// rules that honour it.
#include <gtest/gtest.h>

#include <string>

#include "engine/board.h"
#include "engine/options.h"
#include "engine/search_driver.h"
#include "engine/search_state.h"
#include "engine/time_control.h"
#include "engine/uci_loop.h"

namespace {

using namespace engine;

// Checks how the text of a "go" command becomes search limits, and when a node limit stops a
// search. Each table row is parsed by parse_go against the start position and the result is read
// back from the global search_limits. A separate test skips the parser: it sets the limit and the
// node count by hand and calls the stop rules directly. Both work on the engine's global state, so
// each puts that state into a known condition first.
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class LimitsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { engine_build_tables(); }
};

// Initialising this constant registers the environment before main runs, so SetUp comes before the
// first test. GoogleTest owns the object and deletes it.
const ::testing::Environment* const limits_environment =
    ::testing::AddGlobalTestEnvironment(new LimitsEnvironment);

struct LimitCase {
    const char* name;
    const char* line;
    // Where a has_ flag is false, the numbers belonging to it are fillers that the test does not
    // compare.
    bool has_time_limit;
    double soft_time;
    double hard_time;
    bool has_depth_limit;
    int depth_limit;
    bool has_node_limit;
    long long node_limit;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class GoLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(GoLimits, AreRead) {
    const LimitCase& c = GetParam();
    option_reset_all();
    // White is to move here, which decides whose clock counts: "wtime -5 btime 60000" must give no
    // time despite Black's full minute.
    board_from_fen(game_board, START);
    // Stale values from an earlier "go" must not survive.
    search_limits = {true, true, 99, true, 99.0, 99.0, true, 99};
    parse_go(c.line);
    EXPECT_EQ(search_limits.has_time_limit, c.has_time_limit);
    if (c.has_time_limit) {
        EXPECT_NEAR(search_limits.soft_time, c.soft_time, 1e-9);
        EXPECT_NEAR(search_limits.hard_time, c.hard_time, 1e-9);
    }
    EXPECT_EQ(search_limits.has_depth_limit, c.has_depth_limit);
    if (c.has_depth_limit) {
        EXPECT_EQ(search_limits.depth_limit, c.depth_limit);
    }
    EXPECT_EQ(search_limits.has_node_limit, c.has_node_limit);
    if (c.has_node_limit) {
        EXPECT_EQ(search_limits.node_limit, c.node_limit);
    }
    EXPECT_FALSE(search_limits.infinite);
}

// NodesBeyondInt needs a 64-bit count, as 5000000000 is above 2^32. HugeNegativeMoveTime is below
// the 64-bit minimum and must still end as zero. A negative depth becomes 0, but a negative mate
// gives a depth limit of -1.
INSTANTIATE_TEST_SUITE_P(
    Lines, GoLimits,
    ::testing::Values(
        // A negative clock or move time is a clock run out: no time at all.
        LimitCase{"NegativeClocks", "go wtime -5 btime -5", true, 0.0, 0.0, false, 0, false, 0},
        LimitCase{"NegativeOwnClockOnly", "go wtime -5 btime 60000", true, 0.0, 0.0, false, 0,
                  false, 0},
        LimitCase{"ZeroClock", "go wtime 0 btime 0", true, 0.0, 0.0, false, 0, false, 0},
        LimitCase{"NegativeMoveTime", "go movetime -5", true, 0.0, 0.0, false, 0, false, 0},
        LimitCase{"HugeNegativeMoveTime", "go movetime -99999999999999999999", true, 0.0, 0.0,
                  false, 0, false, 0},
        LimitCase{"NegativeDepth", "go depth -5", false, 0, 0, true, 0, false, 0},
        LimitCase{"NegativeMate", "go mate -5", false, 0, 0, true, -1, false, 0},
        LimitCase{"Nodes", "go nodes 25000", false, 0, 0, false, 0, true, 25000},
        LimitCase{"NodesBeyondInt", "go nodes 5000000000", false, 0, 0, false, 0, true,
                  5000000000LL},
        LimitCase{"NegativeNodes", "go nodes -5", false, 0, 0, false, 0, true, 0},
        LimitCase{"NodesWithDepth", "go depth 9 nodes 100", false, 0, 0, true, 9, true, 100},
        LimitCase{"NoNodes", "go depth 4", false, 0, 0, true, 4, false, 0}),
    [](const ::testing::TestParamInfo<LimitCase>& param_info) {
        // Becomes the test's name suffix, so it must be unique in the table and made of letters,
        // digits or underscores.
        return std::string(param_info.param.name);
    });

TEST(NodeLimit, EndsTheSearchAfterAnIterationThatReachedIt) {
    reset_search_state();
    search_limits.has_node_limit = true;
    search_limits.node_limit = 5000;
    // One node short of the limit; the comparison is inclusive, so 4999 goes on and exactly 5000
    // stops.
    search_status.nodes = 4999;
    apply_iteration_stop_rules(3);
    EXPECT_FALSE(search_status.stop_wanted);
    search_status.nodes = 5000;
    apply_iteration_stop_rules(4);
    EXPECT_TRUE(search_status.stop_wanted);
    reset_search_state();
    EXPECT_FALSE(search_limits.has_node_limit) << "a limit lasts one search";
}

} // namespace
