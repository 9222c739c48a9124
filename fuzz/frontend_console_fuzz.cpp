// The console's command interpreter and move reader on arbitrary lines, as
// typed: every line goes through parse_input (commands, or a move played on
// the front end's board) and is also read as a move on its own; then the
// same lines again in engine mode, where a line whose word is one of the
// adapter's commands and none of the console's must be passed on as it
// stands. There is no adapter here: what a line sends to it is only
// returned by parse_input.
// The solving and annotating commands are skipped, since they hold a
// conversation with the adapter themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/xboard.h"
#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "fuzz/fuzz_support.h"

using namespace frontend;

namespace {

bool talks_to_adapter(const char* line) {
    while (*line != '\0' && std::strchr(" \t\n\v\f\r", *line) != nullptr)
        ++line;
    return WordMatches(line, "solve") || WordMatches(line, "solveepd") ||
           WordMatches(line, "annotate");
}

LineResult interpret(const char* line) {
    char typed[BUF_SIZE];
    std::snprintf(typed, sizeof typed, "%s\n", line);
    return parse_input(typed);
}

bool IsBlank(char c) {
    return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr;
}

// The line as parse_input trims it.
std::string Trimmed(const std::string& line) {
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    std::size_t end = line.size();
    while (end > start && IsBlank(line[end - 1]))
        --end;
    return line.substr(start, end - start);
}

bool ConsoleCommand(const std::string& line) {
    for (int i = 0; CommandCompletion(i).word != nullptr; ++i)
        if (WordMatches(line.c_str(), CommandCompletion(i).word)) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_streams();
    InitFrontTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 20000) return 0;
    FrontFlags = 0;
    ResetLogStream();
    interpret("new");
    AutoGoPending = false;
    EngineIdle = false;
    const std::vector<std::string> lines = fuzz::input_lines(data, size);
    for (const std::string& line : lines) {
        ParseMove(line.c_str());
        if (!talks_to_adapter(line.c_str())) interpret(line.c_str());
    }

    FrontFlags = XboardMode;
    SetEngineCommandPatterns(adapter::xboard_command_pattern);
    interpret("new");
    for (const std::string& line : lines) {
        // A line is typed text: it ends at a NUL byte, and the longest is the buffer's.
        if (talks_to_adapter(line.c_str()) || line.size() + 1 >= BUF_SIZE ||
            line.find('\0') != std::string::npos)
            continue;
        const LineResult result = interpret(line.c_str());
        const std::string trimmed = Trimmed(line);
        if (!ConsoleCommand(trimmed) && EngineTakesCommand(trimmed.c_str()) &&
            trimmed != result.send)
            __builtin_trap();
        FrontFlags = (FrontFlags & ~(QuitRequested | AnalysisMode)) | XboardMode;
    }
    SetEngineCommandPatterns(nullptr);
    return 0;
}
