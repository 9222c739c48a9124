/*
 * Turns the console's depth, level, st and time lines into text for the engine and into the clock
 * values the front end keeps for itself. Except for the clock line, an argument is checked first
 * when CheckArguments() is on, and a bad one returns an empty result before any value changes. The
 * increment is shared state: two handlers write it, and the seconds per search are derived from
 * it.
 */
#include "frontend/time_control.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "frontend/board.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/text.h"

namespace frontend {

namespace {

// Reads "%d %f %d" into the time-control values; the scan stops at the first
// field that does not fit and the rest keep their values.
void ReadLevelFields(const char* text) {
    const char* p = text;
    char* end = nullptr;
    errno = 0;
    long moves = std::strtol(p, &end, 10);
    if (end == p) return;
    // strtol can return more than an int holds where long is wider, so the value is clamped before
    // the cast. Fields are stored as they are read: "40 5 x" sets 40 moves and 5 minutes and
    // leaves the old increment.
    TCMove = moves > INT_MAX ? INT_MAX : moves < INT_MIN ? INT_MIN : static_cast<int>(moves);
    p = end;
    const float minutes = std::strtof(p, &end);
    if (end == p) return;
    ControlMinutes = minutes;
    p = end;
    long increment = std::strtol(p, &end, 10);
    if (end == p) return;
    ControlIncrement = increment > INT_MAX   ? INT_MAX
                       : increment < INT_MIN ? INT_MIN
                                             : static_cast<int>(increment);
}

// A time control the console takes: a whole number of moves, then minutes
// (a number, "MIN:SEC" read as its minutes, as before) and a whole increment
// in seconds, none of them below 0. All three are needed: the adapter takes
// no shorter line, and the two would keep different clocks.
bool LevelFieldsValid(const char* text) {
    long moves = 0;
    if (!WholeNumber(text, 0, INT_MAX, &moves)) return false;
    const char* minutes = SkipWhiteSpace(SkipWord(text));
    if (minutes[0] == '\0') return false;
    char* end = nullptr;
    const float value = std::strtof(minutes, &end);
    // Written as !(value >= 0) so that NaN, which strtof accepts as text, fails too; the upper
    // bound also keeps out infinity.
    if (end == minutes || !(value >= 0.0f) || value > 1.0e6f) return false;
    // The number must fill its field or stop at a colon: "5:30" passes, "5x" does not.
    if (*end != '\0' && !IsWhiteSpace(*end) && *end != ':') return false;
    const char* increment = SkipWhiteSpace(SkipWord(minutes));
    long seconds = 0;
    return WholeNumber(increment, 0, INT_MAX, &seconds);
}

} // namespace

LineResult CmdDepth(const ConsoleLine& line) {
    long checked = 0;
    if (CheckArguments() && !WholeNumber(line.arg, 1, INT_MAX, &checked)) {
        BadArgument(line, "depth", "depth N: N ply, 1 or more");
        return LineResult{};
    }
    const int depth = IntegerValue(line.arg);
    LineResult result;
    std::snprintf(result.send, sizeof result.send, "sd %d", depth);
    std::printf("Search to a depth of %d\n", depth);
    return result;
}

LineResult CmdLevel(const ConsoleLine& line) {
    if (CheckArguments() && !LevelFieldsValid(line.arg)) {
        BadArgument(line, "time control",
                    "level MOVES MINUTES INCREMENT: whole moves, minutes and "
                    "seconds, none below 0");
        return LineResult{};
    }
    LineResult result = SendsLine(line);
    ReadLevelFields(line.arg);
    // The result was built before this, so the default of 35 changes only the front end's own
    // count.
    if (TCMove == 0) {
        TCMove = 35;
        std::printf("TCMove = %d\n", TCMove);
    }
    if (ControlMinutes != 0.0f) {
        const float seconds = ControlMinutes * 60.0f;
        // HistoryIndex counts single moves by either side: with 40 moves and HistoryIndex 20, (20
        // + 1) / 2 is 10 and 30 are left. The subtraction is done in long long because an
        // unchecked count may be near INT_MIN.
        long long moves = static_cast<long long>(TCMove) - (HistoryIndex + 1) / 2;
        if (moves < INT_MIN) moves = INT_MIN;
        TimeLimit[0] = TimeLimit[1] = seconds;
        if (!FlagSet(XboardMode)) {
            std::printf("Time Control: %d moves in %.2f secs\n", static_cast<int>(moves),
                        static_cast<double>(seconds));
            std::printf("Fischer increment of %d seconds\n", ControlIncrement);
        }
    } else {
        // Without minutes the increment alone sets the pace: 12 seconds give 6 per search, and
        // TimeLimit keeps its old values.
        SearchSeconds = static_cast<float>(ControlIncrement) * 0.5f;
        std::printf("Fischer increment of %d seconds\n", ControlIncrement);
    }
    return result;
}

LineResult CmdSt(const ConsoleLine& line) {
    long checked = 0;
    if (CheckArguments() && !WholeNumber(line.arg, 0, INT_MAX, &checked)) {
        BadArgument(line, "search time", "st N: N whole seconds, 0 or more");
        return LineResult{};
    }
    bool found = false;
    const int value = IntegerValue(line.arg, &found);
    // An argument without a number leaves the increment alone. A value of 10 gives 9 seconds per
    // search.
    if (found) ControlIncrement = value;
    SearchSeconds = static_cast<float>(ControlIncrement) * 0.9f;
    LineResult result;
    std::snprintf(result.send, sizeof result.send, "st %d", value);
    return result;
}

LineResult CmdTime(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    const int s = 1 - Board.sideToMove;
    std::printf("Old TimeLimit = %g\n", static_cast<double>(TimeLimit[s]));
    // Hundredths become seconds: 30000 is stored as 300.
    TimeLimit[s] = static_cast<float>(IntegerValue(line.arg) / 100.0);
    std::printf("New TimeLimit = %g\n", static_cast<double>(TimeLimit[s]));
    return result;
}

} // namespace frontend
