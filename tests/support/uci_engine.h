// The built program as a plain UCI engine ("-u"), for dialogue tests: each
// conversation runs in a scratch directory of its own that is also the data
// directory, so only the books a test writes there can answer.
#pragma once

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Whether the line begins with the prefix.
bool starts_with(const std::string& line, const std::string& prefix);

// Whether any of the lines begins with the prefix.
bool any_begins(const std::vector<std::string>& lines, const std::string& prefix);

// Writes a book of big-endian 16-byte records, in the order given: key,
// move, weight 1, no learning; a file that cannot be made fails the test.
void write_book(const std::string& path, const std::vector<std::pair<uint64_t, uint16_t>>& entries);

class UciEngineTest : public ::testing::Test {
  protected:
    ChildProcess engine;
    std::string directory;

    void SetUp() override;    // makes the directory
    void TearDown() override; // ends the engine and removes the directory

    // Starts the engine in the directory; failing to fails the test.
    void start();

    void send(const std::string& line);

    // Lines up to and including the first that begins with prefix; fails the
    // test when it does not come within the time (longer in sanitized builds).
    std::vector<std::string> until(const std::string& prefix, int timeout_ms);
};

} // namespace test_support
