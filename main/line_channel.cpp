/*
 * Both channels start at -1 and hold real descriptors only once open_line_channel has made their
 * pipes.
 */
#include "main/line_channel.h"

#include <unistd.h>

namespace wiring {

LineChannel FrontChannel = {{-1, -1}, {-1, -1}};
LineChannel EngineChannel = {{-1, -1}, {-1, -1}};

bool open_line_channel(LineChannel& channel) {
    if (pipe(channel.to_peer) != 0) return false;
    return pipe(channel.from_peer) == 0;
}

} // namespace wiring
