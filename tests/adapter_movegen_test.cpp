// The adapter's move generator: Chess960 leaf counts (castling with the king
// or rook starting on, crossing or landing on the other's square), and the
// agreement of the generator's derived tests on positions of random play.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adapter/attacks.h"
#include "adapter/board.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"

namespace {

using namespace adapter;

#ifdef QUARN_SANITIZED
constexpr std::uint64_t NODE_BUDGET = 100000;
#else
// Largest expected leaf count that is still walked beyond depth 1; the sanitized build uses a
// quarter of it.
constexpr std::uint64_t NODE_BUDGET = 400000;
#endif

// One position with its expected leaf counts as (depth, count) pairs, in the order the data file
// lists them.
struct PerftLine {
    std::string fen;
    std::vector<std::pair<int, std::uint64_t>> counts;
};

// Splits each line at semicolons: "FEN ;D1 20 ;D2 400" gives the FEN without trailing spaces and
// the pairs (1, 20) and (2, 400). Blank lines, lines starting with # and fields not of the form
// D-number count are skipped. A file that cannot be opened records a failure and yields an empty
// list.
std::vector<PerftLine> ReadPerft(const std::string& name) {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<PerftLine> lines;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        std::stringstream fields(text);
        std::string field;
        std::getline(fields, field, ';');
        PerftLine line;
        line.fen = field.substr(0, field.find_last_not_of(' ') + 1);
        while (std::getline(fields, field, ';')) {
            std::stringstream words(field);
            std::string depth;
            std::uint64_t count = 0;
            if (words >> depth >> count && depth.size() > 1 && depth[0] == 'D')
                line.counts.emplace_back(std::stoi(depth.substr(1)), count);
        }
        lines.push_back(line);
    }
    return lines;
}

// Counts the leaves of the legal move tree; depth must be at least 1, since the recursion ends
// only there. Each move is played on a copy, so nothing has to be taken back.
std::uint64_t Perft(const AdapterBoard& board, int depth) {
    AdapterMoveList list;
    moves_legal(list, board);
    // At the last level the number of legal moves is the number of leaves, so those moves need not
    // be played.
    if (depth == 1) return list.count;
    std::uint64_t total = 0;
    for (int i = 0; i < list.count; ++i) {
        AdapterBoard child;
        board_assign(child, board);
        play_move(child, list.move[i]);
        total += Perft(child, depth - 1);
    }
    return total;
}

// Lists each root move with the leaf count below it, so a wrong total can be traced to one move.
// At depth 1 every move counts as 1.
std::string Divide(const AdapterBoard& board, int depth) {
    std::string text;
    AdapterMoveList list;
    moves_legal(list, board);
    for (int i = 0; i < list.count; ++i) {
        AdapterBoard child;
        board_assign(child, board);
        play_move(child, list.move[i]);
        char move[8];
        // The move is written from the board before it was played, not from child. If that fails,
        // a question mark keeps its count in the list.
        if (!move_to_can(list.move[i], board, move, sizeof move))
            std::snprintf(move, sizeof move, "?");
        text += std::string(move) + " " + std::to_string(depth > 1 ? Perft(child, depth - 1) : 1) +
                "\n";
    }
    return text;
}

class AdapterMovegen : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        options_defaults();
        option_store("Chess960", "true"); // breakdowns name castling by the rook's square
    }
    // The option is global and outlives this suite, so it is switched back for tests that run
    // later in the same process.
    static void TearDownTestSuite() { option_store("Chess960", "false"); }
};

TEST_F(AdapterMovegen, Chess960LeafCounts) {
    const std::vector<PerftLine> lines = ReadPerft("perft-chess960.epd");
    ASSERT_GE(lines.size(), 20u);
    int runs = 0;
    for (const PerftLine& line : lines) {
        AdapterBoard board;
        ASSERT_TRUE(board_from_fen_checked(board, line.fen.c_str())) << line.fen;
        for (const auto& [depth, expected] : line.counts) {
            // Depth 1 is always run, whatever its count. The break also drops the entries after
            // this one, which suits lines that list depths in rising order, where later counts are
            // normally larger.
            if (depth > 1 && expected > NODE_BUDGET) break;
            ++runs;
            const std::uint64_t got = Perft(board, depth);
            if (got != expected) {
                ADD_FAILURE() << line.fen << " depth " << depth << ": expected " << expected
                              << ", got " << got << "\nbreakdown:\n"
                              << Divide(board, depth);
                break;
            }
        }
    }
    // Requires an average of two depths per position, so the test cannot pass merely because the
    // budget or the parsing left little to run.
    EXPECT_GE(runs, 2 * static_cast<int>(lines.size()));
}

// Along random games from every test position: the legal list is the
// pseudo-legal list filtered by move_legal, holds no move twice, and the
// derived tests agree with it.
TEST_F(AdapterMovegen, DerivedTestsAgreeWithTheLists) {
    std::vector<PerftLine> lines = ReadPerft("perft.epd");
    const std::vector<PerftLine> chess960 = ReadPerft("perft-chess960.epd");
    lines.insert(lines.end(), chess960.begin(), chess960.end());
    ASSERT_GE(lines.size(), 60u);
#ifdef QUARN_SANITIZED
    const int plies = 12;
#else
    const int plies = 60;
#endif
    // The test steps its own generator instead of calling rand, so the games are the same on every
    // platform.
    std::uint32_t seed = 99;
    int positions = 0;
    int castlings = 0;
    for (const PerftLine& line : lines) {
        AdapterBoard board;
        ASSERT_TRUE(board_from_fen_checked(board, line.fen.c_str())) << line.fen;
        for (int ply = 0; ply < plies; ++ply) {
            SCOPED_TRACE(line.fen + " ply " + std::to_string(ply));
            AdapterMoveList pseudo;
            AdapterMoveList legal;
            moves_pseudo(pseudo, board);
            moves_legal(legal, board);
            std::set<AdapterMove> seen;
            int legal_seen = 0;
            for (int i = 0; i < pseudo.count; ++i) {
                const AdapterMove move = pseudo.move[i];
                // insert reports false in second when the set already holds the move, which
                // exposes a move generated twice.
                EXPECT_TRUE(seen.insert(move).second) << "duplicate move " << move;
                const bool is_legal = move_legal(move, board);
                EXPECT_EQ(is_legal, list_contains(legal, move));
                legal_seen += is_legal;
                if (is_castling(move, board)) {
                    ++castlings;
                    EXPECT_FALSE(is_capture(move, board));
                    // This holds for pseudo-legal castlings too: the generator must not list one
                    // while the king is attacked, rather than leave that to move_legal.
                    EXPECT_FALSE(king_attacked(board, board.turn)) << "castling out of check";
                }
                if (is_legal) {
                    AdapterBoard after;
                    board_assign(after, board);
                    play_move(after, move);
                    // gives_check judges from the board before the move. The reference answer
                    // plays the move and asks about after.turn, which is then the opponent, so it
                    // tests the opponent's king.
                    EXPECT_EQ(gives_check(move, board), king_attacked(after, after.turn));
                }
            }
            // The pseudo-legal moves are distinct and each legal one is in the legal list, so
            // equal counts prove that the legal list has no extra or repeated entry.
            EXPECT_EQ(legal_seen, legal.count);
            EXPECT_EQ(legal_move_count(board), legal.count);
            EXPECT_EQ(any_legal_move(board), legal.count > 0);
            // Having no legal move is not enough: in stalemate the king is not attacked and the
            // result must be false.
            EXPECT_EQ(side_mated(board), legal.count == 0 && king_attacked(board, board.turn));
            // EXPECT failures do not stop the test, so it ends at the first bad position instead
            // of repeating the error along the rest of the game.
            if (HasFailure()) return;
            ++positions;
            if (legal.count == 0) break;
            seed = seed * 1103515245u + 12345u;
            // The low bits of this kind of generator repeat with short periods, so the lowest
            // eight are shifted out before the choice. The break above ensures the modulus is not
            // zero.
            play_move(board, legal.move[(seed >> 8) % legal.count]);
        }
    }
    // These minimums catch a run in which games ended too early or castling hardly came up, which
    // would leave the checks above nearly empty.
    EXPECT_GT(positions, 500);
    EXPECT_GT(castlings, 20);
}

// move_legal decides without generating: every move code, whatever its
// origin, destination, promotion field and unused bit, is legal exactly when
// the legal list holds it, and a listed move is legal exactly when playing
// it on a copy leaves the mover's king unattacked. Positions along random
// games from every test position, set-up ones included.
TEST_F(AdapterMovegen, EveryMoveCodeIsLegalExactlyWhenListed) {
    std::vector<PerftLine> lines = ReadPerft("perft.epd");
    for (const char* name : {"perft-chess960.epd", "perft-set-up.epd"}) {
        const std::vector<PerftLine> more = ReadPerft(name);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    ASSERT_GE(lines.size(), 60u);
#ifdef QUARN_SANITIZED
    const int plies = 16;
#else
    const int plies = 40;
#endif
    std::uint32_t seed = 7;
    int positions = 0;
    int legal_codes = 0;
    for (const PerftLine& line : lines) {
        AdapterBoard board;
        ASSERT_TRUE(board_from_fen_checked(board, line.fen.c_str())) << line.fen;
        for (int ply = 0; ply < plies; ++ply) {
            SCOPED_TRACE(line.fen + " ply " + std::to_string(ply));
            AdapterMoveList pseudo;
            AdapterMoveList legal;
            moves_pseudo(pseudo, board);
            moves_legal(legal, board);
            for (int i = 0; i < pseudo.count; ++i) {
                AdapterBoard after;
                board_assign(after, board);
                play_move(after, pseudo.move[i]);
                // The side asked about is board.turn, the mover, because after.turn already names
                // the opponent. This reference does not depend on move_legal.
                EXPECT_EQ(list_contains(legal, pseudo.move[i]), !king_attacked(after, board.turn))
                    << "move " << pseudo.move[i];
            }
            // Each sweep tries 65535 codes, so only every fourth ply gets one: at most 10 sweeps
            // per game with 40 plies, or 4 with 16.
            if (ply % 4 == 0) {
                for (int code = 1; code < 0x10000; ++code) {
                    const AdapterMove move = static_cast<AdapterMove>(code);
                    const bool listed = list_contains(legal, move);
                    if (move_legal(move, board) != listed) {
                        ADD_FAILURE() << "move code " << code << ": listed " << listed;
                        // Leaves at the first mismatch, since one faulty rule could otherwise
                        // report thousands of codes for a single position.
                        return;
                    }
                    // Adds 1 for each listed code. The total checked at the end shows that the
                    // agreement covers legal moves and not just codes rejected by both sides.
                    legal_codes += listed;
                }
                ++positions;
            }
            if (HasFailure()) return;
            if (legal.count == 0) break;
            seed = seed * 1103515245u + 12345u;
            play_move(board, legal.move[(seed >> 8) % legal.count]);
        }
    }
    EXPECT_GT(positions, 150);
    EXPECT_GT(legal_codes, 3000);
}

} // namespace
