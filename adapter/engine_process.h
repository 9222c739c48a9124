// An engine of the user's choice (the option EngineCommand) as a child
// process behind the ENGINE stream. Its output reaches the adapter through a
// relay thread that passes whole lines and drops any line too long for the
// adapter's line buffers, so a runaway engine line never ends the program.
//
// When the engine ends or breaks the protocol during a game, the adapter
// keeps the game and goes on with a null engine: the stream then writes to
// nowhere and reads only what the adapter itself answers on the engine's
// behalf ("bestmove 0000" for a search, "readyok" for "isready"), so that
// nothing waits for an engine that is gone.
#pragma once

namespace adapter {

// How long a started engine has to answer "uci" with "uciok".
constexpr int ENGINE_UCI_TIMEOUT_MS = 10000;
// How long an engine has to end after "quit", and again after SIGTERM.
constexpr int ENGINE_QUIT_GRACE_MS = 1000;

// Starts command (split as a shell splits simple words and quotes, run with
// execvp) in directory dir, its standard error on stderr_fd (-1: nowhere);
// sets the descriptors the ENGINE stream reads and writes. interface_mode:
// a graphical interface reads the adapter's reports. False with the reason
// in error when it cannot be started; nothing is left running then.
bool engine_process_start(const char* command, const char* dir, int stderr_fd, bool interface_mode,
                          int* engine_in, int* engine_out, char* error, int error_size);

// Whether the engine is a child process started here.
bool engine_is_external();

// Whether the child engine was lost and the null engine answers instead.
bool engine_is_lost();

// The child has ended or failed (why, e.g. "played an illegal move"): reaps
// it, logs and reports to the front end that the game is kept, and puts the
// null engine behind the ENGINE stream, which first says an "info string"
// line (so that a caller waiting for a line gets one).
void engine_process_lose(const char* why);

// The null engine's answer to a command just sent (a "go" or "isready"); does
// nothing while the child engine runs.
void engine_null_answer(const char* answer);

// Ends the child: closes its input, waits up to grace_ms, then SIGTERM and
// grace_ms more, then SIGKILL; reaps it. Describes how it ended in how (at
// most how_size bytes). Nothing when there is no child.
void engine_process_stop(int grace_ms, char* how, int how_size);

} // namespace adapter
