#include "frontend/display.h"

#include <cstdio>

#include "frontend/board.h"
#include "frontend/flags.h"
#include "frontend/move_input.h"
#include "frontend/text.h"

namespace frontend {

namespace {

// "moves", "escape", "noncapture" and "capture": a fresh ply-1 list, shown
// with the count of what was generated (less what was removed).
void ShowGeneratedList(void (*generate)(int), bool legalOnly) {
    GeneratedCount = 0;
    PlyStart[2] = PlyStart[1];
    generate(1);
    if (legalOnly) RemoveIllegalMoves(1);
    DisplayMoveList(1);
    std::printf("No. of moves generated = %ld\n", static_cast<long>(GeneratedCount));
}

void ShowRating(int computerRating, int opponentRating) {
    std::printf("My rating = %d\n", computerRating);
    std::printf("Opponent rating = %d\n", opponentRating);
}

} // namespace

void DisplayBoard() {
    std::FILE* out = LogStream != nullptr ? LogStream : stdout;
    std::fputc('\n', out);
    std::fputs(Board.sideToMove == WHITE ? "white  " : "black  ", out);
    const char rightLetters[4] = {'K', 'Q', 'k', 'q'};
    for (int i = 0; i < 4; ++i)
        if (Board.castleRights & (1 << i)) std::fputc(rightLetters[i], out);
    if (Board.epSquare >= 0 && Board.epSquare < 64)
        std::fprintf(out, "  %s", SquareNames[Board.epSquare]);
    for (int rank = 7; rank >= 0; --rank) {
        std::fputc('\n', out);
        for (int file = 0; file < 8; ++file) {
            const int sq = 8 * rank + file;
            const int kind = PieceOn[sq];
            char c = '.';
            if (kind != EMPTY)
                c = SideOn(sq) == BLACK ? PieceLettersLower[kind] : PieceLetters[kind];
            std::fputc(c, out);
            std::fputc(' ', out);
        }
    }
    std::fputs("\n\n", out);
}

void DisplayMoveList(int ply) {
    if (ply >= 0 && ply < PLY_LEVELS - 1) {
        int inLine = 0;
        for (int i = PlyStart[ply]; i < PlyStart[ply + 1]; ++i) {
            const FrontMove move = MoveStack[i];
            // SanText looks ahead on the next list level, which is past
            // this list's end, so the entries stay as they are.
            std::printf("%5s %3d\t", SanText(move, ply), ExchangeValue(move));
            if (++inLine == 5) {
                std::printf("\n");
                inLine = 0;
            }
        }
    }
    std::printf("\n");
}

void DisplayGame() {
    const int h = HistoryIndex;
    if (h < 0) return;
    std::printf("      White   Black\n");
    const bool whiteToMove = Board.sideToMove == WHITE;
    const bool startsWithWhite = whiteToMove ? (h % 2 == 1) : (h % 2 == 0);
    int i = 0;
    if (!startsWithWhite) {
        std::printf("  1.          %-7s\n", GameHistory[0].san);
        i = 1;
    }
    for (; i <= h; i += 2) {
        const int number = startsWithWhite ? i / 2 + 1 : i / 2 + 2;
        const char* second = i + 1 <= h ? GameHistory[i + 1].san : "";
        std::printf("%3d.  %-7s %-7s\n", number, GameHistory[i].san, second);
    }
    std::printf("\n");
}

void ShowCommand(const char* argText, int computerRating, int opponentRating) {
    const char* arg = argText != nullptr ? argText : "";
    if (WordMatches(arg, "board")) {
        DisplayBoard();
    } else if (WordMatches(arg, "rating")) {
        ShowRating(computerRating, opponentRating);
    } else if (WordMatches(arg, "time")) {
        // Nothing to show: the clocks are the engine's.
    } else if (WordMatches(arg, "moves")) {
        ShowGeneratedList(GenerateMoves, false);
    } else if (WordMatches(arg, "escape")) {
        ShowGeneratedList(GenerateEvasions, false);
    } else if (WordMatches(arg, "noncapture")) {
        ShowGeneratedList(GenerateQuietMoves, true);
    } else if (WordMatches(arg, "capture")) {
        ShowGeneratedList(GenerateCaptureMoves, true);
    } else if (WordMatches(arg, "eval") || WordMatches(arg, "score")) {
        std::printf("'show eval/score' not currently supported\n");
    } else if (WordMatches(arg, "game")) {
        DisplayGame();
    } else if (WordMatches(arg, "pin")) {
        std::printf("'show pin' not currently supported\n");
    }
}

FrontMove* ParseMove(const char* text) {
    const MoveReading reading = ReadMoveText(text);
    if (reading.ambiguous) {
        std::printf("Ambiguous move: %s %s\n", text, reading.cleaned);
        DisplayBoard();
    }
    return reading.move;
}

} // namespace frontend
