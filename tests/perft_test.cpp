// Leaf counts of the legal move tree, through the perft tool, for every
// position of data/perft.epd (and the set-up positions of
// data/perft-set-up.epd, and in Chess960 mode those of
// data/perft-chess960.epd) and each chess library of the program. Depths
// are taken while their count stays under a node budget, so the suite stays
// quick; on a mismatch the per-move breakdown is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

#ifdef QUARN_SANITIZED
// Smaller budget for sanitized builds, whose instrumentation slows each node. A depth expecting
// 197281 leaves is left out here but still runs under the larger budget below.
constexpr uint64_t NODE_BUDGET = 100000;
#else
// The limit is inclusive: check_counts stops only at a count above it, so exactly 2000000 leaves
// would still run.
constexpr uint64_t NODE_BUDGET = 2000000;
#endif
// Applies to one run of the tool, not to a whole test, which starts the tool once per position and
// depth.
constexpr int TIMEOUT_MS = 120000;

struct PerftLine {
    std::string fen;
    // Kept in file order. Depths have to ascend within a line, because check_counts stops at the
    // first one over the budget and never looks at those behind it.
    std::vector<std::pair<int, uint64_t>> counts; // depth, leaves
};

// Reads lines shaped like "fen ;D1 20 ;D2 400". A file that can't be opened gives an empty vector
// instead of an error, which is why each caller asserts a minimum number of lines before using the
// result.
std::vector<PerftLine> read_perft_file(const char* name = "perft.epd") {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/" + name);
    std::vector<PerftLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        PerftLine line;
        std::stringstream fields(text);
        std::string field;
        std::getline(fields, field, ';');
        // Drops the blanks before the first semicolon. For a field of blanks only, npos + 1 wraps
        // to 0 and the fen becomes empty.
        line.fen = field.substr(0, field.find_last_not_of(' ') + 1);
        while (std::getline(fields, field, ';')) {
            std::stringstream words(field);
            std::string depth;
            uint64_t count = 0;
            // "D3 8902" is stored as depth 3 with 8902 leaves; a field without the D or without a
            // count is skipped. What follows the D must start with a number, since std::stoi
            // throws otherwise.
            if (words >> depth >> count && depth.size() > 1 && depth[0] == 'D')
                line.counts.emplace_back(std::stoi(depth.substr(1)), count);
        }
        // Added even when no count was read, so that check_counts reports the position instead of
        // losing it silently.
        lines.push_back(line);
    }
    return lines;
}

// Returns the status of the tool's run and leaves its text in output. The FEN is a single element
// of argv, blanks included, so it needs no quoting.
int run_perft(const std::string& library, const std::string& fen, int depth, bool divide,
              std::string& output, bool chess960 = false) {
    std::vector<std::string> argv = {std::string(QUARN_TOOLS_DIR) + "/perft",
                                     "--lib",
                                     library,
                                     "--depth",
                                     std::to_string(depth),
                                     "--fen",
                                     fen};
    if (divide) argv.push_back("--divide");
    if (chess960) argv.push_back("--chess960");
    return test_support::run_command(argv, "", output, TIMEOUT_MS);
}

// The total is the last line the tool prints, with or without a breakdown before it. Trailing
// newlines are passed over: "a1a2 5\n20\n" gives "20", and output that is empty or only newlines
// gives "".
std::string last_line(const std::string& output) {
    size_t end = output.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    size_t start = output.rfind('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1,
                         end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The parameter is the library name handed to the tool's --lib option, so each test below runs
// once per library.
class PerftTest : public ::testing::TestWithParam<std::string> {};

// The counts of every line, each depth while it stays inside the budget;
// returns the number of perft runs.
int check_counts(const std::string& library, const std::vector<PerftLine>& lines,
                 bool chess960 = false) {
    // Counts only the checking runs; the extra run for a breakdown is left out, so the callers'
    // minimums measure real coverage.
    int runs = 0;
    for (const PerftLine& line : lines) {
        EXPECT_FALSE(line.counts.empty()) << line.fen;
        for (const auto& [depth, expected] : line.counts) {
            // depth 1 always; deeper while the count stays inside the budget
            if (depth > 1 && expected > NODE_BUDGET) break;
            std::string output;
            const int status = run_perft(library, line.fen, depth, false, output, chess960);
            ++runs;
            EXPECT_EQ(status, 0) << line.fen << "\n" << output;
            // Compared as text, so an error message or empty output counts as a mismatch too,
            // without any parsing.
            if (last_line(output) != std::to_string(expected)) {
                std::string breakdown;
                // The status of this second run is ignored: its output only feeds the failure
                // message.
                run_perft(library, line.fen, depth, true, breakdown, chess960);
                ADD_FAILURE() << library << ": " << line.fen << " depth " << depth << ": expected "
                              << expected << ", got " << last_line(output) << "\nbreakdown:\n"
                              << breakdown;
                // Gives up the deeper depths of this position only, as they would most likely
                // repeat the same error at greater cost; the next position is still checked.
                break;
            }
        }
    }
    return runs;
}

TEST_P(PerftTest, EveryPositionGivesItsKnownCounts) {
    const std::vector<PerftLine> lines = read_perft_file();
    ASSERT_GE(lines.size(), 40u) << "perft data missing";
    // Guards against a budget or data file that leaves almost nothing to check: 40 positions need
    // at least 120 runs.
    EXPECT_GE(check_counts(GetParam(), lines), 3 * static_cast<int>(lines.size()));
}

TEST_P(PerftTest, SetUpPositionsGiveOnlyLegalMoves) {
    const std::vector<PerftLine> lines = read_perft_file("perft-set-up.epd");
    ASSERT_GE(lines.size(), 2u) << "perft data missing";
    // An exact number here: the positions must average four depths within the budget, in sanitized
    // builds as well. A new position with more or fewer depths changes the sum and fails this.
    EXPECT_EQ(check_counts(GetParam(), lines), 4 * static_cast<int>(lines.size()));
}

// Castling with the king or the rook already on its target, the two
// swapping squares, rooks shielding or blocking: each library in its
// Chess960 mode.
TEST_P(PerftTest, Chess960PositionsGiveTheirKnownCounts) {
    const std::vector<PerftLine> lines = read_perft_file("perft-chess960.epd");
    ASSERT_GE(lines.size(), 30u) << "perft data missing";
    EXPECT_GE(check_counts(GetParam(), lines, true), 3 * static_cast<int>(lines.size()));
}

// Castling in the breakdown is king takes own rook.
TEST_P(PerftTest, Chess960DivideNamesCastlingByTheRook) {
    std::string output;
    ASSERT_EQ(run_perft(GetParam(), "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", 1, true, output, true),
              0);
    // The king already stands on g1, its target on this side, so naming the move by its target
    // would give "g1g1". The newline in the pattern keeps a count such as 12 from matching.
    EXPECT_NE(output.find("g1h1 1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("g1b1 1\n"), std::string::npos) << output;
}

TEST_P(PerftTest, DivideListsEachRootMoveThenTheTotal) {
    std::string output;
    ASSERT_EQ(run_perft(GetParam(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3,
                        true, output),
              0);
    std::stringstream lines(output);
    std::string text;
    std::vector<std::string> moves;
    uint64_t sum = 0;
    std::string last;
    while (std::getline(lines, text)) {
        // Blank lines are skipped before last is set, so that last ends up holding the total.
        if (text.empty()) continue;
        last = text;
        const size_t blank = text.find(' ');
        // A line without a blank is the total, which must not be added to the sum of the moves.
        if (blank == std::string::npos) continue;
        moves.push_back(text.substr(0, blank));
        sum += std::stoull(text.substr(blank + 1));
    }
    EXPECT_EQ(moves.size(), 20u);
    // The moves' counts are added up here independently of the printed total, so a missing root
    // move or a wrong total shows.
    EXPECT_EQ(sum, 8902u);
    EXPECT_EQ(last, "8902");
    for (const char* move : {"e2e4", "g1f3", "b1a3", "h2h3"})
        EXPECT_NE(std::find(moves.begin(), moves.end(), move), moves.end()) << move;
}

TEST_P(PerftTest, BadArgumentsAndBadPositionsFail) {
    const std::string tool = std::string(QUARN_TOOLS_DIR) + "/perft";
    const std::string library = GetParam();
    std::string output;
    EXPECT_NE(
        test_support::run_command({tool, "--lib", library, "--depth", "x"}, "", output, TIMEOUT_MS),
        0);
    EXPECT_NE(test_support::run_command({tool, "--lib", library, "--depth", "-1"}, "", output,
                                        TIMEOUT_MS),
              0);
    EXPECT_NE(test_support::run_command({tool, "--lib", library}, "", output, TIMEOUT_MS), 0);
    EXPECT_NE(
        test_support::run_command({tool, "--lib", library, "--depth"}, "", output, TIMEOUT_MS), 0);
    EXPECT_NE(test_support::run_command({tool, "--lib", library, "--depth", "2", "--bogus"}, "",
                                        output, TIMEOUT_MS),
              0);
    // Four ranks instead of eight.
    EXPECT_NE(run_perft(library, "rnbqkbnr/pppppppp/8/8", 1, false, output), 0) << output;
    // The board is valid; only the side to move, "x", is not.
    EXPECT_NE(run_perft(library, "4k3/8/8/8/8/8/8/4K3 x - - 0 1", 1, false, output), 0) << output;
    EXPECT_NE(test_support::run_command({tool, "--lib", "no-such-library", "--depth", "1"}, "",
                                        output, TIMEOUT_MS),
              0);
}

// The names double as test name suffixes, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Libraries, PerftTest, ::testing::Values("engine", "adapter", "frontend"),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                             return param_info.param;
                         });

} // namespace
