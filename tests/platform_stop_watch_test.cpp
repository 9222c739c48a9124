// The stop-watch: it counts only while it runs, over any number of runs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/stop_watch.h"

namespace {

[[noreturn]] void fail_test(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::abort();
}

// Runs the CPU for about the given wall-clock seconds.
void busy_for(double seconds) {
    const double until = platform::now_real(fail_test) + seconds;
    volatile double sink = 0;
    while (platform::now_real(fail_test) < until)
        sink = sink + 0.5;
}

TEST(StopWatch, CountsOnlyWhileItRuns) {
    platform::StopWatch watch{fail_test, false, 0.0, 0.0, 0.0, 0.0};
    platform::stop_watch_clear(watch);
    EXPECT_EQ(platform::stop_watch_real(watch), 0.0);
    EXPECT_EQ(platform::stop_watch_cpu_usage(watch), 0.0);

    platform::stop_watch_start(watch);
    busy_for(0.05);
    const double start = watch.start_real;
    platform::stop_watch_start(watch); // running: goes on as it was
    EXPECT_EQ(watch.start_real, start);
    platform::stop_watch_stop(watch);
    const double first = platform::stop_watch_real(watch);
    EXPECT_GE(first, 0.05);
    EXPECT_GT(platform::stop_watch_cpu(watch), 0.0);
    const double usage = platform::stop_watch_cpu_usage(watch);
    EXPECT_GT(usage, 0.0);
    EXPECT_LE(usage, 1.0);

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(platform::stop_watch_real(watch), first) << "a stopped watch stands";
    // Bounded by the wall time around the second run, not by a guess at
    // the machine's load.
    const double before = platform::now_real(fail_test);
    platform::stop_watch_start(watch);
    busy_for(0.02);
    platform::stop_watch_stop(watch);
    const double around = platform::now_real(fail_test) - before;
    EXPECT_GE(platform::stop_watch_real(watch), first + 0.02);
    EXPECT_LE(platform::stop_watch_real(watch), first + around) << "without the pause";

    platform::stop_watch_clear(watch);
    EXPECT_EQ(platform::stop_watch_real(watch), 0.0);
    EXPECT_EQ(watch.fatal, &fail_test);
}

} // namespace
