// What every fuzz target shares: quiet standard streams, the input cut into
// lines, and a jump back into the harness where a component would end the
// whole process.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Points the C streams stdout and stderr at /dev/null: the components print a
// great deal, and every fatal message would flood the fuzzer's own output. The
// descriptors stay open, so libFuzzer and the sanitizers still report.
void silence_streams();

// The input as text lines (split at line feeds; a last line without one
// counts). A NUL byte ends a line's text, as it would in the components.
std::vector<std::string> input_lines(const uint8_t* data, std::size_t size);

// Where the exit hooks jump to; valid only while run_guarded runs.
extern std::jmp_buf exit_jump;

// Runs body; a call of jump_out (from an exit hook) during it returns here.
// True when the body ran to its end.
bool run_guarded(void (*body)(void* context), void* context);

// Jumps back into run_guarded with the exit status. Never returns.
[[noreturn]] void jump_out(int status);

// A scratch file name of this process (under $TMPDIR or /tmp), so that
// fuzzers running side by side do not share it.
std::string scratch_path(const char* name);

// Writes bytes to the file, replacing it; false on failure.
bool write_file(const std::string& path, const uint8_t* data, std::size_t size);

} // namespace fuzz
