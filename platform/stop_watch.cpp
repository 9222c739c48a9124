/*
 * Reads wall-clock and user CPU seconds from the system and adds them up over the runs of a
 * stop-watch. Starting notes both clocks, stopping adds the differences to the totals, and the
 * elapsed-time functions count a run still going without changing the watch. Each clock reading
 * passes on the watch's fatal, so that must be set before the first start.
 */
#include "platform/stop_watch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/time.h>

namespace platform {

double now_real(FatalError fatal) {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) == -1) {
        fatal("now_real(): gettimeofday(): %s\n", std::strerror(errno));
        std::abort(); // not reached
    }
    return double(tv.tv_sec) + double(tv.tv_usec) * 1.0e-6;
}

double now_cpu(FatalError fatal) {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == -1) {
        fatal("now_cpu(): getrusage(): %s\n", std::strerror(errno));
        std::abort(); // not reached
    }
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1.0e-6;
}

void stop_watch_clear(StopWatch& watch) {
    watch.running = false;
    watch.start_real = 0.0;
    watch.start_cpu = 0.0;
    watch.real_total = 0.0;
    watch.cpu_total = 0.0;
}

void stop_watch_start(StopWatch& watch) {
    if (watch.running) return;
    watch.start_real = now_real(watch.fatal);
    watch.start_cpu = now_cpu(watch.fatal);
    watch.running = true;
}

void stop_watch_stop(StopWatch& watch) {
    if (!watch.running) return;
    watch.real_total += now_real(watch.fatal) - watch.start_real;
    watch.cpu_total += now_cpu(watch.fatal) - watch.start_cpu;
    watch.running = false;
}

double stop_watch_real(const StopWatch& watch) {
    double elapsed = watch.real_total;
    if (watch.running) elapsed += now_real(watch.fatal) - watch.start_real;
    // The wall clock can be set back during a run: with a total of 1, a start at 100 and a reading
    // of 97 the sum is -2, returned as 0.
    return elapsed < 0.0 ? 0.0 : elapsed;
}

double stop_watch_cpu(const StopWatch& watch) {
    double elapsed = watch.cpu_total;
    if (watch.running) elapsed += now_cpu(watch.fatal) - watch.start_cpu;
    return elapsed < 0.0 ? 0.0 : elapsed;
}

double stop_watch_cpu_usage(const StopWatch& watch) {
    const double real = stop_watch_real(watch);
    const double cpu = stop_watch_cpu(watch);
    if (real <= 0.0 || cpu <= 0.0) return 0.0;
    const double usage = cpu / real;
    // RUSAGE_SELF sums the time of all threads, so 3 CPU seconds in 2 real ones give 1.5, cut to
    // 1.
    return usage > 1.0 ? 1.0 : usage;
}

} // namespace platform
