#include "main/front_loop.h"

#include "main/wiring.h"

#include <cstdio>

namespace wiring {

// The console front end is not part of this build yet; only UCI mode runs.
void RunFrontEnd(const StartModeFlags&, const FrontStartCommands&, int, char**) {
    printf("Front-end mode is not available yet; start with -u for UCI mode.\n");
    EndProcess(1);
}

} // namespace wiring
