// Line I/O of the adapter over real pipes: lines split across reads in every
// way, carriage returns, end of input, over-long lines, whole-line output
// with queued pieces, and a reader that has gone away.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "adapter/io.h"
#include "adapter/options.h"
#include "adapter/util.h"

namespace {

using adapter::IoStream;

// Both ends of one pipe. The value -1 marks an end that is already closed, so a test that closes
// one early stores -1 there; otherwise teardown would close the same number a second time.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    return Pipe{fds[0], fds[1]};
}

// Skips ends marked -1 and marks both afterwards, so calling it again closes nothing, even if the
// system has since given the same numbers to other files.
void close_pipe(Pipe& p) {
    if (p.read_end >= 0) close(p.read_end);
    if (p.write_end >= 0) close(p.write_end);
    p.read_end = p.write_end = -1;
}

// Loops because write may accept only part of the text. The tests write and read on one thread, so
// the text has to fit in the pipe's free space; beyond that, write would block with nobody
// reading.
void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        ASSERT_GT(n, 0);
        done += size_t(n);
    }
}

// Everything currently readable on fd, without blocking.
std::string drain(int fd) {
    int flags = fcntl(fd, F_GETFL);
    // The write end is usually still open here, so a blocking read would hang once the pipe is
    // empty. With O_NONBLOCK that read fails instead, which ends the loop.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    fcntl(fd, F_SETFL, flags);
    return out;
}

IoStream stream; // large; one at a time

class IoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // In this style a death test runs in a newly started copy of the test program, which
        // repeats the test body up to that statement. Writes made before an EXPECT_EXIT therefore
        // happen again in the child, on its own pipes.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        adapter::options_defaults();
        input = make_pipe();
        output = make_pipe();
        adapter::io_init(&stream, "XBOARD", input.read_end, output.write_end);
    }
    void TearDown() override {
        close_pipe(input);
        close_pipe(output);
    }

    // Feeds the chunks one read at a time and collects every line returned.
    std::vector<std::string> feed(const std::vector<std::string>& chunks, bool close_at_end) {
        std::vector<std::string> lines;
        char line[adapter::IO_LINE_SIZE];
        // Each chunk needs at least one byte: every write is followed by a read, and a read on an
        // empty pipe that is still open would block.
        for (size_t i = 0; i < chunks.size(); i++) {
            write_all(input.write_end, chunks[i]);
            // The close comes before the last read, so the wait for in_eof below can finish. With
            // close_at_end set, chunks must hold at least one entry, or the write end would stay
            // open.
            if (close_at_end && i + 1 == chunks.size()) {
                close(input.write_end);
                input.write_end = -1;
            }
            adapter::io_get_update(&stream);
            // At end of input io_has_line stays true with no line left, so the false result of
            // io_get_line is what stops this loop.
            while (adapter::io_has_line(&stream) &&
                   adapter::io_get_line(&stream, line, sizeof line)) {
                lines.push_back(line);
            }
        }
        if (close_at_end) {
            // Reach the end of input if the last read did not already see it.
            while (!stream.in_eof)
                adapter::io_get_update(&stream);
            while (adapter::io_get_line(&stream, line, sizeof line))
                lines.push_back(line);
        }
        return lines;
    }

    Pipe input;
    Pipe output;
};

// Mixes both line endings, an empty line and an unterminated tail in 56 characters. The tail is
// missing from SAMPLE_LINES because text without a line feed is dropped at end of input.
const std::string SAMPLE = "protover 2\r\n\nusermove e2e4\nping 7\r\nlast line without end";
const std::vector<std::string> SAMPLE_LINES = {"protover 2", "", "usermove e2e4", "ping 7"};

TEST_F(IoTest, EverySplitIntoTwoReadsGivesTheSameLines) {
    // Cuts run from 1 to 55, so neither chunk is empty. Cut 11 falls between the first carriage
    // return and its line feed, where the return must still be removed although the two arrive in
    // separate reads.
    for (size_t cut = 1; cut < SAMPLE.size(); cut++) {
        TearDown();
        SetUp();
        std::vector<std::string> lines = feed({SAMPLE.substr(0, cut), SAMPLE.substr(cut)}, true);
        EXPECT_EQ(lines, SAMPLE_LINES) << "split at " << cut;
        EXPECT_TRUE(stream.in_eof);
    }
}

TEST_F(IoTest, ByteByByteReadsGiveTheSameLines) {
    std::vector<std::string> chunks;
    for (char c : SAMPLE)
        chunks.push_back(std::string(1, c));
    EXPECT_EQ(feed(chunks, true), SAMPLE_LINES);
}

TEST_F(IoTest, ThreeRandomSplitsGiveTheSameLines) {
    std::srand(12345);
    for (int round = 0; round < 200; round++) {
        TearDown();
        SetUp();
        // With 56 characters, a lies in 1..54 and b in a+1..55, so all three pieces are non-empty.
        // At the extreme a = 54 the second modulus is 1, which keeps it above zero and gives b =
        // 55.
        size_t a = 1 + size_t(std::rand()) % (SAMPLE.size() - 2);
        size_t b = a + 1 + size_t(std::rand()) % (SAMPLE.size() - a - 1);
        std::vector<std::string> lines =
            feed({SAMPLE.substr(0, a), SAMPLE.substr(a, b - a), SAMPLE.substr(b)}, true);
        EXPECT_EQ(lines, SAMPLE_LINES) << "splits at " << a << " and " << b;
    }
}

TEST_F(IoTest, TwoLinesInOneReadNeedNoFurtherRead) {
    write_all(input.write_end, "ping 1\nping 2\n");
    adapter::io_get_update(&stream);
    char line[adapter::IO_LINE_SIZE];
    ASSERT_TRUE(adapter::io_has_line(&stream));
    ASSERT_TRUE(adapter::io_get_line(&stream, line, sizeof line));
    EXPECT_STREQ(line, "ping 1");
    // The second line is already held: no read happens (a read would block here).
    ASSERT_TRUE(adapter::io_has_line(&stream));
    ASSERT_TRUE(adapter::io_get_line(&stream, line, sizeof line));
    EXPECT_STREQ(line, "ping 2");
    EXPECT_FALSE(adapter::io_has_line(&stream));
    EXPECT_EQ(stream.in_size, 0);
}

TEST_F(IoTest, PartialLineIsKeptUntilItsLineFeedArrives) {
    write_all(input.write_end, "usermo");
    adapter::io_get_update(&stream);
    EXPECT_FALSE(adapter::io_has_line(&stream));
    write_all(input.write_end, "ve e2e4\nrest");
    adapter::io_get_update(&stream);
    char line[adapter::IO_LINE_SIZE];
    ASSERT_TRUE(adapter::io_has_line(&stream));
    ASSERT_TRUE(adapter::io_get_line(&stream, line, sizeof line));
    EXPECT_STREQ(line, "usermove e2e4");
    // Taking a line moves the remaining bytes to the front of in_buffer, so the unfinished "rest"
    // starts at index 0 and in_size is 4.
    EXPECT_EQ(std::string(stream.in_buffer, size_t(stream.in_size)), "rest");
}

TEST_F(IoTest, EndOfInputIsFinalAndDropsThePartialLine) {
    write_all(input.write_end, "complete\npartial");
    close(input.write_end);
    input.write_end = -1;
    // This read returns the bytes still in the pipe; only a later read of zero bytes reports the
    // end, hence the second call.
    adapter::io_get_update(&stream);
    adapter::io_get_update(&stream); // reads zero bytes
    EXPECT_TRUE(stream.in_eof);
    char line[adapter::IO_LINE_SIZE];
    ASSERT_TRUE(adapter::io_get_line(&stream, line, sizeof line));
    EXPECT_STREQ(line, "complete");
    EXPECT_TRUE(adapter::io_has_line(&stream)); // the end counts as something to handle
    EXPECT_FALSE(adapter::io_get_line(&stream, line, sizeof line));
    EXPECT_FALSE(adapter::io_get_line(&stream, line, sizeof line));
}

TEST_F(IoTest, LongestLineThatFitsTheCallersBufferIsAccepted) {
    // One byte of the caller's buffer goes to the terminating null. The carriage return sent after
    // the text must not count against the limit, or this line would be refused.
    std::string longest(adapter::IO_LINE_SIZE - 1, 'x');
    write_all(input.write_end, longest + "\r\n");
    adapter::io_get_update(&stream);
    ASSERT_TRUE(adapter::io_has_line(&stream));
    char line[adapter::IO_LINE_SIZE];
    ASSERT_TRUE(adapter::io_get_line(&stream, line, sizeof line));
    EXPECT_EQ(std::string(line), longest);
}

TEST_F(IoTest, LineLongerThanTheCallersBufferIsFatal) {
    std::string too_long(adapter::IO_LINE_SIZE, 'x');
    write_all(input.write_end, too_long + "\n");
    adapter::io_get_update(&stream);
    char line[adapter::IO_LINE_SIZE];
    EXPECT_EXIT(adapter::io_get_line(&stream, line, sizeof line), ::testing::ExitedWithCode(1),
                "io_get_line\\(\\): buffer overflow");
}

TEST_F(IoTest, FullInputBufferWithoutLineFeedIsFatal) {
    // Nothing reads until the loop below, so these bytes must all fit in the pipe. Without a line
    // feed io_has_line stays false, and the loop can end only through the fatal exit.
    write_all(input.write_end, std::string(adapter::IO_BUFFER_SIZE + 1, 'y'));
    EXPECT_EXIT(
        {
            while (!adapter::io_has_line(&stream))
                adapter::io_get_update(&stream);
        },
        ::testing::ExitedWithCode(1), "io_get_update\\(\\): buffer overflow");
}

TEST_F(IoTest, QueuedPiecesAreSentAsOneLine) {
    adapter::io_send_queue(&stream, "position");
    adapter::io_send_queue(&stream, " %s", "startpos");
    adapter::io_send_queue(&stream, " moves %s %s", "e2e4", "e7e5");
    // An empty final piece adds no text but still ends the line: the queue is written with one
    // line feed and out_size returns to 0, so the next send starts a new line.
    adapter::io_send(&stream, "%s", "");
    EXPECT_EQ(stream.out_size, 0);
    adapter::io_send(&stream, "go depth %d", 5);
    EXPECT_EQ(drain(output.read_end), "position startpos moves e2e4 e7e5\ngo depth 5\n");
}

TEST_F(IoTest, ReplyLongerThanTheFormattingBufferIsSentWhole) {
    // The prefix has 25 characters, so 6025 characters and a line feed must arrive without being
    // cut.
    std::string echo(6000, 'z');
    adapter::io_send(&stream, "Error (unknown command): %s", echo.c_str());
    EXPECT_EQ(drain(output.read_end), "Error (unknown command): " + echo + "\n");
}

TEST_F(IoTest, OutputOverTheLineLimitIsFatal) {
    std::string piece(10000, 'q');
    adapter::io_send_queue(&stream, "%s", piece.c_str());
    // The 10000 queued characters fit, but 10000 more do not. The overflow happens in the child
    // process, so the parent's queue is unchanged and the next check starts from the same 10000.
    EXPECT_EXIT(adapter::io_send(&stream, "%s", piece.c_str()), ::testing::ExitedWithCode(1),
                "io_send\\(\\): buffer overflow");
    EXPECT_EXIT(adapter::io_send_queue(&stream, "%s", piece.c_str()), ::testing::ExitedWithCode(1),
                "io_send_queue\\(\\): buffer overflow");
}

TEST_F(IoTest, LongestOutputLineIsWritten) {
    // The last ten digits bring the text to exactly IO_SEND_MAX characters. The line feed comes on
    // top, so the limit counts text only.
    std::string piece(adapter::IO_SEND_MAX - 10, 'w');
    adapter::io_send_queue(&stream, "%s", piece.c_str());
    adapter::io_send(&stream, "0123456789");
    EXPECT_EQ(drain(output.read_end), piece + "0123456789\n");
}

TEST_F(IoTest, ReplyToAReaderThatHasGoneIsDropped) {
    close(output.read_end);
    output.read_end = -1;
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process, so
    // getting past both sends is part of the check.
    adapter::io_send(&stream, "move e2e4");
    adapter::io_send(&stream, "pong 3");
    EXPECT_EQ(stream.out_size, 0); // still running: the lines were dropped silently
}

TEST_F(IoTest, EngineEndOfOutputEndsTheProcessWithStatusZero) {
    // from_engine_line reads from the global engine_stream, not from the fixture's stream, so that
    // one is attached to the same pipes here.
    adapter::io_init(&adapter::engine_stream, "ENGINE", input.read_end, output.write_end);
    write_all(input.write_end, "readyok\n");
    close(input.write_end);
    input.write_end = -1;
    char line[adapter::IO_LINE_SIZE];
    adapter::from_engine_line(line, sizeof line);
    EXPECT_STREQ(line, "readyok");
    EXPECT_EXIT(adapter::from_engine_line(line, sizeof line), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- text files

TEST(FileLines, EveryLineEndCharacterIsRemoved) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A carriage return inside a line goes too, so "in\rner" becomes "inner". Unlike the pipe
    // input, a last line without a line feed is still returned.
    std::fputs("first\r\nin\rner\n\nlast without end", file);
    std::rewind(file);
    char line[64];
    std::vector<std::string> lines;
    while (adapter::my_file_read_line(file, line, sizeof line))
        lines.push_back(line);
    std::fclose(file);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "inner", "", "last without end"}));
}

TEST(FileLines, LongLinesComeInPiecesThatFitTheBuffer) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("abcdefghij\nxy\n", file);
    std::rewind(file);
    // Room for four characters and the null: the ten letters come back as 4, 4 and 2. The line
    // feed is consumed with "ij", so no empty line appears before "xy".
    char line[5];
    std::vector<std::string> lines;
    while (adapter::my_file_read_line(file, line, sizeof line))
        lines.push_back(line);
    std::fclose(file);
    EXPECT_EQ(lines, (std::vector<std::string>{"abcd", "efgh", "ij", "xy"}));
}

TEST(RandomBelow, StaysInRangeAndCoversIt) {
    std::srand(99);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; i++) {
        int value = adapter::random_below(7);
        // The bounds are asserted before value is used as an index into seen.
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 7);
        seen[size_t(value)]++;
    }
    // 7000 draws over 7 values average 1000 each with a standard deviation near 29, so a margin of
    // 150 leaves about five deviations.
    for (int count : seen)
        EXPECT_NEAR(count, 1000, 150);
    EXPECT_EQ(adapter::random_below(0), 0);
    EXPECT_EQ(adapter::random_below(1), 0);
}

} // namespace
