/*
 * Turns typed move text into an entry of the ply-1 legal move list, and turns moves back into SAN
 * or coordinate text. ReadMoveText rebuilds that list, cleans the text and chooses a parser by how
 * it begins: castling, a file letter or a piece letter. The parsers only work out possible origins
 * and destinations; FindMoveInList then looks them up, so an illegal move finds nothing. The work
 * rests on the shared Board, MoveStack and PlyStart, and SanText plays its move on that board and
 * takes it back to look for check.
 */
#include "frontend/move_input.h"

#include <cstdio>
#include <cstring>

#include "frontend/flags.h"
#include "frontend/text.h"

namespace frontend {

// The index is 8 * rank + file, the numbering SquareOf yields, so e4 is 8 * 3 + 4 = 28.
const char SquareNames[64][3] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8",
};
// The order must follow the numbers of the piece kinds, since a kind indexes these letters
// directly; entry 0, the space, stands for no promotion.
const char PieceLetters[8] = " PNBRQK";
const char PieceLettersLower[8] = " pnbrqk";
char SanBuffer[8];

namespace {

char CoordinateBuffer[8];

bool IsFileLetter(char c) {
    return c >= 'a' && c <= 'h';
}
bool IsRankDigit(char c) {
    return c >= '1' && c <= '8';
}
char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Does no range check: callers first test both characters with IsFileLetter and IsRankDigit.
int SquareOf(char file, char rank) {
    return 8 * (rank - '1') + (file - 'a');
}

// Drops the decorations a mover may type; false when nothing is left or the
// text does not fit the working copy.
bool CleanMoveText(const char* text, char* out) {
    int n = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        // An x is dropped wherever it stands, so "exd5" and "ed5" read alike and the parsers never
        // learn that a capture was claimed.
        if (c == '+' || c == 'x' || c == '=' || IsWhiteSpace(c)) continue;
        // At most MOVE_TEXT_ROOM characters are kept, which leaves the last byte of the caller's
        // buffer for the terminator.
        if (n >= MOVE_TEXT_ROOM) return false;
        out[n++] = c;
    }
    // The loop lets '#' through, so a mate sign is taken off here, one at most and only at the
    // end: "Qxf7#" becomes "Qf7".
    if (n > 0 && (out[n - 1] == '+' || out[n - 1] == '#' || out[n - 1] == '=')) --n;
    out[n] = '\0';
    return n > 0;
}

// The castling king lands on the g- or the c-file, wherever it stood (Chess960).
FrontMove* FindCastling(bool kingSide) {
    const int file = kingSide ? 6 : 2;
    for (int i = PlyStart[1]; i < PlyStart[2]; ++i)
        if ((MoveStack[i] & CASTLE_FLAG) && FileOf(MoveTo(MoveStack[i])) == file &&
            MovePromotion(MoveStack[i]) == 0)
            return &MoveStack[i];
    return nullptr;
}

bool OwnPawnOn(int sq) {
    // The range test comes first because callers step back from a destination without checking:
    // for White, one step back from e1 (4) gives -4, which must not index SquareBit. Square 0 is
    // a1, where no pawn can stand.
    return sq >= 1 && sq <= 63 && (Board.pieces[Board.sideToMove][PAWN] & SquareBit[sq]);
}

// Moves whose first character is a file letter.
FrontMove* ParsePawnOrCoordinate(const char* c, int length, bool& ambiguous) {
    const int side = Board.sideToMove;
    const int forward = side == WHITE ? 8 : -8;
    // Two full squares, as in "e7e8q"; only a fifth and last character counts as the promotion
    // letter.
    if (IsRankDigit(c[1]) && IsFileLetter(c[2]) && IsRankDigit(c[3])) {
        const char letter = length == 5 ? c[4] : ' ';
        return FindMoveInList(SquareOf(c[0], c[1]), SquareOf(c[2], c[3]), letter);
    }
    // A destination alone means a pawn push. For White "e4" is 28, so a pawn on e3 (20) is tried
    // first and one on e2 (12) only if e3 holds none, as a pawn on e3 would block the double step.
    if (IsRankDigit(c[1])) {
        const int to = SquareOf(c[0], c[1]);
        const int oneBack = to - forward;
        if (OwnPawnOn(oneBack)) return FindMoveInList(oneBack, to, c[2] != '\0' ? c[2] : ' ');
        const int twoBack = to - 2 * forward;
        if (OwnPawnOn(twoBack)) return FindMoveInList(twoBack, to, ' ');
        return nullptr;
    }
    // A pawn capture with its destination: "ed5" for White gives to = 35 and fromRank = 4 - 1 = 3,
    // so the origin is 8 * 3 + 4 = 28, e4.
    if (IsFileLetter(c[1]) && IsRankDigit(c[2])) {
        const int to = SquareOf(c[1], c[2]);
        const int fromRank = (to >> 3) - (side == WHITE ? 1 : -1);
        if (fromRank < 0 || fromRank > 7) return nullptr;
        const char letter = length == 4 ? c[3] : ' ';
        return FindMoveInList(8 * fromRank + (c[0] - 'a'), to, letter);
    }
    if (IsFileLetter(c[1])) {
        // File to file: the own pawns of the first file, one rank on and one
        // file toward the second letter, must land on something to take.
        const int firstFile = c[0] - 'a';
        const int secondFile = c[1] - 'a';
        const int sideways = secondFile >= firstFile ? 1 : -1;
        const Bitboard enemy = Board.sideOccupied[1 - side];
        int found = 0;
        int to = -1;
        for (int rank = 0; rank < 8; ++rank) {
            const int from = 8 * rank + firstFile;
            if (!(Board.pieces[side][PAWN] & SquareBit[from])) continue;
            const int landingRank = rank + (side == WHITE ? 1 : -1);
            const int landingFile = firstFile + sideways;
            if (landingRank < 0 || landingRank > 7 || landingFile < 0 || landingFile > 7) continue;
            const int landing = 8 * landingRank + landingFile;
            // An en passant capture lands on an empty square, so the enemy's occupied squares
            // alone would miss it.
            if ((enemy & SquareBit[landing]) || landing == Board.epSquare) {
                ++found;
                to = landing;
            }
        }
        if (found == 0) return nullptr;
        if (found > 1) {
            ambiguous = true;
            return nullptr;
        }
        // Works back from the landing square: for White's "ed" with a victim on d5 (35), the rank
        // is 4 - 1 = 3 and the file 3 + (4 - 3) = 4, which is e4.
        const int fromRank = (to >> 3) - (side == WHITE ? 1 : -1);
        const int fromFile = (to & 7) + (firstFile - secondFile);
        if (fromRank < 0 || fromRank > 7 || fromFile < 0 || fromFile > 7) return nullptr;
        const char letter = length == 3 ? c[2] : ' ';
        return FindMoveInList(8 * fromRank + fromFile, to, letter);
    }
    return nullptr;
}

// Moves whose first character is a piece letter of kind.
FrontMove* ParsePieceMove(const char* c, int kind, bool& ambiguous) {
    const int side = Board.sideToMove;
    const int victimKind = LetterKind(c[1]);
    // Two piece letters mean piece takes piece, as in "NB". Each own piece of the first kind is
    // paired with each enemy piece of the second, and the legal list tells which pairs are moves.
    if (victimKind != 0) {
        if (c[2] != '\0' && (LetterKind(c[2]) == 0 || c[3] != '\0')) return nullptr;
        int found = 0;
        FrontMove* match = nullptr;
        for (Bitboard from = Board.pieces[side][kind]; from;) {
            const int f = FirstSquare(from);
            from &= ~SquareBit[f];
            for (Bitboard to = Board.pieces[1 - side][victimKind]; to;) {
                const int t = FirstSquare(to);
                to &= ~SquareBit[t];
                std::printf("Trying %s: ", CoordinateText(MakeMove(f, t)));
                FrontMove* entry = FindMoveInList(f, t, ' ');
                if (entry != nullptr) {
                    ++found;
                    match = entry;
                    std::printf("Y  ");
                } else {
                    std::printf("N  ");
                }
            }
        }
        if (found > 1) {
            ambiguous = true;
            return nullptr;
        }
        return found == 1 ? match : nullptr;
    }
    Bitboard candidates = Board.pieces[side][kind];
    const char* destination;
    // The characters after the piece letter decide the form: "R1e2" narrows the candidates to rank
    // 1, "Nbd2" to the b-file, and "Nf3" leaves them all.
    if (IsRankDigit(c[1])) {
        candidates &= [&] {
            Bitboard rank = 0;
            for (int f = 0; f < 8; ++f)
                rank |= SquareBit[8 * (c[1] - '1') + f];
            return rank;
        }();
        destination = c + 2;
    } else if (IsFileLetter(c[1]) && IsFileLetter(c[2])) {
        candidates &= [&] {
            Bitboard file = 0;
            for (int r = 0; r < 8; ++r)
                file |= SquareBit[8 * r + (c[1] - 'a')];
            return file;
        }();
        destination = c + 2;
    } else if (IsFileLetter(c[1]) && IsRankDigit(c[2])) {
        destination = c + 1;
    } else {
        return nullptr;
    }
    if (!IsFileLetter(destination[0]) || !IsRankDigit(destination[1])) return nullptr;
    const int to = SquareOf(destination[0], destination[1]);
    int found = 0;
    FrontMove* match = nullptr;
    while (candidates) {
        const int f = FirstSquare(candidates);
        candidates &= ~SquareBit[f];
        // The list holds legal moves only, so a pinned piece that could otherwise reach the square
        // does not make the text ambiguous.
        FrontMove* entry = FindMoveInList(f, to, ' ');
        if (entry != nullptr) {
            ++found;
            match = entry;
        }
    }
    if (found > 1) {
        ambiguous = true;
        return nullptr;
    }
    return found == 1 ? match : nullptr;
}

} // namespace

int LetterKind(char c) {
    switch (c) {
    case 'P':
    case 'p': return PAWN;
    case 'N':
    case 'n': return KNIGHT;
    // Lower-case b is left out because it reads as a file: in "Nbd2" it tells where the knight
    // stands, while "NB" is a knight taking a bishop.
    case 'B': return BISHOP;
    case 'R':
    case 'r': return ROOK;
    case 'Q':
    case 'q': return QUEEN;
    case 'K':
    case 'k': return KING;
    default: return EMPTY;
    }
}

MoveReading ReadMoveText(const char* text) {
    // Zeroing the whole struct also keeps cleaned a terminated string when CleanMoveText gives up
    // on a long text before writing its own terminator.
    MoveReading reading{};
    // Empties the ply-1 list before it is generated anew. This happens ahead of the null test, so
    // even a null text leaves a fresh legal list behind.
    PlyStart[2] = PlyStart[1];
    GenerateMoves(1);
    RemoveIllegalMoves(1);
    if (text == nullptr) return reading;
    char* cleaned = reading.cleaned;
    if (!CleanMoveText(text, cleaned)) return reading;
    const int length = static_cast<int>(std::strlen(cleaned));
    if (!std::strcmp(cleaned, "O-O") || !std::strcmp(cleaned, "o-o") ||
        !std::strcmp(cleaned, "0-0")) {
        reading.move = FindCastling(true);
    } else if (!std::strcmp(cleaned, "O-O-O") || !std::strcmp(cleaned, "o-o-o") ||
               !std::strcmp(cleaned, "0-0-0")) {
        reading.move = FindCastling(false);
    } else if (IsFileLetter(cleaned[0])) {
        reading.move = ParsePawnOrCoordinate(cleaned, length, reading.ambiguous);
    } else {
        const int kind = LetterKind(cleaned[0]);
        if (kind != EMPTY) reading.move = ParsePieceMove(cleaned, kind, reading.ambiguous);
    }
    return reading;
}

void DropAnnotation(const char* text, char* out, int size) {
    if (size <= 0) return;
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text != nullptr ? text : "");
    int end = static_cast<int>(std::strlen(out));
    while (end > 0 && IsWhiteSpace(out[end - 1]))
        --end;
    // Counts the whole run of marks, not just two, so that a longer run can be told from a suffix.
    // "e4!? " has end = 4 and marks = 2 and is cut to "e4"; "e4!!!" stays as it is.
    int marks = 0;
    while (marks < end && (out[end - 1 - marks] == '!' || out[end - 1 - marks] == '?'))
        ++marks;
    // Three or more marks are no suffix, and a text of marks alone no move.
    if (marks >= 1 && marks <= 2 && marks < end) out[end - marks] = '\0';
}

// The result points into MoveStack itself, so it must be used or copied before the list is
// rebuilt. A pawn reaching the last rank without a letter finds nothing, as its entries all carry
// a promotion kind.
FrontMove* FindMoveInList(int origin, int destination, char letter) {
    const char wanted = ToUpper(letter);
    for (int i = PlyStart[1]; i < PlyStart[2]; ++i) {
        const FrontMove m = MoveStack[i];
        // a Chess960 castling is named king takes own rook
        if (MoveFrom(m) == origin && TextDestination(m) == destination &&
            PieceLetters[MovePromotion(m)] == wanted)
            return &MoveStack[i];
    }
    return nullptr;
}

const char* SanText(FrontMove move, int ply) {
    const int from = MoveFrom(move);
    const int to = MoveTo(move);
    const int side = Board.sideToMove;
    char* out = SanBuffer;
    int n = 0;
    auto put = [&](char c) {
        // Seven characters and the terminator fill the buffer; the longest pawn text, such as
        // "exd8=Q+", just fits.
        if (n < static_cast<int>(sizeof SanBuffer) - 1) out[n++] = c;
    };
    auto putSquare = [&](int sq) {
        put(SquareNames[sq][0]);
        put(SquareNames[sq][1]);
    };
    if (move & CASTLE_FLAG) {
        // Squares 6 and 62 are g1 and g8, where the king lands when castling on the king's side.
        const char* text = (to == 6 || to == 62) ? "O-O" : "O-O-O";
        std::snprintf(SanBuffer, sizeof SanBuffer, "%s", text);
        return SanBuffer;
    }
    const int kind = PieceOn[from];
    const bool capture = PieceOn[to] != EMPTY;
    if (kind == PAWN) {
        if (capture || to == Board.epSquare) {
            put(SquareNames[from][0]);
            put('x');
        }
        putSquare(to);
        if (MovePromotion(move) != 0) {
            put('=');
            put(PieceLetters[MovePromotion(move)]);
        }
    } else {
        put(PieceLetters[kind]);
        // With a single piece of the kind there is nothing to tell apart. The bounds on ply keep
        // PlyStart[ply + 1] within the table.
        if (CountSquares(Board.pieces[side][kind]) >= 2 && ply >= 0 && ply < PLY_LEVELS - 1) {
            for (int i = PlyStart[ply]; i < PlyStart[ply + 1]; ++i) {
                const FrontMove other = MoveStack[i];
                const int otherFrom = MoveFrom(other);
                if (MoveTo(other) != to || otherFrom == from || PieceOn[otherFrom] != kind)
                    continue;
                // The file is preferred: knights on b1 and f3 that both reach d2 give "Nbd2",
                // while rooks on a1 and a5 that both reach a3 share a file and give "R1a3".
                if (FileOf(otherFrom) != FileOf(from))
                    put(SquareNames[from][0]);
                else
                    put(SquareNames[from][1]);
                break;
            }
        }
        if (capture) put('x');
        putSquare(to);
    }
    // Check or mate: any evasion of the opponent's makes it a check only.
    FrontMove trial = move;
    // Must come after the text above is built, since that reads PieceOn as it stands before the
    // move. The replies go into the list of ply + 1, whose end is PlyStart[ply + 2], hence the
    // bound; whatever that list held is lost.
    if (ply >= 0 && ply + 2 < PLY_LEVELS && ApplyTrialMove(side, trial)) {
        if (InCheck()) {
            PlyStart[ply + 2] = PlyStart[ply + 1];
            // The counter is put back afterwards, so that writing a move's text does not add to
            // the count of generated moves.
            const std::int32_t before = GeneratedCount;
            GenerateEvasions(ply + 1);
            const bool escapes = PlyStart[ply + 2] > PlyStart[ply + 1];
            GeneratedCount = before;
            put(escapes ? '+' : '#');
        }
        // Takes back the trial move on the shared board; it is given the opponent's side, where
        // ApplyTrialMove was given the mover's.
        RetractMove(1 - side, trial);
    }
    out[n] = '\0';
    return SanBuffer;
}

const char* CoordinateText(FrontMove move) {
    const char* letters = (FrontFlags & XboardMode) ? PieceLettersLower : PieceLetters;
    const int promotion = MovePromotion(move);
    std::snprintf(CoordinateBuffer, sizeof CoordinateBuffer, "%s%s", SquareNames[MoveFrom(move)],
                  SquareNames[TextDestination(move)]);
    if (promotion != 0) {
        // The two squares fill indices 0 to 3, so the letter replaces the terminator at 4 and a
        // new one follows it.
        CoordinateBuffer[4] = letters[promotion];
        CoordinateBuffer[5] = '\0';
    }
    return CoordinateBuffer;
}

} // namespace frontend
