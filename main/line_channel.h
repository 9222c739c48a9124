// The two pipes between a pair of components. Each pipe has one writing and
// one reading thread; no descriptor is ever closed while the peer may use it.
#pragma once

namespace wiring {

struct LineChannel {
    int to_peer[2];   // [0] read end (the peer's), [1] write end (ours)
    int from_peer[2]; // [0] read end (ours), [1] write end (the peer's)
};

// Front end <-> adapter; adapter (or the UCI relay) <-> engine.
extern LineChannel FrontChannel;
extern LineChannel EngineChannel;

// Creates the to-peer pipe, then the from-peer pipe; false if either fails.
bool open_line_channel(LineChannel& channel);

} // namespace wiring
