// The clocks and the stop-watch of a search or a move: wall-clock and user
// CPU time in seconds. A clock that cannot be read ends the process through
// the calling component's own fatal-error function, with the message
// "now_real(): gettimeofday(): ERROR\n" or "now_cpu(): getrusage(): ERROR\n".
#pragma once

namespace platform {

// A component's printf-like fatal-error function; it does not return.
using FatalError = void (*)(const char* format, ...);

// Wall-clock seconds with microsecond resolution.
double now_real(FatalError fatal);

// User CPU seconds of the process.
double now_cpu(FatalError fatal);

// Elapsed time over any number of runs; the totals grow while stopped.
struct StopWatch {
    FatalError fatal; // kept by stop_watch_clear
    bool running;
    double start_real;
    double start_cpu;
    double real_total; // of the runs ended
    double cpu_total;
};

// Stopped, all times zero.
void stop_watch_clear(StopWatch& watch);
// Starts a run now; a running watch goes on as it was.
void stop_watch_start(StopWatch& watch);
// Ends the run, its times added to the totals; a stopped watch stays as it is.
void stop_watch_stop(StopWatch& watch);
// Elapsed wall-clock seconds, never below 0.
double stop_watch_real(const StopWatch& watch);
// Elapsed CPU seconds, never below 0.
double stop_watch_cpu(const StopWatch& watch);
// CPU time / real time in 0..1; 0 when either is not positive.
double stop_watch_cpu_usage(const StopWatch& watch);

} // namespace platform
