#include "frontend/line_editor.h"

#if QUARN_HAVE_READLINE

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "frontend/flags.h"
#include "frontend/text.h"

namespace frontend {

namespace {

constexpr const char* HISTORY_FILE_NAME = ".quarnchess_history";
constexpr int HISTORY_LINES = 500;
constexpr int QUEUE_LINES = 32;
constexpr int PROMPT_SIZE = 64;

// Terminal switches for pasted text, which the editor turns on while it
// reads the terminal.
const char PASTE_ON[] = "\033[?2004h";
const char PASTE_OFF[] = "\033[?2004l";

bool Active = false;    // editing was started
bool Installed = false; // the editor reads the terminal (until its input ends)
bool Ended = false;     // the terminal's input has ended
bool Hidden = false;    // prompt and line are cleared from the screen
char Prompt[PROMPT_SIZE] = "";
char HistoryPath[BUF_SIZE] = ""; // empty: history for this session only

// Accepted lines not yet taken, oldest first, each allocated by the editor.
// HeadTaken counts the bytes of the oldest already taken; when it reaches
// the line's length only its line feed is left.
char* Queue[QUEUE_LINES];
int QueueHead = 0;
int QueueCount = 0;
int HeadTaken = 0;

// Terminal modes as found at start, and as the editor sets them; read by the
// signal handlers and by RestoreTerminal on other threads.
termios FoundModes;
termios EditingModes;
std::atomic<bool> ModesSaved{false};
volatile std::sig_atomic_t EditingOn = 0;
volatile std::sig_atomic_t PasteSwitched = 0;
volatile std::sig_atomic_t ResizePending = 0;
volatile std::sig_atomic_t RedrawPending = 0;

// Only async-signal-safe calls from here to the end of the handlers.
void WriteModes(const termios& modes, const char* paste, std::size_t pasteLength) {
    tcsetattr(0, TCSADRAIN, &modes);
    if (PasteSwitched) {
        const ssize_t written = write(1, paste, pasteLength); // nothing more to do if it fails
        (void)written;
    }
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The other threads block in reads that must not fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// Signals that end the process: the terminal gets its modes back first.
void EndBySignal(int signal) {
    const int savedErrno = errno;
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    raise(signal); // delivered when the handler returns
    errno = savedErrno;
}

void StopBySignal(int) {
    const int savedErrno = errno;
    if (EditingOn) WriteModes(FoundModes, PASTE_OFF, sizeof PASTE_OFF - 1);
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP); // the process stops here until it is continued
    Catch(SIGTSTP, StopBySignal);
    errno = savedErrno;
}

// Continued in the foreground (after a stop, also one by reading in the
// background): the editor's modes again, and the line drawn anew.
void ContinueBySignal(int) {
    const int savedErrno = errno;
    if (EditingOn && tcgetpgrp(0) == getpgrp()) {
        WriteModes(EditingModes, PASTE_ON, sizeof PASTE_ON - 1);
        RedrawPending = 1;
    }
    errno = savedErrno;
}

void ResizeBySignal(int) {
    ResizePending = 1;
}

void CatchSignals() {
    // A signal the program was started with ignored stays ignored.
    const int ending[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGABRT};
    for (int signal : ending) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            Catch(signal, EndBySignal);
    }
    struct sigaction current {};
    if (sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        Catch(SIGTSTP, StopBySignal);
    Catch(SIGCONT, ContinueBySignal);
    Catch(SIGWINCH, ResizeBySignal);
}

bool ConsoleIsTerminal() {
    if (FlagSet(XboardMode) || FlagSet(UciRelay)) return false;
    if (!isatty(0) || !isatty(1)) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

// Readiness of standard input with a zero time-out: 1 ready, 0 not, -1 failed.
int InputReady() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(0, &readable);
    timeval zero{0, 0};
    const int n = select(1, &readable, nullptr, nullptr, &zero);
    if (n < 0) return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}

void OpenHistory() {
    stifle_history(HISTORY_LINES);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return;
    const int length =
        std::snprintf(HistoryPath, sizeof HistoryPath, "%s/%s", home, HISTORY_FILE_NAME);
    if (length < 0 || length >= static_cast<int>(sizeof HistoryPath)) {
        HistoryPath[0] = '\0';
        return;
    }
    read_history(HistoryPath); // a missing file means a first session
    history_truncate_file(HistoryPath, HISTORY_LINES);
}

// Adds one line to the history unless it is blank or repeats the last one;
// the file is written at once so that no ending of the process loses it.
void Remember(const char* text, std::size_t length) {
    char entry[BUF_SIZE];
    if (length >= sizeof entry) return; // the front end refuses such a line anyway
    std::memcpy(entry, text, length);
    entry[length] = '\0';
    if (std::strspn(entry, " \t\r\f\v") == length) return;
    const HIST_ENTRY* last =
        history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (last != nullptr && std::strcmp(last->line, entry) == 0) return;
    add_history(entry);
    if (HistoryPath[0] == '\0') return;
    if (append_history(1, HistoryPath) != 0)
        write_history(HistoryPath); // the file did not exist yet
    history_truncate_file(HistoryPath, HISTORY_LINES);
}

void AcceptLine(char* line) {
    if (line == nullptr) {
        // End of input at the terminal: the line shown so far is finished.
        const bool lineShown = Prompt[0] != '\0' && !Hidden;
        Ended = true;
        Installed = false;
        EditingOn = 0;
        rl_callback_handler_remove(); // the terminal's modes as found
        ModesSaved.store(false);
        if (lineShown) std::fputs("\n", rl_outstream);
        std::fflush(rl_outstream);
        return;
    }
    // Pasted text can hold several lines; each is one history entry.
    for (const char* piece = line;;) {
        const char* end = std::strchr(piece, '\n');
        Remember(piece,
                 end != nullptr ? static_cast<std::size_t>(end - piece) : std::strlen(piece));
        if (end == nullptr) break;
        piece = end + 1;
    }
    if (QueueCount == QUEUE_LINES) {
        // Not reached: the terminal is read only while the queue is empty,
        // and one read accepts far fewer lines.
        std::free(line);
    } else {
        Queue[(QueueHead + QueueCount) % QUEUE_LINES] = line;
        ++QueueCount;
    }
    // The next prompt comes when the front end asks for it.
    Prompt[0] = '\0';
    rl_set_prompt(Prompt);
}

// Matches for the word being completed, one per call; state 0 starts over.
CompletionRow (*CompletionRowAt)(int index) = nullptr;
int CandidateRow = 0;
std::size_t CandidateLength = 0;

char* NextCommandWord(const char* text, int state) {
    if (state == 0) {
        CandidateRow = 0;
        CandidateLength = std::strlen(text);
    }
    if (CompletionRowAt == nullptr) return nullptr;
    for (;;) {
        const char* word = CompletionRowAt(CandidateRow++).word;
        if (word == nullptr) return nullptr;
        if (std::strncmp(word, text, CandidateLength) == 0) return strdup(word);
    }
}

// Same word as keyword: both texts given with their length.
bool SameWord(const char* word, int length, const char* keyword) {
    return keyword != nullptr && static_cast<int>(std::strlen(keyword)) == length &&
           std::strncmp(word, keyword, static_cast<std::size_t>(length)) == 0;
}

char** Complete(const char* text, int start, int) {
    rl_attempted_completion_over = 1; // nothing but what is offered here
    // The words wholly before the one being completed.
    const char* words[2] = {nullptr, nullptr};
    int lengths[2] = {0, 0};
    int count = 0;
    for (int i = 0; i < start;) {
        if (IsBlank(rl_line_buffer[i])) {
            ++i;
            continue;
        }
        const int from = i;
        while (i < start && !IsBlank(rl_line_buffer[i]))
            ++i;
        if (count < 2) {
            words[count] = rl_line_buffer + from;
            lengths[count] = i - from;
        }
        ++count;
    }
    if (count == 0) return rl_completion_matches(text, NextCommandWord);
    if (CompletionRowAt == nullptr) return nullptr;
    for (int index = 0;; ++index) {
        const CompletionRow row = CompletionRowAt(index);
        if (row.word == nullptr) return nullptr;
        if (row.kind == ArgumentKind::NONE || !SameWord(words[0], lengths[0], row.word)) continue;
        if (row.after != nullptr && (count < 2 || !SameWord(words[1], lengths[1], row.after)))
            continue;
        if (row.kind == ArgumentKind::COMMAND_WORD)
            return rl_completion_matches(text, NextCommandWord);
        rl_attempted_completion_over = 0; // the editor's own file-name completion
        return nullptr;
    }
}

} // namespace

void SetCompletionRows(CompletionRow (*row)(int index)) {
    CompletionRowAt = row;
}

void StartLineEditor() {
    if (Active || !ConsoleIsTerminal()) return;
    if (tcgetattr(0, &FoundModes) != 0) return;
    Active = true;
    Installed = true;

    rl_readline_name = "quarnchess";
    rl_instream = stdin;
    rl_outstream = stdout;
    // The program's own handlers below; the editor's act only while it reads.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    // Setting LINES and COLUMNS would race with the other threads' getenv.
    rl_change_environment = 0;
    rl_completer_word_break_characters = " \t\n";
    rl_attempted_completion_function = Complete;
    OpenHistory();

    rl_initialize(); // reads the user's key bindings and settings
    const char* paste = rl_variable_value("enable-bracketed-paste");
    PasteSwitched = paste != nullptr && std::strcmp(paste, "on") == 0;
    ModesSaved.store(true);
    CatchSignals();
    rl_callback_handler_install(Prompt, AcceptLine);
    if (tcgetattr(0, &EditingModes) == 0) EditingOn = 1;
    std::fflush(rl_outstream);
}

bool LineEditorActive() {
    return Active;
}

int ReadEditedInput(char* out, int room) {
    if (!Active) return -1;
    if (Installed) {
        if (ResizePending) {
            ResizePending = 0;
            HideEditedLine();
            rl_reset_screen_size();
        }
        if (RedrawPending) {
            // Whatever the shell wrote meanwhile ended its line.
            RedrawPending = 0;
            Hidden = true;
        }
        ShowEditedLine();
        if (QueueCount == 0) {
            const int ready = InputReady();
            if (ready < 0) {
                HideEditedLine();
                std::printf("Error reading user input.\n");
            } else if (ready > 0) {
                rl_callback_read_char();
                std::fflush(rl_outstream);
            }
        }
    }
    int count = 0;
    while (QueueCount > 0 && count < room) {
        char* line = Queue[QueueHead];
        const int length = static_cast<int>(std::strlen(line));
        if (HeadTaken < length) {
            const int part = length - HeadTaken < room - count ? length - HeadTaken : room - count;
            std::memcpy(out + count, line + HeadTaken, static_cast<std::size_t>(part));
            count += part;
            HeadTaken += part;
            continue;
        }
        out[count++] = '\n';
        std::free(line);
        QueueHead = (QueueHead + 1) % QUEUE_LINES;
        --QueueCount;
        HeadTaken = 0;
    }
    if (count > 0) return count;
    return Ended ? 0 : -1;
}

bool EditedInputWaiting() {
    return QueueCount > 0;
}

bool SetEditorPrompt(const char* prompt) {
    if (!Installed) return false;
    if (std::strcmp(prompt, Prompt) == 0) return true;
    HideEditedLine();
    std::snprintf(Prompt, sizeof Prompt, "%s", prompt);
    rl_set_prompt(Prompt);
    return true;
}

void HideEditedLine() {
    if (!Installed || Hidden) return;
    rl_clear_visible_line();
    std::fflush(rl_outstream);
    Hidden = true;
}

void ShowEditedLine() {
    if (!Installed || !Hidden) return;
    Hidden = false;
    rl_on_new_line();
    rl_redisplay();
    std::fflush(rl_outstream);
}

void ClearEditedLine() {
    if (!Installed) return;
    rl_free_line_state();
    rl_replace_line("", 1);
    if (!Hidden) {
        std::fputs("^C\n", rl_outstream);
        rl_on_new_line();
        rl_redisplay();
    }
    std::fflush(rl_outstream);
}

void StopLineEditor() {
    if (!Active) return;
    if (Installed) {
        // An unfinished line goes with the program.
        HideEditedLine();
        Installed = false;
        EditingOn = 0;
        rl_callback_handler_remove(); // the terminal's modes as found
        std::fflush(rl_outstream);
    }
    ModesSaved.store(false);
}

void RestoreTerminal() {
    if (ModesSaved.load()) WriteModes(FoundModes, PASTE_OFF, sizeof PASTE_OFF - 1);
}

} // namespace frontend

#else // built without the line editor: the console is read as it comes

namespace frontend {

void SetCompletionRows(CompletionRow (*)(int)) {}

void StartLineEditor() {}
bool LineEditorActive() {
    return false;
}
int ReadEditedInput(char*, int) {
    return -1;
}
bool EditedInputWaiting() {
    return false;
}
bool SetEditorPrompt(const char*) {
    return false;
}
void HideEditedLine() {}
void ShowEditedLine() {}
void ClearEditedLine() {}
void StopLineEditor() {}
void RestoreTerminal() {}

} // namespace frontend

#endif
