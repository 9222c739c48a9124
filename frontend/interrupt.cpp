#include "frontend/interrupt.h"

#include <csignal>
#include <unistd.h>

#include "frontend/flags.h"

namespace frontend {

namespace {

volatile std::sig_atomic_t Interrupts = 0;

void InterruptBySignal(int) {
    Interrupts = 1;
}

} // namespace

void CatchConsoleInterrupt() {
    if (FrontFlags & (XboardMode | UciRelay)) return;
    if (!isatty(0)) return;
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = InterruptBySignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on; the main thread's wait for input (select) ends
    // all the same.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool TakeConsoleInterrupt() {
    if (!Interrupts) return false;
    Interrupts = 0;
    return true;
}

bool ConsoleInterruptPending() {
    return Interrupts != 0;
}

} // namespace frontend
