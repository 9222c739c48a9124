/*
 * Runs the engine as a child process for the dialogue tests and writes the books it may read.
 * SetUp must make the directory before start passes it to the child; send and until then carry the
 * conversation. TearDown kills a running child before its directory goes.
 */
#include "tests/support/uci_engine.h"

#include "tests/support/files.h"

#include <cstdio>

namespace test_support {

bool starts_with(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

bool any_begins(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (starts_with(line, prefix)) return true;
    return false;
}

void write_book(const std::string& path,
                const std::vector<std::pair<uint64_t, uint16_t>>& entries) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (const auto& [key, move] : entries) {
        for (int shift = 56; shift >= 0; shift -= 8)
            std::fputc(int(key >> shift) & 255, file);
        // The move goes out high byte first, so 796 becomes 3, 28; then 0, 1 is the weight and
        // four zeros the learning field.
        const unsigned char rest[] = {uint8_t(move >> 8), uint8_t(move & 255), 0, 1, 0, 0, 0, 0};
        std::fwrite(rest, 1, sizeof rest, file);
    }
    std::fclose(file);
}

void UciEngineTest::SetUp() {
    directory = make_scratch_dir("uci");
    ASSERT_NE(directory, "");
}

void UciEngineTest::TearDown() {
    if (engine.pid > 0) kill_child(engine);
    remove_tree(directory);
}

void UciEngineTest::start() {
    ASSERT_TRUE(start_child(engine, {QUARN_BINARY, "-u"}, false,
                            {"DIDEVIDADI_RIRERADIDO=" + directory}, directory));
}

void UciEngineTest::send(const std::string& line) {
    ASSERT_TRUE(send_line(engine, line));
}

std::vector<std::string> UciEngineTest::until(const std::string& prefix, int timeout_ms) {
    std::vector<std::string> seen;
    bool found = wait_for_line(
        engine, [&](const std::string& line) { return starts_with(line, prefix); },
        timeout_ms * SLOW, &seen);
    // Not fatal: the caller still gets the lines seen, perhaps none, and must check before
    // indexing.
    EXPECT_TRUE(found) << "no line beginning with \"" << prefix << "\"; last seen: "
                       << (seen.empty() ? std::string("(nothing)") : seen.back());
    return seen;
}

} // namespace test_support
