// The engine's two streams: the output every reply goes through, and the
// input, read a line at a time between searches and polled during one.
#pragma once

namespace engine {

// Opens the input ("r") and output ("w") streams on the descriptors, unbuffered.
void uci_open_streams(int in_fd, int out_fd);

// Formats one line and writes it with a newline to the engine's output.
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether the input descriptor is readable right now (zero wait).
bool input_available();

// Reads one line into buffer; ends the process with status 0 at end of input.
void read_line_or_exit(char* buffer, int size);

// Installs the function that reads and serves one input line (the UCI loop's
// step); poll_input calls it.
void set_line_server(void (*serve_line)());

// Called from inside the search: serves input lines while any are waiting
// and no stop has been requested.
void poll_input();

} // namespace engine
