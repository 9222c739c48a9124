/* A leak check where the program ends. The program ends through _exit (the
 * components must not run static destructors under other threads' feet), so
 * LeakSanitizer's own check at exit never runs. Preloaded into an
 * AddressSanitizer build made by GCC (whose runtime is a shared library, so
 * that _exit can be interposed), this _exit runs the check first and turns
 * any leak into exit status 23. See fuzz/leak_sessions.sh. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

int __lsan_do_recoverable_leak_check(void);

void _exit(int status) {
    void (*real_exit)(int) = (void (*)(int))dlsym(RTLD_NEXT, "_exit");
    if (__lsan_do_recoverable_leak_check() != 0) {
        status = 23;
    } else {
        dprintf(2, "exit leak check: no leaks (status %d)\n", status);
    }
    real_exit(status);
    for (;;) {
    }
}
