// The console's command interpreter and move reader on arbitrary lines, as
// typed: every line goes through parse_input (commands, or a move played on
// the front end's board) and is also read as a move on its own. There is no
// adapter here: what a line sends to it is only left in OutgoingCommand.
// The solving commands are skipped, since they hold a conversation with the
// adapter themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
    return WordMatches(line, "solve") || WordMatches(line, "solveepd");
}

void interpret(const char* line) {
    std::snprintf(inputstr, sizeof inputstr, "%s\n", line);
    parse_input();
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
    for (const std::string& line : fuzz::input_lines(data, size)) {
        ParseMove(line.c_str());
        if (!talks_to_adapter(line.c_str())) interpret(line.c_str());
    }
    return 0;
}
