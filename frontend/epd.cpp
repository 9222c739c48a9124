#include "frontend/epd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "frontend/board.h"
#include "frontend/display.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/position.h"
#include "frontend/text.h"

namespace frontend {

char EpdBestMove[EPD_BEST_MOVE_SIZE];
char EpdId[EPD_ID_SIZE];
char LastEpdLine[EPD_LINE_SIZE];

namespace {

// The file the reader keeps open between calls, its name for messages and
// the number of the last line read from it.
std::FILE* OpenEpdFile = nullptr;
char OpenEpdName[EPD_LINE_SIZE];
long EpdLineNumber = 0;
// Whether the last call of the reader ended on a file it could not open or read.
bool ReadFailed = false;

int KindOfLetter(char c, int* side) {
    const char* const letters = "PNBRQKpnbrqk";
    const char* hit = c != '\0' ? std::strchr(letters, c) : nullptr;
    if (hit == nullptr) return EMPTY;
    const int index = static_cast<int>(hit - letters);
    *side = index / 6;
    return PAWN + index % 6;
}

// Placement up to the first blank. Ranks and files not named stay empty;
// a character that is no piece and no digit stands for one empty square.
bool ReadPlacement(const char*& p) {
    if (IsBlank(*p)) return true; // an empty board
    int rank = 7;
    int file = 0;
    for (;; ++p) {
        const char c = *p;
        if (c == '\0') return false;
        if (IsBlank(c)) return true;
        if (c == '/') {
            --rank;
            file = 0;
            if (rank < 0) {
                // Only a trailing "/" after rank 1.
                if (!IsBlank(p[1])) return false;
                continue;
            }
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            int side = WHITE;
            const int kind = KindOfLetter(c, &side);
            if (kind != EMPTY) PlacePiece(side, kind, 8 * rank + file);
            ++file;
        }
        if (file > 8) return false;
        if (file == 8 && p[1] != '/' && !IsBlank(p[1])) return false;
    }
}

// Copies the operand after the opcode word at p (blanks skipped) up to the
// next ";" or the end, cut to size.
void CopyOperand(const char* p, char* out, int size) {
    p = SkipBlanks(p);
    int n = 0;
    for (; *p != '\0' && *p != ';'; ++p)
        if (n < size - 1) out[n++] = *p;
    out[n] = '\0';
}

// The operand of the first operation whose opcode is word: an opcode starts
// the operations or follows a blank or ";" and is followed by a blank.
void ReadOperation(const char* ops, const char* word, char* out, int size) {
    const std::size_t length = std::strlen(word);
    for (const char* p = ops; (p = std::strstr(p, word)) != nullptr; ++p) {
        const bool starts = p == ops || IsBlank(p[-1]) || p[-1] == ';';
        if (starts && IsBlank(p[length])) {
            CopyOperand(p + length, out, size);
            return;
        }
    }
}

EpdParse ParseFields(const char* text) {
    ClearFrontBoard();
    const char* p = text;
    if (!ReadPlacement(p)) return EpdParse::FORMAT_ERROR;
    for (int side = 0; side < 2; ++side)
        if (Board.pieces[side][KING] != 0)
            Board.kingSquare[side] =
                static_cast<std::uint16_t>(FirstSquare(Board.pieces[side][KING]));
    UpdateOccupancy();
    UpdatePieceMap();

    // Fields are taken apart at runs of blanks: a FEN typed with two blanks
    // somewhere is still the same position.
    p = SkipBlanks(p);
    if ((*p != 'w' && *p != 'b') || !IsBlank(p[1])) return EpdParse::FORMAT_ERROR;
    Board.sideToMove = static_cast<std::uint16_t>(*p == 'b' ? BLACK : WHITE);
    p = SkipBlanks(p + 1);

    if (*p == '-') {
        if (!IsBlank(p[1])) return EpdParse::FORMAT_ERROR;
        ++p;
    } else {
        int rights = 0;
        for (; !IsBlank(*p); ++p) {
            const int right = CastlingLetterRight(*p);
            if (right < 0) return EpdParse::FORMAT_ERROR;
            rights |= 1 << right;
        }
        Board.castleRights = static_cast<std::uint16_t>(rights);
    }
    p = SkipBlanks(p);

    if (*p == '-') {
        ++p;
    } else if (*p >= 'a' && *p <= 'h' && (p[1] == '3' || p[1] == '6')) {
        Board.epSquare = static_cast<std::int16_t>(8 * (p[1] - '1') + (*p - 'a'));
        p += 2;
    } else {
        return EpdParse::FORMAT_ERROR;
    }
    if (*p != '\0' && !IsBlank(*p)) return EpdParse::FORMAT_ERROR;

    EpdBestMove[0] = '\0';
    EpdId[0] = '\0';
    ReadOperation(p, "bm", EpdBestMove, sizeof EpdBestMove);
    ReadOperation(p, "id", EpdId, sizeof EpdId);
    return EpdParse::OK;
}

void CloseOpenFile() {
    if (OpenEpdFile != nullptr) std::fclose(OpenEpdFile);
    OpenEpdFile = nullptr;
}

bool OpenForReading(const char* name) {
    std::FILE* file = std::fopen(name, "r");
    struct stat info {};
    if (file != nullptr && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        std::printf("Error opening file %s\n", name);
        return false;
    }
    OpenEpdFile = file;
    std::snprintf(OpenEpdName, sizeof OpenEpdName, "%s", name);
    EpdLineNumber = 0;
    return true;
}

enum class LineRead { LINE, TOO_LONG, END, FAILED };

// Reads the next line of the open file into LastEpdLine without its line
// ending. A line with a zero byte in it is cut there.
LineRead ReadLine() {
    int n = 0;
    bool tooLong = false;
    int c = 0;
    while ((c = std::getc(OpenEpdFile)) != EOF && c != '\n') {
        if (n < EPD_LINE_SIZE - 1)
            LastEpdLine[n++] = static_cast<char>(c);
        else
            tooLong = true;
    }
    if (c == EOF && std::ferror(OpenEpdFile)) return LineRead::FAILED;
    if (c == EOF && n == 0 && !tooLong) return LineRead::END;
    if (n > 0 && LastEpdLine[n - 1] == '\r') --n;
    LastEpdLine[n] = '\0';
    ++EpdLineNumber;
    return tooLong ? LineRead::TOO_LONG : LineRead::LINE;
}

bool IsComment(const char* line) {
    return *SkipBlanks(line) == '#';
}

// Clamps a text's leading decimal number; false when it is not a whole number.
bool ReadWholeNumber(const char* text, int* value) {
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || (*end != '\0' && !IsBlank(*end))) return false;
    *value = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
    return true;
}

} // namespace

EpdParse ParseEpdLine(const char* text) {
    if (text == nullptr) return EpdParse::FORMAT_ERROR;
    const BoardCopy before = CopyBoard();
    if (ParseFields(text) != EpdParse::OK) {
        RestoreBoard(before);
        return EpdParse::FORMAT_ERROR;
    }
    PlyStart[0] = PlyStart[1] = PlyStart[2] = 0;
    return EpdParse::OK;
}

int ReadEpdFile(const char* name, EpdReadMode mode) {
    ReadFailed = false;
    if (OpenEpdFile == nullptr && !OpenForReading(name != nullptr ? name : "")) {
        ReadFailed = true;
        return 0;
    }
    if (mode == EpdReadMode::REWIND) {
        CloseOpenFile();
        return 0;
    }
    for (;;) {
        const LineRead got = ReadLine();
        if (got == LineRead::FAILED) {
            std::printf("Error reading file %s\n", OpenEpdName);
            CloseOpenFile();
            ReadFailed = true;
            return 0;
        }
        if (got == LineRead::END) {
            CloseOpenFile();
            return 0;
        }
        if (got == LineRead::TOO_LONG) {
            std::printf("Line %ld of %s is too long: skipped\n", EpdLineNumber, OpenEpdName);
            continue;
        }
        if (IsComment(LastEpdLine) || ParseEpdLine(LastEpdLine) != EpdParse::OK) continue;
        if (mode == EpdReadMode::NEXT_SHOWN)
            std::printf("\n%s : Best move = %s\n", EpdId, EpdBestMove);
        return 1;
    }
}

void CloseEpdFile() {
    CloseOpenFile();
}

bool LoadEpdPosition(const char* argument) {
    const char* p = SkipBlanks(argument != nullptr ? argument : "");
    const char* wordEnd = p;
    while (*wordEnd != '\0' && !IsBlank(*wordEnd))
        ++wordEnd;
    if (wordEnd == p) {
        std::printf("Invalid filename.\n");
        return false;
    }
    char name[EPD_LINE_SIZE];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(wordEnd - p), p);
    int number = 1;
    const char* rest = SkipBlanks(wordEnd);
    const bool next = std::strcmp(name, "next") == 0;
    if (!next && *rest != '\0' && !ReadWholeNumber(rest, &number)) {
        std::printf("Invalid position number: %s\n", rest);
        return false;
    }

    // What the skipped records set up is not kept: the board changes only
    // when the position asked for is loaded.
    const BoardCopy before = CopyBoard();
    bool loaded = true;
    if (!next) {
        CloseOpenFile();
        // A number below 1 reads to the end of the file.
        const long toSkip = number < 1 ? LONG_MAX : number - 1L;
        for (long i = 0; loaded && i < toSkip; ++i)
            loaded = ReadEpdFile(name, EpdReadMode::NEXT_SILENT) == 1;
    }
    if (loaded) loaded = ReadEpdFile(name, EpdReadMode::NEXT_SHOWN) == 1;
    if (!loaded) {
        // A file that could not be opened or read has said so already.
        if (!ReadFailed) std::printf("File position exceeded\n");
        RestoreBoard(before);
        return false;
    }
    DisplayBoard();
    ClearGameHistory();
    return true;
}

void SaveEpd(const char* argument) {
    const char* p = SkipBlanks(argument != nullptr ? argument : "");
    const char* wordEnd = p;
    while (*wordEnd != '\0' && !IsBlank(*wordEnd))
        ++wordEnd;
    char name[EPD_LINE_SIZE];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(wordEnd - p), p);
    if (name[0] == '\0') {
        std::printf("Invalid filename.\n");
        return;
    }
    char line[128];
    FrontBoardFen(line, sizeof line);
    std::FILE* file = std::fopen(name, "a");
    if (file == nullptr) {
        std::printf("Error opening file %s\n", name);
        return;
    }
    const bool written = std::fprintf(file, "%s bm 1; id 1;\n", line) > 0;
    if (std::fclose(file) != 0 || !written) std::printf("Error writing file %s\n", name);
}

// ---------------------------------------------------------------------------
// Console commands

namespace {

// The typed counters (see CountersText) become the game's start counters.
void SetStartCounters(const char* counters) {
    int halfmoves = 0;
    int number = 1;
    const int read = std::sscanf(counters, "%d %d", &halfmoves, &number);
    StartHalfmoveClock = read >= 1 ? halfmoves : 0;
    StartMoveNumber = read >= 2 && number >= 1 ? number : 1;
}

// The move counters of a typed position, as the engine reads them after the
// four position fields: the fifth and sixth words, when they are numbers,
// each after a blank; "" when there are none.
void CountersText(const char* typed, char* out, int size) {
    int n = 0;
    auto put = [&](char c) {
        if (n < size - 1) out[n++] = c;
    };
    const char* p = SkipWhiteSpace(typed);
    for (int word = 0; word < 4 && *p != '\0'; ++word)
        p = SkipWhiteSpace(SkipWord(p));
    for (int counter = 0; counter < 2; ++counter) {
        const char* end = SkipWord(p);
        if (end == p || end - p > 9) break;
        bool digits = true;
        for (const char* q = p; q < end; ++q)
            if (*q < '0' || *q > '9') digits = false;
        if (!digits) break;
        put(' ');
        for (const char* q = p; q < end; ++q)
            put(*q);
        p = SkipWhiteSpace(end);
    }
    out[n] = '\0';
}

// The engine is given the position the console now shows, with the move
// counters typed, if any.
LineResult SendPosition(const char* typed) {
    char counters[32];
    CountersText(typed, counters, sizeof counters);
    SetStartCounters(counters);
    char setboard[SETBOARD_LINE_ROOM];
    SetboardLine(setboard, sizeof setboard, counters);
    LineResult result = Sends(setboard);
    EngineIdle = false;
    EngineHolds = true;
    // The prompt names the side to move of the new position.
    result.promptResync = true;
    return result;
}

// A typed position loses the rights it cannot have before it is tested.
bool ParsedLine(const char* text) {
    if (text[0] == '\0' || ParseEpdLine(text) != EpdParse::OK) return false;
    DropImpossibleRights();
    return true;
}

} // namespace

void TakeStartCounters(const char* fen) {
    char counters[32];
    CountersText(fen, counters, sizeof counters);
    SetStartCounters(counters);
}

LineResult CmdSetboard(const ConsoleLine& line) {
    if (TryPosition(ParsedLine, line.arg) != PositionTry::TAKEN) {
        std::printf(FlagSet(XboardMode) ? "tellusererror Illegal position\n"
                                        : "Illegal position\n");
        std::fflush(stdout);
        return LineResult{};
    }
    ClearGameHistory();
    ForgetUndone();
    LineResult result = SendPosition(line.arg);
    // At the console the next move gets its answer as after a take-back;
    // an interface says "go" itself.
    if (!FlagSet(XboardMode)) result.autoGo = AutoGoChange::SET;
    return result;
}

// The engine gets the position loaded, built from the board, not a line
// of the file: the file's first line need not be that position, nor in a
// form the engine reads.
LineResult CmdEpdload(const ConsoleLine& line) {
    const PositionTry tried = TryPosition(LoadEpdPosition, line.arg);
    if (tried == PositionTry::UNPLAYABLE) {
        // The game before it goes on, on both sides of the channel.
        std::printf("Board is wrong!\n");
        return LineResult{};
    }
    if (tried != PositionTry::TAKEN) return LineResult{};
    // The test refused impossible castling rights; what it leaves open, an
    // en-passant square no double step can have left, is dropped.
    DropImpossibleRights();
    ForgetUndone();
    LineResult result = SendPosition(LastEpdLine);
    result.autoGo = AutoGoChange::SET;
    return result;
}

LineResult CmdEpdsave(const ConsoleLine& line) {
    if (line.arg[0] == '\0') {
        std::printf("Invalid filename.\n");
        return LineResult{};
    }
    SaveEpd(line.arg);
    return LineResult{};
}

} // namespace frontend
