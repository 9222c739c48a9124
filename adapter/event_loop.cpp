// The adapter's event loop.

#include "adapter/event_loop.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/select.h>

#include "adapter/game_control.h"
#include "adapter/io.h"
#include "adapter/shutdown.h"
#include "adapter/xboard.h"

namespace adapter {

void adapter_step(int xboard_in, int xboard_out) {
    io_init(&xboard_stream, "XBOARD", xboard_in, xboard_out);
    xboard_init(); // game record, game control and CECP state

    // FD_SET on a descriptor of FD_SETSIZE or more would write outside the set, so this is settled
    // once before the loop. The engine's stream must already be open by now.
    if (xboard_stream.in_fd >= FD_SETSIZE || engine_stream.in_fd >= FD_SETSIZE) {
        fatal_error("adapter_step(): select(): descriptor out of range\n");
    }

    for (;;) {
        if (io_has_line(&xboard_stream)) {
            xboard_step(); // front-end lines always go first
            continue;
        }
        // Buffered lines have to be used up before select, which sees only the descriptors and
        // would block while a line already read was waiting.
        while (io_has_line(&engine_stream))
            handle_engine_line();

        fd_set readable;
        // select overwrites the set with its result, so it is built anew on each pass.
        FD_ZERO(&readable);
        FD_SET(xboard_stream.in_fd, &readable);
        FD_SET(engine_stream.in_fd, &readable);
        int highest =
            xboard_stream.in_fd > engine_stream.in_fd ? xboard_stream.in_fd : engine_stream.in_fd;
        int ready = select(highest + 1, &readable, nullptr, nullptr, nullptr);
        if (ready < 0) {
            // A signal may interrupt the wait; the loop then just goes round again.
            if (errno != EINTR) fatal_error("adapter_step(): select(): %s\n", std::strerror(errno));
        } else if (ready > 0) {
            if (FD_ISSET(xboard_stream.in_fd, &readable)) io_get_update(&xboard_stream);
            if (FD_ISSET(engine_stream.in_fd, &readable)) io_get_update(&engine_stream);
        }
        sched_yield();
    }
}

} // namespace adapter
