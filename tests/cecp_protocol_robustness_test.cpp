// Engine mode driven as match runners and graphical interfaces drive it:
// positions the engine could not take are refused and the session goes on,
// each ping is answered once and only after what was sent before it, no line
// of a game the interface has closed reaches it afterwards, a take-back does
// not make the engine move, and a result reaches the adapter to be learned.
#include "tests/support/console_driver.h"
#include "tests/support/files.h"
#include "tests/support/pipe_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using test_support::read_file;

constexpr int REPLY_MS = 30000;

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

struct Session {
    test_support::ScratchDir scratch{
        "robust"}; // made before the program starts, removed after it ends
    test_support::ConsoleDriver program;
    std::vector<std::string> shown; // every line read so far, "TimeLimit" lines left out

    bool Start(const std::string& adapterIni = "Log = true\nLogFile = adapter.log\n",
               const std::vector<std::pair<std::string, std::string>>& files = {}) {
        if (scratch.dir.empty()) return false;
        for (const auto& file : files)
            test_support::write_file(scratch.path(file.first), file.second);
        if (!program.Start({"-x"}, adapterIni + "[Engine]\n", scratch.dir)) return false;
        std::string first;
        return Next([](const std::string& l) { return l == "Chess"; }, &first);
    }

    void Send(const std::string& text) { program.Send(text); }

    // Reads until a line satisfies pred; the lines shown before it go to skipped.
    bool Next(const std::function<bool(const std::string&)>& pred, std::string* matched = nullptr,
              std::vector<std::string>* skipped = nullptr) {
        std::vector<std::string> seen;
        std::string hit;
        const bool ok = test_support::wait_for_line(program.child, pred, REPLY_MS, &seen, &hit);
        if (ok) seen.pop_back();
        std::vector<std::string> kept;
        for (const std::string& l : seen)
            if (!StartsWith(l, "TimeLimit[")) kept.push_back(l);
        shown.insert(shown.end(), kept.begin(), kept.end());
        if (ok) shown.push_back(hit);
        if (skipped) *skipped = kept;
        if (matched) *matched = hit;
        return ok;
    }

    bool NextIs(const std::string& line, std::vector<std::string>* skipped = nullptr) {
        return Next([&](const std::string& l) { return l == line; }, nullptr, skipped);
    }

    std::vector<std::string> AdapterReceived() const { return program.AdapterReceived(); }

    int Quit() { return program.Quit(REPLY_MS); }
};

bool IsMoveShown(const std::string& l) {
    return StartsWith(l, "My move is : ");
}

// Every rule by which the engine refuses a position: the interface is told
// and the game it had goes on.
TEST(CecpRobustness, PositionsTheEngineRefusesAreRefusedAndTheSessionGoesOn) {
    struct Refused {
        const char* rule;
        const char* fen;
    };
    const Refused cases[] = {
        {"nine white pawns", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1"},
        {"nine black pawns", "4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1"},
        {"seventeen white men", "4k3/8/8/8/8/NNNNNNNN/PPPPPPPP/4K3 w - - 0 1"},
        {"seventeen black men", "4k3/pppppppp/nnnnnnnn/8/8/8/8/4K3 b - - 0 1"},
        {"no white king", "4k3/8/8/8/8/8/8/8 w - - 0 1"},
        {"two black kings", "k3k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"white pawn on the eighth rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"black pawn on the first rank", "4k3/8/8/8/8/8/8/p3K3 b - - 0 1"},
        {"side not to move in check", "4k3/8/8/8/8/8/8/4K2r b - - 0 1"},
    };
    Session s;
    ASSERT_TRUE(s.Start());
    s.Send("xboard");
    s.Send("protover 2");
    ASSERT_TRUE(s.NextIs("feature done=1"));
    s.Send("new");
    s.Send("st 1");
    s.Send("force");
    s.Send("usermove e2e4");
    ASSERT_TRUE(s.NextIs("1. e2e4"));
    for (const Refused& c : cases) {
        s.Send(std::string("setboard ") + c.fen);
        s.Send("ping 1");
        std::vector<std::string> before;
        ASSERT_TRUE(s.NextIs("pong 1", &before)) << c.rule << ": the program ended";
        ASSERT_EQ(before, std::vector<std::string>{"tellusererror Illegal position"}) << c.rule;
    }
    // The game before is kept on both sides: Black's answer is legal there.
    s.Send("usermove e7e5");
    ASSERT_TRUE(s.NextIs("1. e7e5"));
    s.Send("go");
    std::string move;
    ASSERT_TRUE(s.Next(IsMoveShown, &move));
    s.Send("ping 2");
    std::vector<std::string> after;
    ASSERT_TRUE(s.NextIs("pong 2", &after));
    for (const std::string& l : after)
        EXPECT_FALSE(StartsWith(l, "Illegal move")) << l;
    EXPECT_EQ(s.Quit(), 0);
}

TEST(CecpRobustness, EachPingIsAnsweredOnceAfterWhatCameBeforeIt) {
    Session s;
    ASSERT_TRUE(s.Start());
    s.Send("xboard\nprotover 2\nping 1\nping 2");
    std::vector<std::string> before, between;
    ASSERT_TRUE(s.NextIs("pong 1", &before));
    // The answer to protover, up to the last feature it needs no engine for.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), "feature done=0");
    EXPECT_TRUE(StartsWith(before.back(), "feature variants=") || before.back() == "feature done=1")
        << before.back();
    ASSERT_TRUE(s.NextIs("pong 2", &between));
    EXPECT_TRUE(between.empty()) << "first line after pong 1: " << between.front();
    EXPECT_EQ(s.Quit(), 0);
}

// Match runners sum up a game as soon as the opponent mates, and start the
// next one: the adapter's own report of that mate, still on its way, must
// not arrive in the new game.
TEST(CecpRobustness, NoLineOfAClosedGameFollowsTheInterfacesNextCommands) {
    Session s;
    ASSERT_TRUE(s.Start());
    s.Send("xboard\nprotover 2");
    ASSERT_TRUE(s.NextIs("feature done=1"));
    s.Send("new\nforce\nsetboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\nping 1");
    ASSERT_TRUE(s.NextIs("pong 1"));
    // The mating move, the runner's result and the next game, all at once.
    s.Send("usermove d1d8\nresult 1-0 {White mates}\nnew\nlevel 40 1 0\nping 2\nping 3");
    std::vector<std::string> before, between;
    ASSERT_TRUE(s.NextIs("pong 2", &before));
    ASSERT_TRUE(s.NextIs("pong 3", &between));
    EXPECT_EQ(before, std::vector<std::string>{"1. d1d8"});
    EXPECT_TRUE(between.empty()) << "after the pong: " << between.front();
    // The new game is a game from the start on both sides.
    s.Send("usermove e2e4\nping 4");
    std::vector<std::string> moved;
    ASSERT_TRUE(s.Next(IsMoveShown, nullptr, &moved));
    EXPECT_EQ(moved.front(), "1. e2e4");
    EXPECT_EQ(s.Quit(), 0);
}

TEST(CecpRobustness, TakeBackInForceModeMakesNoMoveAndKeepsWhatFollows) {
    Session s;
    ASSERT_TRUE(s.Start());
    s.Send("xboard\nprotover 2");
    ASSERT_TRUE(s.NextIs("feature done=1"));
    s.Send("new\nst 1\nforce\nusermove e2e4\nundo\nusermove d2d4\nping 5");
    std::vector<std::string> before;
    ASSERT_TRUE(s.NextIs("pong 5", &before)) << "the ping typed after the move was lost";
    const std::vector<std::string> expected = {"1. e2e4", "1. d2d4"};
    EXPECT_EQ(before, expected);
    for (const std::string& got : s.AdapterReceived())
        EXPECT_NE(got, "go") << "the interface never said go";
    // Still in force mode: the interface moves for Black too.
    s.Send("usermove d7d5\nping 6");
    std::vector<std::string> later;
    ASSERT_TRUE(s.NextIs("pong 6", &later));
    EXPECT_EQ(later, std::vector<std::string>{"1. d7d5"});
    EXPECT_EQ(s.Quit(), 0);
}

struct BookEntry {
    std::uint64_t key;
    std::uint16_t move, weight, count, points;
};

std::vector<BookEntry> DecodeBook(const std::string& bytes) {
    std::vector<BookEntry> entries;
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]));
    };
    for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        BookEntry e{};
        for (std::size_t i = 0; i < 8; ++i)
            e.key = (e.key << 8) | byte(at + i);
        e.move = static_cast<std::uint16_t>(byte(at + 8) << 8 | byte(at + 9));
        e.weight = static_cast<std::uint16_t>(byte(at + 10) << 8 | byte(at + 11));
        e.count = static_cast<std::uint16_t>(byte(at + 12) << 8 | byte(at + 13));
        e.points = static_cast<std::uint16_t>(byte(at + 14) << 8 | byte(at + 15));
        entries.push_back(e);
    }
    return entries;
}

const char* const LEARNING_INI =
    "Log = true\nLogFile = adapter.log\nBook = true\nBookFile = book.bin\nBookLearn = true\n";

// A move the engine makes from the book, crossing the interface's "force",
// is dropped and taken back on the adapter's side: the interface's next move
// is then legal on both sides. The result after "force" is learned for the
// side the program played, and learning changes only learning counters.
TEST(CecpRobustness, ResultAfterForceIsLearnedAndACrossingMoveIsTakenBack) {
    const std::string original =
        read_file(std::string(QUARN_TEST_DATA_DIR) + "/books/performance.bin");
    ASSERT_GT(original.size(), 16u);
    Session s;
    ASSERT_TRUE(s.Start(LEARNING_INI, {{"book.bin", original}}));
    s.Send("xboard\nprotover 2");
    ASSERT_TRUE(s.NextIs("feature done=1"));

    // The book answers "go" at once, before "force" is read.
    s.Send("new\ngo\nforce\nping 1");
    std::vector<std::string> crossing;
    ASSERT_TRUE(s.NextIs("pong 1", &crossing));
    for (const std::string& l : crossing)
        EXPECT_FALSE(IsMoveShown(l)) << "shown after force: " << l;
    s.Send("usermove e2e4\nping 2");
    std::vector<std::string> played;
    ASSERT_TRUE(s.NextIs("pong 2", &played));
    EXPECT_EQ(played, std::vector<std::string>{"1. e2e4"})
        << "the adapter kept a move the interface never saw";

    // A game the program plays White in, closed after "force".
    s.Send("new\ngo");
    std::string move;
    ASSERT_TRUE(s.Next(IsMoveShown, &move));
    s.Send("force\nresult 1-0 {White wins on time}\nping 3");
    std::vector<std::string> closing;
    ASSERT_TRUE(s.NextIs("pong 3", &closing));
    for (const std::string& l : closing)
        EXPECT_FALSE(StartsWith(l, "Invalid move")) << l;

    const std::vector<BookEntry> before = DecodeBook(original);
    const std::vector<BookEntry> after = DecodeBook(read_file(s.scratch.path("book.bin")));
    ASSERT_EQ(read_file(s.scratch.path("book.bin")).size(), original.size())
        << "the book keeps its length";
    ASSERT_EQ(after.size(), before.size());
    int learned = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(after[i].key, before[i].key) << "entry " << i << " moved";
        ASSERT_EQ(after[i].move, before[i].move) << "entry " << i;
        ASSERT_EQ(after[i].weight, before[i].weight) << "entry " << i;
        if (after[i].count == before[i].count) continue;
        ++learned;
        EXPECT_EQ(after[i].count, before[i].count + 1) << "entry " << i;
        EXPECT_EQ(after[i].points, before[i].points + 2) << "a win: entry " << i;
    }
    EXPECT_EQ(learned, 1) << "the program's one book move is learned";

    // A game in which the program made no move: nothing to learn, no failure.
    s.Send("new\nforce\nusermove e2e4\nresult 0-1 {Black wins}\nping 4");
    ASSERT_TRUE(s.NextIs("pong 4"));
    EXPECT_EQ(s.Quit(), 0);
}

// The book rewritten shorter by another program while a game runs (to
// nothing, or to 8,000 bytes): the lost entries give no book move, the
// engine searches instead, learning the result changes nothing, and the
// session goes on.
TEST(CecpRobustness, BookCutShortDuringAGameEndsNothing) {
    const std::string original =
        read_file(std::string(QUARN_TEST_DATA_DIR) + "/books/performance.bin");
    ASSERT_GT(original.size(), 8000u);
    for (off_t size : {off_t(8000), off_t(0)}) {
        Session s;
        ASSERT_TRUE(s.Start(LEARNING_INI, {{"book.bin", original}}));
        s.Send("xboard\nprotover 2");
        ASSERT_TRUE(s.NextIs("feature done=1"));
        s.Send("new\nsd 2\ngo");
        ASSERT_TRUE(s.Next(IsMoveShown)) << size;
        ASSERT_EQ(truncate(s.scratch.path("book.bin").c_str(), size), 0);
        // Knight moves no two White moves can make illegal.
        s.Send("usermove g8f6");
        ASSERT_TRUE(s.Next(IsMoveShown)) << size;
        s.Send("usermove b8c6");
        ASSERT_TRUE(s.Next(IsMoveShown)) << size;
        s.Send("result 1-0 {White wins}\nping 1");
        ASSERT_TRUE(s.NextIs("pong 1")) << size;
        EXPECT_EQ(read_file(s.scratch.path("book.bin")).size(), size_t(size));
        EXPECT_EQ(s.Quit(), 0) << size;
    }
}

// A burst of input far larger than the pipes (an interface replaying a long
// list): every line is answered, in order, while the answers pile up.
TEST(CecpRobustness, ABurstOfOneMebibyteIsAnsweredWhole) {
    Session s;
    ASSERT_TRUE(s.Start(""));
    s.Send("xboard");
    s.Send("protover 2");
    ASSERT_TRUE(s.NextIs("feature done=1"));
    std::string burst;
    int pings = 0;
    while (burst.size() < 1024 * 1024) {
        burst += "ping " + std::to_string(pings++) + "\n";
        if (pings % 100 == 0) burst += "hashon\n"; // lines for the engine too
    }
    bool written = false;
    std::thread writer([&] { written = test_support::write_all(s.program.child.to_child, burst); });
    int answered = 0;
    std::string line;
    while (answered < pings &&
           test_support::read_line(s.program.child, line, REPLY_MS * test_support::SLOW)) {
        if (!StartsWith(line, "pong ")) continue;
        if (line != "pong " + std::to_string(answered)) break;
        answered++;
    }
    if (answered < pings) test_support::kill_child(s.program.child);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(answered, pings) << "last line: " << line;
}

} // namespace
