// Complete fast games between the program in UCI mode and Debian's stockfish
// at a low skill level, every move checked by a second stockfish process
// acting as referee (its "go perft 1" lists the legal moves).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using test_support::ChildProcess;

// Started twice, as the opponent and as the referee, so the judge shares no state with a player.
const char* const STOCKFISH = "/usr/games/stockfish";

constexpr int BASE_MS = 6000;    // our clock at the start
constexpr int INCREMENT_MS = 60; // added after each of our moves
constexpr int OPPONENT_MOVETIME_MS = 30;
// 240 plies are 120 moves for each side; reaching the cap ends the game without failing the test.
constexpr int PLY_CAP = 240;

bool starts_with(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

// The whole game is sent from the start position each time, so no process has to remember earlier
// moves. With no moves yet the word "moves" is left out as well.
std::string position_command(const std::vector<std::string>& moves) {
    std::string line = "position startpos";
    if (!moves.empty()) {
        line += " moves";
        for (const std::string& move : moves)
            line += " " + move;
    }
    return line;
}

// A perft line "e2e4: 1" names a legal move.
bool perft_move(const std::string& line, std::string& move) {
    // The colon follows four characters in "e2e4: 1" and five in a promotion such as "e7e8q: 1".
    // "Nodes searched: 20" has it at index 14 and is refused.
    size_t colon = line.find(": ");
    if (colon != 4 && colon != 5) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (std::string("abcdefgh12345678qrbn").find(line[i]) == std::string::npos) return false;
    }
    move = line.substr(0, colon);
    return true;
}

// Holds the process that decides which moves are legal. start must succeed before query, and each
// query sends the full move list, so queries do not depend on one another.
struct Referee {
    ChildProcess process;

    bool start() {
        if (!test_support::start_child(process, {STOCKFISH}, false)) return false;
        test_support::send_line(process, "uci");
        return test_support::wait_for_line(
            process, [](const std::string& l) { return l == "uciok"; }, 10000);
    }

    // The position's FEN and legal moves after the move list.
    bool query(const std::vector<std::string>& moves, std::string& fen,
               std::set<std::string>& legal) {
        legal.clear();
        if (!test_support::send_line(process, position_command(moves))) return false;
        if (!test_support::send_line(process, "d")) return false;
        std::string matched;
        // Reading stops at the FEN line. What "d" prints after it is still unread and lands in
        // seen ahead of the perft lines, where perft_move sorts it out.
        if (!test_support::wait_for_line(
                process, [](const std::string& l) { return starts_with(l, "Fen: "); }, 10000,
                nullptr, &matched)) {
            return false;
        }
        fen = matched.substr(5);
        if (!test_support::send_line(process, "go perft 1")) return false;
        std::vector<std::string> seen;
        if (!test_support::wait_for_line(
                process, [](const std::string& l) { return starts_with(l, "Nodes searched"); },
                10000, &seen)) {
            return false;
        }
        // An empty set after a successful query means mate or stalemate, so a failed query must
        // return false and not an empty set.
        for (const std::string& line : seen) {
            std::string move;
            if (perft_move(line, move)) legal.insert(move);
        }
        return true;
    }
};

// Fields of a FEN that decide a repetition: placement, side, castling, en passant.
std::string repetition_key(const std::string& fen) {
    // The two counters at the end are left out because they differ on every visit. After g1f3 g8f6
    // f3g1 f6g8 the start position returns with "4 3" in place of "0 1", yet gives the same key.
    std::istringstream in(fen);
    std::string placement, side, castling, en_passant;
    in >> placement >> side >> castling >> en_passant;
    return placement + " " + side + " " + castling + " " + en_passant;
}

int halfmove_clock(const std::string& fen) {
    std::istringstream in(fen);
    std::string field;
    // Each read overwrites field, so the fifth one remains: in a FEN ending in "w - - 12 40" that
    // is 12.
    for (int i = 0; i < 5; ++i)
        in >> field;
    return std::atoi(field.c_str());
}

bool read_bestmove(ChildProcess& engine, int timeout_ms, std::string& move) {
    std::string matched;
    if (!test_support::wait_for_line(
            engine, [](const std::string& l) { return starts_with(l, "bestmove "); }, timeout_ms,
            nullptr, &matched)) {
        return false;
    }
    // "bestmove " has nine characters, and reading stops at the next blank, so "bestmove e2e4
    // ponder e7e5" gives e2e4.
    std::istringstream in(matched.substr(9));
    in >> move;
    return !move.empty();
}

// The parameter is true when the program under test plays White.
class UciGame : public ::testing::TestWithParam<bool> {};

TEST_P(UciGame, PlaysACompleteGameLegallyAndOnTime) {
    ASSERT_EQ(access(STOCKFISH, X_OK), 0)
        << STOCKFISH
        << " is missing: install it (apt-get install -y --no-install-recommends stockfish)";
    const bool we_are_white = GetParam();

    ChildProcess ours;
    ASSERT_TRUE(test_support::start_child(ours, {QUARN_BINARY, "-u"}, false));
    test_support::send_line(ours, "uci");
    ASSERT_TRUE(test_support::wait_for_line(
        ours, [](const std::string& l) { return l == "uciok"; }, 10000));
    test_support::send_line(ours, "ucinewgame");
    // The answer is awaited before the first "go", so that preparing for the game is not charged
    // to the clock.
    test_support::send_line(ours, "isready");
    ASSERT_TRUE(test_support::wait_for_line(
        ours, [](const std::string& l) { return l == "readyok"; }, 20000));

    ChildProcess opponent;
    ASSERT_TRUE(test_support::start_child(opponent, {STOCKFISH}, false));
    test_support::send_line(opponent, "uci");
    ASSERT_TRUE(test_support::wait_for_line(
        opponent, [](const std::string& l) { return l == "uciok"; }, 10000));
    test_support::send_line(opponent, "setoption name Skill Level value 0");
    test_support::send_line(opponent, "setoption name Threads value 1");
    test_support::send_line(opponent, "isready");
    ASSERT_TRUE(test_support::wait_for_line(
        opponent, [](const std::string& l) { return l == "readyok"; }, 10000));

    Referee referee;
    ASSERT_TRUE(referee.start()) << "the referee did not start";

    std::vector<std::string> moves;
    std::map<std::string, int> seen_positions;
    int our_clock_ms = BASE_MS;
    int their_clock_ms = BASE_MS;
    std::string result = "ply cap reached";
    double slowest_move_ms = 0;

    for (int ply = 0; ply < PLY_CAP; ++ply) {
        std::string fen;
        std::set<std::string> legal;
        // Asked before every move, so the end of the game is found here and neither player is
        // asked to move in a finished position.
        ASSERT_TRUE(referee.query(moves, fen, legal)) << "the referee stopped answering";
        if (legal.empty()) {
            result = "no legal move for the side to move (mate or stalemate)";
            break;
        }
        // The clock counts single plies, so 100 stands for fifty moves by each side. Mate is
        // tested first and therefore wins when both occur together.
        if (halfmove_clock(fen) >= 100) {
            result = "fifty-move rule";
            break;
        }
        // A new key starts at 0 in the map, so the first visit counts 1; the start position is
        // counted at ply 0.
        if (++seen_positions[repetition_key(fen)] >= 3) {
            result = "threefold repetition";
            break;
        }

        const bool white_to_move = ply % 2 == 0;
        std::string move;
        if (white_to_move == we_are_white) {
            test_support::send_line(ours, position_command(moves));
            // The opponent plays by a fixed move time, so their_clock_ms is announced as 6000
            // throughout; just our own clock runs down.
            const int wtime = we_are_white ? our_clock_ms : their_clock_ms;
            const int btime = we_are_white ? their_clock_ms : our_clock_ms;
            char go[128];
            std::snprintf(go, sizeof go, "go wtime %d btime %d winc %d binc %d", wtime, btime,
                          INCREMENT_MS, INCREMENT_MS);
            auto start = std::chrono::steady_clock::now();
            test_support::send_line(ours, go);
            // Waits three seconds beyond the clock, so that a slightly late answer is reported as
            // a loss on time with its ply and not as no answer.
            ASSERT_TRUE(read_bestmove(ours, our_clock_ms + 3000, move))
                << "no answer at ply " << ply << " after " << position_command(moves);
            double used =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (used > slowest_move_ms) slowest_move_ms = used;
            ASSERT_LT(used, double(our_clock_ms)) << "lost on time at ply " << ply;
            // With 6000 ms left and 200 used, 5860 remain. The check above keeps the used time
            // below the clock, so the new value stays above the increment.
            our_clock_ms = our_clock_ms - int(used) + INCREMENT_MS;
            ASSERT_EQ(legal.count(move), 1u)
                << "illegal move " << move << " at ply " << ply << " in " << fen;
        } else {
            test_support::send_line(opponent, position_command(moves));
            test_support::send_line(opponent,
                                    "go movetime " + std::to_string(OPPONENT_MOVETIME_MS));
            ASSERT_TRUE(read_bestmove(opponent, 10000, move))
                << "the opponent did not answer at ply " << ply;
            // The opponent's moves are checked too, since one bad move would spoil the list sent
            // to all three processes.
            ASSERT_EQ(legal.count(move), 1u) << "opponent's illegal move " << move << " in " << fen;
        }
        moves.push_back(move);
    }

    // The outcome is printed for the reader and not judged: a lost game passes as long as it was
    // legal and on time.
    std::cout << "[ game     ] we played " << (we_are_white ? "White" : "Black") << ", "
              << moves.size() << " plies, end: " << result << ", clock left " << our_clock_ms
              << " ms, slowest move " << int(slowest_move_ms) << " ms\n[ moves    ]";
    for (const std::string& move : moves)
        std::cout << ' ' << move;
    std::cout << std::endl;

    test_support::send_line(ours, "quit");
    // Just our program's exit status is checked; the other two are merely told to quit and waited
    // for.
    EXPECT_EQ(test_support::wait_exit(ours, 5000), 0) << "the program did not end cleanly";
    test_support::send_line(opponent, "quit");
    test_support::wait_exit(opponent, 5000);
    test_support::send_line(referee.process, "quit");
    test_support::wait_exit(referee.process, 5000);
}

INSTANTIATE_TEST_SUITE_P(BothColours, UciGame, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             // Gives the two cases readable names that end in AsWhite and AsBlack
                             // in place of index numbers.
                             return std::string(param_info.param ? "AsWhite" : "AsBlack");
                         });

} // namespace
