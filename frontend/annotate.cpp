#include "frontend/annotate.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "frontend/adapter_channel.h"
#include "frontend/interrupt.h"
#include "frontend/line_buffer.h"
#include "frontend/text.h"

namespace frontend {

namespace {

// The adapter's lines of a run, each after "annotate ".
constexpr const char* LINE_PREFIX = "annotate ";

// A progress line is open at the terminal: it ends before anything else is
// printed.
bool ProgressShown = false;

void EndProgress() {
    if (!ProgressShown) return;
    std::putchar('\n');
    std::fflush(stdout);
    ProgressShown = false;
}

void ShowProgress(int game, int games, int move, bool gameDone) {
    if (isatty(STDOUT_FILENO)) {
        // The carriage return goes back to the line's start and the escape sequence erases what a
        // longer earlier text left behind.
        std::printf("\rgame %d of %d, move %d\033[K", game, games, move);
        ProgressShown = true;
    } else if (gameDone) {
        std::printf("game %d of %d, move %d\n", game, games, move);
    }
    std::fflush(stdout);
}

// Acts on one of the run's lines (without its prefix); true when it ends
// the run.
bool HandleRunLine(const char* text) {
    int game = 0;
    int games = 0;
    int move = 0;
    if (std::sscanf(text, "progress %d %d %d", &game, &games, &move) == 3) {
        ShowProgress(game, games, move, false);
        return false;
    }
    if (std::sscanf(text, "game %d %d %d", &game, &games, &move) == 3) {
        ShowProgress(game, games, move, true);
        return false;
    }
    EndProgress();
    if (StartsWith(text, "error ")) {
        std::fprintf(stderr, "%s\n", text + std::strlen("error "));
        std::fflush(stderr);
        return false;
    }
    int length = 0;
    // sscanf does not count %n, so length > 0 is what shows that the scan got past the number. For
    // "done 3 out.pgn" it is 7, the offset of the path.
    if (std::sscanf(text, "done %d %n", &games, &length) == 1 && length > 0) {
        std::printf("%d game%s annotated into %s\n", games, games == 1 ? "" : "s", text + length);
        std::fflush(stdout);
        return true;
    }
    // "failed" ends the run without a message of its own; an unknown line is ignored and the wait
    // goes on.
    return StartsWith(text, "failed");
}

} // namespace

void AnnotateGames(const char* inPath, const char* outPath) {
    char command[BUF_SIZE];
    const int length = std::snprintf(command, sizeof command, "annotate %s %s", inPath, outPath);
    if (length < 0 || length >= static_cast<int>(sizeof command)) {
        std::printf("Command too long: not sent.\n");
        return;
    }
    if (!SendToEngine(command)) return;
    char pending[BUF_SIZE];
    bool stopping = false;
    for (;;) {
        // Ctrl-C: the run ends after the game in hand, with the games done.
        if (TakeConsoleInterrupt() && !stopping) {
            stopping = true;
            EndProgress();
            std::printf("Stopping after the game in hand.\n");
            std::fflush(stdout);
            SendToEngine("annotate stop");
        }
        PollAdapter();
        if (!PeekEngineLine(pending, sizeof pending)) {
            const int engine = EngineDescriptor();
            if (engine < 0) break; // the adapter has gone: nothing more comes
            WaitForReadable(engine, -1);
            continue;
        }
        if (!StartsWith(pending, LINE_PREFIX)) {
            EndProgress();
            HandleAdapterLine();
            continue;
        }
        DropEngineLine();
        pending[std::strcspn(pending, "\n")] = '\0';
        if (HandleRunLine(pending + std::strlen(LINE_PREFIX))) return;
    }
    EndProgress();
}

// ---------------------------------------------------------------------------
// Console commands

// The input is the first word, the output the rest of the line (the adapter
// takes the numbers at its end as the seconds and engines).
LineResult CmdAnnotate(const ConsoleLine& line) {
    if (line.arg2[0] == '\0') {
        std::printf("The syntax to annotate games is:\n\n\tannotate in.pgn out.pgn\n");
        return LineResult{};
    }
    char input[BUF_SIZE];
    std::snprintf(input, sizeof input, "%.*s", static_cast<int>(SkipWord(line.arg) - line.arg),
                  line.arg);
    AnnotateGames(input, line.arg2);
    return LineResult{};
}

} // namespace frontend
