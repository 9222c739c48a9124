// Playing and taking back moves on the front end's board and game history.
#pragma once

#include "frontend/board_tables.h"

namespace frontend {

// What a caller prints when ApplyMove refuses a move because the game
// history is full.
extern const char* const HISTORY_FULL_MESSAGE;

// Plays a move of side taken from a generated list (or a castling or
// en-passant word built the same way), pushes a GameRecord and stores the
// captured kind in the word. False, with nothing changed, when the game
// history is full (see HISTORY_FULL_MESSAGE).
bool ApplyMove(int side, FrontMove& move);
// ApplyMove for the side to move, keeping san (cut to what a record holds)
// as the text of the move's record. False, with nothing changed, when the
// game history is full.
bool ApplyRecordedMove(FrontMove& move, const char* san);
// Plays a move for look-ahead only (a legality or check test): it may use
// the record past the game limit, and must be retracted before anything else
// is applied. False, with nothing changed, when no record is free or the
// origin holds no piece of side.
bool ApplyTrialMove(int side, FrontMove& move);
// Takes back the last move; side is the side now to move, move the word as
// ApplyMove stored it.
void RetractMove(int side, FrontMove move);

} // namespace frontend
