// The bench signature: the total node count of tools/bench at a fixed depth
// must equal the reference kept in data/bench.signature. Any change of search
// behaviour shows up here and must be announced by updating the reference.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"

namespace {

// Depth per build: the sanitizer build is many times slower.
#ifdef QUARN_SANITIZED
constexpr int BENCH_DEPTH = 5;
#else
constexpr int BENCH_DEPTH = 8;
#endif

std::map<int, long long> read_signatures() {
    std::map<int, long long> signatures;
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/bench.signature");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int depth = 0;
        long long nodes = 0;
        if (fields >> depth >> nodes) signatures[depth] = nodes;
    }
    return signatures;
}

long long nodes_searched(const std::string& output) {
    const std::string label = "Nodes searched: ";
    const size_t at = output.rfind(label);
    if (at == std::string::npos) return -1;
    return std::stoll(output.substr(at + label.size()));
}

TEST(Bench, NodeCountMatchesTheSignature) {
    const std::map<int, long long> signatures = read_signatures();
    const auto expected = signatures.find(BENCH_DEPTH);
    ASSERT_NE(expected, signatures.end())
        << "data/bench.signature has no count for depth " << BENCH_DEPTH;

    std::string output;
    const int status = test_support::run_command(
        {std::string(QUARN_TOOLS_DIR) + "/bench", "--depth", std::to_string(BENCH_DEPTH)}, "",
        output, 600000);
    ASSERT_EQ(status, 0) << output;
    const long long nodes = nodes_searched(output);
    EXPECT_EQ(nodes, expected->second)
        << "the search's node count changed; if intended, put \"" << BENCH_DEPTH << " " << nodes
        << "\" in data/bench.signature and say \"Bench: " << nodes << "\" in the commit message\n"
        << output;
}

// The tool rejects what it cannot run rather than printing a count.
TEST(Bench, BadArgumentsFail) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--depth", "0"}, std::vector<std::string>{"--depth", "x"},
          std::vector<std::string>{"--file", "/nonexistent/bench.epd"},
          std::vector<std::string>{"--bogus"}}) {
        std::vector<std::string> argv = {std::string(QUARN_TOOLS_DIR) + "/bench"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        EXPECT_NE(test_support::run_command(argv, "", output, 60000), 0) << args[0];
        EXPECT_EQ(nodes_searched(output), -1) << output;
    }
}

} // namespace
