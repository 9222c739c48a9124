// Move text: reading typed, engine and PGN moves against the legal list of
// ply 1, and writing SAN and coordinate texts.
#pragma once

#include "frontend/board.h"

namespace frontend {

// Working room of ParseMove's cleaned text; longer input is no move.
constexpr int MOVE_TEXT_ROOM = 139;

// "a1", "b1", ..., "h8" by square.
extern const char SquareNames[64][3];
// " PNBRQK" and " pnbrqk", indexed by piece kind (a space for none).
extern const char PieceLetters[8];
extern const char PieceLettersLower[8];
// Last text written by SanText; overwritten on every call.
extern char SanBuffer[8];

// Piece kind of a piece letter (upper case, or lower case except b), 0 otherwise.
int LetterKind(char c);

// What ReadMoveText found in a text.
struct MoveReading {
    FrontMove* move;                  // the ply-1 entry named, null when none
    bool ambiguous;                   // the text names more than one entry
    char cleaned[MOVE_TEXT_ROOM + 1]; // the text without the decorations a mover may type
};
// Rebuilds the ply-1 list as the legal moves of the side to move and finds
// the entry the text names; an ambiguous text names none, and its caller
// reports it (see ParseMove). The piece-takes-piece form writes its
// "Trying ..." trace.
MoveReading ReadMoveText(const char* text);
// Copies text to out (cut to size) without the annotation suffix a mover may
// type after a move and its optional check mark: "!", "?", "!!", "??", "!?"
// or "?!" at its end, trailing white space aside.
void DropAnnotation(const char* text, char* out, int size);
// First ply-1 entry from origin to destination whose promotion letter is
// letter in upper case (a space matches only non-promotions; a Chess960
// castling has its rook's square as destination); null if none.
FrontMove* FindMoveInList(int origin, int destination, char letter);
// SAN text of a move of the side to move, disambiguated against the list
// of ply; fills and returns SanBuffer.
const char* SanText(FrontMove move, int ply);
// Coordinate text (e2e4, e7e8Q; lower-case promotion letter in XboardMode;
// Chess960 castling as king takes own rook);
// a static buffer overwritten on every call.
const char* CoordinateText(FrontMove move);

} // namespace frontend
