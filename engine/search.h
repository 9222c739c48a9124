// The full-width principal-variation search below the root and the
// quiescence search, with their pruning and extension rules and the storing
// of the root's principal variation into the hash table.
//
// Scores are centipawns for the side to move. Mate at height h is
// MATE_VALUE - h for the mating side; anything beyond +-MATE_BOUND is a mate
// score. NO_SCORE marks "no score yet".
#pragma once

#include <cstdint>

namespace engine {

struct EngineBoard;

constexpr int MATE_VALUE = 30000;
constexpr int MATE_BOUND = 29744;  // MATE_VALUE - MAX_HEIGHT
constexpr int NO_SCORE = -32767;
constexpr int DRAW_SCORE = 0;
// Nodes above this height return the static evaluation.
constexpr int MAX_HEIGHT = 256;
constexpr int LAST_SEARCHED_HEIGHT = 254;
// Room for a zero-terminated variation of the longest possible line.
constexpr int PV_CAPACITY = MAX_HEIGHT + 1;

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
    int history_threshold;  // success score (of 16384) below which late quiet moves are reduced
    bool use_futility;
    int futility_margin;
    bool use_delta;
    int delta_margin;
    int check_plies;  // quiet checks at quiescence depth >= 1 - check_plies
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
int search_node(EngineBoard& board, int alpha, int beta, int depth, int height, uint16_t* pv, int node_type);

// Quiescence search; depth is 0 at its first ply and decreases.
int search_quiet(EngineBoard& board, int alpha, int beta, int depth, int height, uint16_t* pv);

// Stores every position along the variation with its move, deepest first.
void store_pv_in_table(const uint16_t* pv, EngineBoard& board);

} // namespace engine
