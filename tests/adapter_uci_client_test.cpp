// The adapter's UCI client: every kind of engine line parsed from strings
// (tables of named cases), go/bestmove pairing across stopped searches,
// mate-score conversion, option declarations and the commands it sends.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "adapter/board.h"
#include "adapter/io.h"
#include "adapter/move.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/uci_client.h"

namespace {

using adapter::uci_engine;
using adapter::UciEngine;

// The standard opening position, which start_search uses unless a test gives another. The info
// cases rely on its twenty legal moves, so changing it would break the currmovenumber limits and
// the lines they play.
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Coordinate text of a 0-terminated line, played from board.
std::string line_text(const adapter::AdapterMove* line, const adapter::AdapterBoard& board) {
    // Each move has to be written from the position in which it is played, so the moves are played
    // out one by one. That happens on a copy because the callers pass uci_engine.board, which
    // later checks still need unmoved.
    adapter::AdapterBoard copy;
    adapter::board_assign(copy, board);
    std::string text;
    // The terminator is tested before anything is written, so a line that starts with NO_MOVE
    // gives an empty text.
    for (int i = 0; line[i] != adapter::NO_MOVE; i++) {
        char buffer[16];
        // The marker is returned with the moves written so far. A comparison then fails with a
        // text that shows where the line broke, for example "e2e4 <unwritable>".
        if (!adapter::move_to_can(line[i], copy, buffer, sizeof buffer))
            return text + " <unwritable>";
        if (!text.empty()) text += ' ';
        text += buffer;
        adapter::play_move(copy, line[i]);
    }
    return text;
}

// Text of one move as the tables spell it. NO_MOVE is caught before move_to_can so that a table
// can expect "none" for a missing move. A move that cannot be written gets a text that no table
// expects.
std::string move_text(adapter::AdapterMove move, const adapter::AdapterBoard& board) {
    char buffer[16];
    if (move == adapter::NO_MOVE) return "none";
    if (!adapter::move_to_can(move, board, buffer, sizeof buffer)) return "<unwritable>";
    return buffer;
}

// Two pipes take the place of an engine process. The client reads from from_engine[0] and writes
// to to_engine[1], while the test holds the opposite ends and so plays the engine. The record
// uci_engine is global, which is why each test sets it up again before using it.
class UciClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // In the "fast" style the child of a death test is forked and goes straight on with the
        // statement, so it has the search that the test has already started.
        GTEST_FLAG_SET(death_test_style, "fast");
        // Some tests store other values for MateScore or UCIVersion. Going back to the defaults
        // here keeps those values out of the tests that follow.
        adapter::options_defaults();
        ASSERT_EQ(pipe(to_engine), 0);
        ASSERT_EQ(pipe(from_engine), 0);
        // The descriptor to read from comes first, then the one to write to. Swapping them would
        // hand the client the wrong end of both pipes.
        adapter::io_init(&adapter::engine_stream, "ENGINE", from_engine[0], to_engine[1]);
        adapter::uci_init(&adapter::engine_stream);
    }
    void TearDown() override {
        for (int fd : {to_engine[0], to_engine[1], from_engine[0], from_engine[1]})
            close(fd);
    }
    // Lines the client sent to the engine since the last call.
    std::vector<std::string> sent() {
        // The write end stays open in this same process, so a read from the drained pipe would
        // never see an end of file and would block. Without blocking it returns -1 once the pipe
        // is empty, and that ends the loop below.
        fcntl(to_engine[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(to_engine[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
        // What was read has left the pipe, so a second call returns just the lines sent in
        // between. With nothing sent the result is an empty vector, which some tests check for.
        std::vector<std::string> lines;
        std::stringstream in(text);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    // A search from the position, as game control starts one.
    void start_search(const char* fen = START_FEN) {
        // The order matters: uci_reset_search counts the legal moves of uci_engine.board, so the
        // position must be in place first. uci_go_sent then records the search as outstanding. It
        // writes nothing to the pipe, which is why tests that stop such a search expect "stop"
        // alone from sent().
        adapter::board_from_fen(uci_engine.board, fen);
        adapter::uci_reset_search();
        adapter::uci_go_sent();
    }
    int to_engine[2];
    int from_engine[2];
};

// ---------------------------------------------------------------- info lines

struct InfoCase {
    // Becomes part of the test's name through the generator at the instantiation, so it must be
    // unique in the table and hold nothing but letters, digits and underscores.
    const char* name;
    const char* line;
    // The exact set of event bits that uci_read_line must return, joined with |. Zero means that
    // the line may change fields but must not report anything.
    int events;
    // Runs after the line has been read and looks at the global record, including fields that the
    // line should have left alone.
    std::function<void(const UciEngine&)> check;
};

// GoogleTest calls this to show the parameter. Without it a failure would print the raw bytes of
// the struct.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

class UciInfoTest : public UciClientTest, public ::testing::WithParamInterface<InfoCase> {};

// A search has to be running, because info lines are ignored otherwise. The marker values are set
// after start_search, since its reset would clear them again.
TEST_P(UciInfoTest, ParsesTheLine) {
    const InfoCase& c = GetParam();
    start_search();
    // Values left by an earlier report, so that "unchanged" is visible.
    uci_engine.score = -7;
    // This is also the threshold for the depth event: "info depth 4" and "info depth 3" raise
    // none, while "info depth 5" raises UCI_EVENT_DEPTH.
    uci_engine.depth = 4;
    uci_engine.sel_depth = 6;
    uci_engine.node_count = 1000;
    uci_engine.time = 0.25;
    EXPECT_EQ(adapter::uci_read_line(c.line), c.events) << c.line;
    c.check(uci_engine);
}

const std::vector<InfoCase> INFO_CASES = {
    {"DepthScorePv", "info depth 5 seldepth 9 score cp 20 time 1500 nodes 12345 pv e2e4 e7e5",
     adapter::UCI_EVENT_DEPTH | adapter::UCI_EVENT_PV,
     [](const UciEngine& u) {
         EXPECT_EQ(u.depth, 5);
         EXPECT_EQ(u.sel_depth, 9);
         EXPECT_EQ(u.score, 20);
         // The engine reports milliseconds and the record holds seconds, so 1500 becomes 1.5.
         EXPECT_DOUBLE_EQ(u.time, 1.5);
         EXPECT_EQ(u.node_count, 12345);
         EXPECT_EQ(line_text(u.pv, u.board), "e2e4 e7e5");
         // The best_ fields are a snapshot of the current ones, taken when a line brings a pv.
         // They match the plain fields here because this same line carried both.
         EXPECT_EQ(u.best_score, 20);
         EXPECT_EQ(u.best_depth, 5);
         EXPECT_EQ(u.best_sel_depth, 9);
         EXPECT_EQ(line_text(u.best_pv, u.board), "e2e4 e7e5");
     }},
    {"DepthOnlyWhenGreater", "info depth 4", 0,
     [](const UciEngine& u) {
         EXPECT_EQ(u.depth, 4);
         EXPECT_EQ(u.best_depth, 0); // no pv: no copy
     }},
    {"SmallerDepthIsStoredWithoutEvent", "info depth 3", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.depth, 3); }},
    {"MatePositive", "info depth 7 score mate 3 pv e2e4",
     adapter::UCI_EVENT_DEPTH | adapter::UCI_EVENT_PV,
     [](const UciEngine& u) { EXPECT_EQ(u.best_score, 9995); }},
    {"MateNegative", "info score mate -3", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.score, -9994); }},
    {"MateZero", "info score mate 0", 0, [](const UciEngine& u) { EXPECT_EQ(u.score, 0); }},
    {"LowerBoundKeepsTheScore", "info score cp 35 lowerbound", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.score, 35); }},
    {"UpperBoundBeforeTheNumberKind", "info score upperbound cp -12", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.score, -12); }},
    {"MateLowerBound", "info score mate 1 lowerbound", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.score, 9999); }},
    {"NegativeCentipawnsAreAScore", "info score cp -250", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.score, -250); }},
    {"NegativeCountsLeaveFieldsUnchanged", "info depth -3 seldepth -1 nodes -5 time -9", 0,
     [](const UciEngine& u) {
         // All four fields must still hold the markers set before the line was read. A negative
         // number is refused for a count or a time, whereas a score may be negative.
         EXPECT_EQ(u.depth, 4);
         EXPECT_EQ(u.sel_depth, 6);
         EXPECT_EQ(u.node_count, 1000);
         EXPECT_DOUBLE_EQ(u.time, 0.25);
     }},
    {"TextWhereANumberBelongsIsIgnored", "info depth deep nodes many", 0,
     [](const UciEngine& u) {
         EXPECT_EQ(u.depth, 4);
         EXPECT_EQ(u.node_count, 1000);
     }},
    {"SixtyFourBitNodes", "info nodes 12345678901 nps 2500000 cpuload 500 hashfull 250", 0,
     [](const UciEngine& u) {
         // The number does not fit in 32 bits, so a narrower type anywhere on the way from the
         // text to the field would show here.
         EXPECT_EQ(u.node_count, 12345678901LL);
         EXPECT_DOUBLE_EQ(u.speed, 2500000.0);
         // cpuload and hashfull arrive in thousandths and are stored as fractions: 500 becomes 0.5
         // and 250 becomes 0.25.
         EXPECT_DOUBLE_EQ(u.cpu, 0.5);
         EXPECT_DOUBLE_EQ(u.hash, 0.25);
     }},
    {"CurrentMove", "info currmove g1f3 currmovenumber 3", 0,
     [](const UciEngine& u) {
         EXPECT_EQ(move_text(u.current_move, u.board), "g1f3");
         // The protocol counts moves from 1 and the record from 0, so 3 is stored as 2. The
         // accepted range is therefore 1 to legal_move_count, giving indexes 0 to 19 in the
         // opening position.
         EXPECT_EQ(u.current_move_index, 2);
     }},
    {"CurrentMoveNumberBeyondTheLegalMovesIsIgnored", "info currmovenumber 21", 0,
     [](const UciEngine& u) {
         // The opening position has 20 legal moves, so 21 is the first number out of range and the
         // index stays at the 0 left by the reset.
         EXPECT_EQ(u.legal_move_count, 20);
         EXPECT_EQ(u.current_move_index, 0);
     }},
    {"CurrentMoveNumberZeroIsIgnored", "info currmovenumber 0", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.current_move_index, 0); }},
    {"LastLegalCurrentMoveNumber", "info currmovenumber 20", 0,
     [](const UciEngine& u) { EXPECT_EQ(u.current_move_index, 19); }},
    {"CurrentLine", "info currline d2d4 d7d5 c2c4", 0,
     [](const UciEngine& u) { EXPECT_EQ(line_text(u.current_line, u.board), "d2d4 d7d5 c2c4"); }},
    {"RefutationFillsThePvWithoutEvent", "info refutation e2e4 d7d5", 0,
     [](const UciEngine& u) {
         // A refutation is written to the same field as a pv, but it raises no pv event and so is
         // not copied to best_pv, which stays empty.
         EXPECT_EQ(line_text(u.pv, u.board), "e2e4 d7d5");
         EXPECT_EQ(u.best_pv[0], adapter::NO_MOVE);
     }},
    {"PvStopsAtTheFirstIllegalMove", "info pv e2e4 e2e4 e7e5", adapter::UCI_EVENT_PV,
     [](const UciEngine& u) { EXPECT_EQ(line_text(u.best_pv, u.board), "e2e4"); }},
    {"PvStopsAtTheFirstWordThatIsNoMove", "info pv e2e4 e7e5 zz g1f3", adapter::UCI_EVENT_PV,
     [](const UciEngine& u) { EXPECT_EQ(line_text(u.best_pv, u.board), "e2e4 e7e5"); }},
    {"PvCopiesTheScoreOfTheSameLineWhicheverComesFirst", "info pv d2d4 score cp 44 depth 6",
     adapter::UCI_EVENT_PV | adapter::UCI_EVENT_DEPTH,
     [](const UciEngine& u) {
         // The score and depth follow the moves in this line, yet the snapshot has them. Copying
         // as soon as the pv was read would have kept the older score of -7.
         EXPECT_EQ(u.best_score, 44);
         EXPECT_EQ(u.best_depth, 6);
     }},
    {"CastlingInThePv", "info pv e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", adapter::UCI_EVENT_PV,
     [](const UciEngine& u) {
         // Castling reads and prints as the king's two-square step, e1g1, although the move itself
         // is stored as king takes rook.
         EXPECT_EQ(line_text(u.best_pv, u.board), "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");
     }},
    {"ExtraSpacesBetweenWords", "info   depth  7    score  cp   -3   pv   e2e4     c7c5  ",
     adapter::UCI_EVENT_DEPTH | adapter::UCI_EVENT_PV,
     [](const UciEngine& u) {
         EXPECT_EQ(u.best_depth, 7);
         EXPECT_EQ(u.best_score, -3);
         EXPECT_EQ(line_text(u.best_pv, u.board), "e2e4 c7c5");
     }},
    {"MultiPvAndTbHitsAreSkipped", "info multipv 1 depth 5 tbhits 0 score cp 9 pv e2e4",
     adapter::UCI_EVENT_DEPTH | adapter::UCI_EVENT_PV,
     [](const UciEngine& u) {
         EXPECT_EQ(u.best_score, 9);
         EXPECT_EQ(line_text(u.best_pv, u.board), "e2e4");
     }},
    {"StringTakesTheRestOfTheLine", "info string depth 9 nodes 5 pv e2e4", 0,
     [](const UciEngine& u) {
         // Everything after "string" is free text. The words in it look like real fields, but the
         // depth and node markers survive and the pv stays empty.
         EXPECT_EQ(u.depth, 4);
         EXPECT_EQ(u.node_count, 1000);
         EXPECT_EQ(u.pv[0], adapter::NO_MOVE);
     }},
    {"UnknownWordsBeforeTheFirstKeywordAreIgnored", "info foo bar depth 8",
     adapter::UCI_EVENT_DEPTH, [](const UciEngine& u) { EXPECT_EQ(u.depth, 8); }},
    {"BareInfo", "info", 0, [](const UciEngine& u) { EXPECT_EQ(u.depth, 4); }},
};

INSTANTIATE_TEST_SUITE_P(Lines, UciInfoTest, ::testing::ValuesIn(INFO_CASES),
                         [](const ::testing::TestParamInfo<InfoCase>& param_info) {
                             // GoogleTest appends this text to the test's name and requires it to
                             // be unique and free of spaces and punctuation.
                             return std::string(param_info.param.name);
                         });

// A mate in n for the engine scores MateScore - (2n - 1), and being mated in n scores -(MateScore
// - 2n), so the distance counts in plies. With 10000, mate 3 gives 10000 - 5 = 9995 and mate -3
// gives -(10000 - 6) = -9994. Mate 0 gives 0 whatever the option says. Each value is checked
// twice, by direct call and through an info line.
TEST_F(UciClientTest, MateScoreFollowsTheOption) {
    struct Case {
        const char* mate_score;
        int mate;
        int expected;
    };
    for (const Case& c : {Case{"10000", 1, 9999}, Case{"10000", 3, 9995}, Case{"10000", -1, -9998},
                          Case{"10000", -3, -9994}, Case{"10000", 0, 0}, Case{"30000", 2, 29997},
                          Case{"30000", -2, -29996}, Case{"500", 5, 491}}) {
        adapter::option_store("MateScore", c.mate_score);
        EXPECT_EQ(adapter::uci_mate_score(c.mate), c.expected) << c.mate_score << " " << c.mate;
        start_search();
        std::string line = "info score mate " + std::to_string(c.mate);
        adapter::uci_read_line(line.c_str());
        EXPECT_EQ(uci_engine.score, c.expected) << line;
        // The answer closes this turn's search. Left open, it would still be outstanding when the
        // next turn starts its own, and that turn's info line would be ignored as belonging to the
        // older search.
        ASSERT_EQ(adapter::uci_read_line("bestmove e2e4"), adapter::UCI_EVENT_MOVE);
    }
}

// After a stop the answer is still owed, so the engine may go on sending info for a while. Such a
// line must neither raise an event nor touch the fields, which stay as the reset left them.
TEST_F(UciClientTest, InfoOfAStoppedSearchIsIgnored) {
    start_search();
    adapter::uci_stop();
    EXPECT_EQ(sent(), std::vector<std::string>{"stop"});
    EXPECT_EQ(adapter::uci_read_line("info depth 9 score cp 50 pv e2e4"), 0);
    EXPECT_EQ(uci_engine.depth, 0);
    EXPECT_EQ(uci_engine.best_pv[0], adapter::NO_MOVE);
}

TEST_F(UciClientTest, InfoWithoutAnySearchIsIgnored) {
    EXPECT_EQ(adapter::uci_read_line("info depth 9 pv e2e4"), 0);
    EXPECT_EQ(uci_engine.depth, 0);
}

// An info line does not say which search it belongs to, so the client goes by the number of
// answers owed. With two owed, the first info line is taken as the old search's and dropped. The
// first bestmove lowers the count to one, and from then on info belongs to the new search.
TEST_F(UciClientTest, InfoWhileAnOlderSearchIsStillOutstandingIsIgnored) {
    start_search();
    adapter::uci_stop();
    adapter::uci_go_sent(); // a new search before the old one answered
    EXPECT_EQ(adapter::uci_read_line("info depth 9 pv e2e4"), 0);
    EXPECT_EQ(adapter::uci_read_line("bestmove e2e4"), 0); // the old one's answer
    EXPECT_EQ(adapter::uci_read_line("info depth 2 pv d2d4"),
              adapter::UCI_EVENT_DEPTH | adapter::UCI_EVENT_PV);
    EXPECT_EQ(line_text(uci_engine.best_pv, uci_engine.board), "d2d4");
}

// ---------------------------------------------------------------- bestmove

struct BestMoveCase {
    const char* name;
    const char* fen;
    const char* line;
    // Expected text of the best move, written from the position in fen.
    const char* best;
    const char* ponder; // "none" for no ponder move
};

void PrintTo(const BestMoveCase& c, std::ostream* os) {
    *os << c.name;
}

class UciBestMoveTest : public UciClientTest, public ::testing::WithParamInterface<BestMoveCase> {};

// The answer must close the search as well as deliver the moves: searching turns false and the
// count of owed answers returns to zero.
TEST_P(UciBestMoveTest, ReadsTheMoveAndThePonderMoveAfterIt) {
    const BestMoveCase& c = GetParam();
    start_search(c.fen);
    ASSERT_EQ(adapter::uci_read_line(c.line), adapter::UCI_EVENT_MOVE);
    EXPECT_FALSE(uci_engine.searching);
    EXPECT_EQ(uci_engine.go_count, 0);
    EXPECT_EQ(move_text(uci_engine.best_move, uci_engine.board), c.best);
    // The ponder move is the opponent's expected reply, so its text only makes sense on the board
    // after the best move. The client leaves uci_engine.board unmoved, hence the copy.
    adapter::AdapterBoard after;
    adapter::board_assign(after, uci_engine.board);
    // Without a ponder move nothing needs playing, as move_text gives "none" without looking at
    // the board.
    if (uci_engine.ponder_move != adapter::NO_MOVE) adapter::play_move(after, uci_engine.best_move);
    EXPECT_EQ(move_text(uci_engine.ponder_move, after), c.ponder);
}

// After Nxh8 Black has lost its king-side right, so e8g8 no longer reads
// as castling there while e8c8 still does: the ponder move is read on the
// board after the best move.
const char* const ROOK_CAPTURE_FEN = "r3k2r/8/6N1/8/8/8/8/4K3 w kq - 0 1";

// A ponder word that is missing, unreadable or not playable simply leaves no ponder move, and the
// best move still counts. A faulty best move is treated quite differently: it ends the process, as
// the fatal cases further down check.
INSTANTIATE_TEST_SUITE_P(
    Lines, UciBestMoveTest,
    ::testing::Values(
        BestMoveCase{"WithoutPonder", START_FEN, "bestmove e2e4", "e2e4", "none"},
        BestMoveCase{"WithPonder", START_FEN, "bestmove e2e4 ponder e7e5", "e2e4", "e7e5"},
        BestMoveCase{"Promotion", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "bestmove e7e8q ponder g7g6",
                     "e7e8q", "g7g6"},
        BestMoveCase{"Castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
                     "bestmove e1g1 ponder e8c8", "e1g1", "e8c8"},
        BestMoveCase{"PonderAfterTheBestMoveLostTheRight", ROOK_CAPTURE_FEN,
                     "bestmove g6h8 ponder e8g8", "g6h8", "none"},
        BestMoveCase{"PonderCastlingThatStillExists", ROOK_CAPTURE_FEN, "bestmove g6h8 ponder e8c8",
                     "g6h8", "e8c8"},
        BestMoveCase{"EmptyPonder", START_FEN, "bestmove d2d4 ponder", "d2d4", "none"},
        BestMoveCase{"PonderThatIsNoMove", START_FEN, "bestmove d2d4 ponder (none)", "d2d4",
                     "none"}),
    [](const ::testing::TestParamInfo<BestMoveCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The engine's text names the king's target, e1c1, but the stored move runs from e1 to the rook's
// square a1. sq_make takes file and rank from 0, so (4, 0) is e1 and (0, 0) is a1. Comparing
// against a move from e1 to c1 would fail.
TEST_F(UciClientTest, BestMoveCastlingIsKingTakesRook) {
    start_search("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_EQ(adapter::uci_read_line("bestmove e1c1"), adapter::UCI_EVENT_MOVE);
    EXPECT_EQ(uci_engine.best_move,
              adapter::move_make(adapter::sq_make(4, 0), adapter::sq_make(0, 0), 0));
}

// Answers come in the order of the searches. With two owed, e2e4 must belong to the stopped
// search: it lowers the count to one without becoming the best move, and the new search goes on.
// The next answer, d2d4, is the one that counts.
TEST_F(UciClientTest, BestMoveOfAStoppedSearchIsDiscardedAndTheNextOneTaken) {
    start_search();
    adapter::uci_stop();
    adapter::uci_go_sent();
    EXPECT_EQ(uci_engine.go_count, 2);
    EXPECT_EQ(adapter::uci_read_line("bestmove e2e4"), 0);
    EXPECT_EQ(uci_engine.best_move, adapter::NO_MOVE);
    EXPECT_TRUE(uci_engine.searching);
    EXPECT_EQ(adapter::uci_read_line("bestmove d2d4"), adapter::UCI_EVENT_MOVE);
    EXPECT_EQ(move_text(uci_engine.best_move, uci_engine.board), "d2d4");
}

// Both searches are stopped here, so neither answer may become a move. The first lowers the count
// from 2 to 1 silently, and the second brings it to 0 and raises the stop event. A further
// bestmove finds nothing owed and is ignored.
TEST_F(UciClientTest, AnswerToTheLastStoppedSearchRaisesTheStopEvent) {
    start_search();
    adapter::uci_stop();
    adapter::uci_go_sent();
    adapter::uci_stop();
    EXPECT_EQ(adapter::uci_read_line("bestmove e2e4"), 0);
    EXPECT_EQ(adapter::uci_read_line("bestmove d2d4"), adapter::UCI_EVENT_STOP);
    EXPECT_EQ(uci_engine.go_count, 0);
    EXPECT_EQ(uci_engine.best_move, adapter::NO_MOVE);
    EXPECT_EQ(adapter::uci_read_line("bestmove c2c4"), 0); // nothing outstanding
}

TEST_F(UciClientTest, StopWaitReadsUntilTheAnswer) {
    start_search();
    const std::string script = "info depth 3 pv e2e4\nbestmove e2e4 ponder e7e5\ninfo depth 1\n";
    // The script goes into the pipe before the call, because uci_stop_wait blocks until it reads
    // an answer and no other thread could supply one. The text is short enough for the pipe's
    // buffer, so this write does not block either.
    ASSERT_EQ(write(from_engine[1], script.data(), script.size()), ssize_t(script.size()));
    adapter::uci_stop_wait();
    EXPECT_EQ(sent(), std::vector<std::string>{"stop"});
    EXPECT_EQ(uci_engine.go_count, 0);
    EXPECT_EQ(uci_engine.best_move,
              adapter::NO_MOVE); // a stopped search's move is not the engine's move
    // The line after the answer has not been read.
    EXPECT_TRUE(adapter::io_has_line(&adapter::engine_stream));
}

// The pipe is empty and its write end is open, so any attempt to read an answer would hang the
// test. The "stop" goes out all the same, even though no search is running.
TEST_F(UciClientTest, StopWaitWithNothingOutstandingDoesNotWait) {
    adapter::uci_stop_wait();
    EXPECT_EQ(sent(), std::vector<std::string>{"stop"});
}

TEST_F(UciClientTest, BestMoveWithoutMoveIsFatal) {
    start_search();
    // Each statement runs in a forked child, so the exit leaves this process alone and the search
    // is still outstanding for the second check. The pattern is matched against the child's error
    // output.
    EXPECT_EXIT(adapter::uci_read_line("bestmove"), ::testing::ExitedWithCode(1),
                "parse_bestmove\\(\\): missing argument");
    // "ponder" directly after "bestmove" is read as the keyword and not as the move, so this
    // counts as a missing move too.
    EXPECT_EXIT(adapter::uci_read_line("bestmove ponder e7e5"), ::testing::ExitedWithCode(1),
                "parse_bestmove\\(\\): missing argument");
}

// Here there is a word in the move's place but it names no square on the board. The message quotes
// just that word and not the ponder part after it.
TEST_F(UciClientTest, BestMoveThatDoesNotParseIsFatal) {
    start_search();
    EXPECT_EXIT(adapter::uci_read_line("bestmove e9e4 ponder e7e5"), ::testing::ExitedWithCode(1),
                "parse_bestmove\\(\\): not a move \"e9e4\"");
}

// ---------------------------------------------------------------- other lines

TEST_F(UciClientTest, IdTextsKeepTheirSpacing) {
    // The double space is deliberate: the text is taken as it stands in the line, where joining
    // split words would leave a single space.
    EXPECT_EQ(adapter::uci_read_line("id name Quarn  Engine 1.0"), 0);
    EXPECT_EQ(adapter::uci_read_line("id author A. N. Author"), 0);
    EXPECT_STREQ(uci_engine.name, "Quarn  Engine 1.0");
    EXPECT_STREQ(uci_engine.author, "A. N. Author");
}

// Replies are counted, not matched. Two requests are open, so the first readyok only lowers the
// count and the second raises the event. A third one has no request left, and the count must not
// drop below zero.
TEST_F(UciClientTest, ReadyOkAnswersTheLastIsReady) {
    adapter::uci_isready();
    adapter::uci_isready();
    EXPECT_EQ(sent(), (std::vector<std::string>{"isready", "isready"}));
    EXPECT_EQ(adapter::uci_read_line("readyok"), 0);
    EXPECT_EQ(adapter::uci_read_line("readyok"), adapter::UCI_EVENT_READY);
    EXPECT_EQ(adapter::uci_read_line("readyok"), 0);
    EXPECT_EQ(uci_engine.isready_count, 0);
}

TEST_F(UciClientTest, UciOkAndUnknownLines) {
    EXPECT_EQ(adapter::uci_read_line("uciok"), adapter::UCI_EVENT_UCI);
    EXPECT_EQ(adapter::uci_read_line("copyprotection ok"), 0);
    EXPECT_EQ(adapter::uci_read_line(""), 0);
    EXPECT_EQ(adapter::uci_read_line("   "), 0);
    // Keywords are compared as whole words, so a longer word that merely begins with "uciok" is an
    // unknown line.
    EXPECT_EQ(adapter::uci_read_line("uciokay"), 0);
}

struct OptionCase {
    const char* name;
    const char* line;
    // A name or value that the line does not give is recorded as the text "<empty>", and the
    // tables expect exactly that.
    const char* option_name;
    const char* option_value;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class UciOptionTest : public UciClientTest, public ::testing::WithParamInterface<OptionCase> {};

// A declaration changes the record without raising an event and needs no running search. The count
// of one relies on the fixture clearing the record before each case.
TEST_P(UciOptionTest, DeclaresTheOption) {
    const OptionCase& c = GetParam();
    EXPECT_EQ(adapter::uci_read_line(c.line), 0);
    ASSERT_EQ(uci_engine.option_count, 1);
    EXPECT_STREQ(uci_engine.options[0].name, c.option_name);
    EXPECT_STREQ(uci_engine.options[0].value, c.option_value);
}

// The cases fix where each part ends: a name may have several words and runs up to "type", and a
// default stops before "min" or "var" but otherwise keeps its inner spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, UciOptionTest,
    ::testing::Values(
        OptionCase{"TwoWordNameWithCombo",
                   "option name NullMove Pruning type combo default Always var Always var Never",
                   "NullMove Pruning", "Always"},
        OptionCase{"Spin", "option name Hash type spin default 32 min 4 max 1024", "Hash", "32"},
        OptionCase{"Button", "option name Clear Hash type button", "Clear Hash", "<empty>"},
        OptionCase{"EmptyDefault", "option name BookFile type string default", "BookFile",
                   "<empty>"},
        OptionCase{"StringWithSpaces",
                   "option name UCI_Opponent type string default none none computer x",
                   "UCI_Opponent", "none none computer x"},
        OptionCase{"NoName", "option type check default true", "<empty>", "true"}),
    [](const ::testing::TestParamInfo<OptionCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(UciClientTest, HashDefaultSetsTheAdaptersHashSize) {
    // Zero is a value that neither line declares, so the 32 below can only come from reading the
    // first line.
    adapter::hash_size = 0;
    adapter::uci_read_line("option name Hash type spin default 32 min 4 max 1024");
    EXPECT_EQ(adapter::hash_size, 32);
    adapter::uci_read_line("option name hash type spin default 64");
    EXPECT_EQ(adapter::hash_size, 32); // only the exact name counts
}

// The capacity is 256, since the last row holds Opt255 when counting from Opt0. The ten
// declarations beyond it are dropped without disturbing the rows already stored.
TEST_F(UciClientTest, AtMostTheDeclaredOptionCapacity) {
    for (int i = 0; i < adapter::UCI_OPTION_MAX + 10; i++) {
        std::string line = "option name Opt" + std::to_string(i) + " type check default false";
        adapter::uci_read_line(line.c_str());
    }
    EXPECT_EQ(uci_engine.option_count, adapter::UCI_OPTION_MAX);
    EXPECT_STREQ(uci_engine.options[adapter::UCI_OPTION_MAX - 1].name, "Opt255");
    EXPECT_FALSE(adapter::uci_has_option("Opt256"));
    // Looking up an option ignores case, unlike the special treatment of Hash, which needs the
    // exact name.
    EXPECT_TRUE(adapter::uci_has_option("opt0"));
}

// The new value is formatted as text and compared with the stored one, so 16 against "16" sends
// nothing. The lookup ignores case, which is why "hash" changes the row declared as "Hash" and the
// following call with 64 finds nothing left to send.
TEST_F(UciClientTest, SetOptionSendsOnlyDeclaredOptionsWhoseValueChanges) {
    adapter::uci_read_line("option name Hash type spin default 16");
    adapter::uci_read_line("option name Ponder type check default false");
    adapter::uci_setoption("Hash", "%d", 16);        // same value: nothing
    adapter::uci_setoption("hash", "%d", 64);        // the caller's spelling goes out
    adapter::uci_setoption("Hash", "%d", 64);        // now stored: nothing
    adapter::uci_setoption("Undeclared", "%s", "x"); // never sent
    adapter::uci_setoption("Ponder", "%s", "true");
    EXPECT_EQ(sent(), (std::vector<std::string>{"setoption name hash value 64",
                                                "setoption name Ponder value true"}));
    EXPECT_STREQ(uci_engine.options[0].value, "64");
}

// The engine keeps the value it was sent, whatever default it declares again. Falling back to 16
// in the record would make it disagree with the engine, and a later request for 16 would be
// skipped as unchanged. Only the limits are taken from the second declaration, here a max of 128
// instead of 64.
TEST_F(UciClientTest, ASecondDeclarationKeepsOneRowAndEachChangeIsSentOnce) {
    adapter::uci_read_line("option name Hash type spin default 16 min 1 max 64");
    adapter::uci_setoption("Hash", "%d", 32);
    // A second "uci" (after "memory") makes the engine declare its options again.
    adapter::uci_read_line("option name Hash type spin default 16 min 1 max 128");
    ASSERT_EQ(uci_engine.option_count, 1);
    EXPECT_STREQ(uci_engine.options[0].value, "32") << "the value in use is kept";
    EXPECT_EQ(uci_engine.options[0].max, 128);
    adapter::uci_setoption("Hash", "%d", 128);
    EXPECT_EQ(sent(), (std::vector<std::string>{"setoption name Hash value 32",
                                                "setoption name Hash value 128"}));
    adapter::uci_setoption("Hash", "%d", 128);
    EXPECT_TRUE(sent().empty());
}

// The option changes between two otherwise equal calls and only one command comes out, so the
// version has to be looked up at each call.
TEST_F(UciClientTest, NewGameDependsOnTheProtocolVersion) {
    adapter::uci_newgame();
    adapter::option_store("UCIVersion", "1");
    adapter::uci_newgame();
    EXPECT_EQ(sent(), std::vector<std::string>{"ucinewgame"});
}

TEST_F(UciClientTest, StartHandshakeFillsTheRecord) {
    const std::string script = "id name Scripted\n"
                               "id author Nobody\n"
                               "option name Hash type spin default 8\n"
                               "info string starting\n"
                               "uciok\n"
                               "readyok\n";
    // The whole conversation is queued first because uci_start blocks until "uciok" arrives. The
    // info line in the middle belongs to no search and must be passed over without ending the
    // handshake.
    ASSERT_EQ(write(from_engine[1], script.data(), script.size()), ssize_t(script.size()));
    adapter::uci_start(&adapter::engine_stream);
    EXPECT_EQ(sent(), std::vector<std::string>{"uci"});
    EXPECT_STREQ(uci_engine.name, "Scripted");
    EXPECT_STREQ(uci_engine.author, "Nobody");
    ASSERT_EQ(uci_engine.option_count, 1);
    EXPECT_TRUE(adapter::uci_has_option("HASH"));
    EXPECT_EQ(uci_engine.go_count, 0);
    // The handshake stopped at "uciok": the next line is still to be read.
    EXPECT_TRUE(adapter::io_has_line(&adapter::engine_stream));
    // This sends its own "isready" and then takes the "readyok" that was queued with the script,
    // leaving no request open.
    adapter::uci_isready_wait();
    EXPECT_EQ(sent(), std::vector<std::string>{"isready"});
    EXPECT_EQ(uci_engine.isready_count, 0);
}

TEST_F(UciClientTest, ResetSearchClearsTheReportAndCountsLegalMoves) {
    start_search();
    // Fills the report with values other than the cleared ones, so that the zeros checked below
    // can only come from the reset.
    adapter::uci_read_line(
        "info depth 5 score cp 20 nodes 99 time 10 currmove e2e4 currmovenumber 2 pv e2e4");
    // The new position goes in before the reset so that the move count is taken from it. With the
    // order reversed the count would still be the opening position's 20.
    adapter::board_from_fen(uci_engine.board, "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    adapter::uci_reset_search();
    EXPECT_EQ(uci_engine.depth, 0);
    EXPECT_EQ(uci_engine.score, 0);
    EXPECT_EQ(uci_engine.best_depth, 0);
    EXPECT_EQ(uci_engine.node_count, 0);
    EXPECT_EQ(uci_engine.time, 0.0);
    EXPECT_EQ(uci_engine.pv[0], adapter::NO_MOVE);
    EXPECT_EQ(uci_engine.best_pv[0], adapter::NO_MOVE);
    EXPECT_EQ(uci_engine.current_move, adapter::NO_MOVE);
    EXPECT_EQ(uci_engine.current_move_index, 0);
    EXPECT_EQ(uci_engine.legal_move_count, 16); // ten rook moves, five king moves and O-O-O
}

} // namespace
