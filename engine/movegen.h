// Move generators and legality tests, and the draw rules (the fifty-move
// rule needs the mate test).
//
// Generation order is part of the contract: the search sorts with a stable
// sort, so moves with equal scores keep the order in which they were generated.
// Pieces are visited in piece-list order (king, queens, rooks, bishops,
// knights), directions in step-table order, then pawns in pawn-list order.
#pragma once

#include <cstdint>

#include "engine/attacks.h"
#include "engine/board.h"

namespace engine {

// Room for every pseudo-legal move of any position the FEN reader accepts:
// a king with both castlings and fifteen queens of at most 27 moves each.
constexpr int MOVE_LIST_CAPACITY = 416;
static_assert(MOVE_LIST_CAPACITY >= 10 + 15 * 27, "move list must hold the largest move set");

// Generators clear the list and fill `moves`; `scores` belongs to the caller.
struct MoveList {
    int count;
    uint16_t moves[MOVE_LIST_CAPACITY];
    int16_t scores[MOVE_LIST_CAPACITY];
};

// All pseudo-legal moves of the side to move (used when it is not in check).
void gen_pseudo_moves(MoveList& list, const EngineBoard& board);
// Captures, promotions (all four pieces) and en-passant captures.
void gen_captures_and_promotions(MoveList& list, const EngineBoard& board);
// Moves that neither capture nor promote, castling included.
void gen_quiet_moves_only(MoveList& list, const EngineBoard& board);
// Moves that answer the check described by `checkers`; `legal` also tests pins and king squares.
void gen_evasions(MoveList& list, const EngineBoard& board, const CheckerSet& checkers,
                  bool legal = true);
// Quiet moves that give check, direct or discovered (see the unit for the exact set).
void gen_quiet_checks(MoveList& list, EngineBoard& board);
// Exactly the legal moves, in generation order.
void gen_legal_move_list(MoveList& list, EngineBoard& board);
// Whether the side in check has at least one legal answer.
bool evasion_exists(const EngineBoard& board, const CheckerSet& checkers);
// The side to move is checkmated.
bool side_is_mated(const EngineBoard& board);

// Legality of a pseudo-legal move (side not in check, or the move came from gen_evasions).
bool pseudo_move_is_legal(uint16_t move, EngineBoard& board);
// A remembered move (hash move) is pseudo-legal on this board.
bool move_is_pseudo_legal(uint16_t move, const EngineBoard& board);
// A remembered quiet move (killer) is pseudo-legal on this board.
bool quiet_is_pseudo_legal(uint16_t move, const EngineBoard& board);
// The pseudo-legal move, once made, checks the opponent's king.
bool move_gives_check(uint16_t move, EngineBoard& board);
// The move is one of the legal moves of the position (for moves read from a peer).
bool move_is_legal(uint16_t move, EngineBoard& board);

// Draw by repetition or by the fifty-move rule.
bool is_draw_by_rule(const EngineBoard& board);

} // namespace engine
