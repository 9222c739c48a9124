// Line-oriented reading and writing on the pipes to a child process, shared
// by the child-process and adapter-session helpers.
#pragma once

#include <chrono>
#include <string>

namespace test_support {

using Clock = std::chrono::steady_clock;

// Milliseconds from now until the deadline, never below 0.
int ms_left(Clock::time_point deadline);

// Writes the whole text, going on after interruptions; false when the pipe fails.
bool write_all(int fd, const std::string& text);

// Waits until the deadline for output and appends what one read gives to
// pending; false on time-out or at end of output, which sets eof.
bool read_more(int fd, std::string& pending, bool& eof, Clock::time_point deadline);

// Moves the first whole line of pending, without its line feed, into line.
bool take_line(std::string& pending, std::string& line);

} // namespace test_support
