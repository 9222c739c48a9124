// Static evaluation: a tapered score (opening and endgame totals blended by
// the material phase) built from the board's incremental piece-square sums,
// the cached material and pawn records, and the piece, king and pattern terms
// computed here. Every term is White-positive until the final sign flip.
#pragma once

namespace engine {

struct EngineBoard;

// Builds psq_table (held by the board, whose sums run over it) from the
// "Piece Activity", "King Safety" and "Pawn Structure" percentages. The black
// tables are the white ones mirrored by rank and negated, so the sum over all
// men is White-positive. Boards set up before this call keep stale sums.
void init_psq_tables(int piece_activity_percent, int king_safety_percent,
                     int pawn_structure_percent);

// Stores the "Piece Activity", "King Safety" and "Passed Pawns" weights and
// builds the king-attack, shelter and storm tables.
void init_eval_constants(int piece_activity_percent, int king_safety_percent,
                         int passed_pawns_percent);

// Static score of the board in centipawns for the side to move, within
// -29744..29744 so that it never looks like a mate score.
int evaluate(const EngineBoard& board);

} // namespace engine
