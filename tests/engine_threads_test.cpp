// The parallel search: at four threads every bench position gets a legal
// move, helpers' nodes are counted, "go nodes" and "stop" end the search,
// the count can change between searches, and one thread is exactly the
// one-thread search. Under the thread sanitizer these searches are its
// four-thread case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/io.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/search_driver.h"
#include "engine/search_state.h"
#include "engine/threads.h"
#include "engine/time_control.h"
#include "engine/uci_loop.h"

namespace {

using namespace engine;

#ifdef QUARN_SANITIZED
constexpr int SHORT_DEPTH = 4;
#else
constexpr int SHORT_DEPTH = 6;
#endif

struct EngineStreams {
    int input[2] = {-1, -1};
    int output_reader = -1;
};

EngineStreams& streams() {
    static EngineStreams s;
    return s;
}

class ThreadsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        EngineStreams& s = streams();
        ASSERT_EQ(pipe(s.input), 0);
        char path[] = "/tmp/quarn_threads_test_XXXXXX";
        const int writer = mkstemp(path);
        ASSERT_GE(writer, 0);
        s.output_reader = open(path, O_RDONLY);
        ASSERT_GE(s.output_reader, 0);
        unlink(path);
        uci_open_streams(s.input[0], writer);
        engine_build_tables();
        option_set_value("OwnBook", "false");
        engine_first_init();
    }
};

const ::testing::Environment* const threads_environment =
    ::testing::AddGlobalTestEnvironment(new ThreadsEnvironment);

std::vector<std::string> take_output() {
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

void command(const std::string& line) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    uci_handle_line(text.data());
}

// The FENs of data/bench.epd (its four position fields).
std::vector<std::string> bench_positions() {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/bench.epd");
    std::vector<std::string> fens;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string board, side, castling, en_passant;
        if (line.empty() || line[0] == '#' || !(fields >> board >> side >> castling >> en_passant))
            continue;
        fens.push_back(board + " " + side + " " + castling + " " + en_passant + " 0 1");
    }
    return fens;
}

bool is_legal(int move, const std::string& fen) {
    EngineBoard board;
    board_from_fen(board, fen.c_str());
    MoveList list;
    gen_legal_move_list(list, board);
    for (int i = 0; i < list.count; i++) {
        if (list.moves[i] == move) return true;
    }
    return false;
}

// A search of the position to a depth from an empty table, as "go depth".
long long search_to_depth(const std::string& fen, int depth) {
    board_from_fen(game_board, fen.c_str());
    table_clear();
    reset_search_state();
    search_limits.has_depth_limit = true;
    search_limits.depth_limit = depth;
    searching = true;
    run_search(game_board);
    searching = false;
    update_search_clock();
    return search_status.nodes;
}

// The engine thread's progress lines of one search: every depth announced
// once, in turn, and each variation at the depth announced last (a helper,
// which searches other depths, prints nothing).
void expect_only_engine_thread_lines(const std::vector<std::string>& lines, int depth) {
    int announced = 0;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string info, word;
        int value = 0;
        if (!(words >> info >> word >> value) || info != "info" || word != "depth") continue;
        if (words >> word) {
            EXPECT_EQ(value, announced) << line;
        } else {
            EXPECT_EQ(value, announced + 1) << line;
            announced = value;
        }
    }
    EXPECT_EQ(announced, depth);
}

TEST(ParallelSearch, EveryBenchPositionGetsALegalMoveAtFourThreads) {
    const std::vector<std::string> fens = bench_positions();
    ASSERT_GE(fens.size(), 10u);
    command("setoption name Threads value 4");
    take_output();
    long long helpers_total = 0;
    for (const std::string& fen : fens) {
        const long long nodes = search_to_depth(fen, SHORT_DEPTH);
        expect_only_engine_thread_lines(take_output(), SHORT_DEPTH);
        EXPECT_EQ(helper_thread_count(), 3);
        EXPECT_TRUE(is_legal(search_status.best_move, fen)) << fen;
        EXPECT_EQ(search_status.best_depth, SHORT_DEPTH) << fen;
        // The reported total holds every helper's nodes (a search over
        // before a helper woke has none of them).
        EXPECT_GE(nodes, helper_nodes.load()) << fen;
        helpers_total += helper_nodes.load();
    }
    EXPECT_GT(helpers_total, 0);
    take_output();
}

// One thread is the one-thread search node for node, before and after a
// search at several threads; the helpers end when the count goes down.
TEST(ParallelSearch, TheThreadCountChangesBetweenSearches) {
    const std::string fen = bench_positions().at(1);
    command("setoption name Threads value 1");
    const long long alone = search_to_depth(fen, SHORT_DEPTH);
    EXPECT_EQ(helper_thread_count(), 0);
    EXPECT_EQ(helper_nodes.load(), 0);
    command("setoption name Threads value 3");
    search_to_depth(fen, SHORT_DEPTH);
    EXPECT_EQ(helper_thread_count(), 2);
    command("setoption name Threads value 2");
    search_to_depth(fen, SHORT_DEPTH);
    EXPECT_EQ(helper_thread_count(), 1);
    command("setoption name Threads value 1");
    EXPECT_EQ(search_to_depth(fen, SHORT_DEPTH), alone);
    EXPECT_EQ(helper_thread_count(), 0);
    take_output();
}

// "go nodes" counts all threads' nodes; "stop" read during the search ends it
// with the helpers idle again, and the answer follows as at one thread.
TEST(ParallelSearch, NodeLimitAndStopEndTheWholeSearch) {
    command("setoption name Threads value 4");
    command("position startpos");
    take_output();
    command("go nodes 200000");
    std::vector<std::string> lines = take_output();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
    EXPECT_GE(search_status.nodes, 200000);
    EXPECT_GT(helper_nodes.load(), 0);

    ASSERT_EQ(write(streams().input[1], "stop\n", 5), 5);
    command("go infinite");
    lines = take_output();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
    // Helpers that still searched would go on counting.
    const long long after = helper_nodes.load();
    usleep(50000);
    EXPECT_EQ(helper_nodes.load(), after);
}

} // namespace
