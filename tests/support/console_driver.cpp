/*
 * Runs the built program in a directory with its own ini file and checks the dialogue on its
 * console. Output moves from the child's pending text into a transcript, and a cursor marks how
 * far the test has already matched, so successive expectations must be met in order. What reached
 * the adapter is checked separately through its log file, which the cursor does not affect.
 */
#include "tests/support/console_driver.h"

#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace test_support {

const char* const LOGGING_INI = "Log = true\nLogFile = adapter.log\n[Engine]\n";

ConsoleDriver::~ConsoleDriver() {
    // The program is ended before its working directory is removed.
    if (child.pid > 0) kill_child(child);
    if (own_dir) remove_tree(dir);
}

bool ConsoleDriver::Start(const std::vector<std::string>& args, const std::string& ini_text,
                          const std::string& in_dir) {
    if (in_dir.empty()) {
        dir = make_scratch_dir("console");
        // Set just for a directory made here, so one passed in by the caller is left in place.
        own_dir = !dir.empty();
        if (dir.empty()) return false;
    } else {
        dir = in_dir;
    }
    {
        std::ofstream ini(dir + "/viduruveda.ini", std::ios::binary);
        ini << ini_text;
        // Flushing shows a failed write before the program starts and reads the file.
        if (!ini.flush()) return false;
    }
    std::vector<std::string> argv = {QUARN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return start_child(child, argv, true, {"DIDEVIDADI_RIRERADIDO=" + dir}, dir);
}

void ConsoleDriver::Send(const std::string& line) {
    // A failed assertion leaves this function but not its caller, so Quit still goes on to wait
    // for the exit.
    ASSERT_TRUE(send_line(child, line));
}

bool ConsoleDriver::Expect(const std::string& text, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms < 0 ? reply_ms : timeout_ms);
    for (;;) {
        // With transcript "a\n" and pending "> ", the text "> " is found at 2 and the cursor
        // becomes 4. That position stays valid when the pending text later joins the transcript.
        const std::string seen = transcript + child.pending;
        const std::size_t at = seen.find(text, cursor);
        if (at != std::string::npos) {
            cursor = at + text.size();
            return true;
        }
        if (child.eof || std::chrono::steady_clock::now() >= deadline) return false;
        std::string line;
        // The short 50 ms wait brings the search back to look at a prompt, which completes no
        // line.
        if (read_line(child, line, 50)) transcript += line + "\n";
    }
}

std::string ConsoleDriver::Until(const std::string& text, int timeout_ms) {
    const std::size_t from = cursor;
    if (!Expect(text, timeout_ms)) return "<" + text + " not seen>";
    // From 4 with the cursor now at 10 and a text of 3 characters, this takes 10 - 3 - 4 = 3
    // characters.
    return (transcript + child.pending).substr(from, cursor - text.size() - from);
}

std::vector<std::string> ConsoleDriver::AdapterReceived() const {
    std::ifstream log(dir + "/adapter.log");
    std::vector<std::string> lines;
    const std::string mark = "< XBOARD ";
    for (std::string line; std::getline(log, line);)
        if (line.compare(0, mark.size(), mark) == 0) lines.push_back(line.substr(mark.size()));
    return lines;
}

bool ConsoleDriver::AdapterGot(const std::string& line, int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms < 0 ? reply_ms : timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // The whole log is searched each time, so an equal line from earlier in the session
        // matches too.
        for (const std::string& got : AdapterReceived())
            if (got == line) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int ConsoleDriver::Quit(int timeout_ms) {
    Send("quit");
    return wait_exit(child, timeout_ms);
}

int index_of(const std::vector<std::string>& lines, const std::string& line, int from) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i] == line) return i;
    return -1;
}

} // namespace test_support
