// An engine of the user's choice behind the adapter (EngineCommand): small
// fake engines written as shell scripts into the session directory start,
// fail to start, die, misbehave and ignore "quit", and the adapter reports
// each case, keeps the game, leaves no process behind and never hangs.

#include "tests/support/adapter_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test_support::AdapterSession;
using test_support::AdapterSessionOptions;

// A fake UCI engine: on_uci runs before "uciok" (id and option lines), on_go
// answers every "go", on_quit runs at "quit"; it writes its pid first.
std::string fake_engine(const std::string& on_uci, const std::string& on_go,
                        const std::string& on_quit = "exit 0") {
    // The script is one loop that matches each line it reads. on_uci lands between the id line and
    // "echo uciok", so it must be empty or end with its own semicolon; on_go and on_quit are
    // followed by ";;" and need none. The pid is written before the loop, so engine.pid exists
    // once "uci" has been answered. Lines that match no pattern, such as "setoption", get no
    // answer.
    return "echo $$ > engine.pid\n"
           "while read line; do\n"
           "  case \"$line\" in\n"
           "    uci) echo 'id name Fake Engine'; " +
           on_uci +
           " echo uciok;;\n"
           "    isready) echo readyok;;\n"
           "    go*) " +
           on_go +
           ";;\n"
           "    quit) " +
           on_quit +
           ";;\n"
           "  esac\n"
           "done\n";
}

// Legal only for Black after 1. e4, so a test that uses it has to play "e2e4" first.
const char* const LEGAL_REPLY = "echo 'info depth 1 score cp 5 pv e7e5'; echo 'bestmove e7e5'";

// The adapter's own settings stand above the "[Engine]" line, so a caller that adds one puts it in
// front of the text, as the UCI options test does with EngineName. With log false both log lines
// are left out.
AdapterSessionOptions with_engine(const std::string& script, bool log = true,
                                  const std::string& command = "sh fake.sh") {
    AdapterSessionOptions options;
    options.ini = std::string(log ? "Log = true\nLogFile = adapter.log\n" : "") +
                  "EngineCommand = " + command + "\n[Engine]\n";
    options.files = {{"fake.sh", script}};
    return options;
}

int engine_pid(const AdapterSession& session) {
    // atoi gives 0 for text without a number, so 0 stands for "no pid written" and process_gone
    // refuses it.
    return std::atoi(test_support::session_file(session, "engine.pid").c_str());
}

// The process is gone and reaped: a zombie would still take signal 0.
bool process_gone(int pid) {
    // The pid must be positive because kill with 0 or a negative number addresses process groups
    // instead of one process. Another error than ESRCH, such as a missing permission, would mean
    // that the process still exists.
    return pid > 0 && kill(pid, 0) == -1 && errno == ESRCH;
}

// The line must equal the text in full, so an answer with anything before or after it does not
// count.
bool saw_line(AdapterSession& session, const std::string& text, int timeout_ms = 10000) {
    return test_support::wait_for_line(
        session, [&](const std::string& line) { return line == text; }, timeout_ms);
}

// Looks for the text inside a log line, so whatever else stands on that line does not matter.
// Index 0 is a hit too, hence the comparison with >= 0.
bool log_has(const AdapterSession& session, const std::string& text, int timeout_ms = 5000) {
    return test_support::wait_for_log(
               session,
               [&](const std::string& line) { return line.find(text) != std::string::npos; },
               timeout_ms) >= 0;
}

// "memory asked", then "memory": whether the size in use is reported as held.
bool memory_answers(AdapterSession& session, int asked, int held) {
    // The first line sets the size and the second, without a number, asks for it, so the answer
    // shows what was kept after the engine's limits: 999 against a maximum of 64 must give 64.
    test_support::send_line(session, "memory " + std::to_string(asked));
    test_support::send_line(session, "memory");
    return saw_line(session, "Current HashSize is " + std::to_string(held) + " MB");
}

// Ends the adapter's input, which ends the session; its exit status.
int end_session(AdapterSession& session) {
    test_support::close_input(session);
    // The ten seconds must also cover the grace period and the kill of an engine that ignores
    // "quit".
    return test_support::wait_exit(session, 10000);
}

// The message is searched for inside the error output, so a row may give just its beginning: the
// unclosed quote row stops before the reason.
struct StartFault {
    const char* name;
    const char* command;
    std::string script;
    const char* message; // on standard error
};

TEST(ExternalEngine, AnEngineThatCannotStartOrAnswerIsNamedAndEndsTheProgramWithStatusOne) {
    // The rows fail at different stages: no such program, a command line with a quote left open,
    // an engine that exits before "uciok", and one that lives on in silence. Only the last writes
    // engine.pid, so only there is the process itself checked.
    const StartFault cases[] = {
        {"missing", "no-such-engine-here", "",
         "Cannot start engine \"no-such-engine-here\": No such file or directory\n"},
        {"unclosed quote", "'sh fake.sh", "", "Cannot start engine \"'sh fake.sh\": "},
        {"ends at once", "sh fake.sh", "echo 'id name Gone'; exit 3\n",
         "Engine \"sh fake.sh\" ended before answering \"uci\" (exit status 3)\n"},
        // Silent, and deaf to "quit" and SIGTERM: the bounded wait, then the kill.
        {"never answers", "sh fake.sh",
         "echo $$ > engine.pid\ntrap '' TERM\nwhile :; do read x; done\n",
         "Engine \"sh fake.sh\" did not answer \"uci\" within 10 seconds\n"},
    };
    for (const StartFault& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterSession session;
        AdapterSessionOptions options = with_engine(c.script, true, c.command);
        // Must be longer than the adapter's own wait of 10 seconds for "uci", or the harness would
        // give up before the last row's message is written.
        options.ready_timeout_ms = 20000;
        EXPECT_FALSE(test_support::start_session(session, options));
        EXPECT_EQ(test_support::wait_exit(session, 10000), 1);
        EXPECT_NE(test_support::session_file(session, "stderr.txt").find(c.message),
                  std::string::npos)
            << test_support::session_file(session, "stderr.txt");
        int pid = engine_pid(session);
        if (pid > 0) {
            EXPECT_TRUE(process_gone(pid));
        }
    }
}

TEST(ExternalEngine, PlaysItsMovesAndGetsTheOptionsAndLimitsOfStandardUci) {
    // Each line ends with a semicolon, as fake_engine needs for on_uci. The ranges matter below:
    // Hash stops at 64, Threads 4 lies within 1 to 8, and 1500 lies within the UCI_Elo range.
    const std::string options_lines =
        "echo 'option name Hash type spin default 16 min 1 max 64';"
        "echo 'option name Threads type spin default 1 min 1 max 8';"
        "echo 'option name UCI_LimitStrength type check default false';"
        "echo 'option name UCI_Elo type spin default 1350 min 1350 max 2850';"
        "echo 'option name Style type combo default Solid var Solid var Wild';";
    AdapterSession session;
    AdapterSessionOptions options = with_engine(fake_engine(options_lines, LEGAL_REPLY));
    // With this setting the name announced in "feature myname" is expected to be the one from the
    // engine's "id name" line.
    options.ini = "EngineName = <empty>\n" + options.ini;
    ASSERT_TRUE(test_support::start_session(session, options));
    test_support::send_line(session, "protover 2");
    std::vector<std::string> seen;
    // seen collects the lines read up to "feature done=1", so the features can then be checked in
    // any order.
    ASSERT_TRUE(test_support::wait_for_line(
        session, [](const std::string& l) { return l == "feature done=1"; }, 10000, &seen));
    auto has = [&](const std::string& text) {
        for (const std::string& line : seen)
            if (line == text) return true;
        return false;
    };
    EXPECT_TRUE(has("feature myname=\"Fake Engine\""));
    EXPECT_TRUE(has("feature memory=1"));
    EXPECT_TRUE(has("feature smp=1"));
    // The star marks the default choice of a combo and "///" parts the choices; a spin gives
    // default, minimum and maximum in that order.
    EXPECT_TRUE(has("feature option=\"Style -combo *Solid /// Wild\""));
    EXPECT_TRUE(has("feature option=\"UCI_Elo -spin 1350 1350 2850\""));

    test_support::send_line(session, "strength 1500");
    EXPECT_TRUE(saw_line(session, "Playing at a strength of 1500 Elo"));
    EXPECT_TRUE(memory_answers(session, 999, 64));
    test_support::send_line(session, "cores 4");
    // 40 moves in 5 minutes. "time" and "otim" count hundredths of a second, so 30000 and 29000
    // become 300000 and 290000 milliseconds. The engine answers as Black, so its own clock is sent
    // as btime and the opponent's as wtime; "sd 7" adds "depth 7".
    test_support::send_line(session, "level 40 5 0");
    test_support::send_line(session, "time 30000");
    test_support::send_line(session, "otim 29000");
    test_support::send_line(session, "sd 7");
    test_support::send_line(session, "e2e4");
    EXPECT_TRUE(saw_line(session, "move e7e5"));
    test_support::send_line(session, "new");
    // Two seconds for each move, which the engine must get as "movetime 2000" in milliseconds.
    test_support::send_line(session, "st 2");
    test_support::send_line(session, "e2e4");
    EXPECT_TRUE(saw_line(session, "move e7e5"));
    // Checked after both replies have come, when both "go" lines have been sent. The order of this
    // list does not matter, since each text is looked for on its own.
    for (const char* sent : {"> ENGINE setoption name UCI_Elo value 1500",
                             "> ENGINE setoption name UCI_LimitStrength value true",
                             "> ENGINE setoption name Hash value 64",
                             "> ENGINE setoption name Threads value 4", "> ENGINE go movetime 2000",
                             "> ENGINE go wtime 290000 btime 300000 movestogo 40 depth 7"}) {
        EXPECT_TRUE(log_has(session, sent)) << sent;
    }
    int pid = engine_pid(session);
    EXPECT_EQ(end_session(session), 0);
    EXPECT_TRUE(process_gone(pid));
}

TEST(ExternalEngine, StrengthIsRefusedPlainlyByAnEngineWithoutUciElo) {
    AdapterSession session;
    // The empty on_uci makes an engine that declares no options at all. The refusal repeats the
    // command, and the status 0 at the end shows that the session survived it.
    ASSERT_TRUE(test_support::start_session(session, with_engine(fake_engine("", LEGAL_REPLY))));
    test_support::send_line(session, "strength 1500");
    EXPECT_TRUE(saw_line(session,
                         "Error (the engine has no UCI_LimitStrength and UCI_Elo): strength 1500"));
    EXPECT_EQ(end_session(session), 0);
}

// Unlike the message of StartFault, the report must match the whole line.
struct GameFault {
    const char* name;
    std::string on_go;
    const char* report; // the line the front end gets
};

TEST(ExternalEngine, AnEngineThatDiesOrBreaksTheProtocolMidGameIsReportedAndTheGameGoesOn) {
    // The first two engines end by themselves. The other two keep running and are stopped by the
    // adapter; their "exit status 0" comes from fake_engine's default answer to "quit". The move
    // e2e4 is illegal because White has just played it and Black is to move.
    const GameFault cases[] = {
        {"killed", "kill -9 $$",
         "Engine \"sh fake.sh\" ended (killed by signal 9, Killed); the game so far is kept"},
        {"exits", "exit 4", "Engine \"sh fake.sh\" ended (exit status 4); the game so far is kept"},
        {"not a move", "echo 'bestmove zz99'",
         "Engine \"sh fake.sh\" sent a \"bestmove\" that is not a move and was stopped (exit "
         "status 0); the game so far is kept"},
        {"illegal move", "echo 'bestmove e2e4'",
         "Engine \"sh fake.sh\" played the illegal move e2e4 and was stopped (exit status 0); the "
         "game so far is kept"},
    };
    for (const GameFault& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterSession session;
        ASSERT_TRUE(test_support::start_session(session, with_engine(fake_engine("", c.on_go))));
        // Read before the fault, since an engine started later would write its own pid over this
        // one.
        int pid = engine_pid(session);
        test_support::send_line(session, "e2e4");
        EXPECT_TRUE(saw_line(session, c.report));
        EXPECT_TRUE(process_gone(pid)) << "reaped while the program runs on";
        // The adapter still serves the front end, and a new search has an answer.
        test_support::send_line(session, "ping 5");
        EXPECT_TRUE(saw_line(session, "pong 5"));
        // d2d4 is a move for White, so it can be played only if "undo" has taken e2e4 back, which
        // shows that the game was kept. It also asks for a new search after the fault, and "pong
        // 6" shows that the adapter does not hang on it.
        test_support::send_line(session, "undo");
        test_support::send_line(session, "d2d4");
        test_support::send_line(session, "ping 6");
        EXPECT_TRUE(saw_line(session, "pong 6"));
        EXPECT_TRUE(log_has(session, "VARLOCK MOVE d4"));
        EXPECT_EQ(end_session(session), 0);
    }
}

TEST(ExternalEngine, AnOverlongLineIsDroppedAndTheGameGoesOn) {
    // One line of 1048576 bytes, ended by the bare echo; the log must name that same length.
    const std::string flood = "head -c 1048576 /dev/zero | tr '\\\\0' x; echo;";
    AdapterSession session;
    // The flood comes once before "uciok" and again before the move, so both the start and the
    // search must get past it. The printf then writes 5000 times x without a line end, which glues
    // them to the front of the "info" line; the "bestmove" line after it is whole.
    ASSERT_TRUE(test_support::start_session(
        session,
        with_engine(fake_engine(flood, flood + " printf 'x%.0s' $(seq 5000); " + LEGAL_REPLY))));
    test_support::send_line(session, "e2e4");
    EXPECT_TRUE(saw_line(session, "move e7e5"));
    EXPECT_TRUE(log_has(session, "< ENGINE info string engine line of 1048576 bytes dropped"));
    EXPECT_EQ(end_session(session), 0);
}

TEST(ExternalEngine, AnEngineThatIgnoresQuitIsEndedAfterItsGracePeriod) {
    AdapterSession session;
    // The trap comes first, so SIGTERM is ignored before the engine answers anything. The sleep
    // lasts longer than end_session waits, so the engine cannot end by itself in time and the log
    // must name signal 9.
    ASSERT_TRUE(test_support::start_session(
        session, with_engine("trap '' TERM\n" + fake_engine("", LEGAL_REPLY, "sleep 60"))));
    int pid = engine_pid(session);
    EXPECT_EQ(end_session(session), 0);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_TRUE(log_has(session, "VARLOCK engine ended (killed by signal 9, Killed)"));
}

TEST(ExternalEngine, ItsStandardErrorGoesToTheLogOrNowhere) {
    const std::string script = fake_engine("echo 'engine-complaint' >&2;", LEGAL_REPLY);
    for (bool log : {true, false}) {
        SCOPED_TRACE(log ? "logging" : "no log");
        AdapterSession session;
        ASSERT_TRUE(test_support::start_session(session, with_engine(script, log)));
        test_support::send_line(session, "ping 1");
        EXPECT_TRUE(saw_line(session, "pong 1"));
        EXPECT_EQ(end_session(session), 0);
        // Whether the text is found is compared with log itself, so one check covers both runs:
        // present with logging, absent without.
        EXPECT_EQ(test_support::session_file(session, "adapter.log").find("engine-complaint") !=
                      std::string::npos,
                  log);
        // Standard output carries the protocol, where the front end would take the engine's
        // complaint for an answer.
        EXPECT_EQ(test_support::session_file(session, "stdout.txt").find("engine-complaint"),
                  std::string::npos);
        EXPECT_EQ(test_support::session_file(session, "stderr.txt").find("engine-complaint"),
                  std::string::npos);
    }
}

// The built-in engine: after "memory", which makes the engine declare its
// options again, each changed option is sent once, and the size reported is
// the one held to the engine's range.
TEST(ExternalEngine, MemoryKeepsOneRowPerOptionAndReportsTheSizeInUse) {
    AdapterSession session;
    ASSERT_TRUE(test_support::start_session(session));
    // Both ends of the range: 2 is raised to 4, and 99999 is lowered to 1024.
    EXPECT_TRUE(memory_answers(session, 2, 4));
    EXPECT_TRUE(memory_answers(session, 99999, 1024));
    test_support::send_line(session, "cores 2");
    // The pong shows that "cores 2" has been read before the input is closed.
    test_support::send_line(session, "ping 3");
    EXPECT_TRUE(saw_line(session, "pong 3"));
    EXPECT_EQ(end_session(session), 0);
    int threads = 0;
    // The log is read after the session has ended, so it is complete. Whole lines are counted, and
    // a second row for Threads would show up as a count of 2.
    for (const std::string& line : test_support::log_lines(session))
        if (line == "> ENGINE setoption name Threads value 2") threads++;
    EXPECT_EQ(threads, 1);
}

} // namespace
