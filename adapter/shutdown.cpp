// Fatal errors, the orderly shutdown and the end of the process.

#include "adapter/shutdown.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "adapter/log.h"

namespace adapter {

namespace {

// The wiring's last word before the process ends (the console's terminal modes).
void (*exit_hook)(int status) = nullptr;

// The engine's part of the orderly shutdown (see set_engine_shutdown).
void (*engine_shutdown)() = nullptr;

// What the end of the engine's output does (see set_engine_end).
void (*engine_end)() = nullptr;

bool fatal_in_progress = false;

} // namespace

void set_exit_hook(void (*hook)(int status)) {
    exit_hook = hook;
}

void set_engine_shutdown(void (*shutdown)()) {
    engine_shutdown = shutdown;
}

void set_engine_end(void (*handler)()) {
    engine_end = handler;
}

void engine_output_ended() {
    if (engine_end == nullptr) adapter_exit(0);
    engine_end();
}

#ifdef QUARN_FUZZ
void (*fuzz_exit_hook)(int status) = nullptr;
#endif

void adapter_exit(int status) {
    if (exit_hook != nullptr) exit_hook(status);
    // Only the adapter's own streams: flushing every stream would wait on the
    // lock of a stream another thread is blocked reading (the engine's input).
    std::fflush(stdout);
    std::fflush(stderr);
    log_flush();
#ifdef QUARN_FUZZ
    if (fuzz_exit_hook != nullptr) fuzz_exit_hook(status);
#endif
    _exit(status);
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list log_args;
    va_copy(log_args, args);
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
    log_vline(format, log_args);
    va_end(log_args);
    va_end(args);

    if (fatal_in_progress) {
        log_line("VARLOCK *** RECURSIVE ERROR ***\n");
        adapter_exit(1);
    }
    fatal_in_progress = true;
    adapter_quit();
}

void adapter_quit() {
#ifdef QUARN_FUZZ
    if (fuzz_exit_hook != nullptr) fuzz_exit_hook(fatal_in_progress ? 1 : 0);
#endif
    log_line("VARLOCK *** QUIT ***\n");
    // A shutdown after a fatal error must not report success.
    const int status = fatal_in_progress ? 1 : 0;
    if (engine_shutdown != nullptr) engine_shutdown();
    adapter_exit(status);
}

} // namespace adapter
