// A stand-in for the engine thread, for targets that run the adapter: it
// answers the UCI handshake at once and every "go" with a legal move of the
// position it was given (worked out with the engine's own board library),
// holding back the answer to "go ponder" and "go infinite" until "stop" or
// "ponderhit". A position the engine would refuse, or a move in it that is
// not legal, is a finding: the real engine ends the program on the first and
// searches the wrong position after the second.
#pragma once

#include <pthread.h>

namespace fuzz {

struct FakeEngine {
    int adapter_in = -1;  // the adapter reads the engine's lines here
    int adapter_out = -1; // and writes its commands here
    int engine_in = -1;
    int engine_out = -1;
    pthread_t thread;
    bool running = false;
};

// Once per process: the engine library's tables and exit handler.
void fake_engine_init();

// Pipes and a thread for one run.
void fake_engine_start(FakeEngine& engine);

// Ends the thread (it sees the end of its input) and closes every descriptor.
void fake_engine_stop(FakeEngine& engine);

} // namespace fuzz
