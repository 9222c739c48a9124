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

// Interprets the line as the console does once it has been typed.
inline void interpret(const std::string& line) {
    std::snprintf(frontend::inputstr, sizeof frontend::inputstr, "%s\n", line.c_str());
    frontend::parse_input();
}

// Interprets the line; returns what it printed to standard output.
inline std::string interpret_captured(const std::string& line) {
    return captured_stdout([&] { interpret(line); });
}

} // namespace test_support
