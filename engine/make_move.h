// Making and taking back moves, with the position keys kept up to date.
//
// make_move keeps every derived field of EngineBoard up to date incrementally;
// unmake_move restores sums and keys from the UndoRecord instead of
// recomputing them, and puts men back at their old list positions so that
// move generation order is the same after a make/unmake pair.
#pragma once

#include <cstdint>

#include "engine/board.h"

namespace engine {

// What make_move saved; the null move fills only what it changes.
struct UndoRecord {
    bool captured;
    int capture_square;
    int captured_piece;
    int captured_index; // list position of the captured man
    int pawn_index;     // list position of a promoting pawn
    int side_to_move;
    int castling;
    int ep_target;
    int halfmove_clock;
    int last_capture_square;
    int psq_opening;
    int psq_endgame;
    uint64_t hash_key;
    uint64_t pawn_hash_key;
    uint64_t material_hash_key;
};

// Entry r: XOR of the castling keys of the rights set in r.
extern uint64_t castle_key_combo[16];

// Builds castle_key_combo (after the key table is available, which it always is).
void init_castle_key_combos();

// Low-level cell changes; with `update` the sums and keys follow (make), without they don't
// (unmake). Empties the cell and closes the gap in the man's list.
void cell_remove(EngineBoard& board, int square, int piece, bool update);
// Puts the man on the cell at the given list position, shifting later entries up.
void cell_insert(EngineBoard& board, int square, int piece, int list_position, bool update);
// Moves a man, keeping its list position.
void cell_move(EngineBoard& board, int from, int to, int piece, bool update);

// Applies a legal or pseudo-legal move.
void make_move(EngineBoard& board, uint16_t move, UndoRecord& undo);
// Exact inverse of the last make_move with the same move and record.
void unmake_move(EngineBoard& board, uint16_t move, const UndoRecord& undo);
// Passes the turn.
void make_null_move(EngineBoard& board, UndoRecord& undo);
// Takes back make_null_move.
void unmake_null_move(EngineBoard& board, const UndoRecord& undo);

} // namespace engine
