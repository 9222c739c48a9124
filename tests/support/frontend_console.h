// The front end's console commands run in the test's own process, and what
// they print to standard output caught. Header only: tests/support is linked
// into every test, and only the front end's tests link the front end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "frontend/commands.h"

namespace test_support {

// What the action printed to standard output.
inline std::string captured_stdout(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// What the last line given to interpret sends and asks for.
inline frontend::LineResult& last_result() {
    static frontend::LineResult result;
    return result;
}

// Interprets the line as the console does once it has been typed.
inline void interpret(const std::string& line) {
    last_result() = frontend::parse_input((line + "\n").c_str());
}

// Interprets the line; returns what it printed to standard output.
inline std::string interpret_captured(const std::string& line) {
    return captured_stdout([&] { interpret(line); });
}

} // namespace test_support
