// The adapter's event loop, above the CECP handler and game control that it
// dispatches to.
#pragma once

namespace adapter {

// Sets up the front end's stream and the game and CECP state, then serves
// front-end lines before engine lines, blocking while both are idle.
[[noreturn]] void adapter_step(int xboard_in, int xboard_out);

} // namespace adapter
