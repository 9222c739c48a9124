// Whole UCI conversations with the real program in UCI mode ("-u"): the lines
// sent, the answers expected, over real pipes with the real threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/uci_engine.h"

namespace {

using test_support::any_begins;
using test_support::SLOW;
using test_support::starts_with;
using test_support::write_book;

// No installed book can answer in place of a search: the engine's data
// directory is the scratch directory.
class UciDialogue : public test_support::UciEngineTest {
  protected:
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be asked for here before an engine is started without a directory.
    void SetUp() override {
        UciEngineTest::SetUp();
        if (HasFatalFailure()) return;
        start();
    }

    // Lines that arrive within the time (none expected to end the wait).
    std::vector<std::string> quiet_for(int ms) {
        std::vector<std::string> seen;
        std::string line;
        // The end is fixed once and each read gets just the time that remains, so a steady stream
        // of lines cannot prolong the wait. The time is not multiplied by SLOW, unlike that of
        // until.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            if (!test_support::read_line(engine, line, int(left.count()))) break;
            seen.push_back(line);
        }
        return seen;
    }

    // The option lines of an answer to "uci".
    std::vector<std::string> uci_answer() {
        send("uci");
        std::vector<std::string> lines = until("uciok", 5000);
        // Drops whatever was still unread from earlier commands, so that index 0 is the "id name"
        // line, index 1 the author and index 2 the first option. Without an "id name" line the
        // result is empty, which is why callers check the size before they index.
        size_t first = 0;
        while (first < lines.size() && !starts_with(lines[first], "id name "))
            ++first;
        return std::vector<std::string>(lines.begin() + long(first), lines.end());
    }

    // On a time-out this gives the last line seen, which need not be a bestmove, so callers check
    // the prefix or compare the text.
    std::string bestmove_after(const std::string& position, const std::string& go, int timeout_ms) {
        send(position);
        send(go);
        std::vector<std::string> lines = until("bestmove ", timeout_ms);
        return lines.empty() ? std::string() : lines.back();
    }
};

// The twenty original options come first, in their order; the options added
// since follow them, before "uciok".
TEST_F(UciDialogue, UciAnswersIdsTheTwentyOptionsAndUciok) {
    std::vector<std::string> lines = uci_answer();
    // Two id lines, twenty options and "uciok" make 23; options added later raise the number,
    // hence "at least".
    ASSERT_GE(lines.size(), 23u);
    EXPECT_EQ(lines[0], "id name Quarn Chess 6.0.2");
    EXPECT_EQ(lines[1], "id author Quarn Chess team");
    const std::vector<std::string> options = {
        "option name Hash type spin default 16 min 4 max 1024",
        "option name Ponder type check default false",
        "option name OwnBook type check default true",
        "option name BookFile type string default book_small.bin",
        "option name NullMove Pruning type combo default Fail High var Always var Fail High var "
        "Never",
        "option name NullMove Reduction type spin default 3 min 1 max 3",
        "option name Verification Search type combo default Endgame var Always var Endgame var "
        "Never",
        "option name Verification Reduction type spin default 5 min 1 max 6",
        "option name History Pruning type check default true",
        "option name History Threshold type spin default 60 min 0 max 100",
        "option name Futility Pruning type check default false",
        "option name Futility Margin type spin default 100 min 0 max 500",
        "option name Delta Pruning type check default false",
        "option name Delta Margin type spin default 50 min 0 max 500",
        "option name Quiescence Check Plies type spin default 1 min 0 max 2",
        "option name Material type spin default 100 min 0 max 400",
        "option name Piece Activity type spin default 100 min 0 max 400",
        "option name King Safety type spin default 100 min 0 max 400",
        "option name Pawn Structure type spin default 100 min 0 max 400",
        "option name Passed Pawns type spin default 100 min 0 max 400",
    };
    for (size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(lines[2 + i], options[i]);
    // Starts at index 22, behind the twenty fixed options, and stops one short of the end, where
    // "uciok" stands. With exactly 23 lines the loop does not run.
    for (size_t i = 2 + options.size(); i + 1 < lines.size(); ++i)
        EXPECT_TRUE(starts_with(lines[i], "option name ")) << lines[i];
    EXPECT_EQ(lines.back(), "uciok");
}

TEST_F(UciDialogue, SetoptionIsReportedAsTheNewDefault) {
    send("setoption name Hash value 64");
    send("setoption name NullMove Pruning value Never");
    send("setoption name Hash"); // no value: nothing changes
    std::vector<std::string> lines = uci_answer();
    ASSERT_GE(lines.size(), 23u);
    EXPECT_EQ(lines[2], "option name Hash type spin default 64 min 4 max 1024");
    EXPECT_EQ(
        lines[6],
        "option name NullMove Pruning type combo default Never var Always var Fail High var Never");
    // A new size after the first initialisation reallocates the table; the engine goes on.
    send("isready");
    until("readyok", 10000);
    send("setoption name Hash value 8");
    send("isready");
    until("readyok", 10000);
    EXPECT_EQ(uci_answer()[2], "option name Hash type spin default 8 min 4 max 1024");
    // The value in use, not the text sent.
    send("setoption name Hash value 2");
    send("setoption name Threads value 99999999999999999999");
    send("setoption name UCI_Chess960 value maybe");
    lines = uci_answer();
    ASSERT_GE(lines.size(), 23u);
    EXPECT_EQ(lines[2], "option name Hash type spin default 16 min 4 max 1024");
    int seen = 0;
    for (const std::string& line : lines) {
        if (starts_with(line, "option name Threads ")) {
            // The machine's bound, whatever it is, and as the default.
            const size_t max = line.find(" max ");
            ASSERT_NE(max, std::string::npos) << line;
            EXPECT_EQ(line, "option name Threads type spin default " + line.substr(max + 5) +
                                " min 1" + line.substr(max));
            ++seen;
        }
        if (starts_with(line, "option name UCI_Chess960 ")) {
            EXPECT_EQ(line, "option name UCI_Chess960 type check default false");
            ++seen;
        }
    }
    EXPECT_EQ(seen, 2);
}

// With UCI_Chess960 on, castling is read and written as king takes own
// rook: the only mate is the castling that brings the rook to the d-file,
// and a castling in the moves of "position" is played (Black is to move after it).
TEST_F(UciDialogue, Chess960CastlingIsKingTakesOwnRook) {
    // Castling b8a8 puts the king on c8 and the rook on d8, facing the king on d1. White's own
    // pieces fill c1, e1, c2 and e2, and d2 lies on the rook's file, so it is mate. The first 13
    // characters are "bestmove " and the two squares; a ponder move after them is left out.
    send("setoption name UCI_Chess960 value true");
    EXPECT_EQ(
        bestmove_after("position fen rk6/8/8/8/8/8/2P1P3/2RKR3 b a - 0 1", "go depth 3", 30000)
            .substr(0, 13),
        "bestmove b8a8");
    const std::string reply = bestmove_after(
        "position fen 1r2k3/8/8/8/8/8/8/1R4KR w HB - 0 1 moves g1h1", "go depth 2", 30000);
    // Black has just the rook on b8 and the king on e8. Had g1h1 been refused, White would still
    // be to move and the answer would start from b1, g1 or h1.
    EXPECT_TRUE(starts_with(reply, "bestmove b8") || starts_with(reply, "bestmove e8")) << reply;
}

TEST_F(UciDialogue, GoDepthFiveEndsAfterIterationFive) {
    send("position startpos moves e2e4");
    send("go depth 5");
    std::vector<std::string> lines = until("bestmove ", 60000);
    ASSERT_FALSE(lines.empty());
    int last_started = 0;
    bool iteration_five_finished = false;
    for (const std::string& line : lines) {
        int depth = 0;
        // "info depth " is 11 characters long, so a blank found from index 11 on means that more
        // follows the number. "info depth 5" alone thus counts as the start of an iteration, while
        // "info depth 5 seldepth ..." does not.
        if (std::sscanf(line.c_str(), "info depth %d", &depth) == 1 &&
            line.find(' ', 11) == std::string::npos) {
            last_started = depth;
        }
        if (starts_with(line, "info depth 5 seldepth ") &&
            line.find(" nps ") != std::string::npos) {
            iteration_five_finished = true;
        }
    }
    // Starts are overwritten as they come, so a sixth iteration would leave 6 here even if it
    // never finished.
    EXPECT_EQ(last_started, 5);
    EXPECT_TRUE(iteration_five_finished);
    EXPECT_TRUE(starts_with(lines.back(), "bestmove "));
    // The closing report comes just before the answer.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(starts_with(lines[lines.size() - 3], "info time ")) << lines[lines.size() - 3];
    EXPECT_TRUE(starts_with(lines[lines.size() - 2], "info hashfull ")) << lines[lines.size() - 2];
}

TEST_F(UciDialogue, IsreadyIsAnsweredDuringASearch) {
    send("position startpos");
    send("go infinite");
    // Depth 2 shows that the search is under way, so the "isready" that follows really arrives in
    // the middle of it.
    until("info depth 2", 10000);
    send("isready");
    std::vector<std::string> lines = until("readyok", 5000);
    EXPECT_FALSE(any_begins(lines, "bestmove"));
    send("stop");
    // The search is ended here so that the bestmove is seen to come from "stop" and not before it.
    until("bestmove ", 5000);
}

// With a single legal move the search ends by itself at depth 4; an infinite
// or ponder search must still hold its answer.
const char* const ONE_MOVE = "position fen 7k/8/8/8/8/8/1r6/K7 w - - 0 1";

TEST_F(UciDialogue, GoInfiniteHoldsTheAnswerUntilStop) {
    send(ONE_MOVE);
    send("go infinite");
    std::vector<std::string> held = quiet_for(1500);
    // Depth 4 is where this search runs out of work. Having seen it, the missing bestmove means a
    // held answer and not a search still busy.
    EXPECT_TRUE(any_begins(held, "info depth 4")) << "the search did not reach depth 4";
    EXPECT_FALSE(any_begins(held, "bestmove"));
    send("isready");
    EXPECT_FALSE(any_begins(until("readyok", 5000), "bestmove"));
    send("stop");
    std::vector<std::string> lines = until("bestmove ", 5000);
    ASSERT_FALSE(lines.empty());
    // The rook on b2 covers a2 and b1 and is itself unprotected, so taking it is the one legal
    // move and the answer is known whatever the search thinks.
    EXPECT_TRUE(starts_with(lines.back(), "bestmove a1b2")) << lines.back();
    // Nothing is held now: another stop says nothing.
    send("stop");
    EXPECT_FALSE(any_begins(quiet_for(300), "bestmove"));
}

TEST_F(UciDialogue, GoPonderHoldsTheAnswerUntilPonderhit) {
    send(ONE_MOVE);
    send("go ponder wtime 10000 btime 10000");
    // The same forced position is used, so the search has long had its answer; silence here means
    // that it waits for "ponderhit" in spite of the clock in the command.
    EXPECT_FALSE(any_begins(quiet_for(1500), "bestmove"));
    send("ponderhit");
    std::vector<std::string> lines = until("bestmove ", 5000);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(starts_with(lines.back(), "bestmove a1b2")) << lines.back();
}

TEST_F(UciDialogue, PonderhitLetsTheSearchStopOnItsClock) {
    send("position startpos moves e2e4 e7e5");
    send("go ponder wtime 3000 btime 3000");
    until("info depth 2", 10000);
    // Half a second of silence after depth 2 shows that the clock does not end the search while it
    // ponders. A normal opening position is used, so that work remains when "ponderhit" comes.
    EXPECT_FALSE(any_begins(quiet_for(500), "bestmove"));
    send("ponderhit");
    // With three seconds left the clock allows about 1.9 s at most.
    until("bestmove ", 6000);
}

TEST_F(UciDialogue, StopEndsAPonderSearchAtOnce) {
    send("position startpos moves d2d4");
    // Ten minutes on each clock keep time from being a likely reason to stop, so an answer within
    // the short wait below is due to "stop".
    send("go ponder wtime 600000 btime 600000");
    until("info depth 2", 10000);
    send("stop");
    until("bestmove ", 3000);
}

TEST_F(UciDialogue, GoMovetimeAnswersInAboutASecond) {
    send("position startpos moves g1f3 d7d5");
    send("isready");
    // Initialisation has to be finished before the timer starts, or it would be counted as
    // thinking time.
    until("readyok", 10000);
    auto start = std::chrono::steady_clock::now();
    send("go movetime 1000");
    until("bestmove ", 5000);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The upper bound leaves room for a slow machine; the lower one catches an engine that answers
    // without using the time it was given.
    EXPECT_LT(seconds, 3.0);
    EXPECT_GT(seconds, 0.5) << "the move time was not used";
}

TEST_F(UciDialogue, NearMissesAreIgnored) {
    uci_answer();
    send("position startpos");
    send("go\r"); // not "go"
    send("uci "); // trailing blank: not "uci"
    send("isready\r");
    send("xyzzy");
    send("");
    send("isready");
    std::vector<std::string> lines = until("readyok", 5000);
    EXPECT_EQ(lines.size(), 1u) << lines.front();
    EXPECT_FALSE(any_begins(quiet_for(500), "bestmove"));
}

// A line the engine cannot serve costs the client that line alone: one
// "info string" says what was wrong, the position set before stays (the
// only White moves are those of the king on b1), and the engine goes on.
TEST_F(UciDialogue, BadPositionOrGoIsRefusedAndTheEngineGoesOn) {
    const std::set<std::string> white_moves = {"b1a1", "b1a2", "b1b2", "b1c2", "b1c1"};
    const std::string before = "position fen 7k/8/8/8/8/8/8/1K6 w - - 0 1";
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"position fen garbage",
         "info string position refused: bad FEN at pos 0 (piece placement)"},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1",
         "info string position refused: illegal position (White has no king or more than one)"},
        {"position fen 4k3/8/8/8/B7/8/8/4K3 w - - 0 1 moves e1e2",
         "info string position refused: illegal position (the side not to move is in check)"},
        {"go depth", "info string go refused: depth needs a number"},
        {"go wtime 1000 btime", "info string go refused: btime needs a number"},
    };
    send("isready");
    until("readyok", 10000);
    for (const auto& c : cases) {
        send(before);
        send(c.line);
        send("isready");
        const std::vector<std::string> lines = until("readyok", 10000);
        ASSERT_EQ(lines.size(), 2u) << c.line;
        EXPECT_EQ(lines[0], c.answer);
        send("go depth 2");
        const std::vector<std::string> search = until("bestmove ", 20000);
        ASSERT_FALSE(search.empty()) << c.line;
        EXPECT_EQ(white_moves.count(search.back().substr(9, 4)), 1u)
            << c.line << ": " << search.back();
    }
    // The standard rooks named by their files, as interfaces that write every
    // FEN in the Chess960 form send them: the castling is played, and Black's
    // king is to move.
    const std::set<std::string> black_moves = {"e8d8", "e8d7", "e8e7", "e8f7", "e8f8"};
    const std::string answer = bestmove_after(
        "position fen 4k3/8/8/8/8/8/5PPP/4K2R w HA - 0 1 moves e1g1", "go depth 2", 20000);
    ASSERT_TRUE(starts_with(answer, "bestmove ")) << answer;
    EXPECT_EQ(black_moves.count(answer.substr(9, 4)), 1u) << answer;
}

// A bare "go" searches until "stop", as "go infinite" does.
TEST_F(UciDialogue, BareGoSearchesUntilStop) {
    send("position startpos");
    send("go");
    until("info depth 3", 20000);
    EXPECT_FALSE(any_begins(quiet_for(300), "bestmove"));
    send("stop");
    EXPECT_TRUE(starts_with(until("bestmove ", 5000).back(), "bestmove "));
}

// Bad move texts end the move list; the board keeps the moves before them.
// White king b1 and Black king g8 after "a1b1 h8g8": White's only moves are
// the king's five steps.
TEST_F(UciDialogue, PositionStopsAtABadMoveAndKeepsTheMovesBefore) {
    const std::set<std::string> white_moves = {"b1a1", "b1a2", "b1b2", "b1c2", "b1c1"};
    const std::string base = "position fen 7k/8/8/8/8/8/8/K7 w - - 0 1 moves a1b1 h8g8";
    // Each tail fails at a different point: a square off the board, a step the king cannot make, a
    // move of the side not to move, a text cut short, a word, or a letter too many. Skipping just
    // the bad text would show with " zzzz b1a1": b1a1 would be played and Black, not White, would
    // answer.
    for (const char* tail : {"", " b1b9 g8h8", " b1d3 g8h8", " g8h8 b1a1", " h8g7", " b1", " b1c",
                             " zzzz b1a1", " null b1a1", " b1c1x g8h8"}) {
        std::string answer = bestmove_after(base + tail, "go depth 2", 20000);
        ASSERT_TRUE(starts_with(answer, "bestmove ")) << tail;
        // The four characters after "bestmove " are the two squares. The assertion above
        // guarantees the nine characters that substr needs in order not to throw.
        EXPECT_EQ(white_moves.count(answer.substr(9, 4)), 1u)
            << "after \"" << tail << "\": " << answer;
    }
    // A legal list is applied in full: Black to move with its king on g8.
    const std::set<std::string> black_moves = {"g8f8", "g8h8", "g8f7", "g8g7", "g8h7"};
    std::string answer = bestmove_after(base + " b1c1", "go depth 2", 20000);
    ASSERT_TRUE(starts_with(answer, "bestmove "));
    EXPECT_EQ(black_moves.count(answer.substr(9, 4)), 1u) << answer;
}

TEST_F(UciDialogue, VeryLongLinesDoNotBreakTheEngine) {
    std::string position = "position startpos moves";
    // Each round adds 20 characters and brings the knights home again, so every move is legal
    // however often it repeats. 4000 rounds give 80000 characters and 16000 plies.
    for (int i = 0; i < 4000; ++i)
        position += " g1f3 g8f6 f3g1 f6g8";
    ASSERT_GT(position.size(), 65536u);
    send(position);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send("isready");
    until("readyok", 20000);

    send("setoption name BookFile value " + std::string(70000, 'b'));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> lines = uci_answer();
    ASSERT_GE(lines.size(), 23u);
    // BookFile is the fourth option, so it stands at index 5. Just the first four letters of the
    // value are compared, which leaves open how much of the 70000 is kept.
    EXPECT_TRUE(starts_with(lines[5], "option name BookFile type string default bbbb"))
        << lines[5].substr(0, 60);
    // The next option must still start a line of its own after the long value.
    EXPECT_EQ(lines[6].rfind("option name NullMove Pruning", 0), 0u);

    std::string answer = bestmove_after("position startpos", "go depth 3", 30000);
    EXPECT_TRUE(starts_with(answer, "bestmove ")) << answer;
}

// The table's fill report of the closing lines, in per mille.
int hashfull_after(const std::vector<std::string>& lines) {
    // sscanf leaves value alone on lines that do not match, so the last report wins, and -1
    // remains when there was none. A missing report therefore cannot pass for an empty table.
    int value = -1;
    for (const std::string& line : lines)
        std::sscanf(line.c_str(), "info hashfull %d", &value);
    return value;
}

TEST_F(UciDialogue, HashoffLeavesTheTableUntouched) {
    send("position startpos moves e2e4 e7e5 g1f3");
    send("hashoff");
    send("go depth 7");
    EXPECT_EQ(hashfull_after(until("bestmove ", 60000)), 0);
    send("hashon");
    // The position is not sent again: the same search runs twice, and the table switch is the one
    // thing changed between the two.
    send("go depth 7");
    EXPECT_GT(hashfull_after(until("bestmove ", 60000)), 0);
}

// Start position key and 1. e4 in the book's move encoding (origin e2 = 12, destination e4 = 28).
const uint64_t START_KEY = 0x463B96181691FC9CULL;
// The shift binds tighter than the bar, so this is 12 * 64 + 28 = 796.
const uint16_t BOOK_E2E4 = 12 << 6 | 28;

// The same dialogue helpers, but with a book in the directory before the engine starts.
class UciBook : public UciDialogue {
  protected:
    void SetUp() override {
        // Calls the grandparent's SetUp on purpose: UciDialogue's would start the engine before
        // the book has been written.
        UciEngineTest::SetUp();
        if (HasFatalFailure()) return;
        // Records stand in ascending key order, with neighbours one below and one above the wanted
        // key. A lookup that lands on the wrong record would find another move.
        write_book(directory + "/book_small.bin",
                   {{START_KEY - 1, 1}, {START_KEY, BOOK_E2E4}, {START_KEY + 1, 2}});
        start();
    }
};

TEST_F(UciBook, OwnBookAnswersAtOnceWithASingleLine) {
    send("position startpos");
    send("go depth 5");
    std::vector<std::string> lines = until("bestmove ", 10000);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "bestmove e2e4");
    // The book's report is expected three lines above bestmove, with two further lines between
    // them. Its time varies, so the text before and after it is compared separately.
    const std::string& report = lines[lines.size() - 4];
    EXPECT_TRUE(starts_with(report, "info depth 1 seldepth 0 score cp 1 time ")) << report;
    const std::string tail = " nodes 0 pv e2e4";
    // The size test comes first because the subtraction after it is unsigned and would wrap on a
    // shorter line.
    EXPECT_TRUE(report.size() > tail.size() &&
                report.compare(report.size() - tail.size(), tail.size(), tail) == 0)
        << report;
    EXPECT_FALSE(any_begins(lines, "info depth 2"));
    // Out of the book: a normal search.
    send("position startpos moves e2e4");
    // The book has no record for this position, and a depth 2 line, which the book answer lacked,
    // proves a search.
    send("go depth 2");
    EXPECT_TRUE(any_begins(until("bestmove ", 20000), "info depth 2"));
}

// The book answers only with a move the search may consider; helper
// threads search the listed moves alone too.
TEST_F(UciBook, SearchmovesLimitsTheBookAndTheSearch) {
    send("position startpos");
    send("go depth 3 searchmoves d2d4 e2e4");
    EXPECT_EQ(until("bestmove ", 10000).back(), "bestmove e2e4");
    send("go depth 3 searchmoves d2d4 g1f3");
    std::vector<std::string> lines = until("bestmove ", 20000);
    EXPECT_TRUE(any_begins(lines, "info depth 3"));
    const std::string best = lines.back().substr(0, 13);
    EXPECT_TRUE(best == "bestmove d2d4" || best == "bestmove g1f3") << lines.back();
    send("setoption name Threads value 3");
    send("go depth 6 searchmoves a2a3");
    lines = until("bestmove ", 30000);
    EXPECT_TRUE(starts_with(lines.back(), "bestmove a2a3")) << lines.back();
    for (const std::string& line : lines) {
        if (line.find(" pv ") == std::string::npos) continue;
        EXPECT_NE(line.find(" pv a2a3"), std::string::npos) << line;
    }
}

TEST_F(UciBook, InfiniteSearchNeverUsesTheBook) {
    send("position startpos");
    send("go infinite");
    // The start position is in the book, so reaching depth 3 shows that the book was passed over.
    until("info depth 3", 20000);
    send("stop");
    until("bestmove ", 5000);
}

TEST_F(UciBook, EmptyBookFileNameSearches) {
    // The blank after "value" is followed by nothing. book_small.bin still lies in the directory,
    // so falling back to the default name would answer from the book without a depth 2 line.
    send("setoption name BookFile value ");
    send("position startpos");
    send("go depth 2");
    std::vector<std::string> lines = until("bestmove ", 20000);
    EXPECT_TRUE(any_begins(lines, "info depth 2"));
}

TEST_F(UciBook, OwnBookOffBeforeTheFirstInitialisationSearches) {
    // Sent before any "isready", "position" or "go", so the option must survive whatever those set
    // up.
    send("setoption name OwnBook value false");
    send("position startpos");
    send("go depth 2");
    std::vector<std::string> lines = until("bestmove ", 20000);
    EXPECT_TRUE(any_begins(lines, "info depth 2"));
}

TEST_F(UciDialogue, QuitEndsTheProcessWithStatusZero) {
    send("isready");
    until("readyok", 10000);
    send("quit");
    // until applies SLOW by itself, whereas wait_exit is given its time here, so the factor is
    // written out.
    EXPECT_EQ(test_support::wait_exit(engine, 5000 * SLOW), 0);
}

TEST_F(UciDialogue, QuitDuringASearchEndsTheProcess) {
    send("position startpos");
    send("go infinite");
    // Makes sure that the search is running, so that "quit" has to end it as well as the process.
    until("info depth 2", 10000);
    send("quit");
    EXPECT_EQ(test_support::wait_exit(engine, 5000 * SLOW), 0);
}

TEST_F(UciDialogue, EndOfInputEndsTheProcessWithStatusZero) {
    send("isready");
    until("readyok", 10000);
    // Closing the pipe stands for a front end that has gone away without sending "quit".
    test_support::close_input(engine);
    EXPECT_EQ(test_support::wait_exit(engine, 5000 * SLOW), 0);
}

TEST_F(UciDialogue, EndOfInputDuringASearchEndsTheProcess) {
    send("position startpos");
    send("go infinite");
    until("info depth 2", 10000);
    test_support::close_input(engine);
    // No "stop" is sent: an infinite search has to give way to the end of input alone, and still
    // with status 0.
    EXPECT_EQ(test_support::wait_exit(engine, 5000 * SLOW), 0);
}

} // namespace
