/*
 * Carries text over a child's pipes, with reads bounded by a deadline. read_more adds raw bytes to
 * the caller's pending string and take_line cuts whole lines from it, so a line split over several
 * reads is joined there. A last part without a line feed stays in pending.
 */
#include "tests/support/pipe_io.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace test_support {

int ms_left(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool read_more(int fd, std::string& pending, bool& eof, Clock::time_point deadline) {
    if (eof) return false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew on each pass, so interruptions do not stretch the wait.
        int r = poll(&p, 1, ms_left(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            eof = true;
            return false;
        }
        pending.append(buffer, static_cast<size_t>(n));
        return true;
    }
}

bool take_line(std::string& pending, std::string& line) {
    size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return true;
}

} // namespace test_support
