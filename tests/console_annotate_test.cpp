// Game annotation as a user meets it in the built program: "annotate IN OUT"
// from a script or at the console. Every game comes out (a set-up one too)
// with an evaluation after each move, read back here with the adapter's own
// PGN reader and checked by pgn-extract; a hanging queen is marked a blunder
// with the capture as the better line, a sound game gets no mark; failures
// are reported as book making reports them and leave no half-written file,
// and the game at the console goes on as it was. The searches are shallow
// (a small depth) so that the runs take a moment.
#include "tests/support/child_process.h"
#include "tests/support/console_driver.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "adapter/pgn_reader.h"

namespace {

using adapter::PgnReader;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

constexpr int RUN_MS = 120000;
const char* const INI = "Log = false\n[Engine]\n";
const std::string OLD_OUTPUT = "an old file\n";

// Four games: an opening without a mistake; a set-up ending with a
// comment; Black hanging the queen to the knight and White missing the
// capture; White giving the queen for a pawn.
const std::string SOUND = "[Event \"sound\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n";
const std::string SET_UP = "[Event \"set-up\"]\n[SetUp \"1\"]\n"
                           "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 40\"]\n[Result \"*\"]\n\n"
                           "40. Kd2 {the king first} Kd7 41. Ke3 *\n\n";
const std::string HANGING =
    "[Event \"hanging\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Qg5 3. d4 *\n\n";
const std::string GIVEN = "[Event \"given\"]\n[Result \"0-1\"]\n\n"
                          "1. e4 e5 2. Qh5 Nc6 3. Qxf7+ Kxf7 0-1\n\n";

// A run of `quarnchess -q` with the lines as its whole input, in the
// scratch directory (its data directory too).
struct ScriptRun {
    int status = -1;
    std::string output; // standard output and error
};

ScriptRun run_script(const ScratchDir& s, const std::string& lines,
                     const std::vector<std::string>& options = {}) {
    write_file(s.path("viduruveda.ini"), INI);
    ScriptRun run;
    std::vector<std::string> command{QUARN_BINARY, "-q"};
    command.insert(command.end(), options.begin(), options.end());
    run.status = test_support::run_command(command, lines, run.output, RUN_MS,
                                           {"DIDEVIDADI_RIRERADIDO=" + s.dir}, s.dir);
    return run;
}

// The lines run with an engine.sh of the given shell lines behind the
// program.
ScriptRun run_with_engine(const ScratchDir& s, const std::string& script,
                          const std::string& lines) {
    write_file(s.path("engine.sh"), "#!/bin/sh\n" + script);
    if (chmod(s.path("engine.sh").c_str(), 0755) != 0) return ScriptRun{};
    return run_script(s, lines, {"--engine=" + s.path("engine.sh")});
}

struct Move {
    std::string san;
    std::vector<std::string> comments;
};

struct Game {
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::string> first_comments; // before the first move
    std::vector<Move> moves;
};

struct Listened {
    Game game;
    std::vector<std::pair<int, std::string>> comments;
};

void on_tag(void* context, const char* name, const char* value) {
    static_cast<Listened*>(context)->game.tags.emplace_back(name, value);
}

// A comment's line breaks are blanks: the writer breaks long lines.
void on_comment(void* context, int moves_before, const char* text, int length, bool first) {
    auto& comments = static_cast<Listened*>(context)->comments;
    if (first) comments.emplace_back(moves_before, "");
    for (int i = 0; i < length; i++)
        comments.back().second.push_back(text[i] == '\n' ? ' ' : text[i]);
}

// The games of a PGN file as the adapter's reader sees them; a reading
// error fails the test.
std::vector<Game> read_games(const std::string& path) {
    std::vector<Game> games;
    PgnReader* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    if (!pgn_open(*reader, path.c_str())) {
        ADD_FAILURE() << reader->error;
        std::free(reader);
        return games;
    }
    for (;;) {
        Listened heard;
        reader->listeners = adapter::PgnListeners{&heard, on_tag, on_comment};
        const int step = pgn_next_game(*reader);
        if (step != adapter::PGN_ITEM) {
            EXPECT_EQ(step, adapter::PGN_END) << reader->error;
            break;
        }
        char move[adapter::PGN_STRING_SIZE];
        int got;
        while ((got = pgn_next_move(*reader, move, sizeof move)) == adapter::PGN_ITEM)
            heard.game.moves.push_back(Move{move, {}});
        EXPECT_EQ(got, adapter::PGN_END) << reader->error;
        for (const auto& [after, text] : heard.comments) {
            if (after == 0)
                heard.game.first_comments.push_back(text);
            else
                heard.game.moves[std::size_t(after - 1)].comments.push_back(text);
        }
        games.push_back(heard.game);
        if (got != adapter::PGN_END) break;
    }
    pgn_finish(*reader);
    std::free(reader);
    return games;
}

std::string tag(const Game& game, const std::string& name) {
    for (const auto& [n, v] : game.tags)
        if (n == name) return v;
    return "";
}

// The move's evaluation in pawns, White's view (a mate as +-100): the one
// "[%eval ...]" among its comments; false when there is not exactly one.
bool eval_of(const Move& move, double* pawns) {
    int found = 0;
    for (const std::string& comment : move.comments) {
        const std::size_t at = comment.find("[%eval ");
        if (at == std::string::npos) continue;
        found++;
        const std::string value = comment.substr(at + 7, comment.find(']', at) - at - 7);
        if (value[0] == '#')
            *pawns = value[1] == '-' ? -100.0 : 100.0;
        else
            *pawns = std::atof(value.c_str());
    }
    return found == 1;
}

std::vector<std::string> sans(const Game& game) {
    std::vector<std::string> moves;
    for (const Move& m : game.moves)
        moves.push_back(m.san);
    return moves;
}

// The output's text with every line break a blank, game by game.
std::vector<std::string> game_texts(const std::string& pgn) {
    std::string flat = pgn;
    for (char& c : flat)
        if (c == '\n') c = ' ';
    std::vector<std::string> texts;
    for (std::size_t at = flat.find("[Event "); at != std::string::npos;) {
        const std::size_t next = flat.find("[Event ", at + 1);
        texts.push_back(flat.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return texts;
}

std::string pgn_extract() {
    for (const char* place : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
        if (access(place, X_OK) == 0) return place;
    return "";
}

// The moves of every game as pgn-extract reads them, without comments,
// variations, NAGs and tags.
std::string extracted_moves(const std::string& path) {
    std::string output;
    EXPECT_EQ(test_support::run_command({pgn_extract(), "-s", "--nocomments", "--novars",
                                         "--nonags", "--notags", "-w", "1000", path},
                                        "", output, 60000),
              0)
        << output;
    return output;
}

TEST(AnnotateScript, EveryGameComesOutWithAnEvaluationAfterEachMove) {
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), SOUND + SET_UP + HANGING + GIVEN);
    const ScriptRun run = run_script(s, "depth 4\nannotate games.pgn out.pgn\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("game 4 of 4, move 3\n4 games annotated into out.pgn\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(s.files(), (std::vector<std::string>{"games.pgn", "out.pgn", "viduruveda.ini"}));

    const std::vector<Game> in = read_games(s.path("games.pgn"));
    const std::vector<Game> out = read_games(s.path("out.pgn"));
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t g = 0; g < out.size(); g++) {
        EXPECT_EQ(tag(out[g], "Event"), tag(in[g], "Event"));
        EXPECT_EQ(tag(out[g], "Annotator"), "Quarn Chess");
        EXPECT_EQ(sans(out[g]), sans(in[g]));
        // The summary comes before the first move.
        ASSERT_EQ(out[g].first_comments.size(), 1u) << g;
        EXPECT_NE(out[g].first_comments[0].find("White: average centipawn loss "),
                  std::string::npos);
        EXPECT_NE(out[g].first_comments[0].find("Black: average centipawn loss "),
                  std::string::npos);
        for (const Move& move : out[g].moves) {
            double pawns = 0.0;
            EXPECT_TRUE(eval_of(move, &pawns)) << tag(out[g], "Event") << " " << move.san;
        }
    }
    // The set-up game keeps its position and its comment, before the evaluation.
    EXPECT_EQ(tag(out[1], "FEN"), "4k3/8/8/8/8/8/4P3/4K3 w - - 0 40");
    ASSERT_EQ(out[1].moves[0].comments.size(), 2u);
    EXPECT_EQ(out[1].moves[0].comments[0], " the king first ");

    // The evaluations follow the side that stands better: White after the
    // queen is hung to its knight, Black after taking White's queen.
    double pawns = 0.0;
    ASSERT_TRUE(eval_of(out[2].moves[3], &pawns));
    EXPECT_GT(pawns, 3.0) << "after 2... Qg5";
    ASSERT_TRUE(eval_of(out[3].moves[5], &pawns));
    EXPECT_LT(pawns, -3.0) << "after 3... Kxf7";

    // Another reader sees the same games with the same moves.
    ASSERT_FALSE(pgn_extract().empty()) << "pgn-extract missing; install it with\n"
                                           "  apt-get install --no-install-recommends pgn-extract";
    EXPECT_EQ(extracted_moves(s.path("out.pgn")), extracted_moves(s.path("games.pgn")));
}

TEST(AnnotateScript, AHangingQueenIsABlunderAndTheCaptureTheBetterLine) {
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), SOUND + HANGING + GIVEN);
    const ScriptRun run = run_script(s, "depth 4\nannotate games.pgn out.pgn\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> texts = game_texts(read_file(s.path("out.pgn")));
    ASSERT_EQ(texts.size(), 3u);
    // No move of the sound game is marked.
    EXPECT_EQ(texts[0].find('$'), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("0 inaccuracies, 0 mistakes, 0 blunders, accuracy 100 %. Black: "
                            "average centipawn loss "),
              std::string::npos)
        << texts[0];
    // Hanging the queen, then missing it: each a blunder, the second shown
    // the capture.
    EXPECT_NE(texts[1].find("2... Qg5 $4 {"), std::string::npos) << texts[1];
    const std::size_t missed = texts[1].find("3. d4 $4 { [%eval ");
    ASSERT_NE(missed, std::string::npos) << texts[1];
    EXPECT_EQ(texts[1].find("( 3. Nxg5 { [%eval ", missed), texts[1].find('(', missed)) << texts[1];
    EXPECT_NE(texts[1].find("White: average centipawn loss "), std::string::npos);
    EXPECT_NE(texts[1].find("1 blunder, accuracy "), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("worst move 3. d4. Black: "), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("worst move 2... Qg5."), std::string::npos) << texts[1];
    // Each mark in words, with the better move.
    EXPECT_NE(texts[1].find("3. d4 $4 { [%eval "), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("} { Blunder. Nxg5 was best. } ( 3. Nxg5 "), std::string::npos)
        << texts[1];
    EXPECT_NE(texts[2].find("White lost the game with 3. Qxf7+."), std::string::npos) << texts[2];
    EXPECT_NE(texts[2].find("3. Qxf7+ $4 {"), std::string::npos) << texts[2];
    EXPECT_EQ(texts[2].find("Kxf7 $"), std::string::npos) << texts[2];
}

struct FailureCase {
    const char* name;
    const char* input;  // the games file's text; nullptr: no file
    const char* output; // the output's path
    const char* message;
    int games_written; // -1: the output is left as it was
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class AnnotateFailure : public ::testing::TestWithParam<FailureCase> {};

// Each run ends as a script ends, and the output holds the games before
// the failure or is left as it was.
TEST_P(AnnotateFailure, IsReportedAndLeavesNoHalfWrittenFile) {
    const FailureCase& c = GetParam();
    ScratchDir s{"annotate"};
    if (c.input != nullptr) write_file(s.path("games.pgn"), c.input);
    write_file(s.path("out.pgn"), OLD_OUTPUT);
    write_file(s.path("viduruveda.ini"), INI);
    mkdir(s.path("dir.pgn").c_str(), 0755);
    mkfifo(s.path("fifo.pgn").c_str(), 0644);
    symlink("out.pgn", s.path("link.pgn").c_str());
    const std::vector<std::string> before = s.files();
    const ScriptRun run =
        run_script(s, std::string("depth 2\nannotate games.pgn ") + c.output + "\nping 9\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(std::string(c.message) + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pong 9"), std::string::npos) << "the script went on";
    EXPECT_EQ(s.files(), before) << "no temporary file is left";
    struct stat info {};
    EXPECT_TRUE(lstat(s.path("fifo.pgn").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(lstat(s.path("link.pgn").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
    if (c.games_written < 0) {
        EXPECT_EQ(read_file(s.path("out.pgn")), OLD_OUTPUT);
        EXPECT_EQ(run.output.find("annotated into"), std::string::npos);
    } else {
        EXPECT_EQ(read_games(s.path("out.pgn")).size(), std::size_t(c.games_written));
        EXPECT_NE(run.output.find(std::to_string(c.games_written) + " game"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotateFailure,
    ::testing::Values(
        FailureCase{"MissingInput", nullptr, "out.pgn",
                    "pgn_open(): can't open file \"games.pgn\": No such file or directory", -1},
        FailureCase{"OutputInAMissingDirectory", "1. e4 *\n", "nowhere/out.pgn",
                    "annotate(): can't open file \"nowhere/out.pgn\" for writing: No such file "
                    "or directory",
                    -1},
        FailureCase{"OutputIsADirectory", "1. e4 *\n", "dir.pgn",
                    "annotate(): rename(): Is a directory", -1},
        FailureCase{"OutputIsAFifo", "1. e4 *\n", "fifo.pgn",
                    "annotate(): \"fifo.pgn\" is not a regular file: not replaced", -1},
        FailureCase{"OutputIsALink", "1. e4 *\n", "link.pgn",
                    "annotate(): \"link.pgn\" is not a regular file: not replaced", -1},
        FailureCase{"NoGame", "\n", "out.pgn", "annotate(): no game in \"games.pgn\"", -1},
        FailureCase{"IllegalMoveAfterAGame", "1. e4 e5 *\n\n[Event \"bad\"]\n1. e4 e5 2. Ke3 *\n",
                    "out.pgn", "annotate(): illegal move \"Ke3\" at line 4, column 12", 1},
        FailureCase{"SyntaxErrorAfterTwoGames", "1. d4 *\n1. e4 *\n1. c4 {open\n", "out.pgn",
                    "pgn_skip_blanks(): EOF in comment at line 4, column 0", 2},
        FailureCase{"ErrorInTheFirstGame", "1. e4 e5 2. Ke3 *\n", "out.pgn",
                    "annotate(): illegal move \"Ke3\" at line 1, column 12", -1},
        // A set-up position whose rights name a king off its home square
        // cannot castle in standard chess.
        FailureCase{"CastlingOffTheHomeSquareWithoutChess960",
                    "1. e4 *\n\n[FEN \"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1\"]\n1. O-O-O *\n",
                    "out.pgn", "annotate(): illegal move \"O-O-O\" at line 4, column 3", 1},
        FailureCase{"SecondsOutOfRange", "1. e4 *\n", "out.pgn 100000",
                    "annotate(): bad seconds, engines or game after \"games.pgn\"", -1}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A Chess960 game is followed in Chess960 mode, its castling written as
// SAN writes it; a game of a variant the program does not play is refused
// in one line and the next one annotated.
TEST(AnnotateScript, AChess960GameIsFollowedAndAnotherVariantRefused) {
    ScratchDir s{"annotate"};
    const std::string chess960 = "[Event \"frc\"]\n[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
                                 "[FEN \"4k1r1/pppppppp/8/8/8/8/PPPPPPPP/4KR2 w Fg - 0 1\"]\n"
                                 "\n1. O-O O-O 2. d4 d5 *\n\n";
    const std::string other = "[Event \"zh\"]\n[Variant \"crazyhouse\"]\n\n1. e4 e5 *\n\n";
    write_file(s.path("games.pgn"), chess960 + other + SOUND);
    const ScriptRun run = run_script(s, "depth 3\nannotate games.pgn out.pgn\nping 5\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("annotate(): the game at line 8 is of the variant \"crazyhouse\": "
                              "not annotated\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("2 games annotated into out.pgn\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pong 5"), std::string::npos) << run.output;
    const std::vector<Game> out = read_games(s.path("out.pgn"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(sans(out[0]), (std::vector<std::string>{"O-O", "O-O", "d4", "d5"}));
    EXPECT_EQ(tag(out[1], "Event"), "sound");
    EXPECT_EQ(s.files(), (std::vector<std::string>{"games.pgn", "out.pgn", "viduruveda.ini"}));
}

// Marked moves in a player's words, and the mate count of a variation one
// move nearer after its first move.
TEST(AnnotateScript, AMissedMateIsSaidInWordsWithTheMateOfTheLine) {
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), "[Event \"stalemate\"]\n[FEN \"7k/8/6K1/8/8/8/8/5Q2 w - - 0 "
                                    "1\"]\n[Result \"1/2-1/2\"]\n\n1. Qf7 1/2-1/2\n\n");
    const ScriptRun run = run_script(s, "depth 3\nannotate games.pgn out.pgn\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> texts = game_texts(read_file(s.path("out.pgn")));
    ASSERT_EQ(texts.size(), 1u);
    const std::size_t at = texts[0].find("1. Qf7 $4 { [%eval 0.00] } { Missed a mate in 1. ");
    ASSERT_NE(at, std::string::npos) << texts[0];
    const std::size_t line = texts[0].find("( 1. Q", at);
    ASSERT_NE(line, std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("# { [%eval #0] } )", line), texts[0].find(' ', line + 6) - 1)
        << texts[0];
}

// A move that lets the opponent return once to an earlier position is not a
// draw: the position comes only a second time.
TEST(AnnotateScript, AFirstRepetitionIsNoDraw) {
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), "[Event \"again\"]\n[FEN \"4k1n1/8/8/8/8/8/8/1N1QK3 w - - 0 "
                                    "1\"]\n[Result \"*\"]\n\n1. Nc3 Nf6 2. Nb1 Ng8 3. Nc3 *\n\n");
    const ScriptRun run = run_script(s, "depth 4\nannotate games.pgn out.pgn\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Game> out = read_games(s.path("out.pgn"));
    ASSERT_EQ(out.size(), 1u);
    for (const Move& move : out[0].moves) {
        double pawns = 0.0;
        ASSERT_TRUE(eval_of(move, &pawns)) << move.san;
        EXPECT_GT(pawns, 5.0) << "after " << move.san;
    }
    EXPECT_EQ(read_file(s.path("out.pgn")).find('$'), std::string::npos);
}

// A FIFO as the input is read once; several engines write the same games
// as one engine at the same depth, in the same order, counted as one run.
TEST(AnnotateScript, AFifoIsReadOnceAndSeveralEnginesWriteWhatOneWrites) {
    ScratchDir s{"annotate"};
    const std::string games = SOUND + HANGING + GIVEN + SET_UP + HANGING;
    write_file(s.path("games.pgn"), games);
    ASSERT_EQ(mkfifo(s.path("in.fifo").c_str(), 0644), 0);
    std::thread writer([&] { write_file(s.path("in.fifo"), games); });
    const ScriptRun one = run_script(s, "depth 4\nannotate in.fifo one.pgn\n");
    writer.join();
    EXPECT_EQ(one.status, 0) << one.output;
    EXPECT_NE(one.output.find("5 games annotated into one.pgn\n"), std::string::npos) << one.output;
    const ScriptRun three = run_script(s, "depth 4\nannotate games.pgn three.pgn 0 3\n");
    EXPECT_EQ(three.status, 0) << three.output;
    EXPECT_NE(three.output.find("game 5 of 5, move 3\n5 games annotated into three.pgn\n"),
              std::string::npos)
        << three.output;
    EXPECT_EQ(read_file(s.path("three.pgn")), read_file(s.path("one.pgn")));
    EXPECT_EQ(s.files(), (std::vector<std::string>{"games.pgn", "in.fifo", "one.pgn", "three.pgn",
                                                   "viduruveda.ini"}));
}

// Workers annotate with the engine the run was given on its command line:
// each one starts it (here a wrapper that counts its starts) as the main
// process does.
TEST(AnnotateScript, SeveralEnginesAreTheEngineTheRunWasGiven) {
    const char* const stockfish = "/usr/games/stockfish";
    if (access(stockfish, X_OK) != 0) GTEST_SKIP() << "needs " << stockfish;
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), SOUND + HANGING);
    const ScriptRun run =
        run_with_engine(s, "echo started >> '" + s.path("starts") + "'\nexec " + stockfish + "\n",
                        "depth 2\nannotate games.pgn out.pgn 0 2\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 games annotated into out.pgn\n"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(s.path("starts")), "started\nstarted\nstarted\n"); // main and two workers
    const std::vector<Game> out = read_games(s.path("out.pgn"));
    ASSERT_EQ(out.size(), 2u);
    // The engine that judged is named beside the program.
    for (const Game& game : out) {
        EXPECT_EQ(tag(game, "Annotator").find("Quarn Chess (Stockfish"), 0u)
            << tag(game, "Annotator");
        std::string said = " ";
        said += tag(game, "Annotator");
        said += ", depth 2.";
        EXPECT_EQ(game.first_comments[0].find(said), 0u) << game.first_comments[0];
    }
}

// The built-in engine under a name of the user's is still the built-in
// engine: named alone, and graded on its own scale, so the annotation is
// the default one but for the name.
TEST(AnnotateScript, ARenamedBuiltInEngineAnnotatesAsBefore) {
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), HANGING + GIVEN);
    const ScriptRun plain = run_script(s, "depth 3\nannotate games.pgn plain.pgn\n");
    ASSERT_EQ(plain.status, 0) << plain.output;
    write_file(s.path("viduruveda.ini"), "Log = false\nEngineName = Club Friend\n[Engine]\n");
    std::string output;
    ASSERT_EQ(test_support::run_command({QUARN_BINARY, "-q"},
                                        "depth 3\nannotate games.pgn named.pgn\n", output, RUN_MS,
                                        {"DIDEVIDADI_RIRERADIDO=" + s.dir}, s.dir),
              0)
        << output;
    std::string named = read_file(s.path("named.pgn"));
    const std::string name = "Club Friend"; // as long as the default: lines break alike
    int renamed = 0;
    for (std::size_t at = named.find(name); at != std::string::npos; at = named.find(name, at)) {
        named.replace(at, name.size(), "Quarn Chess");
        renamed++;
    }
    EXPECT_EQ(renamed, 4); // the tag and the summary of each game
    EXPECT_EQ(named, read_file(s.path("plain.pgn")));
}

// What the engine is told: analysis mode; Chess960 for the game that needs
// it and no other; the time asked for; and a move to judge again in one
// search with the best move, as its two lines, for twice the time.
TEST(AnnotateScript, TheEngineIsToldWhatTheJudgingNeeds) {
    const char* const stockfish = "/usr/games/stockfish";
    if (access(stockfish, X_OK) != 0) GTEST_SKIP() << "needs " << stockfish;
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), "[Event \"frc\"]\n[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
                                    "[FEN \"4k1r1/pppppppp/8/8/8/8/PPPPPPPP/4KR2 w Fg - 0 1\"]\n"
                                    "\n1. O-O O-O *\n\n" +
                                        HANGING);
    const ScriptRun run =
        run_with_engine(s, "tee -a '" + s.path("told") + "' | " + stockfish + "\n",
                        "annotate games.pgn out.pgn 0.05\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 games annotated into out.pgn\n"), std::string::npos) << run.output;
    const std::string told = read_file(s.path("told"));
    const auto at = [&](const std::string& line, std::size_t from = 0) {
        return told.find(line, from);
    };
    const std::size_t chess960 = at("setoption name UCI_Chess960 value true\n");
    ASSERT_NE(chess960, std::string::npos) << told;
    const std::size_t standard = at("setoption name UCI_Chess960 value false\n", chess960);
    ASSERT_NE(standard, std::string::npos) << told;
    EXPECT_NE(at("setoption name UCI_AnalyseMode value true\n"), std::string::npos) << told;
    EXPECT_NE(at("go movetime 50\n"), std::string::npos) << told;
    const std::size_t lines = at("setoption name MultiPV value 2\n", standard);
    ASSERT_NE(lines, std::string::npos) << told;
    const std::size_t pair = at("go movetime 100 searchmoves ", lines);
    ASSERT_NE(pair, std::string::npos) << told;
    EXPECT_NE(at("setoption name MultiPV value 1\n", pair), std::string::npos) << told;
}

// The engines of a run share the threads one engine was given: the cores
// of the session, halved for two engines (here through a wrapper that
// keeps what each engine was told).
TEST(AnnotateScript, SeveralEnginesShareTheThreadsOfOne) {
    const char* const stockfish = "/usr/games/stockfish";
    if (access(stockfish, X_OK) != 0) GTEST_SKIP() << "needs " << stockfish;
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), SOUND + HANGING);
    const ScriptRun run =
        run_with_engine(s, "tee -a '" + s.path("told") + "' | " + stockfish + "\n",
                        "cores 4\ndepth 2\nannotate games.pgn out.pgn 0 2\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 games annotated into out.pgn\n"), std::string::npos) << run.output;
    const std::string told = read_file(s.path("told"));
    EXPECT_EQ(test_support::count_of(told, "setoption name Threads value 4\n"), 1u) << told;
    EXPECT_EQ(test_support::count_of(told, "setoption name Threads value 2\n"), 2u) << told;
    EXPECT_EQ(test_support::count_of(told, "setoption name Threads value "), 3u) << told;
}

// A time per position below a second, in the summary as it was searched.
TEST(AnnotateScript, ASubSecondTimeIsSearchedAndSaid) {
    ScratchDir s{"annotate"};
    write_file(s.path("games.pgn"), SOUND);
    const ScriptRun run = run_script(s, "annotate games.pgn out.pgn 0.05\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Game> out = read_games(s.path("out.pgn"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first_comments[0].find(" Quarn Chess, 0.05 s per move. White: "), 0u)
        << out[0].first_comments[0];
    // The workers get the time however small, as the one engine does.
    write_file(s.path("games.pgn"), SOUND + HANGING);
    const ScriptRun tiny = run_script(s, "annotate games.pgn out.pgn 0.00005 2\n");
    EXPECT_EQ(tiny.status, 0) << tiny.output;
    EXPECT_NE(tiny.output.find("2 games annotated into out.pgn\n"), std::string::npos)
        << tiny.output;
    EXPECT_EQ(s.files(), (std::vector<std::string>{"games.pgn", "out.pgn", "viduruveda.ini"}));
    for (const Game& game : read_games(s.path("out.pgn")))
        EXPECT_EQ(game.first_comments[0].find(" Quarn Chess, 5e-05 s per move. "), 0u)
            << game.first_comments[0];
}

// SIGTERM and SIGHUP in the middle of a run, on one engine or on several:
// the old output stays, and no temporary file is left once the workers
// have noticed.
TEST(AnnotateScript, AnEndingSignalLeavesTheOldOutputAndNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        for (const char* engines : {"", " 1 2"}) {
            ScratchDir s{"annotate"};
            SCOPED_TRACE(std::to_string(signal) + engines);
            write_file(s.path("games.pgn"), SOUND + HANGING + GIVEN);
            write_file(s.path("out.pgn"), OLD_OUTPUT);
            write_file(s.path("viduruveda.ini"), INI);
            test_support::ChildProcess child;
            ASSERT_TRUE(test_support::start_child(child, {QUARN_BINARY, "-q"}, true,
                                                  {"DIDEVIDADI_RIRERADIDO=" + s.dir}, s.dir));
            test_support::send_line(child, std::string("annotate games.pgn out.pgn 1") + engines);
            // Under way once a temporary file is there.
            bool started = false;
            for (int i = 0; i < 500 && !started; i++) {
                for (const std::string& name : s.files())
                    started = started || name.find(".tmp-") != std::string::npos;
                if (!started) usleep(10000);
            }
            ASSERT_TRUE(started);
            usleep(300000);
            kill(child.pid, signal);
            EXPECT_EQ(test_support::wait_exit(child, 10000), 128 + signal);
            std::vector<std::string> left;
            for (int i = 0; i < 500; i++) {
                left = s.files();
                if (left.size() == 3u) break;
                usleep(10000);
            }
            EXPECT_EQ(left, (std::vector<std::string>{"games.pgn", "out.pgn", "viduruveda.ini"}));
            EXPECT_EQ(read_file(s.path("out.pgn")), OLD_OUTPUT);
        }
    }
}

// The program at a pseudo-terminal in the scratch directory: what a person
// at the console types and sees.
struct Terminal {
    pid_t pid = -1;
    int master = -1;
    std::string seen;

    ~Terminal() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    bool Start(const ScratchDir& s) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const std::string slave = ptsname(master);
        const std::string data = "DIDEVIDADI_RIRERADIDO=" + s.dir;
        const std::string home = "HOME=" + s.dir;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            setsid();
            const int tty = open(slave.c_str(), O_RDWR); // the controlling terminal
            if (tty < 0 || chdir(s.dir.c_str()) != 0) _exit(126);
            for (int fd = 0; fd < 3; fd++)
                dup2(tty, fd);
            char* argv[] = {const_cast<char*>(QUARN_BINARY), const_cast<char*>("-q"), nullptr};
            char* envp[] = {const_cast<char*>(data.c_str()), const_cast<char*>(home.c_str()),
                            const_cast<char*>("TERM=dumb"), const_cast<char*>("INPUTRC=/dev/null"),
                            nullptr};
            execve(argv[0], argv, envp);
            _exit(127);
        }
        return true;
    }

    void Type(const std::string& text) {
        if (write(master, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE();
    }

    // Reads until the text has been seen since the last match; what came
    // before it goes to *before when asked for.
    bool Expect(const std::string& text, int timeout_ms = RUN_MS, std::string* before = nullptr) {
        for (int waited = 0; waited < timeout_ms; waited += 10) {
            const std::size_t at = seen.find(text);
            if (at != std::string::npos) {
                if (before != nullptr) *before = seen.substr(0, at);
                seen.erase(0, at + text.size());
                return true;
            }
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 10) == 1) {
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) return false;
                seen.append(buffer, std::size_t(n));
            }
        }
        ADD_FAILURE() << "no \"" << text << "\" in:\n" << seen;
        return false;
    }
};

// Ctrl-C at the console stops the run after the game in hand (the games in
// hand, on several engines) and keeps the games done; the console goes on.
TEST(AnnotateConsole, CtrlCStopsAfterTheGameInHand) {
    for (const std::string& engines : {std::string(""), std::string(" 2")}) {
        SCOPED_TRACE(engines);
        ScratchDir s{"annotate"};
        write_file(s.path("viduruveda.ini"), INI);
        write_file(s.path("games.pgn"), SOUND + HANGING + GIVEN + SOUND);
        Terminal t;
        ASSERT_TRUE(t.Start(s));
        ASSERT_TRUE(t.Expect("White (1) : "));
        t.Type("annotate games.pgn out.pgn 0.5" + engines + "\r");
        // Each of the games in hand under way.
        ASSERT_TRUE(t.Expect(engines.empty() ? "game 1 of 4" : "game 2 of 4"));
        usleep(300000);
        t.Type("\003");
        ASSERT_TRUE(t.Expect("Stopping after the game in hand.\r\n"));
        // Every game in hand is finished: one on one engine; on two, both
        // started ones, and a third when a worker had already taken it up
        // (a slow build starts the second worker late).
        ASSERT_TRUE(t.Expect("annotate(): stopped after "));
        std::string count;
        ASSERT_TRUE(t.Expect(" of 4 games", RUN_MS, &count));
        const int kept = std::atoi(count.c_str());
        if (engines.empty())
            EXPECT_EQ(kept, 1);
        else
            EXPECT_TRUE(kept == 2 || kept == 3) << kept;
        ASSERT_TRUE(t.Expect(std::to_string(kept) + " game"));
        ASSERT_TRUE(t.Expect("annotated into out.pgn"));
        ASSERT_TRUE(t.Expect("White (1) : "));
        EXPECT_EQ(read_games(s.path("out.pgn")).size(), std::size_t(kept));
        EXPECT_EQ(s.files(), (std::vector<std::string>{"games.pgn", "out.pgn", "viduruveda.ini"}));
        t.Type("quit\r");
        int status = -1;
        waitpid(t.pid, &status, 0);
        t.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// At the console the game goes on from where it was, and the program plays
// on in it.
TEST(AnnotateConsole, TheGameGoesOnAsItWas) {
    test_support::ConsoleDriver console{RUN_MS};
    ASSERT_TRUE(console.Start({"-q"}, INI));
    write_file(console.dir + "/games.pgn", HANGING);
    ASSERT_TRUE(console.Expect("White (1) : "));
    console.Send("depth 3");
    console.Send("e4");
    ASSERT_TRUE(console.Expect("My move is : "));
    ASSERT_TRUE(console.Expect("White (2) : "));
    console.Send("show game");
    const std::string game = console.Until(" : ");
    console.Send("annotate games.pgn out.pgn");
    ASSERT_TRUE(console.Expect("1 game annotated into out.pgn\n"));
    ASSERT_TRUE(console.Expect("White (2) : "));
    console.Send("show game");
    EXPECT_EQ(console.Until(" : "), game);
    // No piece of Black's can stand in the knight's way after one move.
    console.Send("Nc3");
    ASSERT_TRUE(console.Expect("My move is : "));
    ASSERT_TRUE(console.Expect("White (3) : "));
    EXPECT_EQ(read_games(console.dir + "/out.pgn").size(), 1u);
    EXPECT_EQ(console.Quit(), 0);
}

} // namespace
