/*
 * Draws the front end's game state as text: the board, generated move lists, the move history and
 * a FEN line. ShowCommand picks one of them by word, and CmdShow feeds it the ratings. Style and
 * Flipped last between calls; CmdBoard and CmdFlip change them and DisplayBoard reads them, so
 * they alter the drawing and not the position. The move-list words generate into the shared ply-1
 * list, replacing what it held. The board goes to LogStream when one is set, the other texts to
 * standard output.
 */
#include "frontend/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frontend/board.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/move_input.h"
#include "frontend/text.h"

namespace frontend {

namespace {

// "moves", "escape", "noncapture" and "capture": a fresh ply-1 list, shown
// with the count of what was generated (less what was removed).
void ShowGeneratedList(void (*generate)(int), bool legalOnly) {
    GeneratedCount = 0;
    // Equal bounds make the ply-1 list empty before generating; DisplayMoveList later prints from
    // PlyStart[1] up to PlyStart[2].
    PlyStart[2] = PlyStart[1];
    generate(1);
    if (legalOnly) RemoveIllegalMoves(1);
    DisplayMoveList(1);
    std::printf("No. of moves generated = %ld\n", static_cast<long>(GeneratedCount));
}

BoardStyle Style = BoardStyle::PLAIN;
bool Flipped = false;

// Figures by kind (index 0 unused): outlined ones for White, solid for Black;
// in colour both sides are drawn solid, told apart by their colour.
const char* const WHITE_FIGURES[7] = {"",       "\u2659", "\u2658", "\u2657",
                                      "\u2656", "\u2655", "\u2654"};
const char* const BLACK_FIGURES[7] = {"",       "\u265F", "\u265E", "\u265D",
                                      "\u265C", "\u265B", "\u265A"};
const char* const LIGHT_SQUARE = "\033[48;5;180m";
const char* const DARK_SQUARE = "\033[48;5;137m";
const char* const WHITE_PIECE = "\033[97m";
const char* const BLACK_PIECE = "\033[30m";
const char* const COLOUR_OFF = "\033[0m";

// Colour only for a person's terminal: the board written to standard output
// that is one, with a terminal type that has colours.
bool InColour(std::FILE* out) {
    // A LogStream other than stdout gets no escape codes, whatever descriptor 1 is.
    if (out != stdout || !isatty(1)) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

// Each square fills two columns in every style, a figure or letter and a space, which keeps the
// file letters under their files.
void PutSquare(std::FILE* out, int sq, bool colour) {
    const int kind = PieceOn[sq];
    const int side = SideOn(sq);
    if (Style != BoardStyle::FIGURES) {
        char c = '.';
        if (kind != EMPTY) c = side == BLACK ? PieceLettersLower[kind] : PieceLetters[kind];
        std::fputc(c, out);
        std::fputc(' ', out);
        return;
    }
    if (!colour) {
        std::fputs(kind == EMPTY   ? "."
                   : side == BLACK ? BLACK_FIGURES[kind]
                                   : WHITE_FIGURES[kind],
                   out);
        std::fputc(' ', out);
        return;
    }
    // The parity of file plus rank gives the shade: a1 is even and dark, b1 is odd and light.
    const bool light = (FileOf(sq) + RankOf(sq)) % 2 == 1;
    std::fputs(light ? LIGHT_SQUARE : DARK_SQUARE, out);
    if (kind == EMPTY) {
        std::fputs("  ", out);
    } else {
        std::fputs(side == BLACK ? BLACK_PIECE : WHITE_PIECE, out);
        std::fputs(BLACK_FIGURES[kind], out);
        std::fputc(' ', out);
    }
    // Resetting after each square keeps the background from running on into the line feed or the
    // labels.
    std::fputs(COLOUR_OFF, out);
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
    // Bit i of castleRights goes with letter i, so a value of 5 (bits 0 and 2) prints "Kk".
    for (int i = 0; i < 4; ++i)
        if (Board.castleRights & (1 << i)) std::fputc(rightLetters[i], out);
    // The range test guards the SquareNames index; a value outside 0 to 63 means that no square is
    // printed.
    if (Board.epSquare >= 0 && Board.epSquare < 64)
        std::fprintf(out, "  %s", SquareNames[Board.epSquare]);
    // A board turned round is read by its labels.
    const bool labels = Style != BoardStyle::PLAIN || Flipped;
    const bool colour = Style == BoardStyle::FIGURES && InColour(out);
    for (int row = 0; row < 8; ++row) {
        // Row 0 is the top line. Its first square is 8 * 7 + 0 = 56 (a8) normally and 8 * 0 + 7 =
        // 7 (h1) when turned, since ranks and files are both reversed.
        const int rank = Flipped ? row : 7 - row;
        std::fputc('\n', out);
        if (labels) std::fprintf(out, "%d ", rank + 1);
        for (int column = 0; column < 8; ++column)
            PutSquare(out, 8 * rank + (Flipped ? 7 - column : column), colour);
    }
    if (labels) {
        std::fputs("\n  ", out);
        for (int column = 0; column < 8; ++column) {
            std::fputc(Flipped ? 'h' - column : 'a' + column, out);
            std::fputc(' ', out);
        }
    }
    std::fputs("\n\n", out);
}

void SetBoardStyle(BoardStyle style) {
    Style = style;
}

bool FlipBoard() {
    Flipped = !Flipped;
    return Flipped;
}

bool PositionFen(char* out, int size) {
    if (out == nullptr || size < 1) return false;
    out[0] = '\0';
    char fields[FEN_FIELDS_ROOM];
    if (!FrontBoardFen(fields, sizeof fields)) return false;
    // The history's SAN tells pawn moves (a file letter first) and captures.
    const int played = HistoryIndex + 1;
    // Replays the clock from the game's start value: from 0, the moves e4 e5 Nf3 Nc6 give 0, 0, 1,
    // 2, and a following Bxc6 sets it back to 0.
    int quiet = StartHalfmoveClock;
    for (int i = 0; i < played; ++i) {
        const char* san = GameHistory[i].san;
        // The letter test is case-sensitive: a bishop's capital B and castling's O are not taken
        // for pawn moves.
        const bool reset = (san[0] >= 'a' && san[0] <= 'h') || std::strchr(san, 'x') != nullptr;
        quiet = reset ? 0 : quiet + 1;
    }
    const int length = std::snprintf(out, static_cast<std::size_t>(size), "%s %d %d", fields, quiet,
                                     MoveNumberAfter(played));
    // snprintf returns the length the whole text needs, so a length equal to size already means
    // the last character was lost to the terminator. The cut text is then emptied, so that no
    // partial FEN is left in out.
    if (length < 0 || length >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void DisplayMoveList(int ply) {
    // The upper bound keeps ply + 1, read below as the list's end, under PLY_LEVELS. Any other ply
    // prints just the closing line feed.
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
    // h is the index of the last move, so h + 1 moves were played. White began if that count is
    // even with White to move, or odd with Black to move: h = 2 with Black to move is three moves,
    // started by White.
    const bool startsWithWhite = whiteToMove ? (h % 2 == 1) : (h % 2 == 0);
    int i = 0;
    if (!startsWithWhite) {
        // When Black began, the first move stands alone in the Black column as number 1, and the
        // pairs start at index 1.
        std::printf("  1.          %-7s\n", GameHistory[0].san);
        i = 1;
    }
    for (; i <= h; i += 2) {
        // White starting gives i = 0, 2 the numbers 1, 2; Black starting gives i = 1, 3 the
        // numbers 2, 3, as number 1 is already used.
        const int number = startsWithWhite ? i / 2 + 1 : i / 2 + 2;
        const char* second = i + 1 <= h ? GameHistory[i + 1].san : "";
        std::printf("%3d.  %-7s %-7s\n", number, GameHistory[i].san, second);
    }
    std::printf("\n");
}

void ShowCommand(const char* argText, int computerRating, int opponentRating) {
    if (argText == nullptr) return;
    const char* arg = argText;
    if (WordMatches(arg, "board")) {
        DisplayBoard();
    } else if (WordMatches(arg, "rating")) {
        ShowRating(computerRating, opponentRating);
    } else if (WordMatches(arg, "time")) {
        // Nothing to show: the clocks are the engine's.
    } else if (WordMatches(arg, "moves")) {
        // "moves" and "escape" skip the RemoveIllegalMoves pass that "noncapture" and "capture"
        // get.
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
    } else if (WordMatches(arg, "fen")) {
        // The 32 extra bytes hold what PositionFen adds to the fields: two spaces and two int
        // values.
        char fen[FEN_FIELDS_ROOM + 32];
        // A failure prints nothing.
        if (PositionFen(fen, sizeof fen)) std::printf("%s\n", fen);
    } else if (arg[0] == '\0') {
        // A line without a second word has its arg view at the end of the line, so "show" alone
        // ends up here.
        std::printf("Missing show option (see help show)\n");
    } else {
        std::printf("Incorrect show option: %s (see help show)\n", arg);
    }
}

FrontMove* ParseMove(const char* text) {
    const MoveReading reading = ReadMoveText(text);
    if (reading.ambiguous) {
        // This message goes to standard output, but the board after it follows LogStream when that
        // is set.
        std::printf("Ambiguous move: %s %s\n", text, reading.cleaned);
        DisplayBoard();
    }
    return reading.move;
}

// ---------------------------------------------------------------------------
// Console commands

namespace {

struct StyleChoice {
    const char* word;
    BoardStyle style;
};

// A new style needs a row here and its word in the form text that CmdBoard gives to BadArgument.
const StyleChoice STYLE_CHOICES[] = {
    {"plain", BoardStyle::PLAIN},
    {"coords", BoardStyle::COORDINATES},
    {"figures", BoardStyle::FIGURES},
};

} // namespace

LineResult CmdShow(const ConsoleLine& line) {
    ShowCommand(line.arg, ComputerRating, OpponentRating);
    return LineResult{};
}

LineResult CmdBoard(const ConsoleLine& line) {
    for (const StyleChoice& choice : STYLE_CHOICES) {
        if (WordMatches(line.arg, choice.word)) {
            SetBoardStyle(choice.style);
            std::printf("Board style %s\n", choice.word);
            return LineResult{};
        }
    }
    // Reached with the style unchanged, both for an unknown word and for "board" alone;
    // BadArgument tells the two apart by the empty arg.
    BadArgument(line, "board style", "board plain|coords|figures");
    return LineResult{};
}

LineResult CmdFlip(const ConsoleLine&) {
    // The call in the condition does the turning, so it must run once and before the board is
    // drawn.
    std::printf(FlipBoard() ? "Black at the bottom\n" : "White at the bottom\n");
    // In XboardMode the board is still turned, but the diagram is not printed.
    if (!FlagSet(XboardMode)) DisplayBoard();
    return LineResult{};
}

} // namespace frontend
