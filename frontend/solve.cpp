#include "frontend/solve.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/adapter_channel.h"
#include "frontend/display.h"
#include "frontend/epd.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/line_buffer.h"
#include "frontend/move_input.h"
#include "frontend/position.h"
#include "frontend/text.h"

namespace frontend {

namespace {

constexpr int RESULT_SIZE = 100;
constexpr int MAX_BEST_MOVES = 16;

// Each position is preceded by a ping; what the engine says before the
// matching pong belongs to earlier positions.
int PingSerial = 0;

bool IsResultLine(const char* line) {
    return StartsWith(line, "1-0 ") || StartsWith(line, "0-1 ") || StartsWith(line, "1/2-1/2 ");
}

// Shows a line that is not the awaited move as the engine sent it, with an
// empty line after it.
void ShowEngineLine() {
    HandleAdapterLine();
    std::putchar('\n');
    std::fflush(stdout);
}

// A line of thinking output ("depth score time nodes pv"): its node count
// into nodes; false for any other line.
bool ThinkingNodes(const char* line, long long* nodes) {
    if (line[0] < '0' || line[0] > '9' || IsResultLine(line)) return false;
    int depth = 0;
    int score = 0;
    double time = 0.0;
    return std::sscanf(line, "%d %d %lf %lld", &depth, &score, &time, nodes) == 4;
}

// The run asks for thinking output to count the nodes; it is shown only
// when the user asked for it too.
void ShowOrDropEngineLine(const char* line) {
    long long nodes = 0;
    if (!ThinkingShown && ThinkingNodes(line, &nodes))
        DropEngineLine();
    else
        ShowEngineLine();
}

// The pong of the ping sent now; until it has come, what the engine says is
// shown (thinking, a result after the move), so that a position's block
// holds all it said of the position.
void ShowUntilPong() {
    char command[64];
    char pong[64];
    ++PingSerial;
    std::snprintf(command, sizeof command, "ping solve-%d", PingSerial);
    std::snprintf(pong, sizeof pong, "pong solve-%d\n", PingSerial);
    SendToEngine(command);
    char pending[BUF_SIZE];
    for (;;) {
        PollAdapter();
        if (!PeekEngineLine(pending, sizeof pending)) {
            if (EngineDescriptor() < 0) return;
            WaitForReadable(EngineDescriptor(), -1);
            continue;
        }
        if (std::strcmp(pending, pong) == 0) {
            DropEngineLine();
            return;
        }
        ShowOrDropEngineLine(pending);
    }
}

// A bm word without its trailing check, mate and annotation marks.
void CleanWord(const char* word, int length, char* out, int size) {
    while (length > 0 && std::strchr("+#!?", word[length - 1]) != nullptr)
        --length;
    if (length > size - 1) length = size - 1;
    std::memcpy(out, word, static_cast<std::size_t>(length));
    out[length] = '\0';
}

} // namespace

int ReadBestMoves(const char* text, FrontMove* moves, int capacity) {
    int count = 0;
    const char* p = text != nullptr ? text : "";
    while (*p != '\0' && count < capacity) {
        p = SkipBlanks(p);
        const char* word = p;
        while (*p != '\0' && !IsBlank(*p))
            ++p;
        char wanted[MOVE_TEXT_ROOM + 1];
        CleanWord(word, static_cast<int>(p - word), wanted, sizeof wanted);
        if (wanted[0] == '\0') continue;
        // The SAN of a legal move first; other spellings (coordinates, extra
        // disambiguation) through the move parser.
        PlyStart[2] = PlyStart[1];
        GenerateMoves(1);
        RemoveIllegalMoves(1);
        bool found = false;
        for (int i = PlyStart[1]; i < PlyStart[2] && !found; ++i) {
            char san[sizeof SanBuffer];
            const char* written = SanText(MoveStack[i], 1);
            CleanWord(written, static_cast<int>(std::strlen(written)), san, sizeof san);
            if (std::strcmp(san, wanted) == 0) {
                moves[count++] = MoveStack[i];
                found = true;
            }
        }
        if (!found) {
            const FrontMove* parsed = ParseMove(wanted);
            if (parsed != nullptr) moves[count++] = *parsed;
        }
    }
    return count;
}

bool SolvePosition(char* result, int size, const char* line, long long* nodes) {
    result[0] = '\0';
    std::printf("\nSolve position:\n\t%s\n\n", line);
    std::fflush(stdout);

    char command[BUF_SIZE];
    char pong[64];
    ++PingSerial;
    std::snprintf(command, sizeof command, "ping solve-%d", PingSerial);
    std::snprintf(pong, sizeof pong, "pong solve-%d\n", PingSerial);
    SendToEngine(command);
    SetboardLine(command, sizeof command, "");
    SendToEngine(command);
    std::snprintf(command, sizeof command, "st %ld\ngo", std::lround(SearchSeconds));
    SendToEngine(command);

    bool current = false;   // the pong has come: what follows is this position's
    long long searched = 0; // as the last thinking line of this search said
    char pending[BUF_SIZE];
    for (;;) {
        PollAdapter();
        if (!PeekEngineLine(pending, sizeof pending)) {
            // The search takes a second or more: the main thread sleeps in
            // the same wait as the main loop's, on the engine alone.
            WaitForReadable(EngineDescriptor(), -1);
            continue;
        }
        if (!current) {
            if (std::strcmp(pending, pong) == 0) {
                DropEngineLine();
                current = true;
            } else if (long long earlier = 0;
                       StartsWith(pending, "move") || ThinkingNodes(pending, &earlier)) {
                DropEngineLine(); // of an earlier position
            } else {
                ShowEngineLine();
            }
            continue;
        }
        if (StartsWith(pending, "move")) {
            const int before = HistoryIndex;
            HandleAdapterLine();
            *nodes += searched;
            ShowUntilPong();
            if (HistoryIndex == before) return false; // not legal here: dropped
            std::snprintf(result, static_cast<std::size_t>(size), "%s",
                          GameHistory[HistoryIndex].san);
            return true;
        }
        // A result reported for the position itself: no move will come.
        const bool over = IsResultLine(pending);
        ThinkingNodes(pending, &searched);
        ShowOrDropEngineLine(pending);
        if (over) {
            *nodes += searched;
            return false;
        }
    }
}

int SolveEpdFile(const char* name) {
    char result[RESULT_SIZE] = "";
    int correct = 0;
    int total = 0;
    long long nodes = 0;
    bool postAsked = false;
    int lastSide = -1;
    // A file left open by "epdload" is not the one named here.
    CloseEpdFile();
    while (ReadEpdFile(name, EpdReadMode::NEXT_SHOWN) == 1) {
        ClearGameHistory();
        if (!PlayablePosition()) {
            std::printf("Board is wrong!\n");
            continue;
        }
        DropImpossibleRights();
        ++total;
        DisplayBoard();
        std::fflush(LogStream);
        FrontMove best[MAX_BEST_MOVES];
        const int bestCount = ReadBestMoves(EpdBestMove, best, MAX_BEST_MOVES);
        lastSide = Board.sideToMove;
        if (!ThinkingShown && !postAsked) {
            SendToEngine("post");
            postAsked = true;
        }
        const bool played = SolvePosition(result, sizeof result, LastEpdLine, &nodes);
        bool solved = false;
        for (int i = 0; played && i < bestCount; ++i)
            if (SameMove(GameHistory[HistoryIndex].move, best[i])) solved = true;
        if (solved) ++correct;
        std::printf("id: %s : ", EpdId);
        std::printf(solved ? "Correct:  " : "Incorrect:  ");
        std::printf("<%s> %s\n", result, EpdBestMove);
        std::printf("Correct=%d Total=%d\n", correct, total);
        std::fflush(stdout);
    }
    if (postAsked) SendToEngine("nopost");
    std::printf("\nTotal nodes = %lld\n", nodes);
    std::fflush(stdout);
    return lastSide;
}

// ---------------------------------------------------------------------------
// Console commands

LineResult CmdSolve(const ConsoleLine& line) {
    LineResult result;
    result.promptResync = true;
    const int side = SolveEpdFile(line.arg);
    if (side < 0) return result;
    // The engine was last told "go": it plays the side it moved for.
    ComputerSide = side;
    EngineHolds = false;
    FrontFlags &= ~(ForceMode | PositionRejected);
    return result;
}

} // namespace frontend
