// Several root lines ("MultiPV") and play at a chosen strength
// ("UCI_LimitStrength", "UCI_Elo"): the lines' order and moves, the
// single-line search left as it is, the strength level's choice and its
// node budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/io.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/score.h"
#include "engine/search_driver.h"
#include "engine/search_state.h"
#include "engine/strength.h"
#include "engine/uci_loop.h"

namespace {

using namespace engine;

// The engine writes to a file the test reads back.
int& output_reader() {
    static int reader = -1;
    return reader;
}

class LinesEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        char path[] = "/tmp/quarn_lines_test_XXXXXX";
        const int writer = mkstemp(path);
        ASSERT_GE(writer, 0);
        output_reader() = open(path, O_RDONLY);
        ASSERT_GE(output_reader(), 0);
        unlink(path);
        uci_open_streams(input[0], writer);
        engine_build_tables();
        option_set_value("OwnBook", "false");
        engine_first_init();
    }
};

const ::testing::Environment* const lines_environment =
    ::testing::AddGlobalTestEnvironment(new LinesEnvironment);

std::vector<std::string> take_output() {
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(output_reader(), buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string move_text(int move) {
    char text[8];
    move_to_text(uint16_t(move), game_board, text, sizeof text);
    return text;
}

std::set<std::string> legal_texts(const char* fen) {
    EngineBoard board;
    board_from_fen(board, fen);
    MoveList list;
    gen_legal_move_list(list, board);
    std::set<std::string> texts;
    for (int i = 0; i < list.count; i++)
        texts.insert(move_text(list.moves[i]));
    return texts;
}

struct Outcome {
    std::string best;
    long long nodes;
    std::vector<std::string> lines;
};

// A fresh search of the position (hash table emptied first); depth 0 leaves
// the depth free.
Outcome search_position(const char* fen, int depth) {
    board_from_fen(game_board, fen);
    table_clear();
    take_output();
    reset_search_state();
    if (depth > 0) {
        search_limits.has_depth_limit = true;
        search_limits.depth_limit = depth;
    }
    searching = true;
    run_search(game_board);
    searching = false;
    return {move_text(search_status.best_move), search_status.nodes, take_output()};
}

// One "info depth ... multipv ..." line taken apart.
struct Line {
    int depth = 0;
    int number = 0;
    int score = 0; // centipawns, mates as +-(MATE_VALUE - moves)
    std::string first_move;
};

bool parse_line(const std::string& text, Line& line) {
    std::istringstream in(text);
    std::string word;
    bool has_number = false, has_pv = false;
    while (in >> word) {
        if (word == "depth") in >> line.depth;
        if (word == "multipv") has_number = bool(in >> line.number);
        if (word == "cp") in >> line.score;
        if (word == "mate") {
            int moves = 0;
            in >> moves;
            line.score = moves > 0 ? MATE_VALUE - moves : -MATE_VALUE - moves;
        }
        if (word == "pv") has_pv = bool(in >> line.first_move);
    }
    return has_number && has_pv;
}

// The lines printed at the end of each depth: depth -> lines by number.
std::map<int, std::vector<Line>> lines_by_depth(const std::vector<std::string>& output) {
    std::map<int, std::vector<Line>> by_depth;
    for (size_t i = 0; i + 1 < output.size(); i++) {
        Line line;
        if (!parse_line(output[i], line)) continue;
        // The closing lines of a depth are those right before its summary.
        size_t end = i;
        while (end < output.size() && output[end].find(" multipv ") != std::string::npos)
            end++;
        if (end < output.size() && output[end].find(" nps ") == std::string::npos) continue;
        std::vector<Line>& lines = by_depth[line.depth];
        if (line.number == 1) lines.clear();
        lines.push_back(line);
    }
    return by_depth;
}

// Output lines with the clock-dependent words removed.
std::vector<std::string> without_clock(const std::vector<std::string>& output) {
    std::vector<std::string> result;
    for (const std::string& text : output) {
        if (text.rfind("info time ", 0) == 0 || text.rfind("info currmove ", 0) == 0) continue;
        std::istringstream in(text);
        std::string word, kept;
        while (in >> word) {
            if (word == "time" || word == "nps") {
                in >> word;
                continue;
            }
            kept += word + " ";
        }
        result.push_back(kept);
    }
    return result;
}

void restore_defaults() {
    option_set_value("MultiPV", "1");
    option_set_value("UCI_LimitStrength", "false");
    option_set_value("UCI_Elo", "1350");
}

const char* const MIDDLE_GAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 9";
// White takes the queen with Nxd5; every other move leaves it a queen down.
const char* const QUEEN_HANGS = "rnb1kbnr/ppp2ppp/8/3qp3/8/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 1";

// --- Several lines -------------------------------------------------------------

struct MultiPvCase {
    const char* name;
    const char* fen;
    int lines;
    int expected_lines; // limited by the legal moves
    const char* first;  // the move of line 1, or nullptr for any
};

class MultiPvTest : public ::testing::TestWithParam<MultiPvCase> {};

TEST_P(MultiPvTest, LinesAreDistinctLegalOrderedAndLeadToTheBestMove) {
    const MultiPvCase& c = GetParam();
    restore_defaults();
    option_set_value("MultiPV", std::to_string(c.lines).c_str());
    const Outcome outcome = search_position(c.fen, 5);
    restore_defaults();
    const std::set<std::string> legal = legal_texts(c.fen);
    const std::map<int, std::vector<Line>> by_depth = lines_by_depth(outcome.lines);
    ASSERT_EQ(by_depth.size(), 5u);
    for (const auto& [depth, lines] : by_depth) {
        ASSERT_EQ(int(lines.size()), c.expected_lines) << "depth " << depth;
        std::set<std::string> moves;
        for (int i = 0; i < int(lines.size()); i++) {
            EXPECT_EQ(lines[i].number, i + 1);
            EXPECT_TRUE(legal.count(lines[i].first_move)) << lines[i].first_move;
            moves.insert(lines[i].first_move);
            if (i > 0) {
                EXPECT_LE(lines[i].score, lines[i - 1].score) << "depth " << depth;
            }
        }
        EXPECT_EQ(int(moves.size()), c.expected_lines) << "depth " << depth;
    }
    EXPECT_EQ(outcome.best, by_depth.rbegin()->second[0].first_move);
    if (c.first != nullptr) {
        EXPECT_EQ(outcome.best, c.first);
    }
    EXPECT_EQ(outcome.lines.back().rfind("info depth 5 ", 0), 0u);
}

const MultiPvCase MULTI_PV_CASES[] = {
    {"ThreeInTheMiddleGame", MIDDLE_GAME, 3, 3, nullptr},
    {"FourWhereOneMoveWins", QUEEN_HANGS, 4, 4, "c3d5"},
    {"MoreThanTheLegalMoves", "k7/8/8/8/8/8/8/K6r w - - 0 1", 5, 2, nullptr},
    {"AllOfTheLegalMoves", "k7/8/8/8/8/8/8/K6r w - - 0 1", 2, 2, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Lines, MultiPvTest, ::testing::ValuesIn(MULTI_PV_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// At one line, and after several lines or a strength level, the search and
// its output are those of the single-line search.
TEST(MultiPv, OneLineIsTheSingleLineSearch) {
    restore_defaults();
    const Outcome plain = search_position(MIDDLE_GAME, 6);
    for (const std::string& line : plain.lines)
        EXPECT_EQ(line.find("multipv"), std::string::npos) << line;
    option_set_value("MultiPV", "4");
    search_position(MIDDLE_GAME, 6);
    option_set_value("UCI_LimitStrength", "true");
    search_position(MIDDLE_GAME, 0);
    option_set_value("MultiPV", "1");
    option_set_value("UCI_LimitStrength", "false");
    const Outcome again = search_position(MIDDLE_GAME, 6);
    EXPECT_EQ(again.nodes, plain.nodes);
    EXPECT_EQ(without_clock(again.lines), without_clock(plain.lines));
    restore_defaults();
}

// --- Root moves named by "go searchmoves" ----------------------------------------

// The search of a whole "go" line on a fresh hash table.
Outcome search_go(const char* fen, const char* go) {
    board_from_fen(game_board, fen);
    table_clear();
    take_output();
    parse_go(go);
    searching = true;
    run_search(game_board);
    searching = false;
    return {move_text(search_status.best_move), search_status.nodes, take_output()};
}

struct SearchMovesCase {
    const char* name;
    const char* fen;
    int lines; // "MultiPV"
    const char* go;
    const char* allowed; // the moves searched, blank-separated; empty: every legal move
    int last_lines;      // distinct moves among the lines of the last depth
    const char* best;    // or nullptr for any allowed move
};

class SearchMovesTest : public ::testing::TestWithParam<SearchMovesCase> {};

TEST_P(SearchMovesTest, EveryLineStartsWithAnAllowedMove) {
    const SearchMovesCase& c = GetParam();
    restore_defaults();
    option_set_value("MultiPV", std::to_string(c.lines).c_str());
    const Outcome outcome = search_go(c.fen, c.go);
    restore_defaults();
    std::set<std::string> allowed;
    std::istringstream words(c.allowed);
    for (std::string word; words >> word;)
        allowed.insert(word);
    if (allowed.empty()) allowed = legal_texts(c.fen);
    int variations = 0;
    for (const std::string& line : outcome.lines) {
        const size_t pv = line.find(" pv ");
        if (pv == std::string::npos) continue;
        variations++;
        const std::string first = line.substr(pv + 4, line.find(' ', pv + 4) - pv - 4);
        EXPECT_TRUE(allowed.count(first)) << line;
    }
    EXPECT_GT(variations, 0);
    EXPECT_TRUE(allowed.count(outcome.best)) << outcome.best;
    if (c.best != nullptr) {
        EXPECT_EQ(outcome.best, c.best);
    }
    EXPECT_EQ(outcome.lines.back().rfind("info depth 4 ", 0), 0u) << outcome.lines.back();
    if (c.lines > 1) {
        const std::map<int, std::vector<Line>> by_depth = lines_by_depth(outcome.lines);
        ASSERT_EQ(by_depth.size(), 4u);
        std::set<std::string> moves;
        for (const Line& line : by_depth.rbegin()->second)
            moves.insert(line.first_move);
        EXPECT_EQ(int(moves.size()), c.last_lines);
        EXPECT_EQ(int(by_depth.rbegin()->second.size()), c.last_lines);
    }
}

const SearchMovesCase SEARCH_MOVES_CASES[] = {
    {"TwoQuietMovesWhereOneWinsTheQueen", QUEEN_HANGS, 1, "go depth 4 searchmoves a2a3 h2h3",
     "a2a3 h2h3", 1, nullptr},
    {"FewerMovesThanLines", MIDDLE_GAME, 3, "go depth 4 searchmoves a2a3 h2h3", "a2a3 h2h3", 2,
     nullptr},
    {"FewerLinesThanMoves", MIDDLE_GAME, 2, "go depth 4 searchmoves a2a3 h2h3 b2b3 g2g3",
     "a2a3 h2h3 b2b3 g2g3", 2, nullptr},
    {"KeywordEndsTheList", QUEEN_HANGS, 1, "go searchmoves b2b3 zz depth 4", "b2b3", 1, "b2b3"},
    {"IllegalMovesAreLeftOut", QUEEN_HANGS, 1, "go depth 4 searchmoves e2e5 g1f3 e7e5", "g1f3", 1,
     "g1f3"},
    {"EmptyListMeansEveryMove", QUEEN_HANGS, 1, "go depth 4 searchmoves", "", 1, "c3d5"},
    {"NoLegalMoveListedMeansEveryMove", QUEEN_HANGS, 2, "go depth 4 searchmoves e2e5 a7a6", "", 2,
     "c3d5"},
};

INSTANTIATE_TEST_SUITE_P(Lines, SearchMovesTest, ::testing::ValuesIn(SEARCH_MOVES_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The restriction belongs to its "go": the next one searches every move.
TEST(SearchMoves, NextGoSearchesEveryMove) {
    restore_defaults();
    EXPECT_EQ(search_go(QUEEN_HANGS, "go depth 3 searchmoves a2a3").best, "a2a3");
    EXPECT_EQ(search_go(QUEEN_HANGS, "go depth 3").best, "c3d5");
}

// --- A chosen strength -----------------------------------------------------------

TEST(Strength, LevelsSpanTheRangeAndGrowStronger) {
    const StrengthPlan bottom = strength_plan_for(STRENGTH_ELO_MIN - 500);
    const StrengthPlan top = strength_plan_for(STRENGTH_ELO_MAX + 500);
    EXPECT_EQ(bottom.elo, STRENGTH_ELO_MIN);
    EXPECT_EQ(top.elo, STRENGTH_ELO_MAX);
    StrengthPlan previous = bottom;
    for (int elo = STRENGTH_ELO_MIN + 50; elo <= STRENGTH_ELO_MAX; elo += 50) {
        const StrengthPlan plan = strength_plan_for(elo);
        EXPECT_TRUE(plan.active);
        EXPECT_GE(plan.lines, elo < STRENGTH_ELO_MAX ? 2 : 1) << elo;
        EXPECT_GE(plan.soft_nodes, previous.soft_nodes) << elo;
        EXPECT_GE(plan.hard_nodes, plan.soft_nodes) << elo;
        EXPECT_LE(plan.temperature, previous.temperature) << elo;
        EXPECT_LE(plan.max_loss, previous.max_loss) << elo;
        previous = plan;
    }
    EXPECT_GT(top.soft_nodes, 10 * bottom.soft_nodes);
    EXPECT_LT(top.max_loss, 100); // no piece is ever given away at the top
}

// The choice never takes a line that loses more than the level allows, a
// won mate included, and the stronger level strays less often.
TEST(Strength, PickKeepsToTheLevelsLimit) {
    const int mate = MATE_VALUE - 5;
    struct Case {
        std::vector<int> values;
    } cases[] = {
        {{30, 20, 10, 0}},
        {{100, 90, -300, -400}},
        {{mate, 50, 40, 30}},
        {{0, -900, -950, -990}},
        {{-mate, -mate - 2, -mate - 4, -mate - 6}},
        {{25}},
    };
    for (int elo : {STRENGTH_ELO_MIN, 1800, STRENGTH_ELO_MAX}) {
        const StrengthPlan plan = strength_plan_for(elo);
        for (const Case& c : cases) {
            for (int step = 0; step < 100; step++) {
                const int pick =
                    strength_pick(plan, c.values.data(), int(c.values.size()), step / 100.0);
                ASSERT_GE(pick, 0);
                ASSERT_LT(pick, int(c.values.size()));
                EXPECT_LE(c.values[0] - c.values[pick], plan.max_loss) << elo;
            }
            EXPECT_EQ(strength_pick(plan, c.values.data(), int(c.values.size()), 0.0), 0);
        }
    }
    const int close[] = {20, 10, 0, -10};
    int strays[3] = {0, 0, 0};
    const int levels[3] = {STRENGTH_ELO_MIN, 1800, STRENGTH_ELO_MAX};
    for (int level = 0; level < 3; level++) {
        const StrengthPlan plan = strength_plan_for(levels[level]);
        for (int step = 0; step < 1000; step++)
            strays[level] += strength_pick(plan, close, 4, step / 1000.0) != 0;
    }
    EXPECT_GT(strays[0], strays[1]);
    EXPECT_GT(strays[1], 0);
    EXPECT_EQ(strays[2], 0); // the top plays its best line
    StrengthPlan off{};
    EXPECT_EQ(strength_pick(off, close, 4, 0.99), 0);
}

TEST(Strength, RandomNumbersLieInTheUnitInterval) {
    double low = 1.0, high = 0.0;
    for (int i = 0; i < 1000; i++) {
        const double r = strength_random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 0.1);
    EXPECT_GT(high, 0.9);
}

// Without a depth or clock the level's budget ends the search, with a legal
// move, from the bottom of the range up (the budgets near the top are too
// large for a quick test; the top is the full program's search).
TEST(Strength, LimitedSearchEndsWithALegalMove) {
    const char* fens[] = {START_FEN, MIDDLE_GAME, QUEEN_HANGS, "8/5k2/8/3K4/8/8/4P3/8 w - - 0 1"};
    for (int elo : {STRENGTH_ELO_MIN, 1600, 1900}) {
        restore_defaults();
        option_set_value("UCI_LimitStrength", "true");
        option_set_value("UCI_Elo", std::to_string(elo).c_str());
        const StrengthPlan plan = strength_plan_for(elo);
        for (const char* fen : fens) {
            const Outcome outcome = search_position(fen, 0);
            EXPECT_TRUE(legal_texts(fen).count(outcome.best)) << elo << " " << fen;
            // The budget is checked every quarter of it at most.
            EXPECT_LE(outcome.nodes, plan.hard_nodes + plan.soft_nodes) << elo << " " << fen;
            EXPECT_EQ(outcome.lines.back().rfind("info depth ", 0), 0u);
            for (const std::string& line : outcome.lines)
                EXPECT_EQ(line.find("multipv"), std::string::npos) << line;
        }
        // The queen is taken at every level.
        for (int game = 0; game < 5; game++)
            EXPECT_EQ(search_position(QUEEN_HANGS, 0).best, "c3d5") << elo;
    }
    restore_defaults();
}

} // namespace
