// Engine mode under a real graphical interface: xboard, on a virtual X
// display, plays a short match between the built program and fairymax
// (tests/xboard_gui_match.sh). The interface is the judge: it checks every
// move, runs the clocks and records the games as PGN.
#include "tests/support/files.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::read_file;

constexpr int GAMES = 2;
// The script ends a hung xboard after three minutes a game; this only guards
// against the script itself hanging.
constexpr int MATCH_TIMEOUT_MS = (GAMES * 180 + 120) * 1000;
const char* const MATCH_SCRIPT = QUARN_TEST_DATA_DIR "/../tests/xboard_gui_match.sh";
const char* const PROGRAM_NAME = "Quarn Chess"; // the name the program announces to the interface

struct PgnGame {
    std::string white, black, result_tag;
    std::string movetext;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<PgnGame> ParsePgn(const std::string& text) {
    std::vector<PgnGame> games;
    const std::regex tag(R"re(^\[(\w+) "([^"]*)"\]$)re");
    std::istringstream in(text);
    std::string line;
    bool in_tags = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, tag)) {
            if (!in_tags) games.push_back({});
            in_tags = true;
            if (m[1] == "White") games.back().white = m[2];
            if (m[1] == "Black") games.back().black = m[2];
            if (m[1] == "Result") games.back().result_tag = m[2];
        } else {
            in_tags = false;
            if (!games.empty()) games.back().movetext += line + "\n";
        }
    }
    return games;
}

// The comment xboard puts before the result token says why the game ended,
// e.g. "{Xboard adjudication: Checkmate} 1-0" or "{White wins on time} 1-0".
struct GameEnd {
    std::string reason, result;
};

bool ParseGameEnd(const std::string& movetext, GameEnd& end) {
    const std::regex tail(R"re(\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$)re");
    std::smatch m;
    if (!std::regex_search(movetext, m, tail)) return false;
    end.reason = m[1];
    end.result = m[2];
    return true;
}

struct WorkDir {
    std::string path;
    bool keep = false;
    ~WorkDir() {
        if (!path.empty() && !keep) std::system(("rm -rf '" + path + "'").c_str());
    }
};

TEST(XboardGui, MatchAgainstFairymaxEndsInProperResultsWithoutFaults) {
    WorkDir dir;
    char pattern[] = "/tmp/quarn-xboard-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir.path = pattern;
    dir.keep = true; // until the match has passed every check

    std::string output;
    const int status = test_support::run_command(
        {"bash", MATCH_SCRIPT, QUARN_BINARY, dir.path, std::to_string(GAMES), "0:10", "0.1"}, "",
        output, MATCH_TIMEOUT_MS);
    ASSERT_NE(status, 127)
        << "tools missing; install them with\n"
           "  apt-get install --no-install-recommends xboard xvfb xauth fairymax\n"
        << output;
    ASSERT_EQ(status, 0) << "xboard did not end the match normally (files kept in " << dir.path
                         << ")\n"
                         << output;

    // xboard's closing line counts wins, losses and draws of the first engine.
    std::smatch score;
    const std::regex final_score(R"re(final score (\d+)-(\d+)-(\d+))re");
    ASSERT_TRUE(std::regex_search(output, score, final_score)) << output;
    const int wins = std::stoi(score[1]), losses = std::stoi(score[2]), draws = std::stoi(score[3]);
    EXPECT_EQ(wins + losses + draws, GAMES) << output;
    // Any other message of xboard's is a complaint, such as
    // 'xboard: Illegal move "e2e5" from first machine' (after which the
    // game is not even saved) or a failed write to a dead engine.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("xboard:") != std::string::npos &&
            line.find("final score") == std::string::npos)
            ADD_FAILURE() << "xboard says: " << line;

    const std::vector<PgnGame> games = ParsePgn(read_file(dir.path + "/games.pgn"));
    ASSERT_EQ(games.size(), static_cast<size_t>(GAMES)) << "games.pgn in " << dir.path;
    int pgn_wins = 0, pgn_losses = 0, pgn_draws = 0;
    for (size_t i = 0; i < games.size(); ++i) {
        const PgnGame& game = games[i];
        SCOPED_TRACE("game " + std::to_string(i + 1) + ": " + game.white + " - " + game.black);
        const bool quarn_white = game.white == PROGRAM_NAME;
        ASSERT_TRUE(quarn_white || game.black == PROGRAM_NAME);
        EXPECT_NE(game.movetext.find("1. "), std::string::npos) << "no moves recorded";

        GameEnd end;
        ASSERT_TRUE(ParseGameEnd(game.movetext, end)) << game.movetext;
        ASSERT_TRUE(end.result == "1-0" || end.result == "0-1" || end.result == "1/2-1/2")
            << "game not finished: " << end.result << " {" << end.reason << "}";
        EXPECT_EQ(end.result, game.result_tag);
        const std::string reason = Lower(end.reason);
        for (const char* fault :
             {"illegal", "forfeit", "crash", "time", "error", "connection", "exit", "stall"})
            EXPECT_EQ(reason.find(fault), std::string::npos)
                << "game ended by a fault: {" << end.reason << "}";

        if (end.result == "1/2-1/2")
            ++pgn_draws;
        else if ((end.result == "1-0") == quarn_white)
            ++pgn_wins;
        else
            ++pgn_losses;
    }
    EXPECT_EQ(pgn_wins, wins);
    EXPECT_EQ(pgn_losses, losses);
    EXPECT_EQ(pgn_draws, draws);

    // The program never refused a move the interface passed on (it would
    // answer "Invalid move: e2e4") nor claimed one that xboard refused.
    const std::string debug = read_file(dir.path + "/xboard.debug");
    ASSERT_FALSE(debug.empty()) << "no xboard.debug in " << dir.path;
    const std::regex refused(R"re(<first : (Illegal|Invalid) move[^\n]*[a-h][1-8][a-h][1-8])re");
    std::smatch hit;
    EXPECT_FALSE(std::regex_search(debug, hit, refused)) << hit.str();

    dir.keep = ::testing::Test::HasFailure();
}

} // namespace
