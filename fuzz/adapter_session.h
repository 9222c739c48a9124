// The adapter as adapter_main runs it (options, ini file, engine handshake,
// book, event loop), on a fake engine and on a front-end pipe that holds the
// whole input and then ends. Every run ends where the adapter would end the
// process (end of input, "quit", a fatal error), which jumps back here.
#pragma once

#include <string>

namespace fuzz {

// Once per process.
void adapter_session_init();

// One run with this ini file text and these front-end (CECP) bytes.
void run_adapter_session(const std::string& ini, const std::string& input);

} // namespace fuzz
