// The console at a terminal: the real binary on a pseudo-terminal, typed at
// key by key as a person would, its output drawn on a small emulated screen.
// Where the program must not edit lines (no terminal, TERM=dumb, engine and
// UCI modes) the terminal keeps its own modes and sees no control sequences.
#include "tests/support/files.h"
#include "tests/support/pipe_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using test_support::Clock;

constexpr int REPLY_MS = 30000;
const char* const LEFT = "\033[D";
const char* const UP = "\033[A";
const char* const KILL_LINE = "\025"; // control-U

// Enough of a terminal for what a line editor sends: printable text, carriage
// return, line feed, backspace, tab and the cursor, erase, insert and delete
// sequences. The screen has no bottom: rows are kept as they scroll by.
struct Screen {
    std::vector<std::string> rows{""};
    size_t row = 0;
    size_t col = 0;
    std::string sequence; // an escape sequence not yet complete

    void Put(char c) {
        std::string& line = rows[row];
        if (line.size() <= col) line.resize(col, ' ');
        if (col < line.size())
            line[col] = c;
        else
            line.push_back(c);
        ++col;
    }

    void Control(const std::string& seq) {
        // seq is ESC [ parameters final, or ESC and one or two characters.
        if (seq.size() < 3 || seq[1] != '[') return;
        const char final = seq.back();
        const std::string params = seq.substr(2, seq.size() - 3);
        if (!params.empty() && params[0] == '?') return; // modes
        const int n = params.empty() ? 0 : std::atoi(params.c_str());
        const size_t count = n > 0 ? static_cast<size_t>(n) : 1;
        std::string& line = rows[row];
        switch (final) {
        case 'K':
            if (n == 0 && col < line.size()) line.resize(col);
            if (n == 1)
                line.replace(0, std::min(col + 1, line.size()), std::min(col + 1, line.size()),
                             ' ');
            if (n == 2) line.clear();
            break;
        case 'C': col += count; break;
        case 'D': col = col > count ? col - count : 0; break;
        case 'A': row = row > count ? row - count : 0; break;
        case 'B': MoveDown(count); break;
        case 'G': col = count - 1; break;
        case '@':
            if (col < line.size()) line.insert(col, count, ' ');
            break;
        case 'P':
            if (col < line.size()) line.erase(col, count);
            break;
        default: break; // colours and the like
        }
    }

    void MoveDown(size_t count) {
        row += count;
        while (rows.size() <= row)
            rows.emplace_back();
    }

    void Feed(const std::string& bytes) {
        for (char c : bytes) {
            if (!sequence.empty()) {
                sequence.push_back(c);
                const bool csi = sequence.size() >= 2 && sequence[1] == '[';
                const bool charset = sequence[1] == '(' || sequence[1] == ')';
                if ((csi && sequence.size() > 2 && c >= 0x40 && c <= 0x7e) || (!csi && !charset) ||
                    (charset && sequence.size() == 3)) {
                    Control(sequence);
                    sequence.clear();
                }
                continue;
            }
            switch (c) {
            case '\033': sequence = "\033"; break;
            case '\r': col = 0; break;
            case '\n': MoveDown(1); break;
            case '\b':
                if (col > 0) --col;
                break;
            case '\t': col = (col / 8 + 1) * 8; break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20) Put(c);
                break; // bell, padding
            }
        }
    }

    // The row with the cursor, without trailing blanks.
    std::string CursorRow() const {
        std::string line = rows[row];
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        return line;
    }
};

std::string MakeDir() {
    const std::string dir = test_support::make_scratch_dir("terminal");
    if (!dir.empty())
        test_support::write_file(dir + "/viduruveda.ini",
                                 "Log = true\nLogFile = adapter.log\n[Engine]\n");
    return dir;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

struct StartOptions {
    std::vector<std::string> args{"-q"};
    const char* term = "xterm"; // nullptr: TERM unset
    bool outputToPipe = false;  // standard output and error not the terminal
};

// The program on a pseudo-terminal in a scratch directory that is also its
// home and data directory.
struct Terminal {
    std::string dir;
    pid_t pid = -1;
    int master = -1;
    int slave = -1;  // kept open here to read the terminal's modes
    int output = -1; // the pipe standard output goes to, when it does
    std::string raw; // every byte the program wrote
    Screen screen;
    int status = -1;

    ~Terminal() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, slave, output})
            if (fd >= 0) close(fd);
        test_support::remove_tree(dir);
    }

    bool Start(const StartOptions& options = {}) {
        if (dir.empty()) dir = MakeDir();
        if (dir.empty()) return false;
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const std::string slaveName = ptsname(master);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 100;
        ioctl(master, TIOCSWINSZ, &size);
        int pipeEnds[2] = {-1, -1};
        if (options.outputToPipe && pipe(pipeEnds) != 0) return false;

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            for (const char* name : {"HOME=", "TERM=", "INPUTRC=", "DIDEVIDADI_RIRERADIDO="})
                if (entry.compare(0, std::strlen(name), name) == 0) goto skip;
            env.push_back(entry);
        skip:;
        }
        env.push_back("HOME=" + dir);
        env.push_back("INPUTRC=/dev/null"); // the editor's defaults, not this machine's
        env.push_back("DIDEVIDADI_RIRERADIDO=" + dir);
        if (options.term != nullptr) env.push_back(std::string("TERM=") + options.term);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv = {QUARN_BINARY};
        argv.insert(argv.end(), options.args.begin(), options.args.end());
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);

        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            setsid();
            const int tty = open(slaveName.c_str(), O_RDWR); // becomes the controlling terminal
            if (tty < 0) _exit(126);
            dup2(tty, 0);
            dup2(options.outputToPipe ? pipeEnds[1] : tty, 1);
            dup2(options.outputToPipe ? pipeEnds[1] : tty, 2);
            if (tty > 2) close(tty);
            if (options.outputToPipe) {
                close(pipeEnds[0]);
                close(pipeEnds[1]);
            }
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        if (options.outputToPipe) {
            close(pipeEnds[1]);
            output = pipeEnds[0];
        }
        return slave >= 0;
    }

    // Reads what the program wrote, waiting at most until the deadline.
    bool Pump(Clock::time_point deadline) {
        const int from = output >= 0 ? output : master;
        pollfd p{from, POLLIN, 0};
        const int r = poll(&p, 1, test_support::ms_left(deadline));
        if (r <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        }
        const std::string bytes(buffer, static_cast<size_t>(n));
        raw += bytes;
        screen.Feed(bytes);
        return true;
    }

    bool WaitFor(const std::function<bool()>& done, int timeout_ms = REPLY_MS) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            Pump(deadline);
        }
    }

    // What the program wrote, with the terminal's carriage return before
    // each line feed taken out again.
    std::string Output() const {
        std::string text;
        for (size_t i = 0; i < raw.size(); ++i)
            if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
                text.push_back(raw[i]);
        return text;
    }

    // Waits for text in what the program wrote, from byte from of Output() on.
    bool WaitForOutput(const std::string& text, size_t from = 0) {
        return WaitFor([&] { return Output().find(text, from) != std::string::npos; });
    }

    bool WaitForCursorRow(const std::string& text) {
        return WaitFor([&] { return screen.CursorRow() == text; });
    }

    bool ScreenHasRow(const std::string& text) const {
        for (const std::string& row : screen.rows)
            if (row.compare(0, text.size(), text) == 0 &&
                row.find_first_not_of(' ', text.size()) == std::string::npos)
                return true;
        return false;
    }

    void Type(const std::string& keys) { ASSERT_TRUE(test_support::write_all(master, keys)); }

    std::vector<std::string> AdapterReceived() const {
        std::vector<std::string> lines;
        const std::string mark = "< XBOARD ";
        for (const std::string& line : ReadLines(dir + "/adapter.log"))
            if (line.compare(0, mark.size(), mark) == 0) lines.push_back(line.substr(mark.size()));
        return lines;
    }

    bool AdapterGot(const std::string& line, size_t times = 1) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(REPLY_MS);
        while (Clock::now() < deadline) {
            size_t n = 0;
            for (const std::string& got : AdapterReceived())
                n += got == line;
            if (n >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits for the program to end; its status, or 128 + signal number.
    int WaitExit() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(REPLY_MS);
        while (Clock::now() < deadline) {
            int wstatus = 0;
            if (waitpid(pid, &wstatus, WNOHANG) == pid) {
                pid = -1;
                while (Pump(Clock::now() + std::chrono::milliseconds(50))) {
                }
                status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
                return status;
            }
            Pump(Clock::now() + std::chrono::milliseconds(20));
        }
        return -1;
    }

    // The line discipline's own editing and echo are on.
    bool TerminalCooked() const {
        termios modes{};
        if (tcgetattr(slave, &modes) != 0) return false;
        return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
    }
};

#if QUARN_LINE_EDITING

std::string Dump(const Screen& screen) {
    std::string text;
    for (const std::string& row : screen.rows)
        text += "|" + row + "|\n";
    return text;
}

// Eight squares, each a piece letter or a dot, one blank after each.
bool IsBoardRow(const std::string& row) {
    if (row.size() < 15) return false;
    for (size_t i = 0; i < row.size(); ++i)
        if ((i % 2 == 1) != (row[i] == ' ') || (i >= 15 && row[i] != ' ')) return false;
    return true;
}

// Started and shown its first prompt, with quick replies.
void StartPlaying(Terminal& t, const StartOptions& options = {}) {
    ASSERT_TRUE(t.Start(options));
    ASSERT_TRUE(t.WaitForCursorRow("White (1) :")) << t.raw;
    EXPECT_FALSE(t.TerminalCooked()) << "the editor reads key by key";
    t.Type("depth 1\r");
    ASSERT_TRUE(t.WaitForOutput("Search to a depth of 1\n"));
    ASSERT_TRUE(t.WaitForCursorRow("White (1) :")) << t.raw;
}

TEST(ConsoleTerminal, MoveTypedWithAnEditIsPlayedCorrected) {
    Terminal t;
    StartPlaying(t);
    // "N3", back over the 3, insert the f: Nf3.
    t.Type(std::string("N3") + LEFT + "f");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : Nf3"));
    t.Type("\r");
    ASSERT_TRUE(t.WaitForOutput("1. Nf3\n")) << t.raw;
    EXPECT_TRUE(t.AdapterGot("g1f3")); // the move as the console found it
    ASSERT_TRUE(t.WaitForOutput("My move is : "));
    ASSERT_TRUE(t.WaitForCursorRow("White (2) :"));
    EXPECT_TRUE(t.ScreenHasRow("White (1) : Nf3")) << "the line as entered stays on the screen";
}

TEST(ConsoleTerminal, UpArrowRecallsThePreviousCommand) {
    Terminal t;
    StartPlaying(t);
    t.Type("ping 7\r");
    ASSERT_TRUE(t.AdapterGot("ping 7"));
    ASSERT_TRUE(t.WaitForCursorRow("White (1) :"));
    t.Type(UP);
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : ping 7"));
    t.Type(UP); // and before it the depth
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : depth 1"));
    t.Type(std::string("\033[B") + "\r");
    EXPECT_TRUE(t.AdapterGot("ping 7", 2)) << t.raw;
}

TEST(ConsoleTerminal, TabCompletesCommandWordsAndFileNames) {
    Terminal t;
    ASSERT_TRUE(t.Start());
    { std::ofstream(t.dir + "/uniquename.pgn") << "\n"; }
    { std::ofstream(t.dir + "/e-file") << "\n"; }
    ASSERT_TRUE(t.WaitForCursorRow("White (1) :"));

    t.Type("pgns\t");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : pgnsave")) << t.screen.CursorRow();
    t.Type("uniq\t");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : pgnsave uniquename.pgn")) << t.screen.CursorRow();
    t.Type(KILL_LINE);
    ASSERT_TRUE(t.WaitForCursorRow("White (1) :"));

    // The book's file name comes after "book add"; help names commands.
    t.Type("book add uniq\t");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : book add uniquename.pgn")) << t.screen.CursorRow();
    t.Type(KILL_LINE);
    t.Type("help undo pgnl\t");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : help undo pgnload")) << t.screen.CursorRow();
    t.Type(KILL_LINE);

    // A move is no file name: "e" stays as it is, and so does the line.
    t.Type("e\tx");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : ex")) << t.screen.CursorRow();
    t.Type(KILL_LINE);
    t.Type("usage uniq\tx");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : usage uniqx")) << t.screen.CursorRow();
}

TEST(ConsoleTerminal, MoveArrivingWhileTypingLeavesTheLineIntact) {
    Terminal t;
    StartPlaying(t);
    // "Nf" is typed while the program thinks on its answer to e4.
    t.Type("e4\rNf");
    ASSERT_TRUE(t.WaitForOutput("My move is : ")) << t.raw;
    ASSERT_TRUE(t.WaitForCursorRow("White (2) : Nf")) << t.raw;
    for (const std::string& row : t.screen.rows)
        EXPECT_NE(row.compare(0, 2, "Nf"), 0) << "typed text left behind in the output: " << row;
    const std::string before = t.Output();
    t.Type("3\r");
    ASSERT_TRUE(t.WaitForOutput("2. Nf3\n", before.size())) << t.raw;
    EXPECT_TRUE(t.AdapterGot("g1f3")); // the move as the console found it
    // The two boards shown before it are whole: rows of eight squares.
    size_t boardRows = 0;
    for (const std::string& row : t.screen.rows) {
        if (row == "2. Nf3") break;
        boardRows += IsBoardRow(row);
    }
    EXPECT_EQ(boardRows, 2 * 8u) << Dump(t.screen);
}

TEST(ConsoleTerminal, OverlongLineIsDiscardedAndTheNextOneServed) {
    Terminal t;
    StartPlaying(t);
    t.Type(std::string(5000, 'a') + "\rping 9\r");
    ASSERT_TRUE(t.WaitForOutput("Input line too long: discarded.\n")) << t.Output().substr(0, 300);
    ASSERT_TRUE(t.AdapterGot("ping 9"));
    for (const std::string& got : t.AdapterReceived())
        EXPECT_EQ(got.find("aaaa"), std::string::npos);
    t.Type(std::string(UP) + UP); // nor is it kept in the history
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : depth 1"));
}

TEST(ConsoleTerminal, HistoryIsKeptBetweenSessionsAndBounded) {
    Terminal first;
    StartPlaying(first);
    first.Type("ping 1\r");
    ASSERT_TRUE(first.AdapterGot("ping 1"));
    first.Type("quit\r");
    EXPECT_EQ(first.WaitExit(), 0);
    EXPECT_TRUE(first.TerminalCooked()) << "the terminal is given back as it was";
    const std::string path = first.dir + "/.quarnchess_history";
    EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"depth 1", "ping 1", "quit"}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "only its owner reads the history";

    // A long history from earlier sessions: the newest lines are kept.
    {
        std::ofstream history(path);
        for (int i = 0; i < 600; ++i)
            history << "ping " << i << "\n";
    }
    Terminal second;
    second.dir = first.dir;
    first.dir.clear();
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(second.WaitForCursorRow("White (1) :"));
    second.Type(UP);
    ASSERT_TRUE(second.WaitForCursorRow("White (1) : ping 599"));
    second.Type("\r"); // the same again is not kept twice
    ASSERT_TRUE(second.AdapterGot("ping 599"));
    second.Type("ping new\r");
    ASSERT_TRUE(second.AdapterGot("ping new"));
    const std::vector<std::string> kept = ReadLines(path);
    ASSERT_EQ(kept.size(), 500u);
    EXPECT_EQ(kept.front(), "ping 101");
    EXPECT_EQ(kept[498], "ping 599");
    EXPECT_EQ(kept.back(), "ping new");
}

TEST(ConsoleTerminal, EndingSignalGivesTheTerminalBack) {
    Terminal t;
    StartPlaying(t);
    kill(t.pid, SIGTERM);
    EXPECT_EQ(t.WaitExit(), 128 + SIGTERM);
    EXPECT_TRUE(t.TerminalCooked());
}

// Control-C at the prompt drops the line being typed, as in Readline
// programs, and the program goes on; the next line is served as usual.
TEST(ConsoleTerminal, InterruptAtThePromptClearsTheLine) {
    Terminal t;
    StartPlaying(t);
    t.Type("ping 5");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : ping 5")) << t.raw;
    t.Type("\003"); // control-C
    ASSERT_TRUE(t.WaitForCursorRow("White (1) :")) << Dump(t.screen);
    t.Type("ping 6\r");
    ASSERT_TRUE(t.AdapterGot("ping 6")) << Dump(t.screen);
    for (const std::string& got : t.AdapterReceived())
        EXPECT_EQ(got.find("ping 5"), std::string::npos) << "the cleared line was sent: " << got;
    t.Type("quit\r");
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_TRUE(t.TerminalCooked());
}

// Control-C while the program thinks makes it move now: the adapter gets
// "?", and the answer comes long before the time set.
TEST(ConsoleTerminal, InterruptWhileThinkingMovesNow) {
    Terminal t;
    StartPlaying(t);
    t.Type("depth 60\r");
    ASSERT_TRUE(t.WaitForOutput("Search to a depth of 60\n"));
    t.Type("st 600\r");
    ASSERT_TRUE(t.AdapterGot("st 600"));
    t.Type("book off\r");
    ASSERT_TRUE(t.WaitForOutput("book now off.\n"));
    t.Type("e4\r");
    ASSERT_TRUE(t.WaitForOutput("Thinking...")) << t.raw;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.Type("\003");
    ASSERT_TRUE(t.WaitForOutput("My move is : ")) << Dump(t.screen);
    EXPECT_TRUE(t.AdapterGot("?"));
    ASSERT_TRUE(t.WaitForCursorRow("White (2) :")) << Dump(t.screen);
    t.Type("quit\r");
    EXPECT_EQ(t.WaitExit(), 0);
}

// At a terminal the figures board has coloured squares.
TEST(ConsoleTerminal, FiguresBoardIsColouredAtATerminal) {
    Terminal t;
    StartPlaying(t);
    t.Type("board figures\r");
    ASSERT_TRUE(t.WaitForOutput("Board style figures\n"));
    const size_t from = t.raw.size();
    t.Type("show board\r");
    ASSERT_TRUE(t.WaitForOutput("  a b c d e f g h")) << t.raw;
    ASSERT_TRUE(t.WaitFor([&] { return t.raw.find("\033[0m\r\n1 ", from) != std::string::npos; }))
        << t.raw.substr(from);
    EXPECT_NE(t.raw.find("\033[48;5;", from), std::string::npos) << t.raw.substr(from);
}

// Answers that come after the prompt (the book's moves, the hash size) are
// written above the line being typed, and the prompt and that line are drawn
// again below them; after "post", which gets no answer, the prompt comes at
// once.
TEST(ConsoleTerminal, AnswersAfterThePromptAreWrittenAboveTheEditedLine) {
    Terminal t;
    t.dir = MakeDir();
    ASSERT_FALSE(t.dir.empty());
    test_support::write_file(t.dir + "/viduruveda.ini",
                             "Log = true\nLogFile = adapter.log\nBook = true\nBookFile = book.bin\n"
                             "[Engine]\n");
    test_support::write_file(t.dir + "/book.bin",
                             test_support::read_file(QUARN_TEST_DATA_DIR "/books/performance.bin"));
    StartPlaying(t);
    t.Type("bk\r");
    ASSERT_TRUE(t.WaitForOutput(" c4 (33%)\n")) << t.raw;
    t.Type("Nf");
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : Nf")) << Dump(t.screen);
    for (const char* row : {" e4 (33%)", " d4 (33%)", " c4 (33%)"})
        EXPECT_TRUE(t.ScreenHasRow(row)) << row << "\n" << Dump(t.screen);
    t.Type(KILL_LINE);
    t.Type("memory\rNf");
    ASSERT_TRUE(t.WaitForOutput("Current HashSize is 16 MB\n")) << t.raw;
    ASSERT_TRUE(t.WaitForCursorRow("White (1) : Nf")) << Dump(t.screen);
    EXPECT_TRUE(t.ScreenHasRow("Current HashSize is 16 MB")) << Dump(t.screen);
    for (const std::string& row : t.screen.rows) {
        const bool prompt = row.find("White") != std::string::npos;
        EXPECT_FALSE(prompt && (row.find("(33%)") != std::string::npos ||
                                row.find("HashSize") != std::string::npos))
            << "an answer inside the prompt's row: " << row;
    }
    t.Type(KILL_LINE);
    t.Type("post\r");
    ASSERT_TRUE(t.AdapterGot("post"));
    ASSERT_TRUE(t.WaitForCursorRow("White (1) :")) << Dump(t.screen);
    EXPECT_TRUE(t.ScreenHasRow("White (1) : post")) << Dump(t.screen);
}

TEST(ConsoleTerminal, EndOfInputEndsTheProgram) {
    Terminal t;
    StartPlaying(t);
    t.Type("\004"); // control-D on an empty line
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_TRUE(t.TerminalCooked());
}

#endif

// Where lines are not edited the terminal keeps its own modes and the
// program writes no control sequence at all.
struct PlainCase {
    const char* name;
    StartOptions options;
    const char* ready; // shown once the program reads the console
    const char* typed;
    const char* expected;
};

void PrintTo(const PlainCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleTerminalPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(ConsoleTerminalPlain, TerminalIsLeftAlone) {
    const PlainCase& c = GetParam();
    Terminal t;
    ASSERT_TRUE(t.Start(c.options));
    ASSERT_TRUE(t.WaitForOutput(c.ready)) << t.raw;
    t.Type(c.typed);
    ASSERT_TRUE(t.WaitForOutput(c.expected)) << t.raw;
    EXPECT_TRUE(t.TerminalCooked());
    EXPECT_EQ(t.raw.find('\033'), std::string::npos) << t.raw;
}

const PlainCase PLAIN_CASES[] = {
    {"TermDumb", {{"-q"}, "dumb", false}, "White (1) : ", "e4\n", "1. e4\n"},
    {"TermUnset", {{"-q"}, nullptr, false}, "White (1) : ", "e4\n", "1. e4\n"},
    {"OutputNotATerminal", {{"-q"}, "xterm", true}, "White (1) : ", "e4\n", "1. e4\n"},
    {"EngineMode", {{"-x"}, "xterm", false}, "Chess\n", "ping 5\n", "pong 5\n"},
    {"UciMode", {{"-u"}, "xterm", false}, "Quarn Chess 6.0.2\n", "uci\n", "uciok"},
    // The figures board without colour where colour would be escape codes.
    {"FiguresIntoAPipe",
     {{"-q"}, "xterm", true},
     "White (1) : ",
     "board figures\nshow board\n",
     "8 \u265C \u265E"},
    {"FiguresTermDumb",
     {{"-q"}, "dumb", false},
     "White (1) : ",
     "board figures\nshow board\n",
     "8 \u265C \u265E"},
#if !QUARN_LINE_EDITING
    {"BuiltWithoutLineEditing", {{"-q"}, "xterm", false}, "White (1) : ", "e4\n", "1. e4\n"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleTerminalPlain, ::testing::ValuesIn(PLAIN_CASES),
                         [](const ::testing::TestParamInfo<PlainCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
