// The rules a position must meet before the engine is given it, and the one
// way a new position is tried: the game is kept, the position loaded and
// tested, and either the kept game dropped or put back, so that a refused
// position leaves the board, its history and the engine as they were. Also
// the one builder of the "setboard" command that gives the engine the board.
#pragma once

namespace frontend {

// True if the position is plausible: one king a side, the side not to move
// not in check, an en-passant square with the pawn that made it, castling
// rights with king and rook at home.
bool ValidatePosition();

// Drops the castling rights whose king or rook is not at home and an
// en-passant square that no double step can have left.
void DropImpossibleRights();

// True if the engine can take the position: plausible (ValidatePosition),
// and within what the adapter's and the engine's boards hold (at most
// sixteen men and eight pawns a side, no pawn on the first or last rank).
// Anything else would end the adapter.
bool PlayablePosition();

enum class PositionTry { TAKEN, NOT_LOADED, UNPLAYABLE };

// Keeps the game, then runs load on argument. TAKEN: the position loaded,
// is playable and stays; otherwise the game is put back as it was (load
// itself said why it did not load; UNPLAYABLE is the caller's to report).
// Rights the position cannot have are left to load and the caller: a load
// that drops them lets the position pass without them; otherwise they
// refuse it where ValidatePosition looks, and the caller drops the rest.
PositionTry TryPosition(bool (*load)(const char*), const char* argument);

// Room for the longest text SetboardLine writes: "setboard ", the four FEN
// fields and a tail of up to 37 characters, terminator included.
constexpr int SETBOARD_LINE_ROOM = 128;
// The "setboard" command that gives the engine the board's position: the
// four FEN fields, then tail (what the command carries after them). False,
// with out empty, when out has less room than SETBOARD_LINE_ROOM or the
// position is one the engine cannot take (see PlayablePosition).
bool SetboardLine(char* out, int size, const char* tail);

} // namespace frontend
