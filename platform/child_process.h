// Another program as a child process: its command split into words as a
// shell splits simple words and quotes (nothing is expanded and no shell ever
// runs it), its standard input and output on pipes, and its end: asked by
// closing its input, then SIGTERM, then SIGKILL, and always reaped, so that
// no zombie is left.
#pragma once

#include <csignal>

#include <sys/types.h>

namespace platform {

constexpr int COMMAND_WORDS_MAX = 64;
constexpr int COMMAND_TEXT_SIZE = 4096;

// A command split into words: argv holds count words and a null.
struct CommandWords {
    char text[COMMAND_TEXT_SIZE]; // the words, each 0-terminated
    char* argv[COMMAND_WORDS_MAX + 1];
    int count;
};

// Splits command into words: blanks separate words; a backslash keeps the
// next character; single quotes keep everything up to the next single
// quote; double quotes keep everything up to the next unescaped double
// quote, where a backslash escapes only '"', '\\', '$' and '`'. False with a
// message in error (at most error_size bytes) for no word, an unclosed quote,
// a trailing backslash, more than COMMAND_WORDS_MAX words or a command longer
// than the text.
bool split_command(const char* command, CommandWords& words, char* error, int error_size);

// A started child: pid -1 and both descriptors -1 when there is none.
struct ChildProcess {
    pid_t pid;
    int to_child;   // its standard input (close-on-exec in this process)
    int from_child; // its standard output (close-on-exec in this process)
};

// Starts words.argv[0], looked up in PATH as execvp does, in directory dir
// (null or "": this process's), its standard error on stderr_fd (-1:
// /dev/null). The child inherits no other descriptor of this process's
// pipes and gets the default signal dispositions and an empty signal mask.
// The child leads a process group of its own (a terminal's Ctrl-C does not
// reach it). On Linux the child gets death_signal when the thread that
// started it ends (the whole process ending without child_stop included):
// SIGKILL, so that no engine is left behind whatever it does with SIGTERM,
// or SIGTERM for a child that cleans up on it (a worker writing a temporary
// file); start it from a thread that lives as long as it should.
// False with *error the errno of the step that failed (pipe, fork, chdir in
// the child or execvp in the child): nothing is left running then and the
// child is reaped.
bool child_start(ChildProcess& child, const CommandWords& words, const char* dir, int stderr_fd,
                 int* error, int death_signal = SIGKILL);

// Whether the child has ended, without waiting; when it has, it is reaped,
// *status (if given) set to its wait status and pid set to -1. Descriptors
// stay open for the caller to drain and close.
bool child_ended(ChildProcess& child, int* status);

// Ends the child: closes its input (an engine ends when its input does),
// waits up to grace_ms for it to exit, then sends SIGTERM and waits grace_ms
// more, then SIGKILL (both to its process group, which child_start made its
// own); reaps it and closes both descriptors. Returns the wait
// status, or -1 when there was no child. Safe to call twice.
int child_stop(ChildProcess& child, int grace_ms);

} // namespace platform
