// Position solving in the front end: how bm words are read as moves, and
// whole solve runs against a scripted stand-in for the adapter on the other
// end of real pipes (what it is sent, what it answers, how each answer is
// scored and shown).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/display.h"
#include "frontend/epd.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "frontend/position.h"
#include "frontend/solve.h"

using namespace frontend;

namespace {

std::string BoardFieldsNow() {
    char text[128];
    FrontBoardFen(text, sizeof text);
    return text;
}

// ---------------------------------------------------------------------------
// ReadBestMoves: a played move against the bm text, as moves

struct ScoreCase {
    const char* name;
    const char* position;
    const char* bm;
    const char* played; // coordinate text
    bool solves;
};
void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << c.name;
}

class ScoreTest : public ::testing::TestWithParam<ScoreCase> {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }
};

TEST_P(ScoreTest, PlayedMoveAgainstBestMoves) {
    const ScoreCase& c = GetParam();
    FrontFlags = 0;
    ResetFrontBoard();
    ASSERT_EQ(ParseEpdLine(c.position), EpdParse::OK) << c.position;
    FrontMove best[8];
    ::testing::internal::CaptureStdout();
    const int count = ReadBestMoves(c.bm, best, 8);
    const FrontMove* played = ParseMove(c.played);
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(played, nullptr) << c.played;
    bool solves = false;
    for (int i = 0; i < count; ++i)
        solves |= SameMove(*played, best[i]);
    EXPECT_EQ(solves, c.solves) << c.bm << " vs " << c.played;
}

const char* const CASTLINGS = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";

INSTANTIATE_TEST_SUITE_P(
    Words, ScoreTest,
    ::testing::Values(
        ScoreCase{"ShortCastlingIsNoLongCastling", CASTLINGS, "O-O-O", "e1g1", false},
        ScoreCase{"LongCastling", CASTLINGS, "O-O-O", "e1c1", true},
        ScoreCase{"ShortCastling", CASTLINGS, "O-O", "e1g1", true},
        ScoreCase{"CastlingWithZeros", CASTLINGS, "0-0", "e1g1", true},
        ScoreCase{"CheckMarkInBmOnly", "8/8/8/6k1/8/8/8/4K1N1 w - -", "Nf3+", "g1f3", true},
        ScoreCase{"CheckMarkMissingInBm", "8/8/8/6k1/8/8/8/4K1N1 w - -", "Nf3", "g1f3", true},
        ScoreCase{"AnnotationIgnored", "8/8/8/6k1/8/8/8/4K1N1 w - -", "Nf3!?", "g1f3", true},
        ScoreCase{"OtherMoveOfTheSamePiece", "8/8/8/6k1/8/8/8/4K1N1 w - -", "Nf3", "g1h3", false},
        ScoreCase{"AnyOfSeveral", "8/8/8/6k1/8/8/8/4K1N1 w - -", "Ne2 Nh3", "g1h3", true},
        ScoreCase{"PrefixOfALongerWordIsNoMatch",
                  "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", "Bxc6", "b5a4",
                  false},
        ScoreCase{"Capture", "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
                  "Bxc6", "b5c6", true},
        ScoreCase{"CaptureWrittenWithoutX",
                  "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", "Bc6", "b5c6",
                  true},
        ScoreCase{"OverDisambiguated", "8/8/8/6k1/8/8/8/1N2K1N1 w - -", "Ngf3", "g1f3", true},
        ScoreCase{"Disambiguated", "8/8/8/6k1/8/8/8/4KN1N w - -", "Nhg3", "f1g3", false},
        ScoreCase{"Promotion", "8/P7/8/8/8/8/8/k3K3 w - -", "a8=Q", "a7a8q", true},
        ScoreCase{"UnderPromotionIsAnotherMove", "8/P7/8/8/8/8/8/k3K3 w - -", "a8=Q", "a7a8n",
                  false},
        ScoreCase{"CoordinateWord", "8/8/8/6k1/8/8/8/4K1N1 w - -", "g1f3", "g1f3", true},
        ScoreCase{"NoMoveWord", "8/8/8/6k1/8/8/8/4K1N1 w - -", "zz9 ; +", "g1f3", false},
        ScoreCase{"EmptyBm", "8/8/8/6k1/8/8/8/4K1N1 w - -", "", "g1f3", false}),
    [](const ::testing::TestParamInfo<ScoreCase>& param_info) {
        return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------------------
// Whole runs against a scripted adapter

// What the stand-in answers for one position: right after the "setboard"
// line, and after "go".
struct Answer {
    std::string onSetboard;
    std::string onGo;
};

class SolveRunTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitFrontTables(); }

    void SetUp() override {
        FrontFlags = 0;
        ResetLogStream();
        ResetFrontBoard();
        ResetGameState();
        ClearGameHistory();
        ThinkingShown = false;
        ASSERT_EQ(pipe(toAdapter), 0);
        ASSERT_EQ(pipe(fromAdapter), 0);
        SetEngineChannel(toAdapter[1], fromAdapter[0]);
        char pattern[] = "/tmp/quarn-solve-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir = made;
    }

    void TearDown() override {
        for (int* p : {toAdapter, fromAdapter}) {
            close(p[0]);
            close(p[1]);
        }
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Runs one console line with the stand-in answering; returns what was
    // printed. The lines the stand-in received are in received.
    std::string Run(const std::string& line, const std::vector<Answer>& answers) {
        std::thread adapter([&] { StandIn(answers); });
        ::testing::internal::CaptureStdout();
        parse_input((line + "\n").c_str());
        std::fflush(stdout);
        std::fflush(LogStream);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The stand-in reads on until it sees this.
        SendToEngine("end-of-test");
        adapter.join();
        return out;
    }

    void StandIn(const std::vector<Answer>& answers) {
        size_t next = 0;
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(toAdapter[0], buffer, sizeof buffer);
            if (n <= 0) return;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string got = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (got == "end-of-test") return;
                received.push_back(got);
                std::string reply;
                if (got.rfind("ping ", 0) == 0) reply = "pong " + got.substr(5) + "\n";
                if (got.rfind("setboard ", 0) == 0 && next < answers.size())
                    reply = answers[next].onSetboard;
                if (got == "go" && next < answers.size()) reply = answers[next++].onGo;
                if (!reply.empty() && write(fromAdapter[1], reply.data(), reply.size()) < 0) return;
            }
        }
    }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    int toAdapter[2] = {-1, -1};
    int fromAdapter[2] = {-1, -1};
    std::string dir;
    std::vector<std::string> received;
};

const std::string RUN_FILE =
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"S.1\";\n"
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - bm O-O-O; id \"S.2\";\n"
    "4k3/8/8/8/8/8/8/4K3 w K - bm Kd2; id \"S.wrong\";\n"
    "8/8/8/6k1/8/8/8/4K1N1 w - - bm Nf3+; id \"S.3\";\n"
    "4k3/8/8/8/8/8/8/R3K3 w - - bm Ra8+; id \"S.4\";\n"
    "7k/5Q2/6K1/8/8/8/8/8 b - - bm Kh7; id \"S.5\";\n";

TEST_F(SolveRunTest, ScoresEachAnswerAndCountsOnTheWay) {
    const std::string path = Write("run.epd", RUN_FILE);
    SearchSeconds = 2.5f;
    ThinkingShown = true; // as after "post"
    const std::vector<Answer> answers = {
        // Thinking first; a line after the move is shown with it.
        {"", "9 +500 100 12345 Qg6\nmove g3g6\ntelluser late line\n"},
        // O-O played where O-O-O is wanted.
        {"", "move e1g1\n"},
        {"", "move g1f3\n"},
        // A move the board does not have is dropped.
        {"", "move a1b8\n"},
        // The game is over in the position: a result and no move.
        {"1/2-1/2 {Stalemate}\n", ""},
    };
    const std::string out = Run("solve " + path, answers);

    const std::vector<std::string> expected = {
        "\nMy move is : Qg6\ntelluser late line\n\nid: \"S.1\" : Correct:  <Qg6> Qg6\n"
        "Correct=1 Total=1\n",
        "id: \"S.2\" : Incorrect:  <O-O> O-O-O\nCorrect=1 Total=2\n",
        "Board is wrong!\n",
        "id: \"S.3\" : Correct:  <Nf3+> Nf3+\nCorrect=2 Total=3\n",
        "id: \"S.4\" : Incorrect:  <> Ra8+\nCorrect=2 Total=4\n",
        "id: \"S.5\" : Incorrect:  <> Kh7\nCorrect=2 Total=5\n",
        "\nTotal nodes = 12345\n",
    };
    size_t at = 0;
    for (const std::string& part : expected) {
        const size_t found = out.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << part << "\n" << out;
        at = found + part.size();
    }
    EXPECT_EQ(at, out.size()) << out.substr(at);
    EXPECT_NE(out.find("\n\"S.1\" : Best move = Qg6\n"), std::string::npos);
    EXPECT_NE(out.find("\nSolve position:\n\t2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - "
                       "- bm Qg6; id "
                       "\"S.1\";\n\n"),
              std::string::npos);
    // Every adapter line other than the move is shown with an empty line after it.
    EXPECT_NE(out.find("9 +500 100 12345 Qg6\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("telluser late line\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1/2-1/2 {Stalemate}\n\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(received.begin(), received.end(), "post"), 0) << "already on";

    // Each sent position is the board as set up, then the time and "go";
    // the implausible one is not sent at all.
    std::vector<std::string> setboards;
    for (size_t i = 0; i < received.size(); ++i) {
        if (received[i].rfind("setboard ", 0) != 0) continue;
        setboards.push_back(received[i]);
        ASSERT_LT(i + 2, received.size());
        EXPECT_EQ(received[i - 1].rfind("ping solve-", 0), 0u) << received[i - 1];
        EXPECT_EQ(received[i + 1], "st 3");
        EXPECT_EQ(received[i + 2], "go");
    }
    const std::vector<std::string> sent = {
        "setboard 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
        "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
        "setboard 8/8/8/6k1/8/8/8/4K1N1 w - -",
        "setboard 4k3/8/8/8/8/8/8/R3K3 w - -",
        "setboard 7k/5Q2/6K1/8/8/8/8/8 b - -",
    };
    EXPECT_EQ(setboards, sent);

    // The front end follows the adapter: it was last asked to move for Black.
    EXPECT_EQ(ComputerSide, BLACK);
    EXPECT_EQ(BoardFieldsNow(), "7k/5Q2/6K1/8/8/8/8/8 b - -");
}

// Without "post" the run asks for the thinking output itself, for the
// nodes, and shows none of it; a search's count is its last line's, and one
// for an earlier position is not counted again.
TEST_F(SolveRunTest, NodesAreCountedFromThinkingNotShown) {
    const std::string path = Write("run.epd", "8/8/8/6k1/8/8/8/4K1N1 w - - bm Nf3+; id \"a\";\n"
                                              "4k3/8/8/8/8/8/8/R3K3 w - - bm Ra8+; id \"b\";\n");
    const std::vector<Answer> answers = {
        {"", "1 +20 0 300 Nf3\n2 +20 1 700 Nf3\nmove g1f3\n3 +20 2 900 (Kg4) Kf5\n"},
        {"", "1 +500 0 40 Ra8+\nmove a1a8\n"},
    };
    const std::string out = Run("solve " + path, answers);
    EXPECT_NE(out.find("Correct=2 Total=2\n\nTotal nodes = 740\n"), std::string::npos) << out;
    for (const char* thinking : {"300", "700", "900", "Kf5", " 40 "})
        EXPECT_EQ(out.find(thinking), std::string::npos) << thinking << "\n" << out;
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received.front(), "post");
    EXPECT_EQ(received.back(), "nopost");
}

TEST_F(SolveRunTest, UnreadableFileGivesOnlyTheTotal) {
    const std::string out = Run("solveepd " + dir + "/none.epd", {});
    EXPECT_EQ(out, "Error opening file " + dir + "/none.epd\n\nTotal nodes = 0\n");
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(ComputerSide, BLACK);
}

// A run reads the file it is given, not one "epdload" left open.
TEST_F(SolveRunTest, RunReadsTheNamedFile) {
    const std::string other = Write("other.epd", RUN_FILE);
    const std::string path =
        Write("one.epd", "8/8/8/6k1/8/8/8/4K1N1 w - - bm Nf3+; id \"only\";\n");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadEpdPosition(other.c_str()));
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    const std::string out = Run("solve " + path, {{"", "move g1f3\n"}});
    EXPECT_NE(
        out.find("id: \"only\" : Correct:  <Nf3+> Nf3+\nCorrect=1 Total=1\n\nTotal nodes = 0\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(out.find("S.1"), std::string::npos) << out;
}

} // namespace
