// Engine mode as a graphical interface drives it: a scripted CECP dialogue
// with the real binary started with -x, line sent and replies expected.
#include "tests/support/console_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int REPLY_MS = 30000;

// The program in engine mode, read line by line rather than as a transcript.
struct Dialogue {
    test_support::ConsoleDriver program;
    std::vector<std::string> lines; // every line read so far

    bool Start() { return program.Start({"-x"}, "[Engine]\n"); }

    void Send(const std::string& line) { program.Send(line); }

    // Reads lines until one satisfies pred; the lines read before it are
    // returned in skipped. The "TimeLimit" lines before each handled line
    // are part of the dialogue and are skipped over like any other.
    bool Next(const std::function<bool(const std::string&)>& pred, std::string* matched = nullptr,
              std::vector<std::string>* skipped = nullptr, int timeout_ms = REPLY_MS) {
        std::vector<std::string> seen;
        std::string hit;
        const bool ok = test_support::wait_for_line(program.child, pred, timeout_ms, &seen, &hit);
        lines.insert(lines.end(), seen.begin(), seen.end());
        if (ok) seen.pop_back();
        if (skipped) *skipped = seen;
        if (matched) *matched = hit;
        return ok;
    }

    bool NextIs(const std::string& line, std::vector<std::string>* skipped = nullptr) {
        return Next([&](const std::string& l) { return l == line; }, nullptr, skipped);
    }

    // Waits for the answer to a ping, so that everything sent before it has
    // been dealt with; returns the lines shown meanwhile. A second ping shows
    // that the first was answered exactly once.
    std::vector<std::string> Sync(const std::string& token) {
        Send("ping " + token);
        Send("ping " + token + "-again");
        std::vector<std::string> first, second;
        EXPECT_TRUE(NextIs("pong " + token, &first));
        EXPECT_TRUE(NextIs("pong " + token + "-again", &second));
        for (const std::string& l : second)
            EXPECT_NE(l, "pong " + token) << "a ping answered twice";
        first.insert(first.end(), second.begin(), second.end());
        std::vector<std::string> shown;
        for (const std::string& l : first)
            if (l.rfind("TimeLimit[", 0) != 0) shown.push_back(l);
        return shown;
    }
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(CecpEngineMode, ScriptedInterfaceSession) {
    Dialogue d;
    ASSERT_TRUE(d.Start());
    ASSERT_TRUE(d.NextIs("Chess"));

    d.Send("xboard");
    d.Send("protover 2");
    std::vector<std::string> features;
    ASSERT_TRUE(d.NextIs("feature done=1", &features));
    bool setboard = false, usermove = false, ping = false;
    for (const std::string& l : features) {
        setboard |= l == "feature setboard=1";
        usermove |= l == "feature usermove=1";
        ping |= l == "feature ping=1";
    }
    EXPECT_TRUE(setboard && usermove && ping);

    d.Send("new");
    d.Send("level 40 5 0");
    d.Send("post");
    d.Send("st 1");
    // Engine mode: no notice, no prompt, no board, no time-control report.
    for (const std::string& l : d.Sync("1"))
        ADD_FAILURE() << "unexpected line: " << l;

    d.Send("usermove e2e4");
    ASSERT_TRUE(d.NextIs("1. e2e4"));
    std::string announced;
    ASSERT_TRUE(d.Next([](const std::string& l) { return StartsWith(l, "1. ... "); }, &announced));
    const std::string reply = announced.substr(7);
    EXPECT_EQ(reply.size(), 4u) << announced;
    ASSERT_TRUE(d.NextIs("My move is : " + reply));

    // The adapter's own board follows: a move only legal after its reply is taken.
    d.Send("force");
    d.Send("usermove e4e5");
    std::string answer;
    ASSERT_TRUE(d.Next(
        [](const std::string& l) { return StartsWith(l, "Invalid move") || StartsWith(l, "2. "); },
        &answer));
    const bool blocked = reply == "e7e5";
    if (!blocked) {
        EXPECT_EQ(answer, "2. e4e5");
    } else {
        EXPECT_EQ(answer, "Invalid move: e4e5");
    }
    for (const std::string& l : d.Sync("2"))
        EXPECT_FALSE(StartsWith(l, "Illegal move")) << "front end and adapter disagree: " << l;

    // A position from the interface reaches the adapter: the only legal move
    // there is the king taking the queen.
    d.Send("setboard 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    d.Send("go");
    ASSERT_TRUE(d.NextIs("1. ... h1g2"));
    ASSERT_TRUE(d.NextIs("My move is : h1g2"));

    // A refused position is reported to the user and changes nothing.
    d.Send("force");
    d.Send("setboard 7k/8/8/8/8/8/8/8 w - - 0 1");
    ASSERT_TRUE(d.NextIs("tellusererror Illegal position"));
    d.Send("usermove h8g8");
    ASSERT_TRUE(d.NextIs("1. h8g8"));
    for (const std::string& l : d.Sync("3"))
        EXPECT_FALSE(StartsWith(l, "Illegal move"))
            << "the adapter kept the position before: " << l;

    // Analysis shows thinking lines until "exit".
    d.Send("new");
    d.Send("analyze");
    std::string thinking;
    ASSERT_TRUE(d.Next(
        [](const std::string& l) {
            return !l.empty() && l[0] >= '1' && l[0] <= '9' && l.find(' ') != std::string::npos;
        },
        &thinking));
    d.Send("exit");
    d.Sync("4");

    d.Send("quit");
    EXPECT_EQ(test_support::wait_exit(d.program.child, 10000), 0);
}

// A Fischer random game as an interface plays it: the variant is offered,
// the interface's castling (SAN or king takes own rook) reaches the adapter
// and the engine, and the program's castling is announced in SAN.
TEST(CecpEngineMode, FischerRandomCastlingBothWays) {
    Dialogue d;
    ASSERT_TRUE(d.Start());
    ASSERT_TRUE(d.NextIs("Chess"));
    d.Send("xboard");
    d.Send("protover 2");
    std::vector<std::string> features;
    ASSERT_TRUE(d.NextIs("feature done=1", &features));
    EXPECT_NE(test_support::index_of(features, "feature variants=\"normal,fischerandom\""), -1);

    for (const char* castling : {"O-O", "g1h1"}) {
        d.Send("new");
        d.Send("variant fischerandom");
        d.Send("force");
        d.Send("setboard 1r2k3/8/8/8/8/8/8/1R4KR w HB - 0 1");
        d.Send("st 1");
        d.Send(std::string("usermove ") + castling);
        ASSERT_TRUE(d.NextIs(std::string("1. ") + castling));
        d.Send("go");
        std::string announced;
        ASSERT_TRUE(
            d.Next([](const std::string& l) { return StartsWith(l, "1. ... "); }, &announced));
        // Black's men: the rook on b8 or the king on e8 (or its castling).
        const std::string reply = announced.substr(7);
        EXPECT_TRUE(StartsWith(reply, "b8") || StartsWith(reply, "e8") || StartsWith(reply, "O-O"))
            << announced;
        for (const std::string& l : d.Sync(castling))
            EXPECT_FALSE(StartsWith(l, "Illegal move")) << l;
    }

    // The only mate is Black's queen-side castling, announced in SAN.
    d.Send("new");
    d.Send("variant fischerandom");
    d.Send("force");
    d.Send("setboard rk6/8/8/8/8/8/2P1P3/2RKR3 b a - 0 1");
    d.Send("st 1");
    d.Send("go");
    ASSERT_TRUE(d.NextIs("1. ... O-O-O#"));
    ASSERT_TRUE(d.NextIs("My move is : O-O-O#"));

    d.Send("quit");
    EXPECT_EQ(test_support::wait_exit(d.program.child, 10000), 0);
}

TEST(CecpEngineMode, EndOfInputAfterGoWaitsForTheMove) {
    Dialogue d;
    ASSERT_TRUE(d.Start());
    ASSERT_TRUE(d.NextIs("Chess"));
    d.Send("xboard");
    d.Send("new");
    d.Send("st 1");
    d.Send("go");
    test_support::close_input(d.program.child);
    ASSERT_TRUE(d.Next([](const std::string& l) { return StartsWith(l, "1. ... "); }));
    ASSERT_TRUE(d.Next([](const std::string& l) { return StartsWith(l, "My move is : "); }));
    EXPECT_EQ(test_support::wait_exit(d.program.child, REPLY_MS), 0);
}

// An interface ends a game with its result, with or without a comment.
TEST(CecpEngineMode, ResultWithAndWithoutACommentIsAccepted) {
    Dialogue d;
    ASSERT_TRUE(d.Start());
    d.Send("xboard");
    d.Send("protover 2");
    ASSERT_TRUE(d.NextIs("feature done=1"));
    int round = 0;
    for (const char* result :
         {"result 1-0", "result 1/2-1/2 {Draw agreed}", "result 0-1", "result *"}) {
        d.Send("new");
        d.Send("force");
        d.Send("usermove e2e4");
        d.Send(result);
        for (const std::string& l : d.Sync(std::to_string(++round)))
            EXPECT_FALSE(StartsWith(l, "Error")) << result << ": " << l;
    }
    d.Send("quit");
    EXPECT_EQ(test_support::wait_exit(d.program.child, 10000), 0);
}

} // namespace
