// The search: mates and material wins at fixed depths, deterministic node
// counts, the stop rules of the driver, abandonment of an interrupted
// iteration, the progress lines, and the move ordering with static exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/board.h"
#include "engine/exchange.h"
#include "engine/hash_table.h"
#include "engine/io.h"
#include "engine/make_move.h"
#include "engine/move_ordering.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/search.h"
#include "engine/search_driver.h"
#include "engine/search_state.h"
#include "engine/time_control.h"
#include "engine/uci_loop.h"

namespace {

using namespace engine;

// The engine reads from a pipe the test may write to and writes to a file
// the test reads back (a file never blocks the writer, whatever the volume).
struct EngineStreams {
    // input[0] is the end the engine reads and input[1] the end a test writes, as
    // StopWaitsForTheFirstIteration does with its "stop". Both stay at -1 until SetUp has made the
    // pipe.
    int input[2] = {-1, -1};
    // A separate descriptor on the engine's output file. Its own read offset remembers how far
    // take_output has got, so each call continues where the last one ended.
    int output_reader = -1;
};

// One shared instance, created on first use: SetUp fills it, and take_output and the stop test
// read it.
EngineStreams& streams() {
    static EngineStreams s;
    return s;
}

class SearchEnvironment : public ::testing::Environment {
  public:
    // Runs once, before the first test. The order matters: the file must exist before it is opened
    // for reading, both descriptors must be ready before the engine is given its streams, and the
    // tables and the option are set before engine_first_init. Each ASSERT returns from SetUp at
    // once, and after such a failure googletest does not run the tests.
    void SetUp() override {
        EngineStreams& s = streams();
        ASSERT_EQ(pipe(s.input), 0);
        // A writable array rather than a string literal, because mkstemp replaces the six X
        // characters in place and the resulting name is needed again for open and unlink.
        char path[] = "/tmp/quarn_search_test_XXXXXX";
        const int writer = mkstemp(path);
        ASSERT_GE(writer, 0);
        // Opening by name gives a file offset of its own. A dup of the writer would share the
        // writer's offset, so every read would start at the end of the file and find nothing.
        s.output_reader = open(path, O_RDONLY);
        ASSERT_GE(s.output_reader, 0);
        // The file loses its name but lives on while a descriptor is open, so nothing stays behind
        // in /tmp even if a test crashes. This has to follow the open above, which still needs the
        // name.
        unlink(path);
        uci_open_streams(s.input[0], writer);
        engine_build_tables();
        option_set_value("OwnBook", "false");
        engine_first_init();
    }
};

// The initializer runs before main, which is how the environment gets registered without a main of
// its own here. Googletest takes ownership of the object and deletes it, so it must come from new
// and must not be deleted elsewhere.
const ::testing::Environment* const search_environment =
    ::testing::AddGlobalTestEnvironment(new SearchEnvironment);

// Lines the engine wrote since the last call.
std::vector<std::string> take_output() {
    // Everything unread is collected first and split into lines afterwards, because a line may
    // straddle two reads of the buffer. At the end of a regular file read returns 0 instead of
    // blocking, so the loop ends even when the engine wrote nothing, and the result is then empty.
    // Many tests call this just to discard old lines.
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(streams().output_reader, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool any_line_starts(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind with start position 0 can match at the very beginning only, which makes it a prefix
    // test that does not scan the rest of the line.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The text is made with game_board as the position, whichever board the move came from. Eight
// characters leave room for the longest form, such as e7e8q, and its terminator.
std::string move_text(int move) {
    char text[8];
    move_to_text(uint16_t(move), game_board, text, sizeof text);
    return text;
}

// This changes the stored option texts only. A search started through run_search picks them up by
// itself, but tests that call search_node or search_quiet directly must call load_search_options
// afterwards, or they run with the values loaded before.
void restore_default_search_options() {
    const char* names[] = {"NullMove Pruning",       "NullMove Reduction",    "Verification Search",
                           "Verification Reduction", "History Pruning",       "History Threshold",
                           "Futility Pruning",       "Futility Margin",       "Delta Pruning",
                           "Delta Margin",           "Quiescence Check Plies"};
    const char* defaults[] = {"Fail High", "3",   "Endgame", "5",  "true", "60",
                              "false",     "100", "false",   "50", "1"};
    // Names and values are paired by index and the count comes from names alone. An option added
    // to one array needs its value at the same place in the other, otherwise later pairs shift or
    // the loop reads past the end of defaults.
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
        option_set_value(names[i], defaults[i]);
}

// A copy of the results, because search_status is global and the next search overwrites it. Tests
// that compare two searches depend on these copies.
struct SearchOutcome {
    std::string best;
    int value;
    int depth;
    long long nodes;
    std::vector<std::string> lines;
};

// A fresh search of the position to the given depth (hash table emptied first).
SearchOutcome search_position(const char* fen, int depth) {
    // The table is emptied and pending output is dropped so that the outcome depends on the
    // position and depth alone and lines holds just this search's output. The depth limit is set
    // after reset_search_state, so the reset cannot undo it.
    board_from_fen(game_board, fen);
    table_clear();
    take_output();
    reset_search_state();
    search_limits.has_depth_limit = true;
    search_limits.depth_limit = depth;
    searching = true;
    run_search(game_board);
    searching = false;
    SearchOutcome outcome;
    // The move is turned into text while game_board still holds the searched position. This relies
    // on run_search leaving the board as it found it, which InterruptedIterationLeavesNoTrace
    // checks byte for byte.
    outcome.best = move_text(search_status.best_move);
    outcome.value = search_status.best_value;
    outcome.depth = search_status.best_depth;
    outcome.nodes = search_status.nodes;
    outcome.lines = take_output();
    return outcome;
}

std::vector<uint16_t> legal_moves(EngineBoard& board) {
    // The generator fills a fixed array and a count, and only the first count entries are
    // meaningful. The vector copies exactly those, so callers can sort and search them freely.
    MoveList list;
    gen_legal_move_list(list, board);
    return std::vector<uint16_t>(list.moves, list.moves + list.count);
}

// --- Mates and material ----------------------------------------------------

struct MateCase {
    const char* name;
    const char* fen;
    const char* best;
    int moves; // mate in this many moves
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const MateCase& c, std::ostream* os) {
    *os << c.name;
}

class MateTest : public ::testing::TestWithParam<MateCase> {};

// A mate in n moves takes n moves of the attacker and n - 1 replies, so 2n - 1 plies. For n = 2
// the search gets depth 3 and must return MATE_VALUE - 3: the score drops by one for each ply to
// the mate. The score is seen from the side to move, so the Black cases expect a positive value as
// well.
TEST_P(MateTest, FindsTheMateAtTheDepthOfItsLength) {
    const MateCase& c = GetParam();
    restore_default_search_options();
    // hash_enabled is a separate global that restore_default_search_options does not touch, so it
    // is set here explicitly.
    hash_enabled = true;
    const SearchOutcome outcome = search_position(c.fen, 2 * c.moves - 1);
    EXPECT_EQ(outcome.best, c.best);
    EXPECT_EQ(outcome.value, MATE_VALUE - (2 * c.moves - 1));
    // The blank after the number belongs to the pattern: without it "score mate 1" would also
    // match a line reporting mate in 10 or more.
    const std::string mate_text = "score mate " + std::to_string(c.moves) + " ";
    EXPECT_TRUE(
        std::any_of(outcome.lines.begin(), outcome.lines.end(),
                    [&](const std::string& l) { return l.find(mate_text) != std::string::npos; }))
        << "no line with \"" << mate_text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Mates, MateTest,
    ::testing::Values(MateCase{"BackRank", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
                      MateCase{"QueenSacrificeWhite",
                               "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
                               "g3g6", 2},
                      MateCase{"QueenCheckBlack",
                               "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", "c6c4", 2},
                      MateCase{"RookSacrificeWhite",
                               "k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", "b7b6", 3},
                      MateCase{"QueenSacrificeBlack",
                               "r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1",
                               "h3h2", 3}),
    [](const ::testing::TestParamInfo<MateCase>& param_info) {
        // Googletest builds the test name from this, so the names in a suite must be unique and
        // consist of letters, digits and underscores.
        return std::string(param_info.param.name);
    });

struct WinCase {
    const char* name;
    const char* fen;
    int depth;
    const char* best;
    // A floor below the plain material count, since positional terms move the exact score. After
    // d2d5 in HangingQueen White is a rook ahead, worth 500 in the exchange table, and 400 is
    // asked for. After the fork in KnightForkRookBlack Black keeps a knight and two pawns, 525,
    // against a floor of 300.
    int minimum_score;
};

void PrintTo(const WinCase& c, std::ostream* os) {
    *os << c.name;
}

class MaterialTest : public ::testing::TestWithParam<WinCase> {};

TEST_P(MaterialTest, WinsTheMaterial) {
    const WinCase& c = GetParam();
    restore_default_search_options();
    hash_enabled = true;
    const SearchOutcome outcome = search_position(c.fen, c.depth);
    EXPECT_EQ(outcome.best, c.best);
    EXPECT_GE(outcome.value, c.minimum_score);
}

INSTANTIATE_TEST_SUITE_P(
    Wins, MaterialTest,
    ::testing::Values(
        WinCase{"HangingQueen", "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", 2, "d2d5", 400},
        WinCase{"KnightForkQueen", "q3k3/8/8/1N6/8/8/PP6/4K3 w - - 0 1", 4, "b5c7", 400},
        WinCase{"KnightForkRookBlack", "4k3/pp6/8/8/3n4/8/8/R3K3 b - - 0 1", 4, "d4c2", 300}),
    [](const ::testing::TestParamInfo<WinCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The queen does not take a pawn defended by a pawn.
TEST(Search, DoesNotGiveTheQueenForAPawn) {
    restore_default_search_options();
    const SearchOutcome outcome = search_position("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", 4);
    EXPECT_NE(outcome.best, "d1d5");
    EXPECT_GT(outcome.value, -100);
}

// --- Determinism and options ------------------------------------------------

TEST(Search, NodeCountIsDeterministic) {
    restore_default_search_options();
    const char* fen = "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1";
    // Sanitizer builds run much slower, so they search two plies less. The checks hold at either
    // depth because they compare searches of equal depth with each other and not with a recorded
    // node count.
    const int depth =
#ifdef QUARN_SANITIZED
        4;
#else
        6;
#endif
    // Both runs start from an emptied table and a reset search state. Anything that survived from
    // the first run and influenced the second, such as leftover ordering data, would most likely
    // show up as a different node count.
    const SearchOutcome first = search_position(fen, depth);
    const SearchOutcome second = search_position(fen, depth);
    EXPECT_GT(first.nodes, 0);
    EXPECT_EQ(first.nodes, second.nodes);
    EXPECT_EQ(first.best, second.best);
    EXPECT_EQ(first.value, second.value);

    // The options are read at the start of every search.
    option_set_value("NullMove Pruning", "never");
    const SearchOutcome without_null = search_position(fen, depth);
    restore_default_search_options();
    // A changed node count proves that the new setting reached the search. The further search
    // below, back at the defaults, must give the first count again, which shows that the setting
    // does not linger.
    EXPECT_NE(without_null.nodes, first.nodes);
    const SearchOutcome again = search_position(fen, depth);
    EXPECT_EQ(again.nodes, first.nodes);
}

TEST(Search, HashOffNeitherReadsNorWrites) {
    restore_default_search_options();
    hash_enabled = false;
    const SearchOutcome outcome =
        search_position("2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 3);
    // The switch is global, so it is turned back on right after the search for the tests that
    // follow. The expectations below look at counters of the table and are not affected by it.
    hash_enabled = true;
    EXPECT_EQ(outcome.best, "g3g6");
    EXPECT_EQ(hash_table.reads, 0u);
    EXPECT_EQ(hash_table.writes, 0u);
    EXPECT_EQ(hash_table.used, 0u);
    EXPECT_EQ(table_hashfull(), 0.0);
}

TEST(Search, HashOnStoresThePrincipalVariation) {
    restore_default_search_options();
    const SearchOutcome outcome =
        search_position("2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 3);
    EXPECT_GT(hash_table.writes, 0u);
    int move, min_depth, max_depth, min_value, max_value;
    // ASSERT rather than EXPECT, because the five output variables are uninitialised and may be
    // read only after a successful probe. The lookup uses the key of game_board, which is the root
    // position again once the search has returned.
    ASSERT_TRUE(
        table_probe(game_board.hash_key, &move, &min_depth, &max_depth, &min_value, &max_value));
    EXPECT_EQ(move_text(move), outcome.best);
}

// Positions with the most moves a board can hold (over 200 legal moves, in
// check or not): every list of the search stays within its bounds.
TEST(Search, CrowdedPositionsAreSearchedSafely) {
    restore_default_search_options();
    const char* fens[] = {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
                          "2QQ1Qbk/Q4Qpp/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/K1Q4Q w - - 0 1",
                          "2QQ1Qbk/Q4Qpp/2Q4Q/4Q3/1Q4Q1/1n1Q4/Q4Q2/K1Q4Q w - - 0 1",
                          "8/6kR/8/8/8/bq6/1rqqqqqq/K1nqnbrq b - - 0 1"};
    for (const char* fen : fens) {
        const SearchOutcome outcome = search_position(fen, 3);
        const std::vector<uint16_t> moves = legal_moves(game_board);
        // game_board is back at the root after the search, so the freshly generated list is the
        // right one to test the answer against. A move left over from a deeper position would
        // normally not be in it.
        EXPECT_NE(std::find(moves.begin(), moves.end(), search_status.best_move), moves.end())
            << fen;
        EXPECT_GT(outcome.nodes, 0) << fen;
    }
}

// --- Driver rules ------------------------------------------------------------

TEST(Driver, OneLegalMoveIsSearchedToDepthFour) {
    restore_default_search_options();
    board_from_fen(game_board, "k7/8/8/8/8/8/1r6/K7 w - - 0 1"); // taking the rook is the only move
    ASSERT_EQ(legal_moves(game_board).size(), 1u);
    table_clear();
    take_output();
    // No depth or time limit is set after the reset, so the end at depth 4 has to come from the
    // driver's own rule for a single legal move.
    reset_search_state();
    searching = true;
    run_search(game_board);
    searching = false;
    const std::vector<std::string> lines = take_output();
    EXPECT_EQ(move_text(search_status.best_move), "a1b2");
    EXPECT_EQ(search_status.best_depth, 4);
    EXPECT_TRUE(any_line_starts(lines, "info depth 4 seldepth "));
    EXPECT_FALSE(any_line_starts(lines, "info depth 5"));
}

TEST(Driver, NoLegalMoveLeavesTheEmptyMove) {
    restore_default_search_options();
    // The first position is stalemate and the second a back-rank mate. In both the driver still
    // runs its iterations and reports depth 4, but it leaves MOVE_NONE and an empty variation, so
    // a caller must be ready for a search that ends without a move.
    for (const char* fen :
         {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"}) {
        board_from_fen(game_board, fen);
        table_clear();
        take_output();
        reset_search_state();
        run_search(game_board);
        const std::vector<std::string> lines = take_output();
        EXPECT_EQ(search_status.best_move, MOVE_NONE) << fen;
        EXPECT_EQ(search_status.principal_variation[0], 0) << fen;
        EXPECT_FALSE(any_line_starts(lines, "info depth 5")) << fen;
        EXPECT_TRUE(any_line_starts(lines, "info depth 4 seldepth ")) << fen;
    }
}

// A "stop" read during the first iteration takes effect once it is complete.
TEST(Driver, StopWaitsForTheFirstIteration) {
    restore_default_search_options();
    board_from_fen(game_board, "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1");
    table_clear();
    take_output();
    reset_search_state();
    // Check input at every node, so the stop arrives at the first node of depth 1.
    search_status.check_countdown = 1;
    search_status.check_interval = 1;
    // The command is put into the pipe before the search begins. Five bytes fit into the pipe
    // buffer, so the write cannot block although nobody is reading yet; the engine finds the line
    // at its first input check.
    ASSERT_EQ(write(streams().input[1], "stop\n", 5), 5);
    searching = true;
    run_search(game_board);
    searching = false;
    const std::vector<std::string> lines = take_output();
    EXPECT_TRUE(search_status.stop_requested);
    EXPECT_EQ(search_status.best_depth, 1);
    EXPECT_TRUE(any_line_starts(lines, "info depth 1 seldepth "));
    EXPECT_FALSE(any_line_starts(lines, "info depth 2"));
    EXPECT_NE(search_status.best_move, MOVE_NONE);
}

// An iteration interrupted by the clock is abandoned: the answer is the last
// reported move, the game board is untouched and the next search is unaffected.
TEST(Driver, InterruptedIterationLeavesNoTrace) {
    restore_default_search_options();
    const char* fen = "r2q1rk1/1ppnbppp/p2p1nb1/3Pp3/2P1P1P1/2N2N1P/PPB1QP2/R1B2RK1 b - - 0 1";
    const int depth = 4;
    const SearchOutcome reference = search_position(fen, depth);

    board_from_fen(game_board, fen);
    EngineBoard before;
    // The copy is taken before the search for the byte comparison afterwards, so board_duplicate
    // has to carry over the whole object and not just the pieces.
    board_duplicate(before, game_board);
    table_clear();
    take_output();
    reset_search_state();
    // The iteration rules would go on; the hard time interrupts at the first
    // check after depth 1.
    search_limits.has_time_limit = true;
    // With a hard time of 0 any elapsed time is already too long, so the first check that may
    // leave the iteration does so. The large soft time keeps the rules applied between iterations
    // from ending the search after depth 1, which would leave nothing to interrupt.
    search_limits.soft_time = 1000.0;
    search_limits.hard_time = 0.0;
    search_status.check_countdown = 100;
    search_status.check_interval = 100;
    searching = true;
    run_search(game_board);
    searching = false;
    const std::vector<std::string> lines = take_output();
    // Starting an iteration prints a line with the depth alone, while a result line continues with
    // "seldepth". Finding the first form for depth 2 but not the second shows that the iteration
    // began and was abandoned before it reported anything.
    EXPECT_TRUE(any_line_starts(lines, "info depth 2"));
    EXPECT_FALSE(any_line_starts(lines, "info depth 2 seldepth "));
    // Comparing every byte also covers the hash keys and other bookkeeping. A move made during the
    // abandoned iteration and not taken back would be noticed even where the pieces happen to look
    // right.
    EXPECT_EQ(std::memcmp(&before, &game_board, sizeof before), 0);
    const std::vector<uint16_t> moves = legal_moves(game_board);
    EXPECT_NE(std::find(moves.begin(), moves.end(), search_status.best_move), moves.end());
    EXPECT_EQ(search_status.principal_variation[0], search_status.best_move);
    EXPECT_TRUE(any_line_starts(lines, "info depth 1 seldepth "));

    // Same position and depth as the reference search. Equal node counts show that the abandoned
    // iteration left nothing behind in the global state that could steer a later search.
    const SearchOutcome after = search_position(fen, depth);
    EXPECT_EQ(after.nodes, reference.nodes);
    EXPECT_EQ(after.best, reference.best);
}

// The periodic check's stop rules, with the clock set to a chosen elapsed time.
struct CheckCase {
    const char* name;
    double elapsed;
    bool time_limit;
    double soft, hard;
    bool depth_limit;
    int depth_limit_value, root_depth;
    int root_move_index;
    bool worse_now, worse_before, can_stop, stop_requested, infinite;
    bool wants_stop; // stop_wanted afterwards
    bool leaves;     // the iteration is abandoned
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class PeriodicCheckTest : public ::testing::TestWithParam<CheckCase> {};

// Each case fills the global limits and status by hand and calls the check once. The function has
// two results to observe: it may set stop_wanted, and it may abandon the iteration by throwing.
// The table varies the two independently.
TEST_P(PeriodicCheckTest, StopRules) {
    const CheckCase& c = GetParam();
    reset_search_state();
    search_timer.real_total = c.elapsed;
    search_limits.has_time_limit = c.time_limit;
    search_limits.soft_time = c.soft;
    search_limits.hard_time = c.hard;
    search_limits.has_depth_limit = c.depth_limit;
    search_limits.depth_limit = c.depth_limit_value;
    search_limits.infinite = c.infinite;
    search_status.root_depth = c.root_depth;
    search_status.root_move_index = c.root_move_index;
    search_status.worse_now = c.worse_now;
    search_status.worse_before = c.worse_before;
    search_status.can_stop = c.can_stop;
    search_status.stop_requested = c.stop_requested;
    search_status.check_countdown = 0;
    bool left = false;
    searching = true;
    // Abandoning an iteration is done with an exception that unwinds the search. The type does not
    // matter here, so anything thrown counts as leaving.
    try {
        periodic_check();
    } catch (...) {
        left = true;
    }
    searching = false;
    EXPECT_EQ(search_status.stop_wanted, c.wants_stop);
    EXPECT_EQ(left, c.leaves);
    // This holds for the cases that throw too, so the countdown is refilled before the exception
    // leaves the function.
    EXPECT_EQ(search_status.check_countdown, CHECK_INTERVAL);
    // The chosen limits live in globals. Without this reset a later test would inherit a time
    // limit or a stop request.
    reset_search_state();
}

// Hard time counts at any root move; soft time only on the first root move and while neither worse
// flag is set. An exceeded depth limit also wants a stop: depth 5 with limit 4 does, depth 4 does
// not. Leaving needs can_stop together with a stop request, or with a wanted stop outside infinite
// mode. So InfiniteHoldsTheClock wants to stop but stays, StopWhileInfinite leaves without wanting
// to, and NotBeforeFirstIteration stays although both time and request call for an end.
INSTANTIATE_TEST_SUITE_P(Rules, PeriodicCheckTest,
                         ::testing::Values(
                             //        name            elapsed time  soft  hard  depth lim  root
                             //        index worse_now before can  stop  inf   wants  leaves
                             CheckCase{"NoLimits", 5.0, false, 0, 0, false, 0, 9, 3, false, false,
                                       true, false, false, false, false},
                             CheckCase{"HardTime", 1.0, true, 5.0, 1.0, false, 0, 3, 4, true, true,
                                       true, false, false, true, true},
                             CheckCase{"BeforeHardTime", 0.9, true, 5.0, 1.0, false, 0, 3, 0, false,
                                       false, true, false, false, false, false},
                             CheckCase{"SoftTimeOnFirstMove", 2.0, true, 2.0, 9.0, false, 0, 3, 0,
                                       false, false, true, false, false, true, true},
                             CheckCase{"SoftTimeLaterMove", 2.0, true, 2.0, 9.0, false, 0, 3, 1,
                                       false, false, true, false, false, false, false},
                             CheckCase{"SoftTimeButWorseNow", 2.0, true, 2.0, 9.0, false, 0, 3, 0,
                                       true, false, true, false, false, false, false},
                             CheckCase{"SoftTimeButWorseBefore", 2.0, true, 2.0, 9.0, false, 0, 3,
                                       0, false, true, true, false, false, false, false},
                             CheckCase{"DepthPassed", 0.0, false, 0, 0, true, 4, 5, 0, false, false,
                                       true, false, false, true, true},
                             CheckCase{"DepthReached", 0.0, false, 0, 0, true, 4, 4, 0, false,
                                       false, true, false, false, false, false},
                             CheckCase{"NotBeforeFirstIteration", 3.0, true, 1.0, 1.0, false, 0, 1,
                                       0, false, false, false, true, false, true, false},
                             CheckCase{"StopRequested", 0.0, false, 0, 0, false, 0, 3, 2, false,
                                       false, true, true, false, false, true},
                             CheckCase{"StopWhileInfinite", 0.0, false, 0, 0, false, 0, 3, 2, false,
                                       false, true, true, true, false, true},
                             CheckCase{"InfiniteHoldsTheClock", 3.0, true, 1.0, 1.0, false, 0, 3, 0,
                                       false, false, true, false, true, true, false}),
                         [](const ::testing::TestParamInfo<CheckCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The rules after a completed iteration: depth limit, soft time, easy move,
// and the early stop of a stable iteration.
TEST(Driver, IterationStopRules) {
    struct Case {
        const char* name;
        int depth;
        bool depth_limit;
        int limit;
        bool time_limit;
        double soft, elapsed;
        bool worse_before, easy_move, best_changed;
        bool wants_stop;
    };
    // Here the depth limit stops once it is reached, 5 of 5, while the periodic check waits until
    // it is passed. With a soft time of 10 an easy move stops at 2.5, past one fifth, even though
    // the score fell and the best move changed. An unchanged best move stops at 6.5 but not yet at
    // 5.5, and not at 9.0 if the score fell. A score that fell also holds off the plain soft
    // limit: 3.0 of 2.0 goes on.
    const Case cases[] = {
        {"DepthLimitReached", 5, true, 5, false, 0, 0, false, false, false, true},
        {"DepthLimitAhead", 4, true, 5, false, 0, 0, false, false, false, false},
        {"SoftTime", 7, false, 0, true, 2.0, 2.0, false, false, true, true},
        {"SoftTimeScoreFell", 7, false, 0, true, 2.0, 3.0, true, false, true, false},
        {"EasyMoveAtOneFifth", 3, false, 0, true, 10.0, 2.5, true, true, true, true},
        {"NoEasyMoveAtOneFifth", 3, false, 0, true, 10.0, 2.5, false, false, true, false},
        {"StableIteration", 3, false, 0, true, 10.0, 6.5, false, false, false, true},
        {"BestMoveChanged", 3, false, 0, true, 10.0, 6.5, false, false, true, false},
        {"StableButEarly", 3, false, 0, true, 10.0, 5.5, false, false, false, false},
        {"StableButScoreFell", 3, false, 0, true, 10.0, 9.0, true, false, false, false},
    };
    for (const Case& c : cases) {
        reset_search_state();
        search_limits.has_depth_limit = c.depth_limit;
        search_limits.depth_limit = c.limit;
        search_limits.has_time_limit = c.time_limit;
        search_limits.soft_time = c.soft;
        // Twice the soft time lies above the elapsed time in every timed case, so the hard limit
        // cannot be what decides any of them.
        search_limits.hard_time = c.soft * 2;
        // These rules take the time from search_status.elapsed, whereas the periodic check test
        // sets search_timer.real_total. A case that set the wrong one would run with a time of
        // zero.
        search_status.elapsed = c.elapsed;
        search_status.worse_before = c.worse_before;
        search_status.easy_move = c.easy_move;
        search_status.best_changed = c.best_changed;
        apply_iteration_stop_rules(c.depth);
        EXPECT_EQ(search_status.stop_wanted, c.wants_stop) << c.name;
    }
    reset_search_state();
}

TEST(Driver, ReportsOncePerSecondAndCurrentMoveAfterOneSecond) {
    reset_search_state();
    search_status.root_move = make_move_word(SQ_E1, SQ_E8);
    // The index counts from 0 and the printed currmovenumber from 1, so 4 appears as 5 below.
    search_status.root_move_index = 4;
    take_output();
    send_currmove();
    EXPECT_TRUE(take_output().empty());
    search_timer.real_total = 1.0;
    send_currmove();
    std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "info currmove e1e8 currmovenumber 5");

    // 30000 nodes in 1.5 seconds make the 20000 nodes per second expected in the line; time is
    // printed in milliseconds.
    search_status.nodes = 30000;
    search_timer.real_total = 1.5;
    search_status.check_countdown = 0;
    searching = true;
    periodic_check();
    lines = take_output();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info time 1500 nodes 30000 nps 20000 cpuload 0");
    EXPECT_EQ(lines[1].rfind("info hashfull ", 0), 0u);
    // The last report was at 1.5, so 2.4 is only 0.9 seconds later and stays silent, while 2.5
    // completes the second and brings the next pair of lines.
    search_timer.real_total = 2.4;
    periodic_check();
    EXPECT_TRUE(take_output().empty());
    search_timer.real_total = 2.5;
    periodic_check();
    EXPECT_EQ(take_output().size(), 2u);
    searching = false;
    reset_search_state();
}

// A fall of 50 or more against the previous iteration marks the score worse
// and cancels an easy move and a wanted stop.
TEST(Driver, FallingScoreKeepsTheSearchGoing) {
    struct Case {
        int depth, last, value;
        bool worse;
    };
    // The comparison is last minus value: 100 to 50 falls by 50 and counts, 100 to 51 falls by 49
    // and does not. The last case falls by 600 but at depth 1, where there is no earlier iteration
    // to compare with.
    const Case cases[] = {
        {2, 100, 50, true}, {2, 100, 51, false}, {5, -20, -300, true}, {1, 100, -500, false}};
    for (const Case& c : cases) {
        reset_search_state();
        search_status.best_move = make_move_word(SQ_E1, SQ_E8);
        search_status.principal_variation[0] = uint16_t(search_status.best_move);
        search_status.principal_variation[1] = 0;
        search_status.best_bound = BOUND_EXACT;
        search_status.best_depth = c.depth;
        search_status.last_value = c.last;
        search_status.best_value = c.value;
        search_status.easy_move = true;
        search_status.stop_wanted = true;
        // The flag starts as the opposite of the expected result, so a call that left it untouched
        // would fail at depth 2 and above. At depth 1, where it must be left alone, the same start
        // value is expected back.
        search_status.worse_now = !c.worse;
        // The call does more than print: it also compares best_value with last_value and updates
        // the three flags checked below. The printed line itself is of no interest here and is
        // thrown away.
        send_pv_info();
        take_output();
        if (c.depth > 1) {
            EXPECT_EQ(search_status.worse_now, c.worse) << c.last << " -> " << c.value;
        } else {
            EXPECT_EQ(search_status.worse_now, !c.worse) << "depth 1 leaves the flag alone";
        }
        EXPECT_EQ(search_status.easy_move, !c.worse);
        EXPECT_EQ(search_status.stop_wanted, !c.worse);
    }
    reset_search_state();
}

// --- Progress lines and variation text ---------------------------------------

TEST(Driver, MateScoresAreReportedInMoves) {
    struct Case {
        int value;
        const char* expected;
    };
    // Plies become moves by rounding up: 1 and 2 plies are mate in 1, 5 plies are mate in 3. A
    // negative score is handled the same way with the sign kept, so being mated in 4 plies gives
    // -2. MATE_BOUND itself is still an ordinary score and is printed in centipawns.
    const Case cases[] = {{MATE_VALUE - 1, "score mate 1 "},
                          {MATE_VALUE - 2, "score mate 1 "},
                          {MATE_VALUE - 5, "score mate 3 "},
                          {-(MATE_VALUE - 2), "score mate -1 "},
                          {-(MATE_VALUE - 4), "score mate -2 "},
                          {MATE_BOUND, "score cp 29744 "},
                          {-37, "score cp -37 "}};
    for (const Case& c : cases) {
        reset_search_state();
        search_status.best_move = make_move_word(SQ_E1, SQ_E8);
        search_status.best_value = c.value;
        search_status.best_bound = BOUND_EXACT;
        search_status.best_depth = 1;
        search_status.principal_variation[0] = uint16_t(search_status.best_move);
        search_status.principal_variation[1] = 0;
        take_output();
        send_pv_info();
        const std::vector<std::string> lines = take_output();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
        // The variation must end the line. The eight characters compared are the blank, "pv",
        // another blank and the four letters of the move.
        EXPECT_EQ(lines[0].substr(lines[0].size() - 8), " pv e1e8");
    }
    // The status still holds the last case of the table, value -37, so just the bound changes. An
    // exact score carries no extra word; the other two kinds add "lowerbound" or "upperbound"
    // directly after the number.
    search_status.best_bound = BOUND_LOWER;
    send_pv_info();
    std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("score cp -37 lowerbound time "), std::string::npos) << lines[0];
    search_status.best_bound = BOUND_UPPER;
    send_pv_info();
    lines = take_output();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("score cp -37 upperbound time "), std::string::npos) << lines[0];
}

// A variation of the longest possible length: 255 moves.
void fill_long_variation(uint16_t* pv) {
    // The moves are g1f3, f3g1 and e7e8q. They need not form a playable line, because pv_to_text
    // is given no board. The promotion in every third place mixes words of four and five letters,
    // so that the cut falls at different points within a word as the buffer size varies.
    const uint16_t out = make_move_word(SQ_G1, square_at(5, 2));
    const uint16_t back = make_move_word(square_at(5, 2), SQ_G1);
    const uint16_t promotion = uint16_t(make_move_word(square_at(4, 6), SQ_E8) | PROMOTE_QUEEN);
    for (int i = 0; i < MAX_HEIGHT - 1; i++)
        pv[i] = (i % 3 == 2) ? promotion : (i % 2 ? back : out);
    // A variation ends with a zero word. It takes the slot after the last move, so the array must
    // hold at least MAX_HEIGHT entries.
    pv[MAX_HEIGHT - 1] = 0;
}

TEST(Driver, VariationTextNeverOverrunsItsBuffer) {
    uint16_t pv[PV_CAPACITY];
    fill_long_variation(pv);
    for (int size : {1, 2, 5, 6, 9, 10, 11, 12, 100, 511, 512}) {
        // Sixteen guard characters follow the size the function is told about. They must all still
        // be '#' afterwards, which reveals a write even one byte past the limit.
        std::vector<char> buffer(size_t(size) + 16, '#');
        const int written = pv_to_text(pv, buffer.data(), size);
        const std::string text(buffer.data());
        EXPECT_LT(text.size(), size_t(size)) << size;
        for (size_t i = size_t(size); i < buffer.size(); i++)
            ASSERT_EQ(buffer[i], '#') << "overrun at size " << size;
        // Whole moves only: as many as fit, separated by single blanks.
        std::istringstream words(text);
        int count = 0;
        std::string word;
        while (words >> word) {
            EXPECT_TRUE(word.size() == 4 || word.size() == 5) << word;
            count++;
        }
        EXPECT_EQ(count, written);
        // The first two moves with their blank take nine characters and the terminator makes ten.
        // The test asks for both from size 11 on and leaves open what happens at exactly ten.
        if (size >= 11) {
            EXPECT_GE(written, 2) << size;
        }
    }
    // Six characters per entry cover the longest move and its blank, and one more covers the
    // terminator, so nothing needs to be cut and the full count of MAX_HEIGHT - 1 moves must come
    // back.
    std::vector<char> full(size_t(PV_CAPACITY) * 6 + 1);
    EXPECT_EQ(pv_to_text(pv, full.data(), int(full.size())), MAX_HEIGHT - 1);
}

TEST(Driver, LongestVariationIsSentWhole) {
    reset_search_state();
    fill_long_variation(search_status.principal_variation);
    search_status.best_move = search_status.principal_variation[0];
    search_status.best_value = 12;
    search_status.best_bound = BOUND_EXACT;
    search_status.best_depth = 2;
    take_output();
    send_pv_info();
    const std::vector<std::string> lines = take_output();
    ASSERT_EQ(lines.size(), 1u);
    const size_t pv_at = lines[0].find(" pv ");
    ASSERT_NE(pv_at, std::string::npos);
    // Skips the four characters of " pv " so that only moves are left to count.
    std::istringstream words(lines[0].substr(pv_at + 4));
    int count = 0;
    std::string word;
    while (words >> word)
        count++;
    EXPECT_EQ(count, MAX_HEIGHT - 1);
}

// --- Node searches -----------------------------------------------------------

// "setoption" takes any text; the search reads its numbers within the
// advertised ranges, so a reduction below one cannot make it grow unbounded.
TEST(SearchOptionsRead, NumbersOutsideTheirRangesAreClamped) {
    restore_default_search_options();
    option_set_value("NullMove Reduction", "-5");
    option_set_value("Verification Reduction", "0");
    option_set_value("History Threshold", "2147483647");
    option_set_value("Quiescence Check Plies", "9");
    option_set_value("Futility Margin", "-1");
    // Setting an option stores the text as given; the clamping shows once the texts are loaded. A
    // reduction of -5 or 0 becomes 1, nine check plies become 2, and a margin of -1 becomes 0.
    load_search_options();
    EXPECT_EQ(search_options.null_reduction, 1);
    EXPECT_EQ(search_options.verify_reduction, 1);
    EXPECT_EQ(search_options.history_threshold, HISTORY_FULL);
    EXPECT_EQ(search_options.check_plies, 2);
    EXPECT_EQ(search_options.futility_margin, 0);
    restore_default_search_options();
    // Restoring the texts alone would leave the clamped numbers in search_options, where a later
    // test that searches a node directly could meet them.
    load_search_options();
    EXPECT_EQ(search_options.null_reduction, 3);
    EXPECT_EQ(search_options.verify_reduction, 5);
}

TEST(NodeSearch, StalemateAndMateScores) {
    // The node functions are called without the driver, so the test does the driver's preparation
    // itself: loading the options, resetting state and ordering tables, and emptying the hash
    // table.
    restore_default_search_options();
    load_search_options();
    reset_search_state();
    reset_ordering_tables();
    table_clear();
    uint16_t pv[PV_CAPACITY];
    EngineBoard board;
    board_from_fen(board, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"); // stalemate
    EXPECT_EQ(search_node(board, -MATE_VALUE, MATE_VALUE, 3, 1, pv, NODE_PV), 0);
    board_from_fen(board, "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"); // mated
    // The node is searched at height 3, so being mated there scores 3 - MATE_VALUE. Adding the
    // height makes a mate further from the root less bad for the side that suffers it. The quiet
    // search must give the same score, since it has to recognise mate when in check.
    EXPECT_EQ(search_node(board, -MATE_VALUE, MATE_VALUE, 3, 3, pv, NODE_PV), 3 - MATE_VALUE);
    EXPECT_EQ(search_quiet(board, -MATE_VALUE, MATE_VALUE, 0, 3, pv), 3 - MATE_VALUE);

    // A bare king in the corner with every neighbour covered: 0 at once.
    board_from_fen(board, "k7/2Q5/8/8/8/8/8/6K1 b - - 0 1");
    // The count is cleared so that the 1 expected below proves the result came from this node
    // alone, without any move being searched.
    search_status.nodes = 0;
    EXPECT_EQ(search_quiet(board, -MATE_VALUE, MATE_VALUE, 0, 1, pv), 0);
    EXPECT_EQ(search_status.nodes, 1);
    EXPECT_EQ(pv[0], 0);
    // A neighbour holding an undefended enemy man is not covered.
    board_from_fen(board, "k7/N7/8/8/8/8/8/1R4K1 b - - 0 1");
    // The knight on a7 is undefended and the rook covers just b7 and b8, so the king can capture
    // and the position is no stalemate. A shortcut that looked only at whether the neighbours are
    // occupied or attacked would wrongly return 0.
    EXPECT_NE(search_quiet(board, -MATE_VALUE, MATE_VALUE, 0, 1, pv), 0);
}

// Even after passing, White mates (Black's only move Kg8 allows Ra8#): the
// null move fails high with a mate score, which is stored and returned as the
// largest non-mate score. Without the null move a mate score is found. (Two
// pieces besides the king: the cut-off is accepted without verification.)
TEST(NodeSearch, NullMoveFailHighIsNeverAMateScore) {
    const char* fen = "7k/8/6K1/8/8/8/8/RN6 w - - 0 1";
    uint16_t pv[PV_CAPACITY];
    EngineBoard board;
    for (bool null_move : {true, false}) {
        restore_default_search_options();
        // "Always": no static-evaluation condition, so a window only a mate can pass is usable.
        option_set_value("NullMove Pruning", null_move ? "Always" : "Never");
        load_search_options();
        reset_search_state();
        reset_ordering_tables();
        table_clear();
        table_new_generation();
        board_from_fen(board, fen);
        // The window is one point wide and lies just under the mate scores, at a cut node of
        // height 1 with depth 6. The stored bound is checked against these same numbers below.
        const int value = search_node(board, 28999, 29000, 6, 1, pv, NODE_CUT);
        int move, min_depth, max_depth, min_value, max_value;
        ASSERT_TRUE(
            table_probe(board.hash_key, &move, &min_depth, &max_depth, &min_value, &max_value));
        if (null_move) {
            EXPECT_EQ(value, MATE_BOUND);
            // A cut-off by passing has no move to remember, so the entry carries 0 and the
            // variation stays empty. The depth stored is the full 6 of the node and not the
            // reduced depth of the null-move search.
            EXPECT_EQ(move, 0);
            EXPECT_EQ(min_value, MATE_BOUND);
            EXPECT_EQ(min_depth, 6);
            EXPECT_EQ(pv[0], 0);
        } else {
            // The first move that mates at all ends this cut node.
            EXPECT_GT(value, MATE_BOUND);
            EXPECT_EQ(min_value, score_to_table(value, 1));
            EXPECT_NE(move, 0);
            EXPECT_EQ(pv[0], move);
        }
        // In both variants the result is a lower bound only, so the upper side of the entry keeps
        // its marker for no depth.
        EXPECT_EQ(max_depth, HASH_NO_DEPTH);
    }
    restore_default_search_options();
}

// Quiet checks are searched at quiescence depths down to 1 - plies: the
// back-rank mate Rd8# is seen from depth 0 with one ply and from depth -1 only
// with two.
TEST(NodeSearch, QuiescenceCheckPlies) {
    struct Case {
        const char* plies;
        int depth;
        bool sees_mate;
    };
    const Case cases[] = {
        {"0", 0, false}, {"1", 0, true}, {"1", -1, false}, {"2", -1, true}, {"2", -2, false}};
    uint16_t pv[PV_CAPACITY];
    EngineBoard board;
    for (const Case& c : cases) {
        restore_default_search_options();
        option_set_value("Quiescence Check Plies", c.plies);
        load_search_options();
        reset_search_state();
        board_from_fen(board, "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1");
        const int value = search_quiet(board, -MATE_VALUE, MATE_VALUE, c.depth, 1, pv);
        if (c.sees_mate) {
            // The root of this search has height 1 and the mated side is to move one ply further
            // down, at height 2, hence MATE_VALUE - 2.
            EXPECT_EQ(value, MATE_VALUE - 2) << c.plies << " " << c.depth;
            EXPECT_EQ(move_text(pv[0]), "d1d8");
        } else {
            EXPECT_LT(value, MATE_BOUND) << c.plies << " " << c.depth;
            EXPECT_EQ(pv[0], 0);
        }
    }
    restore_default_search_options();
}

TEST(NodeSearch, PrincipalVariationIsPlayable) {
    restore_default_search_options();
    const SearchOutcome outcome =
        search_position("r1bqkb1r/4npp1/p1p4p/1p1pP1B1/8/1B6/PPPN1PPP/R2Q1RK1 w kq - 0 1", 5);
    EngineBoard board;
    board_duplicate(board, game_board);
    int length = 0;
    // Each move is checked against the legal moves before it is played, because make_move on an
    // illegal move could corrupt the board and make later checks meaningless. The moves go onto a
    // copy, so the undo records can be dropped and game_board stays at the root.
    for (const uint16_t* p = search_status.principal_variation; *p != 0; p++, length++) {
        const std::vector<uint16_t> moves = legal_moves(board);
        ASSERT_NE(std::find(moves.begin(), moves.end(), *p), moves.end())
            << "move " << length << " is illegal";
        UndoRecord undo;
        make_move(board, *p, undo);
    }
    EXPECT_GE(length, 2);
    EXPECT_EQ(move_text(search_status.principal_variation[0]), outcome.best);
}

TEST(NodeSearch, TableScoresKeepMateDistance) {
    for (int height : {0, 1, 7, 200}) {
        for (int value :
             {0, 250, -250, MATE_BOUND, -MATE_BOUND, MATE_VALUE - 300, -(MATE_VALUE - 300)}) {
            EXPECT_EQ(score_from_table(score_to_table(value, height), height), value);
        }
    }
    // A mate found 5 plies from a node at height 3 is stored as 5 plies from the node.
    EXPECT_EQ(score_to_table(MATE_VALUE - 8, 3), MATE_VALUE - 5);
    // The same entry met again at height 10: the mate is still 5 plies from the node and therefore
    // 15 from the new root.
    EXPECT_EQ(score_from_table(MATE_VALUE - 5, 10), MATE_VALUE - 15);
    EXPECT_EQ(score_to_table(-(MATE_VALUE - 8), 3), -(MATE_VALUE - 5));
    // MATE_BOUND is the largest score that is not a mate, so it has no distance to adjust and
    // passes through unchanged.
    EXPECT_EQ(score_to_table(MATE_BOUND, 3), MATE_BOUND);
}

TEST(NodeSearch, ExtensionRules) {
    EngineBoard board;
    // Checks are extended everywhere.
    board_from_fen(board, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // child_depth gives the depth left for the position after the move: 4 is the ordinary step
    // down from 5, and 5 means the move was extended. The quiet rook move to a7 below gives no
    // check and stays at 4 unless the fourth argument is true; the last argument marks the
    // principal variation.
    EXPECT_EQ(child_depth(5, make_move_word(SQ_A1, SQ_A8), board, false, false), 5);
    EXPECT_EQ(child_depth(5, make_move_word(SQ_A1, square_at(0, 6)), board, false, false), 4);
    EXPECT_EQ(child_depth(5, make_move_word(SQ_A1, square_at(0, 6)), board, true, false), 5);
    // A pawn reaching its seventh rank safely is extended only on the principal variation.
    board_from_fen(board, "4k3/8/8/P7/8/8/8/4K3 w - - 0 1");
    // square_at takes file and rank counted from 0, so this is a5 to a6. One rank short of the
    // seventh, it is not extended even on the principal variation.
    const uint16_t to_sixth = make_move_word(square_at(0, 4), square_at(0, 5));
    EXPECT_EQ(child_depth(5, to_sixth, board, false, true), 4);
    board_from_fen(board, "4k3/8/P7/8/8/8/8/4K3 w - - 0 1");
    const uint16_t to_seventh = make_move_word(square_at(0, 5), square_at(0, 6));
    EXPECT_EQ(child_depth(5, to_seventh, board, false, true), 5);
    EXPECT_EQ(child_depth(5, to_seventh, board, false, false), 4);
    // A recapture on the square of the last capture, winning material, on the principal variation.
    board_from_fen(board, "4k3/8/8/3r4/8/8/3R4/3RK3 b - - 0 1");
    UndoRecord undo;
    // The capture is really played so that make_move records its square in last_capture_square,
    // which the recapture rule reads. A board set up directly with the rook on d2 would have no
    // capture to refer to.
    make_move(board, make_move_word(square_at(3, 4), square_at(3, 1)), undo); // Rxd2
    const uint16_t recapture = make_move_word(SQ_D1, square_at(3, 1));
    EXPECT_EQ(board.last_capture_square, square_at(3, 1));
    EXPECT_EQ(child_depth(5, recapture, board, false, true), 5);
    EXPECT_EQ(child_depth(5, recapture, board, false, false), 4);
}

// --- Static exchange ----------------------------------------------------------

struct ExchangeCase {
    const char* name;
    const char* fen;
    const char* move;
    int value;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeTest, Value) {
    const ExchangeCase& c = GetParam();
    EngineBoard board;
    board_from_fen(board, c.fen);
    const uint16_t move = move_from_text(c.move, board);
    // The checks for a readable and then a legal move guard the table itself: with a typing error
    // in a case, exchange_value would be asked about a move that cannot be played and the number
    // would mean nothing.
    ASSERT_NE(move, MOVE_NONE);
    const std::vector<uint16_t> moves = legal_moves(board);
    ASSERT_NE(std::find(moves.begin(), moves.end(), move), moves.end())
        << c.move << " is not legal";
    EXPECT_EQ(exchange_value(move, board), c.value);
}

// The two sides capture in turn, and either may stop when going on would lose. BishopBehindQueen:
// the pawn wins 100, the knight takes the queen for 1000, the bishop behind it retakes 325, so
// -575. PawnRecapturesOnFirstRankAsQueen: 325 for the knight, minus 500 for the rook and 900 for
// the pawn becoming a queen, so -1075. In RookBackedByRook Black gains nothing by retaking and
// White keeps the 100. EnPassantOpensOwnRook depends on the captured pawn leaving d5, which opens
// the file for the rook on d1.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"UndefendedKnight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
        ExchangeCase{"QueenTakesPawnDefendedByPawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5",
                     -900},
        ExchangeCase{"RookTakesPawnDefendedByRook", "3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", "d2d5",
                     -400},
        ExchangeCase{"RookBackedByRook", "3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},
        ExchangeCase{"BishopBehindQueen", "4k3/8/1n6/3p4/8/5Q2/6B1/4K3 w - - 0 1", "f3d5", -575},
        ExchangeCase{"DefendedOnlyByTheKing", "4k3/3n4/8/1B6/8/8/8/3RK3 w - - 0 1", "d1d7", 325},
        ExchangeCase{"PawnTakesDefendedRook", "4k3/8/2p5/3r4/4P3/8/8/4K3 w - - 0 1", "e4d5", 400},
        ExchangeCase{"PromotionCapture", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 1400},
        ExchangeCase{"PromotionCaptureKingRetakes", "1r6/P1k5/8/8/8/8/8/4K3 w - - 0 1", "a7b8q",
                     400},
        ExchangeCase{"PromotionPush", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 900},
        ExchangeCase{"PawnRecapturesOnFirstRankAsQueen", "4k1K1/8/8/8/8/8/p7/1n5R w - - 0 1",
                     "h1b1", -1075},
        ExchangeCase{"EnPassant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
        ExchangeCase{"EnPassantIntoRook", "3rk3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
        ExchangeCase{"EnPassantOpensOwnRook", "3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 100},
        ExchangeCase{"KingTakesUndefendedQueen", "4k3/8/8/8/8/8/3q4/3QK3 w - - 0 1", "e1d2", 1000},
        ExchangeCase{"FifteenQueens", "2QQ1Qbk/Q4Qpp/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/K1Q4Q w - - 0 1",
                     "f8g8", 325}),
    [](const ::testing::TestParamInfo<ExchangeCase>& param_info) {
        return std::string(param_info.param.name);
    });

// Every capture in positions crowded with queens: the attacker lists hold
// every man that bears on a square, and the value never exceeds the best
// conceivable gain (victim plus promotion).
TEST(Exchange, CrowdedSquaresStayInBounds) {
    const char* fens[] = {"2QQ1Qbk/Q4Qpp/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/K1Q4Q w - - 0 1",
                          "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
                          "8/6kR/8/8/8/bq6/1rqqqqqq/K1nqnbrq b - - 0 1"};
    for (const char* fen : fens) {
        EngineBoard board;
        board_from_fen(board, fen);
        MoveList list;
        gen_captures_and_promotions(list, board);
        // An empty list would let the loop below pass without testing anything.
        ASSERT_GT(list.count, 0) << fen;
        for (int i = 0; i < list.count; i++) {
            const uint16_t move = list.moves[i];
            const int value = exchange_value(move, board);
            const int victim = board.cells[move_to(move)];
            // For en passant the target cell is empty and the victim's value does not enter, but
            // the allowance of a queen and a pawn still covers the pawn won. A promotion gains a
            // queen less the pawn, so the limit leaves some room.
            EXPECT_LE(value, piece_value(victim) + VALUE_QUEEN + VALUE_PAWN)
                << fen << " " << move_text(move);
            EXPECT_GE(value, -VALUE_KING) << fen << " " << move_text(move);
        }
    }
}

// --- Move ordering --------------------------------------------------------------

std::vector<uint16_t> picker_moves(EngineBoard& board, int hash_move, int height) {
    // Drains the staged picker into a list in the order the search would see. The checkers must be
    // found first, because the picker chooses between its normal stages and evasions by them.
    CheckerSet checkers;
    find_checkers(checkers, board);
    MovePicker picker;
    picker_start(picker, board, checkers, 5, height, hash_move);
    std::vector<uint16_t> moves;
    int move;
    while ((move = picker_next(picker)) != MOVE_NONE) {
        moves.push_back(uint16_t(move));
        // No position has that many moves, so a picker that kept returning moves ends here and
        // fails the comparison instead of hanging the test.
        if (moves.size() > 1000) break;
    }
    return moves;
}

std::vector<std::string> data_fens(const char* file, size_t limit) {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/" + file);
    std::vector<std::string> fens;
    std::string line;
    while (fens.size() < limit && std::getline(in, line)) {
        // The position is the text before the first semicolon. A line without one is taken whole,
        // since find then returns npos, and blank lines are skipped. A file that cannot be opened
        // simply gives an empty list.
        const size_t cut = line.find(';');
        std::string fen = line.substr(0, cut);
        while (!fen.empty() && fen.back() == ' ')
            fen.pop_back();
        if (!fen.empty()) fens.push_back(fen);
    }
    return fens;
}

// The staged picker hands out every legal move exactly once, whatever the
// hash move and killers: a stale hash move and killers that are captures or
// illegal here are skipped.
TEST(Ordering, PickerGivesEveryLegalMoveOnce) {
    const std::vector<std::string> fens = data_fens("perft.epd", 60);
    ASSERT_GT(fens.size(), 20u);
    const uint16_t stale = make_move_word(SQ_A1, SQ_H8);
    for (const std::string& fen : fens) {
        EngineBoard board;
        board_from_fen(board, fen.c_str());
        std::vector<uint16_t> legal = legal_moves(board);
        std::sort(legal.begin(), legal.end());
        reset_ordering_tables();
        // Killers learnt in another position: some are captures or impossible here.
        EngineBoard start;
        board_from_fen(start, START_FEN);
        // Both moves are stored for height 2, the height picker_moves is called with below; at
        // another height the picker would not look at them. They fill both killer slots, with g1f3
        // in the first.
        note_good_move(move_from_text("d2d4", start), start, 3, 2);
        note_good_move(move_from_text("g1f3", start), start, 3, 2);
        for (int hash_move : {0, int(stale), legal.empty() ? 0 : int(legal.back())}) {
            std::vector<uint16_t> picked = picker_moves(board, hash_move, 2);
            if (hash_move != 0 && hash_move != stale && !legal.empty()) {
                CheckerSet checkers;
                find_checkers(checkers, board);
                // The hash move has to come first only when the side is not in check. For evasions
                // the test checks completeness and leaves the order open.
                if (checkers.count == 0) {
                    EXPECT_EQ(picked.front(), hash_move) << fen;
                }
            }
            // Once both lists are sorted, equality means the same moves the same number of times,
            // so a move given twice fails just as a missing one does.
            std::sort(picked.begin(), picked.end());
            EXPECT_EQ(picked, legal) << fen << " hash move " << move_text(hash_move);
        }
    }
}

TEST(Ordering, QuiescencePickerGivesGoodCapturesOrAllEvasions) {
    const std::vector<std::string> fens = data_fens("perft.epd", 60);
    for (const std::string& fen : fens) {
        EngineBoard board;
        board_from_fen(board, fen.c_str());
        std::vector<uint16_t> legal = legal_moves(board);
        CheckerSet checkers;
        find_checkers(checkers, board);
        MovePicker picker;
        picker_start_quiet(picker, board, checkers, false);
        std::vector<uint16_t> picked;
        int move;
        while ((move = picker_next_quiet(picker)) != MOVE_NONE)
            picked.push_back(uint16_t(move));
        std::sort(picked.begin(), picked.end());
        std::sort(legal.begin(), legal.end());
        // In check nothing may be left out, not even losing captures or quiet moves, because the
        // search must know whether any move escapes before it can call the position mate.
        if (checkers.count > 0) {
            EXPECT_EQ(picked, legal) << fen;
            continue;
        }
        std::vector<uint16_t> expected;
        for (uint16_t m : legal) {
            // An en passant capture lands on an empty cell, so it has to be recognised by the kind
            // of the move and not by what stands on the target.
            const bool capture =
                move_kind(m) == MOVE_EN_PASSANT || board.cells[move_to(m)] != EMPTY;
            const bool promotion = move_kind(m) == MOVE_PROMOTION;
            // legal is already sorted and filtering keeps its order, so expected needs no sorting
            // before the comparison with picked.
            if ((capture || promotion) && capture_is_good(m, board)) expected.push_back(m);
        }
        EXPECT_EQ(picked, expected) << fen;
    }
}

// A queen taking a pawn defended by a pawn comes after every quiet move in the
// full search and not at all in quiescence.
TEST(Ordering, BadCaptureComesLast) {
    EngineBoard board;
    board_from_fen(board, "4k3/8/2p5/3p4/8/8/1P6/3QK3 w - - 0 1");
    reset_ordering_tables();
    const uint16_t bad = move_from_text("d1d5", board);
    ASSERT_FALSE(capture_is_good(bad, board));
    const std::vector<uint16_t> picked = picker_moves(board, 0, 0);
    ASSERT_FALSE(picked.empty());
    // The moves are left unsorted here because the order is what counts. The size check below
    // makes sure the capture was moved to the end and nothing else was dropped.
    EXPECT_EQ(picked.back(), bad);
    EXPECT_EQ(picked.size(), legal_moves(board).size());

    CheckerSet checkers;
    find_checkers(checkers, board);
    MovePicker picker;
    picker_start_quiet(picker, board, checkers, true);
    int move;
    while ((move = picker_next_quiet(picker)) != MOVE_NONE)
        EXPECT_NE(move, bad);
}

TEST(Ordering, CaptureClassification) {
    EngineBoard board;
    board_from_fen(board, "1r2k3/P7/8/3p4/4P3/8/8/R3K2R w - - 0 1");
    EXPECT_TRUE(capture_is_good(move_from_text("a7b8q", board), board));
    // Promotion to a knight or a rook is not classed as good, even when it captures a rook as
    // here; the same capture with a queen is.
    EXPECT_FALSE(capture_is_good(move_from_text("a7b8n", board), board));
    EXPECT_FALSE(capture_is_good(move_from_text("a7a8r", board), board));
    EXPECT_TRUE(capture_is_good(move_from_text("e4d5", board), board));
    // MVV/LVA: en passant 5; promotion without capture: piece order - 5; capture 6 * victim - mover
    // + 5.
    EXPECT_EQ(mvv_lva(move_from_text("a7a8q", board), board), -1);
    EXPECT_EQ(mvv_lva(move_from_text("a7a8n", board), board), -4);
    EXPECT_EQ(mvv_lva(move_from_text("a7b8q", board), board), 6 * 3 + 5);
    EXPECT_EQ(mvv_lva(move_from_text("e4d5", board), board), 5);
    board_from_fen(board, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(mvv_lva(move_from_text("e5d6", board), board), 5);
}

TEST(Ordering, KillersShiftAndHistoryHalves) {
    EngineBoard board;
    board_from_fen(board, START_FEN);
    reset_ordering_tables();
    const uint16_t knight = move_from_text("g1f3", board);
    const uint16_t pawn = move_from_text("e2e4", board);
    const uint16_t other = move_from_text("b1c3", board);
    note_good_move(knight, board, 2, 7);
    // The same move noted twice stays in the first slot and must not be copied into the second,
    // otherwise both slots would hold one move. The history does count both calls.
    note_good_move(knight, board, 2, 7);
    EXPECT_EQ(killer_move(7, 0), knight);
    EXPECT_EQ(killer_move(7, 1), 0);
    note_good_move(pawn, board, 2, 7);
    EXPECT_EQ(killer_move(7, 0), pawn);
    EXPECT_EQ(killer_move(7, 1), knight);
    EXPECT_EQ(killer_move(6, 0), 0);

    // Captures teach nothing.
    EngineBoard capture_board;
    board_from_fen(capture_board, "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1");
    // Noted with a large depth of 9 and at a height not used before, so any trace in the killers
    // would be visible.
    note_good_move(move_from_text("e4d5", capture_board), capture_board, 9, 3);
    EXPECT_EQ(killer_move(3, 0), 0);

    const int knight_kind = KIND_WHITE_KNIGHT;
    const int pawn_kind = KIND_WHITE_PAWN;
    const int other_kind = KIND_WHITE_KNIGHT;
    // move_to gives a cell of the board array, while the history is indexed by the low six bits of
    // the move word, the target as a number from 0 to 63. The first form is compared to confirm
    // the square is f3, the second is used as the index.
    const int f3 = move_to(knight) == square_at(5, 2) ? (knight & 63) : -1;
    ASSERT_GE(f3, 0);
    // Each success adds the square of the depth: two calls with depth 2 give 4 + 4 = 8, and the
    // pawn's single call gives 4. The queen's knight with depth 3 gets 9 in an entry of its own,
    // since the target square is part of the index.
    EXPECT_EQ(history_score_of(knight_kind, f3), 8);
    EXPECT_EQ(history_score_of(pawn_kind, pawn & 63), 4);
    note_good_move(other, board, 3, 1);
    EXPECT_EQ(history_score_of(other_kind, other & 63), 9);
    // Push the knight's entry over the limit: every entry is halved, order kept.
    int before = history_score_of(knight_kind, f3);
    // Each call adds 63 * 63 = 3969, taking the entry from 8 to 15884 in four steps. One more
    // would reach 19853, beyond 16384, so the loop stops and the next call triggers the halving.
    while (before + 63 * 63 < 16384) {
        note_good_move(knight, board, 63, 1);
        before = history_score_of(knight_kind, f3);
    }
    note_good_move(knight, board, 63, 1);
    // Halving rounds up: 19853 becomes 9927, the pawn's 4 becomes 2 and the other knight's 9
    // becomes 5. Rounding up keeps a small score from dropping to zero.
    EXPECT_EQ(history_score_of(knight_kind, f3), (before + 63 * 63 + 1) / 2);
    EXPECT_EQ(history_score_of(pawn_kind, pawn & 63), 2);
    EXPECT_EQ(history_score_of(other_kind, other & 63), 5);

    // Success counters halve together once the tries pass the limit.
    EXPECT_EQ(history_tries_of(pawn_kind, pawn & 63), 1);
    // Together with the one try already counted, 16383 successes bring the tries to 16384, where
    // both counters are halved to 8192. Halving them together keeps the success rate, and the
    // failure below raises the tries alone.
    for (int i = 0; i < 16383; i++)
        note_success(pawn, board);
    EXPECT_EQ(history_tries_of(pawn_kind, pawn & 63), 8192);
    EXPECT_EQ(history_hits_of(pawn_kind, pawn & 63), 8192);
    note_failure(pawn, board);
    EXPECT_EQ(history_tries_of(pawn_kind, pawn & 63), 8193);
    EXPECT_EQ(history_hits_of(pawn_kind, pawn & 63), 8192);
}

TEST(Ordering, RootOrderIsHashMoveThenCapturesThenQuietByHistory) {
    EngineBoard board;
    board_from_fen(board, "4k3/8/8/3n4/4P3/8/8/R3K3 w - - 0 1");
    reset_ordering_tables();
    MoveList list;
    gen_legal_move_list(list, board);
    const uint16_t hash_move = move_from_text("a1a7", board);
    // Scoring and sorting are separate steps: the first fills the scores in parallel with the
    // moves, the second moves both together. The hash move is a quiet rook move on purpose, so
    // that its place ahead of the winning capture comes from being the hash move.
    score_root_or_evasions(list, board, 0, hash_move);
    sort_by_score(list);
    EXPECT_EQ(list.moves[0], hash_move);
    EXPECT_EQ(list.moves[1], move_from_text("e4d5", board));
    for (int i = 1; i < list.count; i++)
        EXPECT_GE(list.scores[i - 1], list.scores[i]);
}

TEST(Ordering, SortIsStable) {
    MoveList list;
    list.count = 6;
    // Moves are numbered 100 to 105 by their starting place. The two sevens come out as 101 and
    // 103, the three threes as 100, 102 and 105, and the -2 last as 104. Equal scores thus keep
    // the order in which they were generated, which keeps the search repeatable.
    const int16_t scores[6] = {3, 7, 3, 7, -2, 3};
    for (int i = 0; i < 6; i++) {
        list.moves[i] = uint16_t(100 + i);
        list.scores[i] = scores[i];
    }
    sort_by_score(list);
    const uint16_t expected[6] = {101, 103, 100, 102, 105, 104};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(list.moves[i], expected[i]);
}

} // namespace
