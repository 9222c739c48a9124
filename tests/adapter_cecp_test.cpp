// The CECP dialect of the adapter: the command patterns from strings, then
// whole conversations over the front channel with the adapter and the real
// engine thread. What the adapter tells the engine is read from its log
// ("> ENGINE ..." lines).

#include "tests/support/adapter_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "adapter/board.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/xboard.h"

namespace {

using namespace test_support;

// ---------------------------------------------------------------------------
// Pattern matching from strings

struct MatchCase {
    const char* name;
    const char* pattern;
    const char* line;
    // When this is false, captures is left empty in the table, and the test returns before it
    // looks at any capture.
    bool matches;
    // Expected captures in pattern order. The test checks just as many as are listed here, so an
    // empty list says nothing about what the match stored.
    std::vector<std::string> captures;
};

class MatchCommand : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchCommand, MatchesAndCaptures) {
    const MatchCase& c = GetParam();
    // match_command takes a writable line, and a string literal must not be written to, so each
    // case works on its own copy. The + 1 copies the terminating zero as well, which the C string
    // comparison below depends on.
    std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
    char* captures[adapter::MATCH_CAPTURES];
    bool matched = adapter::match_command(line.data(), c.pattern, captures);
    ASSERT_EQ(matched, c.matches);
    if (!matched) {
        // A refused line has to stay usable for the next pattern.
        // FourCapturePatternOnAMaximalLineEnds relies on it, trying a second pattern on the same
        // buffer right after a failure.
        EXPECT_STREQ(line.data(), c.line) << "a failed match must leave the line as it was";
        return;
    }
    // Only the expected slots are read. The array starts uninitialised, so slots beyond the stars
    // of the pattern may hold anything.
    for (size_t i = 0; i < c.captures.size(); i++) {
        ASSERT_NE(captures[i], nullptr) << "capture " << i;
        EXPECT_EQ(std::string(captures[i]), c.captures[i]) << "capture " << i;
    }
}

// An earlier star takes as little as it can and the last one takes the rest without its trailing
// spaces: "rating * *" on "rating 2100 1850 extra" gives "2100" and "1850 extra". Spaces before a
// capture are skipped, but a capture may not be empty, so "usermove   " is refused. Literal
// characters have to be there: "level * *:* *" fails on "level 40 5 0", which is why the clock
// command needs two patterns.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchCommand,
    ::testing::Values(
        MatchCase{"Exact", "force", "force", true, {}},
        MatchCase{"TrailingSpaces", "force", "force   ", true, {}},
        MatchCase{"LeadingSpaceRefused", "force", " force", false, {}},
        MatchCase{"CaseCounts", "force", "Force", false, {}},
        MatchCase{"LongerWordRefused", "go", "gox", false, {}},
        MatchCase{"PrefixRefused", "protover *", "protover", false, {}},
        MatchCase{"SpaceNeeded", "sd *", "sd3", false, {}},
        MatchCase{"OneCapture", "ping *", "ping 7", true, {"7"}},
        MatchCase{"SpacesBeforeCaptureSkipped", "ping *", "ping    7  ", true, {"7"}},
        MatchCase{"CaptureWithSpaces", "name *", "name John  Q Doe  ", true, {"John  Q Doe"}},
        MatchCase{"ThreeFields", "level * * *", "level 40 5 0", true, {"40", "5", "0"}},
        MatchCase{"ColonForm", "level * *:* *", "level 0 2:30 12", true, {"0", "2", "30", "12"}},
        MatchCase{"ColonFormNeedsColon", "level * *:* *", "level 40 5 0", false, {}},
        MatchCase{"ShortestFirstCapture",
                  "rating * *",
                  "rating 2100 1850 extra",
                  true,
                  {"2100", "1850 extra"}},
        MatchCase{"ResultBraces",
                  "result * {*}",
                  "result 1-0 {White mates}",
                  true,
                  {"1-0", "White mates"}},
        MatchCase{"ResultSpacedBracesNeedOwnPattern",
                  "result * {*}",
                  "result 1-0 { White mates }",
                  false,
                  {}},
        MatchCase{"ResultSpacedBraces",
                  "result * { * }",
                  "result 1-0 { White mates }",
                  true,
                  {"1-0", "White mates"}},
        MatchCase{"SetboardWholeFen",
                  "setboard *",
                  "setboard 8/8/8/8/8/8/8/K6k w - - 0 1",
                  true,
                  {"8/8/8/8/8/8/8/K6k w - - 0 1"}},
        MatchCase{"EmptyCaptureRefused", "usermove *", "usermove   ", false, {}},
        // A hostile line must fail quickly rather than try every split.
        MatchCase{"LongLineNoMatch",
                  "level * *:* *",
                  "level a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a "
                  "a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a "
                  "a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a x",
                  false,
                  {}}),
    [](const ::testing::TestParamInfo<MatchCase>& param_info) {
        // gtest accepts only letters, digits and underscores in a parameter name and wants each
        // name once per suite, so name in the table has to keep to that.
        return std::string(param_info.param.name);
    });

TEST(MatchCommandLong, FourCapturePatternOnAMaximalLineEnds) {
    std::string text = "level";
    // The text starts at 5 characters and grows by 2 a turn, so it stops at 4091 with 2043 fields;
    // the " :" added afterwards makes 4093. A matcher that tried each way to share so many fields
    // among four stars would in practice not come back.
    while (text.size() < 4090)
        text += " 1";
    text += " :";
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    char* captures[adapter::MATCH_CAPTURES];
    // The only colon is the last character, so nothing is left for the two stars behind it and the
    // match has to fail, after all the possible splits have been ruled out.
    EXPECT_FALSE(adapter::match_command(line.data(), "level * *:* *", captures));
    // The same buffer again: this succeeds only if the failed attempt above left the line whole.
    // The third star takes the remaining fields.
    EXPECT_TRUE(adapter::match_command(line.data(), "level * * *", captures));
    EXPECT_STREQ(captures[0], "1");
    EXPECT_STREQ(captures[1], "1");
}

// ---------------------------------------------------------------------------
// Dialogues

constexpr int REPLY_MS = 20000; // generous: the sanitizer build is slow

AdapterSessionOptions session_options(const std::string& ini = DEFAULT_ADAPTER_INI) {
    AdapterSessionOptions options;
    // The variable replaces the engine for each test that leaves external_engine alone. Tests that
    // need a particular peer assign the field after this call and so override it.
    options.ini = ini;
    // A different UCI engine may stand in for the engine thread while developing.
    if (const char* engine = std::getenv("QUARN_TEST_UCI_ENGINE")) options.external_engine = engine;
    return options;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    // compare() cuts the range to the length of text, so a text shorter than the prefix, even an
    // empty one, is simply unequal and nothing is read past its end.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Sends ping and returns every reply before its pong.
std::vector<std::string> replies_until_pong(AdapterSession& s, int tag) {
    // The ping works as a barrier: commands sent before it have been read once its pong arrives,
    // so an empty result shows that they gave no answer. Callers use a new tag each time within a
    // session, otherwise an earlier pong could be taken for this one.
    std::string pong = "pong " + std::to_string(tag);
    EXPECT_TRUE(send_line(s, "ping " + std::to_string(tag)));
    std::vector<std::string> seen;
    bool got = wait_for_line(
        s, [&](const std::string& l) { return l == pong; }, REPLY_MS, &seen);
    EXPECT_TRUE(got) << "no " << pong;
    // The wait stores the matching line too, so the pong is taken off the end. After a timeout
    // there is no pong to remove; the lines so far are returned and the test is already marked as
    // failed.
    if (got) seen.pop_back();
    return seen;
}

// A gtest ASSERT needs a void function and leaves only that function. After a failed send the
// remaining lines are skipped here, but the calling test runs on with the failure recorded.
void send_all(AdapterSession& s, const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        ASSERT_TRUE(send_line(s, line)) << line;
}

// Next "move ..." reply (other lines are collected in seen).
std::string wait_for_move(AdapterSession& s, std::vector<std::string>* seen = nullptr,
                          int timeout_ms = REPLY_MS) {
    // An empty string means that no move came in time, so callers check for it before using the
    // result. When seen is given, the move line itself is its last element, behind the lines that
    // came before it.
    std::string matched;
    if (!wait_for_line(
            s, [](const std::string& l) { return starts_with(l, "move "); }, timeout_ms, seen,
            &matched)) {
        return "";
    }
    // "move " is 5 characters long: "move e7e5" gives "e7e5".
    return matched.substr(5);
}

// Returns the position of the line in the log, or a negative number if it does not appear in time.
// Passing the index of one event as from for the next is how the tests prove an order. The search
// includes from itself, so a caller looking for a repeat of the same text passes the index plus
// one. The whole line is compared, so "position startpos moves e2e4" is not satisfied by a longer
// move list.
int log_index(const AdapterSession& s, const std::string& exact, int from = 0,
              int timeout_ms = REPLY_MS) {
    return wait_for_log(
        s, [&](const std::string& l) { return l == exact; }, timeout_ms, from);
}

// For lines whose end the test can't know beforehand, such as the move in "< ENGINE bestmove ".
int log_index_prefix(const AdapterSession& s, const std::string& prefix, int from = 0,
                     int timeout_ms = REPLY_MS) {
    return wait_for_log(
        s, [&](const std::string& l) { return starts_with(l, prefix); }, timeout_ms, from);
}

// This counts the log as it stands and does not wait. A result of 0 means something only when the
// caller has first waited for a pong, a move or a log line that comes after the commands in
// question.
int count_log_prefix(const AdapterSession& s, const std::string& prefix) {
    int n = 0;
    for (const auto& l : log_lines(s))
        n += starts_with(l, prefix) ? 1 : 0;
    return n;
}

// The board after coordinate moves from a FEN, read with the adapter's own
// library; every move must be legal.
bool play_moves(adapter::AdapterBoard& board, const char* fen,
                const std::vector<std::string>& moves) {
    // The board is set up anew from the FEN, so the same variable can be passed again and the full
    // move list is given each time. On a failure it is left at the position before the refused
    // move.
    if (!adapter::board_from_fen_checked(board, fen)) return false;
    for (const auto& text : moves) {
        adapter::AdapterMove move = adapter::can_to_move(text.c_str(), board);
        // NO_MOVE is tested first, so that move_legal is only asked about text that could be read
        // as a move.
        if (move == adapter::NO_MOVE || !adapter::move_legal(move, board)) return false;
        adapter::play_move(board, move);
    }
    return true;
}

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Each test gets a session of its own with the default settings. If the start fails, the ASSERT in
// SetUp makes gtest skip the test body, so the bodies can take a running session for granted.
class CecpDialogue : public ::testing::Test {
  protected:
    AdapterSession s;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    }
};

TEST_F(CecpDialogue, ProtoverAnswersFeaturesInOrderWithDoneOnce) {
    send_all(s, {"xboard", "protover 2"});
    std::vector<std::string> seen;
    ASSERT_TRUE(wait_for_line(
        s, [](const std::string& l) { return l == "feature done=1"; }, REPLY_MS, &seen));
    // The lines that follow the first "feature done=1" are collected too. Without them a second
    // one could not be noticed by the count below.
    std::vector<std::string> rest = replies_until_pong(s, 1);
    seen.insert(seen.end(), rest.begin(), rest.end());
    const std::vector<std::string> expected = {
        "feature done=0",      "feature analyze=1",  "feature colors=0",
        "feature draw=1",      "feature ics=1",      "feature myname=\"Quarn Chess\"",
        "feature name=1",      "feature pause=0",    "feature ping=1",
        "feature playother=1", "feature reuse=1",    "feature san=0",
        "feature setboard=1",  "feature sigint=0",   "feature sigterm=0",
        "feature time=1",      "feature usermove=1",
    };
    // The list holds 17 features; the variants line and the closing done=1 make at least 19. The
    // assertion also guards the indexing with expected.size() below.
    ASSERT_GE(seen.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(seen[i], expected[i]) << "line " << i;
    // Only the beginning is fixed, because the variants depend on the engine: with the peer engine
    // further down the line reads "normal,fischerandom".
    EXPECT_TRUE(starts_with(seen[expected.size()], "feature variants=\"normal"))
        << seen[expected.size()];
    int done = 0;
    for (const auto& l : seen)
        done += l == "feature done=1" ? 1 : 0;
    EXPECT_EQ(done, 1);
    EXPECT_EQ(seen.back(), "feature done=1");
    // The engine is ready now: a second protover ends its features at once.
    send_line(s, "protover 2");
    // Ping is sent straight after protover, so done=1 has to be among the answers before the pong,
    // with no wait for the engine in between.
    std::vector<std::string> again = replies_until_pong(s, 2);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "feature done=0");
    EXPECT_EQ(again.back(), "feature done=1");
}

TEST_F(CecpDialogue, UserMoveIsAnsweredWithClocksAndMovesToGo) {
    // After "new" the computer has Black, so the bare move e2e4 makes it think. "time" is the
    // computer's own clock and "otim" its opponent's, both in hundredths of a second.
    send_all(s, {"new", "level 40 5 0", "time 3000", "otim 2000", "e2e4"});
    std::string reply = wait_for_move(s);
    ASSERT_FALSE(reply.empty()) << "no move from the engine";
    adapter::AdapterBoard board;
    EXPECT_TRUE(play_moves(board, START_FEN, {"e2e4", reply})) << "illegal reply " << reply;
    // Black to move at move 1: Black's clock is the computer's.
    EXPECT_GE(log_index(s, "> ENGINE position startpos moves e2e4"), 0);
    // The colours decide which clock goes where: Black is the computer, so time 3000 becomes btime
    // 30000 and otim 2000 becomes wtime 20000, in milliseconds. No move of the 40 has been
    // completed, so movestogo is still 40.
    EXPECT_GE(log_index(s, "> ENGINE go wtime 20000 btime 30000 movestogo 40"), 0);
}

struct GoCase {
    const char* name;
    std::vector<std::string> commands; // after "new" and "easy"; the last one makes the engine move
    const char* position;              // the position line the engine receives
    const char* go;                    // the go line it receives
};

class CecpGoLine : public ::testing::TestWithParam<GoCase> {};

TEST_P(CecpGoLine, EngineReceivesTheSearchAndMoves) {
    const GoCase& c = GetParam();
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    // "easy" turns pondering off, so the log holds no ponder search besides the one the case asks
    // for.
    send_all(s, {"new", "easy"});
    send_all(s, c.commands);
    std::string reply = wait_for_move(s);
    EXPECT_FALSE(reply.empty()) << "no move from the engine";
    int position = log_index(s, std::string("> ENGINE ") + c.position);
    EXPECT_GE(position, 0) << "no position line " << c.position;
    // The go line has to come after its position line. If the position was not found, its index is
    // negative and the search begins at 0 instead, so that both checks still report on their own.
    EXPECT_GE(log_index(s, std::string("> ENGINE ") + c.go, position < 0 ? 0 : position), 0)
        << "no go line " << c.go;
}

// Hundredths become milliseconds: "time 1500" gives 15000 and "otim 1400.9" gives 14009. Without
// them both sides have 300000, which "level 3 1 0" does not change. In that case two full moves
// are played, so movestogo is 3 - 2 = 1; with 0 moves per control there is no movestogo at all.
// "st 1" replaces the clocks by movetime 1000. A negative clock is sent as 0, and since Black is
// to move in that case it shows up as btime. Unreadable values leave the earlier setting in place.
INSTANTIATE_TEST_SUITE_P(
    Clocks, CecpGoLine,
    ::testing::Values(GoCase{"MoveTime", {"st 1", "go"}, "position startpos", "go movetime 1000"},
                      GoCase{"DepthLimit",
                             {"sd 3", "go"},
                             "position startpos",
                             "go wtime 300000 btime 300000 depth 3"},
                      GoCase{"WholeGameWithIncrement",
                             {"level 0 2:30 12", "time 1500", "otim 1400", "sd 2", "go"},
                             "position startpos",
                             "go wtime 15000 btime 14000 winc 12000 binc 12000 depth 2"},
                      GoCase{"NegativeTimeIsZero",
                             {"time -10", "otim 5000", "sd 2", "force", "e2e4", "go"},
                             "position startpos moves e2e4",
                             "go wtime 50000 btime 0 depth 2"},
                      GoCase{"BlackIgnoredWhileWhiteToMove",
                             {"black", "sd 2", "e2e4"},
                             "position startpos moves e2e4",
                             "go wtime 300000 btime 300000 depth 2"},
                      GoCase{"MovesToGoCountsFullMoves",
                             {"level 3 1 0", "sd 1", "force", "e2e4", "e7e5", "g1f3", "b8c6", "go"},
                             "position startpos moves e2e4 e7e5 g1f3 b8c6",
                             "go wtime 300000 btime 300000 movestogo 1 depth 1"},
                      GoCase{"LeadingNumbersAreRead",
                             {"time 1500cs", "otim 1400.9", "sd 2 plies", "go"},
                             "position startpos",
                             "go wtime 15000 btime 14009 depth 2"},
                      GoCase{"UnreadableValuesChangeNothing",
                             {"level -2147483648 5 0", "level x 5 0", "time abc", "otim x12", "st",
                              "sd deep", "sd 1", "go"},
                             "position startpos",
                             "go wtime 300000 btime 300000 depth 1"},
                      GoCase{"SetboardPosition",
                             {"setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 3 40", "sd 1", "go"},
                             "position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 3 40",
                             "go wtime 300000 btime 300000 depth 1"}),
    [](const ::testing::TestParamInfo<GoCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(CecpDialogue, ForceUndoAndRemoveChangeWhatTheEngineSees) {
    send_all(s, {"new", "easy", "force", "e2e4", "e7e5", "g1f3"});
    EXPECT_TRUE(replies_until_pong(s, 1).empty());
    // The pong above shows that the moves have been read, so a search started by one of them would
    // have been caused by now.
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 0) << "force mode must not start a search";
    // "undo" takes back one half-move, g1f3, so White is to move again and "go" makes the computer
    // play White after e2e4 e7e5.
    send_all(s, {"undo", "sd 1", "go"});
    std::string white = wait_for_move(s);
    ASSERT_FALSE(white.empty());
    int position = log_index(s, "> ENGINE position startpos moves e2e4 e7e5");
    EXPECT_GE(position, 0);
    adapter::AdapterBoard board;
    EXPECT_TRUE(play_moves(board, START_FEN, {"e2e4", "e7e5", white})) << white;
    // Two moves back: only e2e4 remains, Black to move.
    send_all(s, {"force", "remove", "go"});
    std::string black = wait_for_move(s);
    ASSERT_FALSE(black.empty());
    // "remove" has taken back two half-moves, the computer's reply and e7e5. The search starts
    // behind the earlier position line, so only a line sent after the removal can count.
    EXPECT_GE(log_index(s, "> ENGINE position startpos moves e2e4", position + 1), 0);
    EXPECT_TRUE(play_moves(board, START_FEN, {"e2e4", black})) << black;
}

TEST_F(CecpDialogue, AnalyzeReportsStatusAndExitStops) {
    send_all(s, {"new", "post", "analyze"});
    int go = log_index(s, "> ENGINE go infinite");
    ASSERT_GE(go, 0);
    // Thinking output appears while the analysis runs.
    std::string thinking;
    // A thinking line begins with its depth, so a first character from 1 to 9 tells it from the
    // worded answers.
    EXPECT_TRUE(wait_for_line(
        s, [](const std::string& l) { return !l.empty() && l[0] >= '1' && l[0] <= '9'; }, REPLY_MS,
        nullptr, &thinking));
    send_line(s, ".");
    std::string status;
    ASSERT_TRUE(wait_for_line(
        s, [](const std::string& l) { return starts_with(l, "stat01: "); }, REPLY_MS, nullptr,
        &status));
    // time, nodes, depth, moves left, move count [, current move]
    long long fields[5];
    // Only the five numbers are read. The current move, which may or may not follow them, is left
    // out of the pattern so that both forms give 5.
    int n = std::sscanf(status.c_str(), "stat01: %lld %lld %lld %lld %lld", &fields[0], &fields[1],
                        &fields[2], &fields[3], &fields[4]);
    EXPECT_EQ(n, 5) << status;
    EXPECT_GE(fields[1], 0);
    send_line(s, "exit");
    EXPECT_GE(log_index(s, "> ENGINE stop", go), 0);
    EXPECT_GE(log_index(s, "VARLOCK WAIT", go), 0);
    // No further searching: "." outside analysis answers nothing.
    send_line(s, ".");
    // The replies are read up to the pong, so a status line would have been seen here if "." were
    // still answered after "exit".
    for (const auto& l : replies_until_pong(s, 3))
        EXPECT_FALSE(starts_with(l, "stat01")) << l;
}

TEST_F(CecpDialogue, PingIsAnsweredWhileTheEngineThinks) {
    send_all(s, {"new", "easy", "st 3", "go"});
    ASSERT_GE(log_index(s, "> ENGINE go movetime 3000"), 0);
    // The go line is already in the log, so this ping arrives while a search of three seconds is
    // running.
    send_line(s, "ping 7");
    std::vector<std::string> seen;
    ASSERT_TRUE(wait_for_line(
        s, [](const std::string& l) { return l == "pong 7"; }, REPLY_MS, &seen));
    // The move must not be among the lines before the pong. It comes later and is picked up by the
    // wait below, which also shows that the ping did not cancel the search.
    for (const auto& l : seen)
        EXPECT_FALSE(starts_with(l, "move ")) << "pong must come before the move";
    EXPECT_FALSE(wait_for_move(s).empty());
}

TEST_F(CecpDialogue, QuestionMarkPlaysTheMoveAtOnce) {
    send_all(s, {"new", "easy", "st 120", "go"});
    int go = log_index(s, "> ENGINE go movetime 120000");
    ASSERT_GE(go, 0);
    // Gives the search a moment to get going, so that the stop reaches an engine that is really
    // thinking.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send_line(s, "?");
    // The limit of 30 seconds is far below the 120 the engine was given, so a move within it can
    // only be due to "?".
    std::string reply = wait_for_move(s, nullptr, 30000);
    ASSERT_FALSE(reply.empty()) << "the move did not come long before the two minutes";
    EXPECT_GE(log_index(s, "> ENGINE stop", go), 0);
    adapter::AdapterBoard board;
    EXPECT_TRUE(play_moves(board, START_FEN, {reply})) << reply;
}

// The engine's ponder move, from its "bestmove ... ponder ..." line in the log.
std::string ponder_move_from_log(const AdapterSession& s, int from) {
    // Waits for the first bestmove line at or after from, and so can be called before the engine
    // has answered. It returns an empty string if no such line comes or if the engine named no
    // ponder move.
    int i = log_index_prefix(s, "< ENGINE bestmove ", from);
    if (i < 0) return "";
    // The log is read again here; the index still fits because lines are only added at its end.
    std::string line = log_lines(s)[static_cast<size_t>(i)];
    // " ponder " with both spaces is 8 characters long: "< ENGINE bestmove e7e5 ponder g1f3" gives
    // "g1f3".
    size_t at = line.find(" ponder ");
    return at == std::string::npos ? "" : line.substr(at + 8);
}

// A legal move on board other than avoid, as coordinate text.
std::string other_legal_move(const adapter::AdapterBoard& board, const std::string& avoid) {
    // Takes the first move in the generator's order that differs from avoid. An empty avoid
    // excludes nothing, and an empty result means that there is no other legal move.
    adapter::AdapterMoveList list;
    adapter::moves_legal(list, board);
    for (int i = 0; i < list.count; i++) {
        char text[16];
        if (adapter::move_to_can(list.move[i], board, text, sizeof text) && avoid != text)
            return text;
    }
    return "";
}

TEST_F(CecpDialogue, HardPondersAndHandlesAHitAndAMiss) {
    // With "hard" the engine goes on thinking in the user's time, on the position after the reply
    // it expects. The test follows one round in which the user plays that reply and one in which
    // he doesn't.
    send_all(s, {"new", "hard", "st 1", "e2e4"});
    std::string first = wait_for_move(s);
    ASSERT_FALSE(first.empty());
    std::string ponder = ponder_move_from_log(s, 0);
    ASSERT_FALSE(ponder.empty()) << "the engine named no ponder move";
    // This index is the lower bound for the checks that follow, so lines of the first ordinary
    // search can't satisfy them.
    int pondering = log_index(s, "VARLOCK THINK -> PONDER");
    ASSERT_GE(pondering, 0);
    // The position already contains the expected reply, though the user has not played it yet.
    EXPECT_GE(
        log_index(s, "> ENGINE position startpos moves e2e4 " + first + " " + ponder, pondering),
        0);
    EXPECT_GE(log_index(s, "> ENGINE go movetime 1000 ponder", pondering), 0);

    // Hit: the engine goes on with its search; no new position is sent.
    send_line(s, ponder);
    // The user's move equals the expected one, so the running search becomes the real one and the
    // engine is only told "ponderhit".
    int hit = log_index(s, "VARLOCK PONDER -> THINK (*** HIT ***)", pondering);
    ASSERT_GE(hit, 0);
    EXPECT_GE(log_index(s, "> ENGINE ponderhit", hit), 0);
    std::string second = wait_for_move(s);
    ASSERT_FALSE(second.empty());
    adapter::AdapterBoard board;
    ASSERT_TRUE(play_moves(board, START_FEN, {"e2e4", first, ponder, second})) << second;
    {
        std::vector<std::string> lines = log_lines(s);
        int next_position = -1;
        // Looks for whichever comes first after the hit, a new position or the engine's answer. A
        // position line in front of the bestmove would mean that the search had been started
        // afresh. Position lines after it belong to the next ponder search and are of no interest.
        for (int i = hit; i < static_cast<int>(lines.size()); i++) {
            if (starts_with(lines[static_cast<size_t>(i)], "> ENGINE position") ||
                starts_with(lines[static_cast<size_t>(i)], "< ENGINE bestmove")) {
                next_position = i;
                break;
            }
        }
        ASSERT_GE(next_position, 0);
        EXPECT_TRUE(starts_with(lines[static_cast<size_t>(next_position)], "< ENGINE bestmove"))
            << "a ponder hit must not restart the search";
    }

    // Miss: a different reply stops the ponder search and searches anew.
    int second_ponder_at = log_index(s, "VARLOCK THINK -> PONDER", hit);
    ASSERT_GE(second_ponder_at, 0) << "no pondering after the second move";
    // The first bestmove after the hit is the answer to the second search, so this is the reply
    // the engine now expects.
    std::string expected = ponder_move_from_log(s, hit);
    // board stands after the second move of the computer, so any legal move other than the
    // expected one makes a miss.
    std::string miss = other_legal_move(board, expected);
    ASSERT_FALSE(miss.empty());
    send_line(s, miss);
    int missed = log_index(s, "VARLOCK PONDER -> THINK (miss)", second_ponder_at);
    ASSERT_GE(missed, 0);
    EXPECT_GE(log_index(s, "> ENGINE stop", second_ponder_at), 0);
    EXPECT_GE(log_index(s,
                        "> ENGINE position startpos moves e2e4 " + first + " " + ponder + " " +
                            second + " " + miss,
                        missed),
              0);
    // The exact text without " ponder" at its end tells this ordinary search from the ponder
    // search that was just stopped.
    EXPECT_GE(log_index(s, "> ENGINE go movetime 1000", missed), 0);
    std::string third = wait_for_move(s);
    ASSERT_FALSE(third.empty());
    EXPECT_TRUE(play_moves(board, START_FEN, {"e2e4", first, ponder, second, miss, third}))
        << third;
}

struct EndingCase {
    const char* name;
    const char* fen;
    // Sent one by one. All but the last must be answered with silence, and the last one must bring
    // the result.
    std::vector<std::string> moves;
    const char* result;
};

class CecpEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(CecpEnding, LastMoveSendsTheResult) {
    const EndingCase& c = GetParam();
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    // No "force" is sent, yet the test expects no engine search at the end. So after "setboard"
    // the adapter must play neither side until a command such as "go" asks for it, and the moves
    // of both colours can be entered here.
    send_all(s, {"new", std::string("setboard ") + c.fen});
    // Runs over all moves but the last; with a single move it does nothing. Writing i + 1 on the
    // left avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < c.moves.size(); i++) {
        send_line(s, c.moves[i]);
        std::vector<std::string> replies = replies_until_pong(s, static_cast<int>(i) + 1);
        EXPECT_TRUE(replies.empty())
            << "after " << c.moves[i] << ": " << (replies.empty() ? "" : replies[0]);
    }
    send_line(s, c.moves.back());
    // Tags 100 and 101 lie well above those of the loop, which go up to 7 in the longest case.
    std::vector<std::string> replies = replies_until_pong(s, 100);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], c.result);
    // The game is over: "go" starts no search.
    send_line(s, "go");
    replies_until_pong(s, 101);
    // Covers the whole session: neither the moves nor the "go" after the end may have started a
    // search.
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 0);
}

// The positions are one step from their result. FiftyMoves starts with a half-move clock of 99,
// and a2b2, neither a pawn move nor a capture, makes it 100. In Repetition the rooks go out and
// back twice, so the first position stands after 0, 4 and 8 half-moves and only the last move
// makes it the third time. In InsufficientMaterial the bishop takes the last rook, leaving king
// and bishop against king.
INSTANTIATE_TEST_SUITE_P(
    Endings, CecpEnding,
    ::testing::Values(
        EndingCase{"Mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, "1-0 {White mates}"},
        EndingCase{"MateBySan", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"Ra8#"}, "1-0 {White mates}"},
        EndingCase{"BlackMates",
                   "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1",
                   {"usermove a8a1"},
                   "0-1 {Black mates}"},
        EndingCase{"Stalemate", "7k/8/8/8/8/8/6Q1/K7 w - - 0 1", {"g2g6"}, "1/2-1/2 {Stalemate}"},
        EndingCase{"FiftyMoves",
                   "7k/8/8/8/8/8/R7/K7 w - - 99 80",
                   {"a2b2"},
                   "1/2-1/2 {Draw by fifty-move rule}"},
        EndingCase{"Repetition",
                   "r6k/8/8/8/8/8/8/R6K w - - 0 1",
                   {"a1a2", "a8a7", "a2a1", "a7a8", "a1a2", "a8a7", "a2a1", "a7a8"},
                   "1/2-1/2 {Draw by repetition}"},
        EndingCase{"InsufficientMaterial",
                   "7k/8/8/8/8/8/6r1/K4B2 w - - 0 1",
                   {"f1g2"},
                   "1/2-1/2 {Draw by insufficient material}"}),
    [](const ::testing::TestParamInfo<EndingCase>& param_info) {
        return std::string(param_info.param.name);
    });

struct ReplyCase {
    const char* name;
    std::vector<std::string> lines; // sent after "new" and "force"
    // The complete answer in order. An empty list demands silence.
    std::vector<std::string> replies;
};

class CecpReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CecpReply, AnswersExactly) {
    const ReplyCase& c = GetParam();
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    send_all(s, {"new", "force"});
    send_all(s, c.lines);
    // The vectors are compared whole, so a missing, additional or misplaced line fails the case.
    EXPECT_EQ(replies_until_pong(s, 9), c.replies);
}

// Unknown input comes back exactly as typed, trailing spaces included. SAN is told apart by
// whether a piece could be meant: White has no knight that reaches f6, so "Nf6" counts as an
// unknown command, while "Ke2" names the king, whose way is blocked, and is an illegal move. After
// the failed "book on" the book stays off, so "bk" and "hint" answer nothing.
INSTANTIATE_TEST_SUITE_P(
    Replies, CecpReply,
    ::testing::Values(
        ReplyCase{"IllegalCoordinateMove", {"e2e5"}, {"Illegal move: e2e5"}},
        ReplyCase{"IllegalUserMove", {"usermove e7e5"}, {"Illegal move: e7e5"}},
        ReplyCase{"UserMoveNotAMove", {"usermove hello"}, {"Illegal move: hello"}},
        ReplyCase{"SanNamingNoPieceIsUnknown", {"Nf6"}, {"Error (unknown command): Nf6"}},
        ReplyCase{"IllegalSan", {"Ke2"}, {"Illegal move: Ke2"}},
        ReplyCase{"LegalMovesAnswerNothing", {"e2e4", "usermove e7e5", "Nf3"}, {}},
        ReplyCase{"UnknownCommand", {"foo bar"}, {"Error (unknown command): foo bar"}},
        ReplyCase{"UnsupportedCommands",
                  {"edit", "pause", "resume", "reset"},
                  {"Error (unknown command): edit", "Error (unknown command): pause",
                   "Error (unknown command): resume", "Error (unknown command): reset"}},
        ReplyCase{"ResultWithoutCommentIsAccepted",
                  {"result 1-0", "result 0-1", "result 1/2-1/2", "result *", "result  1-0  "},
                  {}},
        ReplyCase{"ResultWithoutCommentMustBeAResult",
                  {"result 1-0 White mates", "result win"},
                  {"Error (unknown command): result 1-0 White mates",
                   "Error (unknown command): result win"}},
        ReplyCase{"BookAddWithoutFile", {"book add"}, {"Error (unknown command): book add"}},
        ReplyCase{"BookAddWithoutFileTrailingSpaces",
                  {"book add   "},
                  {"Error (unknown command): book add   "}},
        ReplyCase{"BookOnWithoutABookFile",
                  {"book on", "bk", "hint"},
                  {"Error (book file not available): book.bin"}},
        // The failed compile is reported on standard error; the session goes on.
        ReplyCase{"BookAddOfAMissingFileKeepsTheSession", {"book add games.pgn"}, {}},
        ReplyCase{"SilentCommands",
                  {"xboard", "accepted san", "rejected usermove", "random", "draw", "computer",
                   "ics freechess", "name Some One", "rating 2100 1900", "hard", "easy", "post",
                   "nopost", "otim 100", "time 100", "variant normal", "result 1-0 {White resigns}",
                   "bk", "hint"},
                  {}},
        ReplyCase{"MemoryShowsTheHashSize", {"memory 64", "memory"}, {"Current HashSize is 64 MB"}},
        ReplyCase{"PingEchoesItsArgument", {"ping abc def"}, {"pong abc def"}}),
    [](const ::testing::TestParamInfo<ReplyCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(CecpDialogue, MemorySetsTheEngineHashAndAsksForItsOptions) {
    send_line(s, "memory 48");
    int set = log_index(s, "> ENGINE setoption name Hash value 48");
    ASSERT_GE(set, 0);
    EXPECT_GE(log_index(s, "> ENGINE uci", set), 0);
    EXPECT_GE(log_index(s, "< ENGINE uciok", set), 0);
    // The same size again sends no setoption, only "uci".
    send_line(s, "memory 48");
    // The first setoption is at set and its "uci" follows it, so the search starts at set + 2 and
    // can only find the "uci" that the second "memory 48" causes.
    int uci_again = log_index(s, "> ENGINE uci", set + 2);
    EXPECT_GE(uci_again, 0);
    // Counted after the second "uci" has been seen, so a repeated setoption would already be in
    // the log.
    EXPECT_EQ(count_log_prefix(s, "> ENGINE setoption name Hash"), 1);
    send_line(s, "memory");
    std::string line;
    ASSERT_TRUE(wait_for_line(
        s, [](const std::string& l) { return starts_with(l, "Current HashSize"); }, REPLY_MS,
        nullptr, &line));
    EXPECT_EQ(line, "Current HashSize is 48 MB");
}

TEST_F(CecpDialogue, QuitEndsTheProcessThroughTheEngine) {
    send_line(s, "quit");
    EXPECT_EQ(wait_exit(s, REPLY_MS), 0);
    // The process has ended and the log can't grow any more, so one look with a timeout of 0 is
    // enough.
    EXPECT_GE(log_index(s, "VARLOCK *** \"quit\" from XBoard ***", 0, 0), 0);
    EXPECT_GE(log_index(s, "> ENGINE quit", 0, 0), 0);
}

TEST_F(CecpDialogue, EndOfInputEndsTheProcess) {
    // The end of input has to lead to the same end as "quit": the engine is told to quit and the
    // exit status is 0.
    close_input(s);
    EXPECT_EQ(wait_exit(s, REPLY_MS), 0);
    EXPECT_GE(log_index(s, "VARLOCK *** EOF from XBoard ***", 0, 0), 0);
    EXPECT_GE(log_index(s, "> ENGINE quit", 0, 0), 0);
}

struct BadFenCase {
    const char* name;
    const char* fen;
};

class CecpBadFen : public ::testing::TestWithParam<BadFenCase> {};

TEST_P(CecpBadFen, IsRefusedBeforeTheLibraryHoldsIt) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    std::string fen = GetParam().fen;
    send_line(s, "setboard " + fen);
    // A bad FEN ends the process with status 1 instead of the error line that an illegal move
    // gets, so there is no pong to wait for.
    EXPECT_EQ(wait_exit(s, REPLY_MS), 1);
    EXPECT_NE(session_file(s, "stderr.txt").find("xboard_step(): bad FEN \"" + fen + "\""),
              std::string::npos)
        << session_file(s, "stderr.txt");
    // Even on this way out the engine is told to quit.
    EXPECT_GE(log_index(s, "> ENGINE quit", 0, 0), 0);
}

// One broken rule in each case. In SideNotToMoveInCheck the rook on h1 attacks the king on e1
// along the empty first rank while Black is to move, so White would have left his king in check.
// Malformed has three ranks in place of eight, the second with seven squares.
INSTANTIATE_TEST_SUITE_P(
    Fens, CecpBadFen,
    ::testing::Values(BadFenCase{"TwoWhiteKings", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1"},
                      BadFenCase{"NoBlackKing", "8/8/8/8/8/8/8/K7 w - - 0 1"},
                      BadFenCase{"PawnOnBackRank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1"},
                      BadFenCase{"SideNotToMoveInCheck", "4k3/8/8/8/8/8/8/4K2r b - - 0 1"},
                      BadFenCase{"Malformed", "rnbqkbnr/ppppppp/8 w KQkq - 0 1"}),
    [](const ::testing::TestParamInfo<BadFenCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(CecpDialogue, NewAfterSetboardStartsFromTheStandardPosition) {
    send_all(s, {"setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "new", "easy", "sd 1", "e2e4"});
    std::string reply = wait_for_move(s);
    ASSERT_FALSE(reply.empty());
    // e2e4 is legal in the position from "setboard" as well, so the reply alone proves little.
    // "startpos" in the log shows that "new" dropped the FEN.
    EXPECT_GE(log_index(s, "> ENGINE position startpos moves e2e4"), 0);
    EXPECT_GE(log_index(s, "> ENGINE ucinewgame"), 0);
}

TEST_F(CecpDialogue, WhiteCommandLeavesWhiteToTheUser) {
    // "white" while White is to move: the computer takes Black, the human White; it holds until a
    // move.
    send_all(s, {"new", "easy", "sd 1", "white"});
    EXPECT_TRUE(replies_until_pong(s, 1).empty());
    // The pong has come, so "white" has been handled and has not made the engine think.
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 0);
    send_line(s, "d2d4");
    std::string reply = wait_for_move(s);
    ASSERT_FALSE(reply.empty());
    adapter::AdapterBoard board;
    EXPECT_TRUE(play_moves(board, START_FEN, {"d2d4", reply})) << reply;
}

TEST_F(CecpDialogue, PlayotherMakesTheComputerTakeTheOtherSide) {
    send_all(s, {"new", "easy", "sd 1", "force", "e2e4", "playother"});
    // Black is to move: the computer plays White and waits for Black's move.
    EXPECT_TRUE(replies_until_pong(s, 1).empty());
    // "playother" after e2e4 gives the computer White, and it is Black's turn. A search before
    // e7e5 would mean that it had taken the side to move, as "go" does.
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 0);
    send_line(s, "e7e5");
    std::string reply = wait_for_move(s);
    ASSERT_FALSE(reply.empty());
    adapter::AdapterBoard board;
    EXPECT_TRUE(play_moves(board, START_FEN, {"e2e4", "e7e5", reply})) << reply;
}

TEST_F(CecpDialogue, PostShowsThinkingOutputBeforeTheMove) {
    send_all(s, {"new", "easy", "post", "sd 3", "go"});
    std::vector<std::string> seen;
    std::string reply = wait_for_move(s, &seen);
    ASSERT_FALSE(reply.empty());
    // "depth score centiseconds nodes pv" with the pv in SAN from the start
    // position; the last one before the move is the final search result.
    std::string last;
    // Each thinking line overwrites the one before it, so last ends up as the one closest to the
    // move.
    for (const auto& l : seen) {
        if (!l.empty() && l[0] >= '1' && l[0] <= '9') last = l;
    }
    ASSERT_FALSE(last.empty()) << "no thinking output";
    int depth = 0, score = 0;
    long long centis = 0, nodes = 0;
    // %63s reads one word of at most 63 characters and leaves room for the terminating zero. That
    // word is the first move of the pv.
    char pv[64] = {0};
    ASSERT_EQ(
        std::sscanf(last.c_str(), "%d %d %lld %lld %63s", &depth, &score, &centis, &nodes, pv), 5)
        << last;
    // "sd 3" limits the search to depth 3, so the final line has to show that depth.
    EXPECT_EQ(depth, 3);
    EXPECT_GE(nodes, 1);
    adapter::AdapterBoard board;
    ASSERT_TRUE(adapter::board_from_fen_checked(board, START_FEN));
    // The pv starts at the position searched, here the start position, so its first move must be
    // readable and legal there.
    adapter::AdapterMove first = adapter::san_to_move(pv, board);
    EXPECT_TRUE(first != adapter::NO_MOVE && adapter::move_legal(first, board)) << pv;
}

} // namespace

// ---------------------------------------------------------------------------
// Game control seen through the dialogue: book, learning, resignation,
// kibitz, synchronous stop and the clock.

namespace {

// The adapter's settings stand in front of the "[Engine]" line, so the caller's lines go before
// it. Each of them must end with a newline, or the next would run into it. The log is switched on
// because the checks read what the adapter told the engine from there.
std::string ini_with(const std::string& adapter_lines) {
    return "Log = true\nLogFile = adapter.log\n" + adapter_lines + "[Engine]\n";
}

// One book entry in memory: a key of 8 bytes and four fields of 2 make the 16 bytes it takes in
// the file. The byte order differs there, so entries go through encode_book and decode_book and
// are not copied as raw memory.
struct RawEntry {
    uint64_t key;
    // count and points are the learning fields: games finished with this move and what they
    // brought, 2 for a win and 1 for a draw.
    uint16_t move, weight, count, points;
};

// The entries are taken by value because they are sorted here. A book file is ordered by key so
// that a reader can search it by halving. std::sort promises no order among equal keys, so a test
// must not depend on which of two moves for one position comes first.
std::string encode_book(std::vector<RawEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const RawEntry& a, const RawEntry& b) { return a.key < b.key; });
    std::string bytes;
    for (const auto& e : entries) {
        // The highest byte is written first, whatever the machine's own order: a key of
        // 0x0102030405060708 becomes the bytes 01 02 up to 08, and a weight of 10 becomes 00 0a.
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((e.key >> shift) & 0xff));
        for (uint16_t v : {e.move, e.weight, e.count, e.points}) {
            bytes.push_back(static_cast<char>(v >> 8));
            bytes.push_back(static_cast<char>(v & 0xff));
        }
    }
    return bytes;
}

std::vector<RawEntry> decode_book(const std::string& bytes) {
    std::vector<RawEntry> entries;
    // The cast to unsigned char comes first because char may be signed. A byte of 0x90 would
    // otherwise widen to a number with all its upper bits set and spoil the fields it is combined
    // into.
    auto u8 = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])); };
    // Stops when fewer than 16 bytes are left, so an empty file gives no entries and an incomplete
    // one at the end is ignored.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        RawEntry e{};
        for (int i = 0; i < 8; i++)
            e.key = (e.key << 8) | u8(at + static_cast<size_t>(i));
        e.move = static_cast<uint16_t>(u8(at + 8) << 8 | u8(at + 9));
        e.weight = static_cast<uint16_t>(u8(at + 10) << 8 | u8(at + 11));
        e.count = static_cast<uint16_t>(u8(at + 12) << 8 | u8(at + 13));
        e.points = static_cast<uint16_t>(u8(at + 14) << 8 | u8(at + 15));
        entries.push_back(e);
    }
    return entries;
}

// Board after coordinate moves from the start position, with the move that
// follows them encoded on it.
RawEntry entry_for(const std::vector<std::string>& before, const std::string& move,
                   uint16_t weight) {
    adapter::AdapterBoard board;
    EXPECT_TRUE(play_moves(board, START_FEN, before));
    RawEntry e{};
    // The key is that of the position before the move, since a book is looked up by the position
    // to be played from. count and points stay 0 from the initialisation.
    e.key = board.key;
    e.move = adapter::can_to_move(move.c_str(), board);
    e.weight = weight;
    return e;
}

TEST(CecpBook, BookMoveIsPlayedWithoutAskingTheEngine) {
    AdapterSession s;
    std::string error;
    std::string book = std::string(QUARN_TEST_DATA_DIR) + "/books/performance.bin";
    ASSERT_TRUE(start_session(
        s, session_options(ini_with("Book = true\nBookFile = " + book + "\n")), &error))
        << error;
    // "post" is on, so a search would show thinking lines. Their absence is then a sign that there
    // was none.
    send_all(s, {"new", "post", "go"});
    std::vector<std::string> seen;
    std::string reply = wait_for_move(s, &seen);
    // The file holds exactly these three moves for the start position.
    EXPECT_TRUE(reply == "e2e4" || reply == "d2d4" || reply == "c2c4") << reply;
    // The one line is the move itself, which the wait stores last.
    EXPECT_EQ(seen.size(), 1u) << "no thinking output for a book move";
    EXPECT_GE(log_index(s, "VARLOCK *BOOK MOVE*", 0, 0), 0);
    EXPECT_EQ(count_log_prefix(s, "> ENGINE position"), 0);
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 0);

    // The hint is the heaviest legal entry of the position, found here by
    // scanning the whole file.
    adapter::AdapterBoard board;
    ASSERT_TRUE(play_moves(board, START_FEN, {reply}));
    std::ifstream in(book, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::vector<RawEntry> entries = decode_book(bytes.str());
    // A plain check that the large file was opened and read whole. With an empty or cut file the
    // scan below would give a wrong best move.
    ASSERT_GT(entries.size(), 90000u);
    int best_weight = 0;
    adapter::AdapterMove best = adapter::NO_MOVE;
    for (const auto& e : entries) {
        // The comparison is strict, so the first of several equally heavy entries wins and an
        // entry of weight 0 is not chosen. The legality test comes last, so it is only asked for
        // entries of this very position.
        if (e.key == board.key && e.weight > best_weight && adapter::move_legal(e.move, board)) {
            best_weight = e.weight;
            best = e.move;
        }
    }
    ASSERT_NE(best, adapter::NO_MOVE);
    char san[32];
    ASSERT_TRUE(adapter::move_to_san(best, board, san, sizeof san));
    send_all(s, {"hint", "bk"});
    std::vector<std::string> replies = replies_until_pong(s, 1);
    // At least the hint, one line of the list and the empty line that ends it.
    ASSERT_GE(replies.size(), 3u);
    EXPECT_EQ(replies[0], std::string("Hint: ") + san);
    // "bk" lists on the channel, as every other answer, ending with an
    // empty line; the hint is among its lines.
    EXPECT_EQ(replies.back(), "");
    bool listed = false;
    // A list line begins with a space, the move in SAN and " (". Searching with rfind from
    // position 0 only tests the start of the line, so the move can't be found somewhere inside
    // another one.
    for (const std::string& line : replies)
        listed |= line.rfind(std::string(" ") + san + " (", 0) == 0;
    EXPECT_TRUE(listed);
    // The list must go over the channel alone, so nothing with its bracket may turn up on standard
    // output.
    EXPECT_EQ(session_file(s, "stdout.txt").find(" ("), std::string::npos);
}

TEST(CecpBook, ResultsAreLearnedForTheComputersMovesOnly) {
    // White's first move and Black's answer to it. The computer plays Black, so only the second
    // entry may change.
    RawEntry white = entry_for({}, "e2e4", 10);
    RawEntry black = entry_for({"e2e4"}, "e7e5", 10);
    std::string original = encode_book({white, black});
    AdapterSessionOptions options =
        session_options(ini_with("Book = true\nBookFile = book.bin\nBookLearn = true\n"));
    options.files.push_back({"book.bin", original});
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, options, &error)) << error;

    struct Round {
        const char* result;
        uint16_t count, points; // of the computer's (Black's) entry afterwards
    };
    // The rounds share one file and add up. A loss gives count 1 and points 0, the win after it 2
    // and 2, the draw 3 and 3. "*" leaves both as they were. The forms without a comment go on
    // from there: win 4 and 5, draw 5 and 6, loss 6 and 6. The order of the rows therefore
    // matters, and a new row needs totals that continue from the one before.
    const Round rounds[] = {{"result 1-0 {White mates}", 1, 0},
                            {"result 0-1 {Black mates}", 2, 2},
                            {"result 1/2-1/2 {Draw by repetition}", 3, 3},
                            {"result * {Unfinished}", 3, 3},
                            {"result 0-1", 4, 5},
                            {"result 1/2-1/2", 5, 6},
                            {"result 1-0", 6, 6},
                            {"result *", 6, 6}};
    int tag = 1;
    for (const Round& round : rounds) {
        // "new" brings back the start position and gives the computer Black again, so each round
        // plays the same two moves.
        send_all(s, {"new", "e2e4"});
        EXPECT_EQ(wait_for_move(s), "e7e5") << "the only book move";
        send_line(s, round.result);
        // The file is read only after the pong, when "result" has been handled.
        replies_until_pong(s, tag++);
        std::vector<RawEntry> now = decode_book(session_file(s, "book.bin"));
        ASSERT_EQ(now.size(), 2u);
        for (const auto& e : now) {
            if (e.key == white.key) {
                EXPECT_EQ(e.count, 0) << round.result << ": the opponent's move is not learned";
                EXPECT_EQ(e.points, 0) << round.result;
            } else {
                EXPECT_EQ(e.count, round.count) << round.result;
                EXPECT_EQ(e.points, round.points) << round.result;
                // Learning may touch only count and points; the move and its weight have to
                // survive it.
                EXPECT_EQ(e.move, black.move);
                EXPECT_EQ(e.weight, black.weight);
            }
        }
    }
    EXPECT_GE(log_index(s, "VARLOCK *LEARN LOSS*", 0, 0), 0);
    EXPECT_GE(log_index(s, "VARLOCK *LEARN WIN*", 0, 0), 0);
    EXPECT_GE(log_index(s, "VARLOCK *LEARN DRAW*", 0, 0), 0);
}

TEST(CecpGameControl, ResignsAfterTheConfiguredNumberOfLostMoves) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(
        s, session_options(ini_with("Resign = true\nResignMoves = 3\nResignScore = 600\n")),
        &error))
        << error;
    // Black's bare king against queen and rook: every search scores it lost.
    send_all(s, {"new", "easy", "setboard 8/8/8/3k4/8/8/8/QR5K b - - 0 1", "sd 3", "go"});
    // White's king walks away: no position repeats, so no search sees a draw.
    std::vector<std::string> white_moves = {"h1g1", "g1f1"};
    // The lines before each of the three moves are searched for "resign", so a resignation after
    // the first or second move shows up in the next round.
    for (int i = 0; i < 3; i++) {
        std::vector<std::string> seen;
        std::string reply = wait_for_move(s, &seen);
        ASSERT_FALSE(reply.empty()) << "move " << i + 1;
        for (const auto& l : seen)
            EXPECT_NE(l, "resign") << "resigned before move " << i + 1;
        // White answers only twice. After the third move of the computer no answer is needed,
        // since the resignation must come by itself.
        if (i < 2) send_line(s, white_moves[static_cast<size_t>(i)]);
    }
    // The ping bounds the wait for the resignation, which follows the third move and is expected
    // to be the first line after it.
    std::vector<std::string> after = replies_until_pong(s, 1);
    ASSERT_FALSE(after.empty()) << "no resignation after the third lost move";
    EXPECT_EQ(after[0], "resign");
    EXPECT_GE(log_index(s, "VARLOCK 1 move with resign score", 0, 0), 0);
    EXPECT_GE(log_index(s, "VARLOCK 3 moves with resign score", 0, 0), 0);
}

TEST(CecpGameControl, KibitzLineFollowsTheSearchWhenAsked) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(
        s, session_options(ini_with("KibitzMove = true\nKibitzCommand = whisper\n")), &error))
        << error;
    send_all(s, {"new", "easy", "sd 2", "go"});
    std::vector<std::string> seen;
    ASSERT_FALSE(wait_for_move(s, &seen).empty());
    // The kibitz line and the move. The assertion also keeps the index size() - 2 from wrapping
    // round.
    ASSERT_GE(seen.size(), 2u);
    const std::string& kibitz = seen[seen.size() - 2];
    // regex_match wants the whole line to fit. Time and score carry two decimals, the score a sign
    // as well, and the pv stands in quotes and may not be empty.
    std::regex form(
        R"(whisper depth=2 time=\d+\.\d\d node=\d+ speed=\d+ score=[+-]\d+\.\d\d pv="[^"]+")");
    EXPECT_TRUE(std::regex_match(kibitz, form)) << kibitz;
}

TEST(CecpGameControl, SynchronousStopWaitsForTheEnginesAnswer) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(ini_with("SyncStop = true\n")), &error)) << error;
    send_all(s, {"new", "analyze"});
    int go = log_index(s, "> ENGINE go infinite");
    ASSERT_GE(go, 0);
    // Both lines are sent together, so the ping is already waiting while the engine is being
    // stopped. With SyncStop it must not be read before the engine's bestmove.
    send_all(s, {"exit", "ping 5"});
    // The log is read only when the pong is in it, so the three lines compared below have been
    // written.
    int pong = log_index(s, "> XBOARD pong 5", go);
    ASSERT_GE(pong, 0);
    std::vector<std::string> lines = log_lines(s);
    int stop = -1, answer = -1, ping = -1;
    for (int i = go; i < static_cast<int>(lines.size()); i++) {
        const std::string& l = lines[static_cast<size_t>(i)];
        if (stop < 0 && l == "> ENGINE stop") stop = i;
        // Only a bestmove after the stop counts, and only the first. Each of the three conditions
        // keeps its first hit by testing for a value below 0.
        if (stop >= 0 && answer < 0 && starts_with(l, "< ENGINE bestmove")) answer = i;
        if (ping < 0 && l == "< XBOARD ping 5") ping = i;
    }
    ASSERT_GE(stop, 0);
    ASSERT_GE(answer, 0);
    // A ping that was not found would be -1 and fail here too, since answer is at least 0.
    EXPECT_LT(answer, ping) << "the next command was read before the engine had answered the stop";
}

// The number after key in a line ("wtime 59990 ..."), or -1.
long long field_of(const std::string& line, const std::string& key) {
    // The spaces on both sides keep a key from matching inside a longer word, such as "time" in
    // "wtime". A key at the very start or end of the line is therefore not found.
    size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return -1;
    // Skips the key and its two spaces; atoll stops at the first character that is not a digit. In
    // "go wtime 59990 btime 60000" the key "wtime" gives 59990.
    return std::atoll(line.c_str() + at + key.size() + 2);
}

TEST(CecpGameControl, ClockRunsDownAndRefillsAtTheTimeControl) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    // Two moves a minute with no increment. The clocks are set only once, so the changes in the
    // later go lines come from the adapter's own counting. The computer plays White, and depth 1
    // keeps its moves short.
    send_all(s, {"new", "easy", "level 2 1 0", "time 6000", "otim 6000", "sd 1", "go"});
    std::vector<std::string> played;
    adapter::AdapterBoard board;
    std::vector<std::string> go_lines;
    int from = 0;
    for (int round = 0; round < 3; round++) {
        int go = log_index_prefix(s, "> ENGINE go ", from);
        ASSERT_GE(go, 0) << "round " << round;
        go_lines.push_back(log_lines(s)[static_cast<size_t>(go)]);
        // Starts the next round behind this go line, so that the same search isn't found twice.
        from = go + 1;
        std::string reply = wait_for_move(s);
        ASSERT_FALSE(reply.empty());
        played.push_back(reply);
        ASSERT_TRUE(play_moves(board, START_FEN, played));
        if (round == 2) break;
        // Any legal reply will do; the empty text excludes none.
        std::string answer = other_legal_move(board, "");
        played.push_back(answer);
        send_line(s, answer);
    }
    // Move 1: a full minute and two moves to go.
    EXPECT_EQ(field_of(go_lines[0], "wtime"), 60000) << go_lines[0];
    EXPECT_EQ(field_of(go_lines[0], "movestogo"), 2) << go_lines[0];
    // Move 2: the first move's time is gone, one move to go.
    long long second = field_of(go_lines[1], "wtime");
    // Equal is allowed, because a search to depth 1 may take no measurable time. The lower bound
    // leaves ten seconds for a slow machine.
    EXPECT_LE(second, 60000) << go_lines[1];
    EXPECT_GT(second, 50000) << go_lines[1];
    EXPECT_EQ(field_of(go_lines[1], "movestogo"), 1) << go_lines[1];
    EXPECT_EQ(field_of(go_lines[1], "btime"), 60000) << "the opponent's clock is what otim said";
    // Move 3: the control was reached, another minute was added.
    long long third = field_of(go_lines[2], "wtime");
    EXPECT_LE(third, second + 60000) << go_lines[2];
    // After two moves the control of one minute is added to what is left: with 59990 before the
    // second move the third go shows at most 119990. The bound of 110000 again leaves ten seconds
    // for the moves played.
    EXPECT_GT(third, 110000) << go_lines[2];
    // The count begins again at 2, as it did before the first move.
    EXPECT_EQ(field_of(go_lines[2], "movestogo"), 2) << go_lines[2];
}

TEST(CecpGameControl, MovePlayedForTheThinkingEngineStopsItsSearch) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    send_all(s, {"new", "easy", "st 2", "go"});
    int go = log_index(s, "> ENGINE go movetime 2000");
    ASSERT_GE(go, 0);
    // The user plays White's move himself, then Black's: the engine's first
    // search is moot, and the second must not be lost behind it.
    send_all(s, {"e2e4"});
    // The search of two seconds is still expected to run, so the move entered for White has to
    // stop it.
    EXPECT_GE(log_index(s, "> ENGINE stop", go), 0);
    send_all(s, {"e7e5"});
    // After e7e5 it is the computer's turn again. The late bestmove of the stopped search must not
    // be taken as the answer to the new one, so the reply is checked against the position after
    // both moves.
    std::string reply = wait_for_move(s);
    ASSERT_FALSE(reply.empty()) << "the engine never answered the second search";
    adapter::AdapterBoard board;
    EXPECT_TRUE(play_moves(board, START_FEN, {"e2e4", "e7e5", reply})) << reply;
}

} // namespace

namespace {

struct CastlingCase {
    const char* name;
    // The order counts: "new" after "variant fischerandom" goes back to normal chess, which the
    // last case checks.
    std::vector<std::string> commands; // sent before the position is set up
    const char* reply;                 // the "move" line for White's king-side castling
};

class CecpCastlingText : public ::testing::TestWithParam<CastlingCase> {};

TEST_P(CecpCastlingText, BookCastlingIsWrittenForTheVariant) {
    const CastlingCase& c = GetParam();
    const char* fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    adapter::AdapterBoard board;
    ASSERT_TRUE(adapter::board_from_fen_checked(board, fen));
    RawEntry castle{};
    castle.key = board.key;
    // The board has to be set up first, because e1g1 means castling only with the king on e1 and
    // the right to castle.
    castle.move = adapter::can_to_move("e1g1", board);
    castle.weight = 5;
    AdapterSessionOptions options = session_options(ini_with("Book = true\nBookFile = book.bin\n"));
    options.files.push_back({"book.bin", encode_book({castle})});
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, options, &error)) << error;
    send_all(s, c.commands);
    // The position comes last, since "new" among the commands would replace it with the start
    // position.
    send_all(s, {std::string("setboard ") + fen, "go"});
    // The only book entry is the castling move, so the text depends on the variant alone and not
    // on what an engine would choose.
    EXPECT_EQ(wait_for_move(s), c.reply);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CecpCastlingText,
    ::testing::Values(CastlingCase{"Normal", {"new", "variant normal"}, "e1g1"},
                      CastlingCase{"FischerRandom", {"new", "variant fischerandom"}, "O-O"},
                      CastlingCase{
                          "NewEndsFischerRandom", {"variant fischerandom", "new"}, "e1g1"}),
    [](const ::testing::TestParamInfo<CastlingCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(CecpAnalysis, MovesDuringAnalysisRestartItOnTheNewPosition) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    send_all(s, {"new", "analyze"});
    int first = log_index(s, "> ENGINE go infinite");
    ASSERT_GE(first, 0);
    send_line(s, "e2e4");
    // The indices form a chain: each later line is searched for from the one before it. A line
    // from the first analysis can't stand in for one from the second.
    int moved = log_index(s, "VARLOCK ANALYSE -> ANALYSE", first);
    ASSERT_GE(moved, 0);
    EXPECT_GE(log_index(s, "> ENGINE stop", first), 0);
    int position = log_index(s, "> ENGINE position startpos moves e2e4", moved);
    ASSERT_GE(position, 0);
    EXPECT_GE(log_index(s, "> ENGINE go infinite", position), 0);
    send_line(s, "undo");
    // "position startpos" was already sent for the first analysis. Starting one line after the
    // position with e2e4 makes sure that this one was sent because of "undo".
    int back = log_index(s, "> ENGINE position startpos", position + 1);
    ASSERT_GE(back, 0);
    EXPECT_GE(log_index(s, "> ENGINE go infinite", back), 0);
    // Analysis never plays a move itself.
    for (const auto& l : replies_until_pong(s, 1))
        EXPECT_FALSE(starts_with(l, "move ")) << l;
}

TEST(CecpPonder, ThinkingOutputWhilePonderingShowsTheExpectedMove) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    send_all(s, {"new", "hard", "post", "st 1", "e2e4"});
    std::string first = wait_for_move(s);
    ASSERT_FALSE(first.empty());
    std::string ponder = ponder_move_from_log(s, 0);
    ASSERT_FALSE(ponder.empty());
    adapter::AdapterBoard board;
    // The ponder move is the user's expected reply, so it has to be written in SAN on the board
    // after the computer's first move.
    ASSERT_TRUE(play_moves(board, START_FEN, {"e2e4", first}));
    char san[32];
    ASSERT_TRUE(
        adapter::move_to_san(adapter::can_to_move(ponder.c_str(), board), board, san, sizeof san));
    // Depth, score, centiseconds and nodes, then the expected move in brackets and the pv behind
    // it. The ordinary search for the first move has no such bracket, so only a line from
    // pondering fits.
    std::regex form(std::string(R"(\d+ [+-]\d+ \d+ \d+ \()") + san + R"(\) .+)");
    std::string line;
    EXPECT_TRUE(wait_for_line(
        s, [&](const std::string& l) { return std::regex_match(l, form); }, REPLY_MS, nullptr,
        &line))
        << "no thinking line with (" << san << ")";
}

// Case names in test listings instead of raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}
// gtest finds PrintTo through the namespace of its argument, so each one must stay in the same
// namespace as its type. The unnamed namespace blocks of this file count as one.
void PrintTo(const GoCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const BadFenCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const CastlingCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

namespace {

// Another UCI engine as a peer: one that declares "UCI_Chess960" and
// "UCI_AnalyseMode", which this program's engine does not.
const char* const PEER_ENGINE = "/usr/games/stockfish";

struct PeerCase {
    const char* name;
    // Goes into the settings as UCIVersion and is the only difference between the sessions.
    const char* uci_version;
    bool analyse_mode_sent;
};

class CecpPeerEngine : public ::testing::TestWithParam<PeerCase> {};

TEST_P(CecpPeerEngine, OptionsFollowTheEnginesDeclarations) {
    const PeerCase& c = GetParam();
    // A missing engine fails the test and does not skip it, so an incomplete installation can't
    // pass unnoticed.
    ASSERT_EQ(access(PEER_ENGINE, X_OK), 0)
        << PEER_ENGINE << " is missing: install the stockfish package";
    AdapterSessionOptions options =
        session_options(ini_with(std::string("UCIVersion = ") + c.uci_version + "\n"));
    options.external_engine = PEER_ENGINE;
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, options, &error)) << error;

    send_all(s, {"xboard", "protover 2"});
    std::vector<std::string> seen;
    ASSERT_TRUE(wait_for_line(
        s, [](const std::string& l) { return l == "feature done=1"; }, REPLY_MS, &seen));
    // This engine declares UCI_Chess960, so Fischer random joins the list of variants.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "feature variants=\"normal,fischerandom\""),
              seen.end());

    send_all(s, {"new", "analyze"});
    int go = log_index(s, "> ENGINE go infinite");
    ASSERT_GE(go, 0);
    // An option for the analysis is worth something only if it comes before go. The go line is
    // already in the log, so one look without waiting decides, and the version 1 case does not
    // have to sit out a timeout.
    int analyse = log_index(s, "> ENGINE setoption name UCI_AnalyseMode value true", 0, 0);
    // Compares both ways: version 2 must have the line before go, and version 1 must not.
    EXPECT_EQ(analyse >= 0 && analyse < go, c.analyse_mode_sent);
    send_line(s, "exit");

    // Fischer random: the engine is switched over and gets the castling
    // rights as rook files.
    send_all(s, {"new", "easy", "variant fischerandom", "sd 2", "go"});
    std::string reply = wait_for_move(s);
    EXPECT_FALSE(reply.empty());
    // Searched for behind the first go, so an earlier switch would not count.
    EXPECT_GE(log_index(s, "> ENGINE setoption name UCI_Chess960 value true", go), 0);
    // The position is the usual start, but it is sent as a FEN because the rights change from KQkq
    // to the files of the rooks: H and A for White, h and a for Black.
    EXPECT_GE(
        log_index(s,
                  "> ENGINE position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
                  go),
        0);
    send_line(s, "quit");
    EXPECT_EQ(wait_exit(s, REPLY_MS), 0);
}

INSTANTIATE_TEST_SUITE_P(UciVersions, CecpPeerEngine,
                         ::testing::Values(PeerCase{"Version2", "2", true},
                                           PeerCase{"Version1", "1", false}),
                         [](const ::testing::TestParamInfo<PeerCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

namespace {

struct KibitzCase {
    const char* name;
    const char* ini;
    bool during_search; // one kibitz line per pv the engine reports
    bool after_search;  // one more right before the move
};

class CecpKibitz : public ::testing::TestWithParam<KibitzCase> {};

TEST_P(CecpKibitz, LinesAppearWhenConfigured) {
    const KibitzCase& c = GetParam();
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(ini_with(c.ini)), &error)) << error;
    send_all(s, {"new", "easy", "sd 4", "go"});
    std::vector<std::string> seen;
    ASSERT_FALSE(wait_for_move(s, &seen).empty());
    // Afterwards the last element is the line right before the move, where the kibitz after the
    // search has to stand.
    seen.pop_back(); // the move
    int kibitz = 0;
    for (const auto& l : seen)
        kibitz += starts_with(l, "tellall depth=") ? 1 : 0;
    int pv_lines = 0;
    // The engine's own pv lines in the log give the expected number, since it varies from one
    // engine and machine to another.
    for (const auto& l : log_lines(s)) {
        pv_lines += starts_with(l, "< ENGINE info") && l.find(" pv ") != std::string::npos ? 1 : 0;
    }
    ASSERT_GT(pv_lines, 0);
    // Seven pv lines with KibitzPV and no delay demand seven kibitz lines; with KibitzMove alone
    // it is one, however many there were.
    EXPECT_EQ(kibitz, (c.during_search ? pv_lines : 0) + (c.after_search ? 1 : 0));
    if (c.after_search) {
        EXPECT_TRUE(starts_with(seen.back(), "tellall depth=4 ")) << seen.back();
    }
}

// PvBeforeDelay counts on the search to depth 4 ending long before a delay of 1000 has passed, so
// none of its lines is shown.
INSTANTIATE_TEST_SUITE_P(
    Settings, CecpKibitz,
    ::testing::Values(
        KibitzCase{"Off", "", false, false},
        KibitzCase{"PvWithoutDelay", "KibitzPV = true\nKibitzDelay = 0\n", true, false},
        KibitzCase{"PvBeforeDelay", "KibitzPV = true\nKibitzDelay = 1000\n", false, false},
        KibitzCase{"MoveOnly", "KibitzMove = true\n", false, true}),
    [](const ::testing::TestParamInfo<KibitzCase>& param_info) {
        return std::string(param_info.param.name);
    });

void PrintTo(const KibitzCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

namespace {

TEST(CecpBook, BookSubcommandsSwitchAndChooseTheBook) {
    RawEntry heavy = entry_for({}, "e2e4", 30);
    RawEntry light = entry_for({}, "d2d4", 10);
    // The settings name the file but leave Book out, so the test starts with a book that is known
    // and not in use.
    AdapterSessionOptions options = session_options(ini_with("BookFile = book.bin\n"));
    options.files.push_back({"book.bin", encode_book({heavy, light})});
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, options, &error)) << error;

    // Off by default: the engine searches.
    send_all(s, {"new", "easy", "sd 1", "go"});
    ASSERT_FALSE(wait_for_move(s).empty());
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 1);

    // "new" goes back to the start position, the only one the book holds, so each "go" asks for
    // the same two entries.
    send_all(s, {"book on", "book best", "new", "easy", "go"});
    EXPECT_EQ(wait_for_move(s), "e2e4") << "best: the heavier entry";
    send_all(s, {"book worst", "new", "easy", "go"});
    EXPECT_EQ(wait_for_move(s), "d2d4") << "worst: the lighter entry";
    // Still the one search from the beginning of the test; both book moves were played without
    // another.
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 1) << "book moves need no search";

    send_all(s, {"book off", "new", "easy", "sd 1", "go"});
    ASSERT_FALSE(wait_for_move(s).empty());
    EXPECT_EQ(count_log_prefix(s, "> ENGINE go"), 2);
}

struct PassCase {
    const char* name;
    const char* command;
    const char* engine_line; // what the engine receives
};

class CecpPassedOn : public ::testing::TestWithParam<PassCase> {};

TEST_P(CecpPassedOn, ReachesTheEngine) {
    const PassCase& c = GetParam();
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    send_line(s, c.command);
    // The adapter passes the command on without a word of its own to the interface.
    EXPECT_TRUE(replies_until_pong(s, 1).empty());
    EXPECT_GE(log_index(s, std::string("> ENGINE ") + c.engine_line), 0);
}

// "nullon" and "nulloff" are turned into the engine's NullMove Pruning option, while "hashon" and
// "hashoff" go through as they are.
INSTANTIATE_TEST_SUITE_P(
    Commands, CecpPassedOn,
    ::testing::Values(PassCase{"NullOn", "nullon", "setoption name NullMove Pruning value Always"},
                      PassCase{"NullOff", "nulloff", "setoption name NullMove Pruning value Never"},
                      PassCase{"HashOn", "hashon", "hashon"},
                      PassCase{"HashOff", "hashoff", "hashoff"}),
    [](const ::testing::TestParamInfo<PassCase>& param_info) {
        return std::string(param_info.param.name);
    });

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

namespace {

TEST(CecpBook, LearningFollowsTheMoverInAPositionWithBlackToMove) {
    const char* fen = "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1";
    adapter::AdapterBoard board;
    ASSERT_TRUE(adapter::board_from_fen_checked(board, fen));
    RawEntry entry{};
    entry.key = board.key;
    entry.move = adapter::can_to_move("e8d8", board);
    entry.weight = 5;
    AdapterSessionOptions options =
        session_options(ini_with("Book = true\nBookFile = book.bin\nBookLearn = true\n"));
    options.files.push_back({"book.bin", encode_book({entry})});
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, options, &error)) << error;
    // The game's first move is Black's, the computer's.
    send_all(s, {"new", std::string("setboard ") + fen, "go"});
    EXPECT_EQ(wait_for_move(s), "e8d8");
    // The first move of this game is Black's. Counting from the start of the game with White as
    // the first mover would book this result as a loss, with 0 points in place of 2.
    send_line(s, "result 0-1 {White resigns}");
    replies_until_pong(s, 1);
    std::vector<RawEntry> now = decode_book(session_file(s, "book.bin"));
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].count, 1);
    EXPECT_EQ(now[0].points, 2) << "a win for the side that played the move";
}

} // namespace

namespace {

// Writes a peer engine script to a temporary file; returns its path ("" on failure).
std::string write_script(const char* text) {
    // mkstemp writes the final name over the X characters, so this has to be an array and not a
    // pointer to a literal.
    char path[] = "/tmp/quarn_peer_engine_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    size_t length = std::strlen(text);
    // A short write counts as a failure too, since half a script would act as a different engine.
    bool written = write(fd, text, length) == static_cast<ssize_t>(length);
    // Closed before the path is handed out, because Linux refuses to execute a file that is still
    // open for writing.
    close(fd);
    // mkstemp creates the file readable and writable for its owner only, so it has to be made
    // executable. After a failure the file is removed here.
    if (!written || chmod(path, 0700) != 0) {
        unlink(path);
        return "";
    }
    // From here on the file belongs to the caller, who unlinks it once the session has started.
    return path;
}

// A peer engine that takes a second to answer "isready".
const char* const SLOW_READY_ENGINE = "#!/bin/sh\n"
                                      "while read line; do\n"
                                      "  case \"$line\" in\n"
                                      "    uci) echo 'id name Slow Peer'; echo uciok;;\n"
                                      "    isready) sleep 1; echo readyok;;\n"
                                      "    quit) exit 0;;\n"
                                      "  esac\n"
                                      "done\n";

struct ReadyCase {
    const char* name;
    const char* protover;
    bool done_follows; // "feature done=1" when the engine's "readyok" arrives
};

class CecpLateReady : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(CecpLateReady, FeatureDoneWaitsForTheEngine) {
    const ReadyCase& c = GetParam();
    std::string script = write_script(SLOW_READY_ENGINE);
    ASSERT_FALSE(script.empty());
    // With EngineName given as <empty> the features carry the name from the engine's own "id name"
    // line, which the check for "Slow Peer" below relies on.
    AdapterSessionOptions options = session_options(ini_with("EngineName = <empty>\n"));
    options.external_engine = script;
    AdapterSession s;
    std::string error;
    bool started = start_session(s, options, &error);
    unlink(script.c_str()); // the running peer keeps its copy open
    // Asserted only after the unlink, so the script is removed even when the start has failed.
    ASSERT_TRUE(started) << error;

    send_line(s, c.protover);
    // This ping is answered while the engine still sleeps before its "readyok", so the features
    // come without their end. The interface is not kept waiting for them.
    std::vector<std::string> features = replies_until_pong(s, 1);
    ASSERT_FALSE(features.empty());
    EXPECT_EQ(features.front(), "feature done=0");
    EXPECT_NE(std::find(features.begin(), features.end(), "feature myname=\"Slow Peer\""),
              features.end());
    EXPECT_EQ(std::find(features.begin(), features.end(), "feature done=1"), features.end())
        << "the engine has not answered yet";
    // Waits for the engine's answer in the log first. The following ping then collects what the
    // adapter sent because of it.
    EXPECT_GE(log_index(s, "< ENGINE readyok", 0, 10000), 0);
    std::vector<std::string> later = replies_until_pong(s, 2);
    std::vector<std::string> expected;
    if (c.done_follows) expected.push_back("feature done=1");
    // protover 2 is owed exactly one done=1 here; with protover 1 nothing may follow.
    EXPECT_EQ(later, expected);
    // Sent once only.
    EXPECT_TRUE(replies_until_pong(s, 3).empty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, CecpLateReady,
                         ::testing::Values(ReadyCase{"Version2", "protover 2", true},
                                           ReadyCase{"Version1", "protover 1", false}),
                         [](const ::testing::TestParamInfo<ReadyCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

void PrintTo(const ReadyCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

namespace {

TEST(CecpShutdown, QuitWhileThinkingStopsTheSearchFirst) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    send_all(s, {"new", "st 60", "go"});
    ASSERT_GE(log_index(s, "> ENGINE go movetime 60000"), 0);
    send_line(s, "quit");
    EXPECT_EQ(wait_exit(s, REPLY_MS), 0) << "the process must end long before the minute";
    // The process is gone and the log complete, so both lines are looked up without waiting. The
    // order shows that the search was ended before the engine was told to quit.
    int stop = log_index(s, "> ENGINE stop", 0, 0);
    int quit = log_index(s, "> ENGINE quit", 0, 0);
    ASSERT_GE(stop, 0);
    EXPECT_GT(quit, stop);
}

// A peer engine whose every answer to "go" is a move that is not legal.
const char* const ILLEGAL_MOVE_ENGINE = "#!/bin/sh\n"
                                        "while read line; do\n"
                                        "  case \"$line\" in\n"
                                        "    uci) echo 'id name Broken Peer'; echo uciok;;\n"
                                        "    isready) echo readyok;;\n"
                                        "    go*) echo 'bestmove e2e5';;\n"
                                        "    quit) exit 0;;\n"
                                        "  esac\n"
                                        "done\n";

TEST(CecpShutdown, IllegalEngineMoveIsFatal) {
    std::string script = write_script(ILLEGAL_MOVE_ENGINE);
    ASSERT_FALSE(script.empty());
    AdapterSessionOptions options = session_options();
    options.external_engine = script;
    AdapterSession s;
    std::string error;
    bool started = start_session(s, options, &error);
    // Removed before the assertion, so that a failed start leaves no script behind.
    unlink(script.c_str());
    ASSERT_TRUE(started) << error;
    send_all(s, {"new", "easy", "go"});
    // The adapter does not pass e2e5 on to the interface: it ends with status 1, leaving the
    // reason on standard error and the position in the log.
    EXPECT_EQ(wait_exit(s, REPLY_MS), 1);
    EXPECT_NE(session_file(s, "stderr.txt").find("move_step(): illegal move \"e2e5\""),
              std::string::npos)
        << session_file(s, "stderr.txt");
    EXPECT_GE(log_index(s, "VARLOCK ILLEGAL MOVE \"e2e5\"", 0, 0), 0);
    EXPECT_GE(log_index(s, "VARLOCK white to play", 0, 0), 0) << "the board is written to the log";
    EXPECT_GE(log_index(s, "> ENGINE quit", 0, 0), 0);
}

} // namespace

namespace {

// The engine's options as CECP features, and the commands that set them.

std::vector<std::string> features_until_done(AdapterSession& s) {
    // Can be called again in the same session, as the options test does; the adapter then lists
    // its features anew. The result ends with the done=1 line.
    send_all(s, {"xboard", "protover 2"});
    std::vector<std::string> seen;
    EXPECT_TRUE(wait_for_line(
        s, [](const std::string& l) { return l == "feature done=1"; }, REPLY_MS, &seen));
    return seen;
}

bool engine_declared(const AdapterSession& s, const std::string& name) {
    // The space after the name keeps "Thread" from matching an option called "Threads". The log is
    // looked at once without waiting, so the call makes sense only after the engine has listed its
    // options.
    std::string prefix = "< ENGINE option name " + name + " ";
    return wait_for_log(
               s, [&](const std::string& l) { return starts_with(l, prefix); }, 0) >= 0;
}

TEST(CecpEngineOptions, FeaturesOfferTheEnginesOptionsBeforeDone) {
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    std::vector<std::string> seen = features_until_done(s);
    auto variants = std::find_if(seen.begin(), seen.end(), [](const std::string& l) {
        return starts_with(l, "feature variants=");
    });
    ASSERT_NE(variants, seen.end());
    // In the engine's order, after the protocol's own features, each as the
    // dialog shows it: a check as 0 or 1, a combo with its current choice marked.
    const std::vector<std::string> expected = {
        "feature memory=1",
        "feature option=\"OwnBook -check 1\"",
        "feature option=\"BookFile -string book_small.bin\"",
        "feature option=\"NullMove Pruning -combo Always /// *Fail High /// Never\"",
        "feature option=\"NullMove Reduction -spin 3 1 3\"",
        "feature option=\"Futility Pruning -check 0\"",
        "feature option=\"Passed Pawns -spin 100 0 400\"",
    };
    // Each search starts where the previous line was found. This checks the order but allows
    // further options of the engine in between.
    auto at = variants;
    for (const auto& line : expected) {
        auto found = std::find(at, seen.end(), line);
        ASSERT_NE(found, seen.end()) << line << " missing or out of order";
        at = found;
    }
    EXPECT_EQ(seen.back(), "feature done=1");
    // What the protocol sets by commands of its own is not offered twice.
    for (const auto& l : seen) {
        // "memory" sets Hash, "cores" sets Threads and "hard" and "easy" control pondering.
        EXPECT_FALSE(starts_with(l, "feature option=\"Hash ")) << l;
        EXPECT_FALSE(starts_with(l, "feature option=\"Threads ")) << l;
        EXPECT_FALSE(starts_with(l, "feature option=\"Ponder ")) << l;
    }
    bool smp = std::find(seen.begin(), seen.end(), "feature smp=1") != seen.end();
    // The smp feature must be there exactly when the engine has a Threads option, so the test
    // holds for an engine with or without one.
    EXPECT_EQ(smp, engine_declared(s, "Threads"));
    // A second "uci" (memory asks for one) leaves one row per option.
    send_line(s, "memory 32");
    // The inner call finds the setoption and the outer one waits for the first "uciok" after it,
    // so the engine has listed its options a second time before the features are asked for again.
    ASSERT_GE(log_index(s, "< ENGINE uciok", log_index(s, "> ENGINE setoption name Hash value 32")),
              0);
    seen = features_until_done(s);
    // A second listing that added to the first would show this row twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "feature option=\"OwnBook -check 1\""), 1);
}

struct OptionCase {
    const char* name;
    const char* line;
    const char* sent;  // the engine's setoption, or "" for none
    const char* reply; // the adapter's answer, or "" for none
};

class CecpOptionCommand : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CecpOptionCommand, SetsTheEngineOptionOrSaysWhyNot) {
    const OptionCase& c = GetParam();
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, session_options(), &error)) << error;
    send_line(s, c.line);
    // The pong shows that the command has been handled, so a count of 0 setoption lines further
    // down is a real result.
    std::vector<std::string> replies = replies_until_pong(s, 3);
    if (c.reply[0] != '\0') {
        // Exactly one line is expected. An answer together with a second message would fail.
        EXPECT_EQ(replies, std::vector<std::string>{c.reply});
    } else {
        EXPECT_TRUE(replies.empty()) << replies.front();
    }
    if (c.sent[0] != '\0') {
        EXPECT_GE(log_index(s, std::string("> ENGINE ") + c.sent), 0) << c.sent;
    } else {
        EXPECT_EQ(count_log_prefix(s, "> ENGINE setoption"), 0);
    }
}

// A number outside its range is held to it, 9999 becoming 500, but one that can't be read whole is
// refused: "12x" is a bad value here, although "sd 2 plies" is accepted by the clock commands.
// Names may contain spaces, so the value begins after the equals sign. "cores 0" is refused and
// not raised to 1. Where an error is answered, nothing is sent to the engine.
INSTANTIATE_TEST_SUITE_P(
    Options, CecpOptionCommand,
    ::testing::Values(
        OptionCase{"Spin", "option NullMove Reduction=2",
                   "setoption name NullMove Reduction value 2", ""},
        OptionCase{"CheckOn", "option Futility Pruning=1",
                   "setoption name Futility Pruning value true", ""},
        OptionCase{"CheckOff", "option OwnBook=0", "setoption name OwnBook value false", ""},
        OptionCase{"Combo", "option NullMove Pruning=Never",
                   "setoption name NullMove Pruning value Never", ""},
        OptionCase{"SpinHeldToItsRange", "option Futility Margin=9999",
                   "setoption name Futility Margin value 500", ""},
        OptionCase{"String", "option BookFile=other.bin", "setoption name BookFile value other.bin",
                   ""},
        OptionCase{"UnknownName", "option Nothing=1", "",
                   "Error (unknown option): option Nothing=1"},
        OptionCase{"ComboOutsideItsChoices", "option NullMove Pruning=Sometimes", "",
                   "Error (bad value): option NullMove Pruning=Sometimes"},
        OptionCase{"SpinNotANumber", "option Material=12x", "",
                   "Error (bad value): option Material=12x"},
        OptionCase{"CheckNotABoolean", "option OwnBook=2", "",
                   "Error (bad value): option OwnBook=2"},
        OptionCase{"MissingValue", "option Material", "", "Error (missing value): option Material"},
        OptionCase{"CoresNotANumber", "cores many", "", "Error (bad value): cores many"},
        OptionCase{"CoresZero", "cores 0", "", "Error (bad value): cores 0"}),
    [](const ::testing::TestParamInfo<OptionCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A peer engine with threads, a button and a strength shows the rest.
TEST(CecpEngineOptions, CoresButtonsAndStrengthReachAPeerEngine) {
    ASSERT_EQ(access(PEER_ENGINE, X_OK), 0)
        << PEER_ENGINE << " is missing: install the stockfish package";
    AdapterSessionOptions options = session_options();
    options.external_engine = PEER_ENGINE;
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, options, &error)) << error;
    std::vector<std::string> seen = features_until_done(s);
    // The ranges are those the installed engine declares, so an engine with another Elo range
    // would need other numbers here and in the answers below.
    for (const char* line :
         {"feature smp=1", "feature memory=1", "feature option=\"Clear Hash -button\"",
          "feature option=\"UCI_LimitStrength -check 0\"",
          "feature option=\"UCI_Elo -spin 1350 1350 2850\""}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line;
    }
    // The adapter sets this option itself when the variant changes, so it must not be offered as
    // well.
    for (const auto& l : seen)
        EXPECT_FALSE(starts_with(l, "feature option=\"UCI_Chess960 ")) << l;

    // A button has no value, so its line is sent without "value", and the exact comparison below
    // makes sure of that.
    send_all(s, {"cores 3", "option Clear Hash", "cores 2"});
    EXPECT_GE(log_index(s, "> ENGINE setoption name Threads value 3"), 0);
    EXPECT_GE(log_index(s, "> ENGINE setoption name Clear Hash"), 0);
    EXPECT_GE(log_index(s, "> ENGINE setoption name Threads value 2"), 0);

    send_line(s, "strength 1600");
    EXPECT_EQ(replies_until_pong(s, 4),
              std::vector<std::string>{"Playing at a strength of 1600 Elo"});
    // The rating is sent first and the limit switched on after it, so the engine never plays
    // limited to an earlier rating.
    int elo = log_index(s, "> ENGINE setoption name UCI_Elo value 1600");
    EXPECT_GE(elo, 0);
    EXPECT_GE(log_index(s, "> ENGINE setoption name UCI_LimitStrength value true", elo), 0);
    // 9000 is held to the upper end of the range and the answer says so. "off" sends the limit as
    // false, and a word that is no number is refused.
    send_all(s, {"strength 9000", "strength off", "strength strong"});
    EXPECT_EQ(replies_until_pong(s, 5),
              (std::vector<std::string>{
                  "Playing at a strength of 2850 Elo (the engine's range is 1350 to 2850)",
                  "Playing at full strength", "Error (bad value): strength strong"}));
    EXPECT_GE(log_index(s, "> ENGINE setoption name UCI_LimitStrength value false"), 0);
    send_line(s, "quit");
    EXPECT_EQ(wait_exit(s, REPLY_MS), 0);
}

TEST(CecpEngineOptions, StrengthFromTheIniFileHoldsFromTheStart) {
    ASSERT_EQ(access(PEER_ENGINE, X_OK), 0)
        << PEER_ENGINE << " is missing: install the stockfish package";
    std::string ini = DEFAULT_ADAPTER_INI;
    // Put in front of the default text so that it comes before any section line in it and is read
    // as a setting of the adapter.
    ini.insert(0, "Strength = 1500\n");
    AdapterSessionOptions options = session_options(ini);
    options.external_engine = PEER_ENGINE;
    AdapterSession s;
    std::string error;
    ASSERT_TRUE(start_session(s, options, &error)) << error;
    int elo = log_index(s, "> ENGINE setoption name UCI_Elo value 1500");
    ASSERT_GE(elo, 0);
    // The same order as for the "strength" command: the rating, then the switch. No command has
    // been sent yet, so both come from the settings alone.
    EXPECT_GE(log_index(s, "> ENGINE setoption name UCI_LimitStrength value true", elo), 0);
    // Set quietly: nothing is owed to the interface before it speaks.
    EXPECT_TRUE(replies_until_pong(s, 6).empty());
}

} // namespace
