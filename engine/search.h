// The full-width principal-variation search below the root and the
// quiescence search, with their pruning and extension rules and the storing
// of the root's principal variation into the hash table.
//
// Scores are on the scale of score.h.
#pragma once

#include <cstdint>

#include "engine/score.h"

namespace engine {

struct EngineBoard;

// Node types passed down the tree.
constexpr int NODE_PV = 0;
constexpr int NODE_CUT = 1;
constexpr int NODE_ALL = -1;

// The search switches, read from the option table before every search.
struct SearchOptions {
    bool use_null;
    bool null_needs_eval;
    int null_reduction;
    bool use_verify;
    bool verify_only_endgame;
    int verify_reduction;
    bool use_history_reduction;
    int history_threshold; // success score (of 16384) below which late quiet moves are reduced
    bool use_futility;
    int futility_margin;
    bool use_delta;
    int delta_margin;
    int check_plies; // quiet checks at quiescence depth >= 1 - check_plies
    // Analysis: a position of the game before the root is a draw only when
    // it comes a third time; one repeated inside the tree at once, as in play.
    bool third_repetition;
};

extern SearchOptions search_options;

// Reads search_options from the option table.
void load_search_options();

// A mate score moved from root-relative to node-relative (and back).
int score_to_table(int value, int height);
int score_from_table(int value, int height);

// Depth for the move's subtree, decided before the move is made.
int child_depth(int depth, int move, EngineBoard& board, bool single_reply, bool in_pv);

// Fail-soft alpha-beta search; pv receives the zero-terminated variation.
int search_node(EngineBoard& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                int node_type);

// Quiescence search; depth is 0 at its first ply and decreases.
int search_quiet(EngineBoard& board, int alpha, int beta, int depth, int height, uint16_t* pv);

// Stores every position along the variation with its move, deepest first.
void store_pv_in_table(const uint16_t* pv, EngineBoard& board);

} // namespace engine
