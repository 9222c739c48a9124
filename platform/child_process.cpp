/*
 * Runs another program on two pipes, from command text to collected wait status. split_command
 * fills a CommandWords, child_start forks and execs it, child_ended polls it, and child_stop ends
 * it. A third pipe carries the errno of a failed step in the child back to child_start, which
 * therefore returns only once the exec has succeeded or failed. The pid and descriptors in
 * ChildProcess are the shared state: -1 marks each as gone, and the functions that reap or close
 * set it.
 */
#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Returns false in every case, so that a parser error is reported and returned in one expression.
// A long message is cut to fit, and a size of 0 writes nothing.
bool fail(char* error, int error_size, const char* message) {
    if (error_size > 0) snprintf(error, static_cast<size_t>(error_size), "%s", message);
    return false;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// In the child between fork and exec only async-signal-safe calls are made.
void close_from(int first, int last) {
    if (first > last) return;
    if (close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
    // Reached when close_range fails. No limit (-1) or a huge one becomes 65536, which keeps the
    // loop short.
    long top = sysconf(_SC_OPEN_MAX);
    if (top < 0 || top > 65536) top = 65536;
    for (int fd = first; fd <= last && fd < top; ++fd)
        close(fd);
}

[[noreturn]] void run_child(const CommandWords& words, const char* dir, int in_fd, int out_fd,
                            int err_fd, int report_fd, pid_t parent, int death_signal) {
    // The signal mask and ignored signals survive an exec, so both are reset here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &plain, nullptr);
    // A group of its own: the console's Ctrl-C is this process's to handle,
    // and the end of the child reaches what it started in turn.
    setpgid(0, 0);
#ifdef __linux__
    // A process that ends without stopping its child (ended at once by its
    // console's "quit", or killed) takes the child with it.
    prctl(PR_SET_PDEATHSIG, death_signal);
    // The parent may have ended before prctl took effect, and then no death signal would come. A
    // changed parent pid shows that.
    if (getppid() != parent) _exit(127);
#endif
    if (err_fd < 0) err_fd = open("/dev/null", O_WRONLY);
    // Descriptors 0-2 are the pipes now; the rest of this process's (the
    // other threads' pipes) must not keep those ends open in the child.
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || (err_fd >= 0 && dup2(err_fd, 2) < 0)) {
        int e = errno;
        (void)!write(report_fd, &e, sizeof e);
        _exit(127);
    }
    // The report pipe stays open to carry an exec error; with report_fd 8, 3 to 7 and 9 upwards
    // are closed.
    close_from(3, report_fd - 1);
    close_from(report_fd + 1, 0x7fffffff);
    if (dir != nullptr && dir[0] != '\0' && chdir(dir) != 0) {
        int e = errno;
        (void)!write(report_fd, &e, sizeof e);
        _exit(127);
    }
    execvp(words.argv[0], words.argv);
    int e = errno;
    (void)!write(report_fd, &e, sizeof e);
    _exit(127);
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Reads and drops what the child writes for up to ms milliseconds, so that a
// child blocked on a full pipe can still end; true once it has ended.
bool wait_draining(ChildProcess& child, int ms, int* status) {
    // The child is checked before the limit, so ms 0 still looks once. With ms 25 the checks fall
    // at 0, 10, 20 and 30, and the last gives up.
    for (int waited = 0;; waited += 10) {
        if (child_ended(child, status)) return true;
        if (waited >= ms) return false;
        if (child.from_child >= 0) {
            pollfd p{child.from_child, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char sink[4096];
                if (read(child.from_child, sink, sizeof sink) <= 0) {
                    // At end of output poll would return at once every time; with the descriptor
                    // at -1 the later turns sleep instead.
                    close_fd(child.from_child);
                }
            }
        } else {
            usleep(10000);
        }
    }
}

} // namespace

bool split_command(const char* command, CommandWords& words, char* error, int error_size) {
    words.count = 0;
    words.argv[0] = nullptr;
    size_t used = 0;
    const char* p = command;
    for (;;) {
        while (is_blank(*p))
            ++p;
        if (*p == '\0') break;
        if (words.count == COMMAND_WORDS_MAX)
            return fail(error, error_size, "too many words in the command");
        char* word = words.text + used;
        // Only a blank outside quotes ends the word, so a"b c"d gives the single word ab cd.
        while (*p != '\0' && !is_blank(*p)) {
            char c = *p++;
            char quote = 0;
            if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\') {
                if (*p == '\0') return fail(error, error_size, "trailing backslash in the command");
                c = *p++;
            }
            // An escaped quote character also comes here, since quote is set only for an unescaped
            // one.
            if (quote == 0) {
                if (used + 1 >= sizeof words.text)
                    return fail(error, error_size, "command too long");
                words.text[used++] = c;
                continue;
            }
            for (;;) {
                if (*p == '\0') return fail(error, error_size, "unclosed quote in the command");
                c = *p++;
                if (c == quote) break;
                // strchr also finds the terminating null, hence the second test on *p. Before any
                // other character the backslash is kept.
                if (quote == '"' && c == '\\' && strchr("\"\\$`", *p) != nullptr && *p != '\0')
                    c = *p++;
                if (used + 1 >= sizeof words.text)
                    return fail(error, error_size, "command too long");
                words.text[used++] = c;
            }
        }
        if (used + 1 >= sizeof words.text) return fail(error, error_size, "command too long");
        words.text[used++] = '\0';
        // argv points into words.text, so a plain copy of the struct would still refer to the
        // original's text. An empty pair of quotes gives an empty word.
        words.argv[words.count++] = word;
        words.argv[words.count] = nullptr;
    }
    if (words.count == 0) return fail(error, error_size, "empty command");
    return true;
}

bool child_start(ChildProcess& child, const CommandWords& words, const char* dir, int stderr_fd,
                 int* error, int death_signal) {
    child.pid = -1;
    child.to_child = -1;
    child.from_child = -1;
    int in[2], out[2], report[2];
    // Close-on-exec keeps these ends out of programs other threads start; the copies dup2 makes in
    // the child lack the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0) {
        *error = errno;
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = errno;
        close(in[0]);
        close(in[1]);
        return false;
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) run_child(words, dir, in[0], out[1], stderr_fd, report[1], parent, death_signal);
    // Saved before the calls below can change errno.
    int fork_error = errno;
    if (pid > 0) setpgid(pid, pid); // as the child does: either may run first
    close(in[0]);
    close(out[1]);
    // While this process held the write end, the read below would never see end of file.
    close(report[1]);
    if (pid < 0) {
        *error = fork_error;
        close(in[1]), close(out[0]), close(report[0]);
        return false;
    }
    // The report pipe closes at a successful exec with nothing written.
    int child_error = 0;
    ssize_t n;
    do {
        n = read(report[0], &child_error, sizeof child_error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    // A whole int means a step failed in the child; end of file gives n 0, a successful exec.
    if (n == static_cast<ssize_t>(sizeof child_error)) {
        *error = child_error;
        close(in[1]), close(out[0]);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    child.pid = pid;
    child.to_child = in[1];
    child.from_child = out[0];
    return true;
}

bool child_ended(ChildProcess& child, int* status) {
    if (child.pid < 0) return true;
    int s = 0;
    pid_t r = waitpid(child.pid, &s, WNOHANG);
    // Any other waitpid failure counts as ended, with status -1, so callers do not wait forever.
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    if (status != nullptr) *status = r == child.pid ? s : -1;
    child.pid = -1;
    return true;
}

int child_stop(ChildProcess& child, int grace_ms) {
    close_fd(child.to_child);
    int status = -1;
    if (child.pid >= 0 && !wait_draining(child, grace_ms, &status)) {
        // The negative pid addresses the whole group. The child is not yet reaped, so its number
        // cannot have been reused.
        kill(-child.pid, SIGTERM);
        if (!wait_draining(child, grace_ms, &status)) {
            kill(-child.pid, SIGKILL);
            pid_t pid = child.pid;
            int s = 0;
            pid_t r;
            do {
                // SIGKILL cannot be caught or ignored, so this wait has no time limit.
                r = waitpid(pid, &s, 0);
            } while (r < 0 && errno == EINTR);
            status = r == pid ? s : -1;
            child.pid = -1;
        }
    }
    close_fd(child.from_child);
    return status;
}

} // namespace platform
