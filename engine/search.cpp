// Full-width principal-variation search and quiescence search.
//
// Both are plain recursions over one board: every make is matched by an
// unmake before returning, except when the periodic check abandons the whole
// iteration, after which the driver discards the board.
#include "engine/search.h"

#include "engine/board.h"
#include "engine/evaluation.h"
#include "engine/exchange.h"
#include "engine/hash_table.h"
#include "engine/make_move.h"
#include "engine/material.h"
#include "engine/move_ordering.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/search_state.h"
#include "engine/util.h"

#include <algorithm>

namespace engine {

// Scores a position by negamax alpha-beta and returns the expected line of play through the
// caller's pv buffer. A node first tries to finish without searching moves, by draw rules, mate
// bounds, table bounds or a null move; only then does it loop over moves, and once depth runs out
// the quiescence recursion takes over. The pruning choices live in this one global, which
// load_search_options must fill before a search starts because both recursions read it at their
// nodes. Mate scores count from the root inside the search but from the node inside the hash
// table, so values are converted on the way in and out.
SearchOptions search_options;

namespace {

// Highest score a node at this height can still reach (mate given at the next ply).
constexpr int MATE_IN_REACH = MATE_VALUE - 1;
// Relative rank (own back rank 4) of the seventh rank.
constexpr int RELATIVE_SEVENTH = 10;

inline void count_node(int height) {
    search_status.nodes++;
    // The periodic check can abandon the iteration from here, so callers count the node before
    // they make any move or fill any result.
    if (--search_status.check_countdown <= 0) search_status.check();
    if (height > search_status.max_height) search_status.max_height = height;
}

// A Chess960 castling king may be bound for its own rook's square: no capture.
inline bool is_capture(uint16_t move, const EngineBoard& board) {
    const uint16_t kind = move_kind(move);
    // An en passant capture lands on an empty cell, so the cell test alone would miss it and the
    // move kind has to be asked first.
    return kind == MOVE_EN_PASSANT || (board.cells[move_to(move)] != EMPTY && kind != MOVE_CASTLE);
}

inline bool is_capture_or_promotion(uint16_t move, const EngineBoard& board) {
    return move_kind(move) == MOVE_PROMOTION || is_capture(move, board);
}

// A pawn move onto the mover's seventh or eighth rank.
inline bool is_pawn_advance_to_last_ranks(uint16_t move, const EngineBoard& board) {
    const int from = move_from(move);
    if ((board.cells[from] & PAWN_BITS) == 0) return false;
    return relative_rank(move_to(move), board.side_to_move) >= RELATIVE_SEVENTH;
}

// The side to move has a man besides its king and pawns.
inline bool has_piece(const EngineBoard& board) {
    return board.piece_count[board.side_to_move] > 1;
}

// pv = move followed by the child's variation (which ends with 0).
inline void set_pv(uint16_t* pv, uint16_t move, const uint16_t* child) {
    pv[0] = move;
    int i = 0;
    // The bound leaves a slot for the terminator: with PV_CAPACITY 257 the last copy is child[254]
    // into pv[255], and the closing 0 goes to pv[256], the last element.
    while (child[i] != 0 && i + 2 < PV_CAPACITY) {
        pv[i + 1] = child[i];
        i++;
    }
    pv[i + 1] = 0;
}

// The repetition test of analysis: a match inside the tree (the root
// included) is a draw, a match before the root only with a second one.
bool is_draw_in_analysis(const EngineBoard& board, int height) {
    const int clock = board.halfmove_clock;
    const int size = board.history_size;
    if (clock >= 100) return is_draw_by_rule(board);
    int earlier = 0;
    // The same position with the same side to move needs at least four plies to recur and then an
    // even distance. Limiting the distance by the clock stops at the last irreversible move, and
    // by the history size keeps the index from going negative.
    for (int distance = 4; distance <= clock && distance <= size; distance += 2) {
        if (board.key_history[size - distance] != board.hash_key) continue;
        // At height 4 a match at distance 4 is the root itself and draws at once. At height 3 it
        // lies before the root and only counts as the first, so a further match, say at distance
        // 8, is needed.
        if (distance <= height || ++earlier == 2) return true;
    }
    return false;
}

// Draw rules and mate-distance bounds shared by both searches (steps 3 and 4);
// returns true with the node's result in `result` when they decide the node.
inline bool node_prologue(EngineBoard& board, int& alpha, int& beta, int height, int& result) {
    // Alpha and beta are references, so when the node is not decided the caller goes on with the
    // narrowed window. Draws are tested first because they override any mate bound.
    const bool drawn = search_options.third_repetition ? is_draw_in_analysis(board, height)
                                                       : is_draw_by_rule(board);
    if (drawn || recognized_draw(board)) {
        result = DRAW_SCORE;
        return true;
    }
    // A side not mated now can at worst be mated two plies later. At height 3 that is -29995,
    // against -29997 when already mated. The mate test runs only when alpha is low enough for the
    // answer to matter.
    if (alpha < height - (MATE_VALUE - 2)) {
        const int bound = side_is_mated(board) ? height - MATE_VALUE : height - (MATE_VALUE - 2);
        if (alpha < bound) {
            alpha = bound;
            if (bound >= beta) {
                result = bound;
                return true;
            }
        }
    }
    // The best outcome left is giving mate with the next move: at height 3 no score can exceed
    // 29996, so a higher beta is lowered to it, and an alpha already there ends the node.
    if (MATE_IN_REACH - height < beta) {
        beta = MATE_IN_REACH - height;
        if (alpha >= beta) {
            result = beta;
            return true;
        }
    }
    return false;
}

void store_result(const EngineBoard& board, int move, int depth, int height, int best, int alpha,
                  int beta) {
    if (!hash_enabled) return;
    // Alpha and beta must be the window the node started with, not the alpha raised by its moves.
    // With a window of 10 to 50, a result of 60 is stored as a lower bound only, 5 as an upper
    // bound only, and 30 as both, which marks it exact.
    const int lower = best > alpha ? score_to_table(best, height) : HASH_NO_LOWER;
    const int upper = best < beta ? score_to_table(best, height) : HASH_NO_UPPER;
    table_store(board.hash_key, move, depth, lower, upper);
}

// Killer and history learning after a node's move loop.
void learn_from_node(const EngineBoard& board, int best_move, int best, int beta, int depth,
                     int height, const uint16_t* searched, int searched_count) {
    // The board must already be back at this node's position, since the capture test reads the
    // destination cell before the move. Without a best move there is nothing to learn.
    if (best_move == 0) return;
    note_good_move(best_move, board, depth, height);
    if (best >= beta && !is_capture_or_promotion(static_cast<uint16_t>(best_move), board)) {
        // The list of searched moves includes the one that caused the cut-off, which must not be
        // counted as a failure.
        for (int i = 0; i < searched_count; i++) {
            if (searched[i] != best_move) note_failure(searched[i], board);
        }
        note_success(best_move, board);
    }
}

// The verification of a null-move cut-off: this node searched at reduced
// depth with every move as an all node. Returns the best score (0 when there
// is no legal move) and fills best_move and pv.
int verification_search(EngineBoard& board, int alpha, int beta, int depth, int height,
                        int hash_move, int& best_move, uint16_t* pv, uint16_t* searched,
                        int& searched_count) {
    count_node(height);
    CheckerSet checkers;
    find_checkers(checkers, board);
    MovePicker picker;
    picker_start(picker, board, checkers, depth, height, hash_move);
    int best = NO_SCORE;
    best_move = 0;
    searched_count = 0;
    pv[0] = 0;
    uint16_t child_pv[PV_CAPACITY];
    int move;
    while ((move = picker_next(picker)) != MOVE_NONE) {
        const uint16_t m = static_cast<uint16_t>(move);
        const int new_depth = child_depth(depth, m, board, false, false);
        UndoRecord undo;
        make_move(board, m, undo);
        child_pv[0] = 0;
        // Alpha is not raised between moves, so each child gets the same window; the caller only
        // asks whether the result reaches beta.
        const int value =
            -search_node(board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_ALL);
        unmake_move(board, m, undo);
        searched[searched_count++] = m;
        if (value > best) {
            best = value;
            best_move = m;
            set_pv(pv, m, child_pv);
            if (value >= beta) break;
        }
    }
    // The caller comes here only when not in check, so having no legal move means stalemate, not
    // mate.
    if (best == NO_SCORE) return DRAW_SCORE;
    return best;
}

// The bare king in a corner with every neighbouring cell covered: stalemate.
bool cornered_bare_king_stalemate(const EngineBoard& board) {
    const int side = board.side_to_move;
    if (board.piece_count[side] != 1 || board.pawn_count[side] != 0) return false;
    const int king = board.piece_list[side][0];
    if (king != SQ_A1 && king != SQ_H1 && king != SQ_A8 && king != SQ_H8) return false;
    static constexpr int NEIGHBOURS[8] = {-17, -16, -15, -1, 1, 15, 16, 17};
    for (int step : NEIGHBOURS) {
        const int cell = king + step;
        // Three of the eight steps from a corner stay on the board; the others land on border
        // cells and are no escape.
        if (board.cells[cell] == BORDER) continue;
        // The only men next to a bare king are enemies; taking one is possible
        // unless it is defended, which is what the attack test asks.
        if (!square_attacked_by(board, cell, side ^ 1)) return false;
    }
    return true;
}

} // namespace

void load_search_options() {
    SearchOptions& o = search_options;
    constexpr int ALWAYS = 0, NEVER = 2; // the middle choice is the default of both combos
    const int null_choice = option_combo(OPTION_NULL_PRUNING);
    o.use_null = null_choice != NEVER;
    // True only for the middle choice, in which the null move also depends on the static
    // evaluation.
    o.null_needs_eval = null_choice != ALWAYS && null_choice != NEVER;
    o.null_reduction = option_spin(OPTION_NULL_REDUCTION);
    const int verify_choice = option_combo(OPTION_VERIFY_SEARCH);
    o.use_verify = verify_choice != NEVER;
    o.verify_only_endgame = verify_choice != ALWAYS && verify_choice != NEVER;
    o.verify_reduction = option_spin(OPTION_VERIFY_REDUCTION);
    o.use_history_reduction = option_check(OPTION_HISTORY_PRUNING);
    // Turns a percentage into the history scale, adding 50 to round to the nearest unit: a product
    // of 12349 gives 123 and 12350 gives 124.
    o.history_threshold = (option_spin(OPTION_HISTORY_THRESHOLD) * HISTORY_FULL + 50) / 100;
    o.use_futility = option_check(OPTION_FUTILITY_PRUNING);
    o.futility_margin = option_spin(OPTION_FUTILITY_MARGIN);
    o.use_delta = option_check(OPTION_DELTA_PRUNING);
    o.delta_margin = option_spin(OPTION_DELTA_MARGIN);
    o.check_plies = option_spin(OPTION_CHECK_PLIES);
    o.third_repetition = option_check(OPTION_ANALYSE_MODE);
}

// Makes a mate score relative to this node, so that it stays right when the position is reached at
// another height. A mate at height 9 scores 29991; seen from height 5 it is stored as 29996, a
// mate four plies away.
int score_to_table(int value, int height) {
    if (value < -MATE_BOUND) return value - height;
    if (value > MATE_BOUND) return value + height;
    return value;
}

// Undoes score_to_table with the height of the node that reads the entry: a stored 29996 read at
// height 7 becomes 29989, a mate at height 11.
int score_from_table(int value, int height) {
    if (value < -MATE_BOUND) return value + height;
    if (value > MATE_BOUND) return value - height;
    return value;
}

// Must be called before the move is made, since it reads the moving man and the last capture from
// the current position. Returning depth unchanged is the extension; an ordinary move costs one
// ply. Extended lines therefore may not run out of depth, and the draw rules and the height limit
// are what end them.
int child_depth(int depth, int move, EngineBoard& board, bool single_reply, bool in_pv) {
    const uint16_t m = static_cast<uint16_t>(move);
    if (single_reply) return depth;
    if (in_pv) {
        const int to = move_to(m);
        if (to == board.last_capture_square && exchange_value(m, board) > 0) return depth;
        const int from = move_from(m);
        // A pawn reaching the seventh rank is extended only if the exchange there does not lose
        // material; the recapture above has to win some.
        if ((board.cells[from] & PAWN_BITS) &&
            relative_rank(to, board.side_to_move) == RELATIVE_SEVENTH &&
            exchange_value(m, board) >= 0) {
            return depth;
        }
    }
    if (move_gives_check(m, board)) return depth;
    return depth - 1;
}

// The result may lie outside the window, in which case it is a bound and not an exact score. A
// child's type is the negation of its parent's wherever none is named, so the type constants must
// keep that meaning.
int search_node(EngineBoard& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                int node_type) {
    if (depth <= 0) return search_quiet(board, alpha, beta, 0, height, pv);

    count_node(height);
    pv[0] = 0;

    int result;
    if (node_prologue(board, alpha, beta, height, result)) return result;
    // Saved after the prologue has narrowed the window and before the move loop raises alpha;
    // store_result needs these to tell a bound from an exact score.
    const int node_alpha = alpha;
    const int node_beta = beta;

    int hash_move = 0;
    if (hash_enabled) {
        int move, min_depth, max_depth, min_value, max_value;
        if (table_probe(board.hash_key, &move, &min_depth, &max_depth, &min_value, &max_value)) {
            hash_move = move;
            // A node on the principal variation takes only the move from the table, so that its
            // line is actually searched and pv gets filled.
            if (node_type != NODE_PV) {
                // A proven mate does not depend on how deep it was searched for, so an entry from
                // depth 3 may also decide a node of depth 8. The next line does the same for being
                // mated.
                if (min_value > MATE_BOUND && min_depth < depth) min_depth = depth;
                if (max_value < -MATE_BOUND && max_depth < depth) max_depth = depth;
                bool lower_usable = false;
                bool upper_usable = false;
                if (depth <= min_depth) {
                    lower_usable = true;
                    const int value = score_from_table(min_value, height);
                    if (value >= beta) return value;
                }
                if (depth <= max_depth) {
                    upper_usable = true;
                    const int value = score_from_table(max_value, height);
                    if (value <= alpha) return value;
                }
                // Equal bounds make the score exact, so it can be returned from inside the window.
                // With a null window one of the two tests above has already returned.
                if (lower_usable && upper_usable && min_value == max_value)
                    return score_from_table(min_value, height);
            }
        }
    }

    // Nodes at height 254 still search, and their children at 255 are evaluated even when in
    // check. This ends lines that extensions keep from running out of depth.
    if (height > LAST_SEARCHED_HEIGHT) return evaluate(board);

    CheckerSet checkers;
    find_checkers(checkers, board);
    const bool in_check = checkers.count > 0;
    const SearchOptions& options = search_options;

    uint16_t searched[MOVE_LIST_CAPACITY];
    int searched_count = 0;
    uint16_t child_pv[PV_CAPACITY];

    // Null move.
    if (options.use_null && node_type != NODE_PV && depth >= 2 && !in_check &&
        beta >= -MATE_BOUND && beta <= MATE_BOUND && has_piece(board)) {
        // Passing is tried only out of check, where it would otherwise leave the king to be taken,
        // and with a piece on the board, because in pawn endings having to move is often a
        // disadvantage.
        bool try_null = true;
        // The evaluation is asked only when the null search would have real depth. With a
        // reduction of 3, depth 4 leaves 0 and goes straight to quiescence, which evaluates
        // anyway, while depth 5 leaves 1 and is gated.
        if (options.null_needs_eval && depth > options.null_reduction + 1 && evaluate(board) < beta)
            try_null = false;
        if (try_null) {
            UndoRecord undo;
            make_null_move(board, undo);
            child_pv[0] = 0;
            // The window has width one because the only question is whether the opponent, given a
            // free move, can still hold the score below beta.
            int value = -search_node(board, -beta, -beta + 1, depth - options.null_reduction - 1,
                                     height + 1, child_pv, -node_type);
            unmake_null_move(board, undo);
            if (value >= beta) {
                // The piece count includes the king, so with the endgame-only choice a side
                // holding two or more other pieces skips the verification.
                const bool verify = options.use_verify && depth > options.verify_reduction &&
                                    !(options.verify_only_endgame &&
                                      board.piece_count[board.side_to_move] - 1 >= 2);
                if (!verify) {
                    // A mate found after passing is not proven for real moves. Capping at
                    // MATE_BOUND makes it an ordinary score, which score_to_table leaves
                    // unchanged, and it still reaches beta, as beta is no higher than that bound
                    // here.
                    if (value > MATE_BOUND) value = MATE_BOUND;
                    store_result(board, 0, depth, height, value, node_alpha, node_beta);
                    return value;
                }
                int best_move = 0;
                const int verified =
                    verification_search(board, alpha, beta, depth - options.verify_reduction,
                                        height, hash_move, best_move, pv, searched, searched_count);
                if (verified >= beta) {
                    learn_from_node(board, best_move, verified, beta, depth, height, searched,
                                    searched_count);
                    store_result(board, best_move, depth, height, verified, node_alpha, node_beta);
                    return verified;
                }
                // The failed verification used the same buffers; the main loop must start with an
                // empty line and a zero count, since the count decides which moves may be reduced.
                pv[0] = 0;
                searched_count = 0;
            }
        }
    }

    // Internal iterative deepening.
    if (node_type == NODE_PV && depth >= 3 && hash_move == 0) {
        // Without a table move, a search of the same node two plies shallower supplies the first
        // move to try. Depth 7 may thus call depth 5, which may call 3 and then 1. If nothing
        // beats alpha, the window is opened downward to get a move with a real score.
        child_pv[0] = 0;
        const int value = search_node(board, alpha, beta, depth - 2, height, child_pv, NODE_PV);
        if (value <= alpha) {
            child_pv[0] = 0;
            search_node(board, -MATE_VALUE, beta, depth - 2, height, child_pv, NODE_PV);
        }
        hash_move = child_pv[0];
    }

    MovePicker picker;
    picker_start(picker, board, checkers, depth, height, hash_move);
    const bool single_reply = in_check && picker.list.count == 1;
    int best = NO_SCORE;
    int best_move = 0;
    bool futility_ready = false;
    int futility_base = 0;
    int type = node_type;

    int move;
    while ((move = picker_next(picker)) != MOVE_NONE) {
        const uint16_t m = static_cast<uint16_t>(move);
        int new_depth = child_depth(depth, m, board, single_reply, type == NODE_PV);

        bool reduced = false;
        // Only a move that was not extended, comes after at least three searched ones and has a
        // low history value loses a further ply. At depth 6 such a move is searched at 4 instead
        // of 5.
        if (options.use_history_reduction && type != NODE_PV && depth >= 3 && !in_check &&
            new_depth == depth - 1 && searched_count >= 3 &&
            picker.value < options.history_threshold) {
            new_depth--;
            reduced = true;
        }

        if (options.use_futility && type != NODE_PV && depth == 1 && !in_check && new_depth == 0 &&
            !is_capture_or_promotion(m, board) && !is_pawn_advance_to_last_ranks(m, board)) {
            // The evaluation is computed at most once per node, and only if some move qualifies;
            // the board is back in the same position for each move.
            if (!futility_ready) {
                futility_base = evaluate(board) + options.futility_margin;
                futility_ready = true;
            }
            if (futility_base <= alpha) {
                // Skipped moves must still raise best, or a node whose moves were all skipped
                // would look like one without legal moves. With an evaluation of 20, a margin of
                // 100 and alpha at 150, the move is skipped and best becomes 120.
                if (futility_base > best) {
                    best = futility_base;
                    pv[0] = 0;
                }
                continue;
            }
        }

        UndoRecord undo;
        make_move(board, m, undo);
        child_pv[0] = 0;
        int value;
        if (type != NODE_PV || searched_count == 0) {
            value = -search_node(board, -beta, -alpha, new_depth, height + 1, child_pv, -type);
        } else {
            // Later moves only have to be shown no better than the best so far. With alpha 20 the
            // child gets the window -21 to -20, and only a value above 20 is searched again with
            // the full window.
            value =
                -search_node(board, -alpha - 1, -alpha, new_depth, height + 1, child_pv, NODE_CUT);
            if (value > alpha) {
                child_pv[0] = 0;
                value =
                    -search_node(board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_PV);
            }
        }
        // A reduced move that seems to refute the node has to prove it at its normal depth. This
        // must come before the unmake, as the child is searched from the position after the move.
        if (reduced && value >= beta) {
            child_pv[0] = 0;
            value = -search_node(board, -beta, -alpha, new_depth + 1, height + 1, child_pv, -type);
        }
        unmake_move(board, m, undo);
        searched[searched_count++] = m;

        if (value > best) {
            best = value;
            // The line follows the best score even below alpha, but best_move is set only above
            // it, so a node where nothing raised alpha stores no move.
            set_pv(pv, m, child_pv);
            if (value > alpha) {
                alpha = value;
                best_move = m;
                if (value >= beta) break;
            }
        }
        // The first move was expected to cut off and did not, so the node is now treated as one
        // where all moves fail, which changes the type given to later children.
        if (type == NODE_CUT) type = NODE_ALL;
    }

    // NO_SCORE lies below any mate score, so it survives only when no move was searched or
    // skipped: mate if in check, otherwise stalemate.
    if (best == NO_SCORE) return in_check ? height - MATE_VALUE : DRAW_SCORE;
    learn_from_node(board, best_move, best, beta, depth, height, searched, searched_count);
    store_result(board, best_move, depth, height, best, node_alpha, node_beta);
    return best;
}

// Depth starts at 0 and falls below it, and the hash table is neither read nor written here.
int search_quiet(EngineBoard& board, int alpha, int beta, int depth, int height, uint16_t* pv) {
    count_node(height);
    pv[0] = 0;

    int result;
    if (node_prologue(board, alpha, beta, height, result)) return result;
    const bool null_window = beta == alpha + 1;

    CheckerSet checkers;
    find_checkers(checkers, board);
    if (height > LAST_SEARCHED_HEIGHT) return evaluate(board);
    const bool in_check = checkers.count > 0;
    const SearchOptions& options = search_options;

    int best;
    int delta_base;
    if (!in_check) {
        // Out of check, best starts from the evaluation, so an empty move list would go unnoticed;
        // this test catches one simple stalemate beforehand.
        if (cornered_bare_king_stalemate(board)) return DRAW_SCORE;
        const int value = evaluate(board);
        // The side to move may decline all captures, so the evaluation serves as a lower bound. In
        // check there is no such choice and best starts at NO_SCORE.
        if (value > alpha) {
            if (value >= beta) return value;
            alpha = value;
        }
        best = value;
        delta_base = options.use_delta ? value + options.delta_margin : MATE_VALUE;
    } else {
        best = NO_SCORE;
        delta_base = MATE_VALUE;
    }

    MovePicker picker;
    // With check_plies at 1 the last argument is true at depth 0 and false at depth -1, unless the
    // side to move is in check, which adds one.
    picker_start_quiet(picker, board, checkers,
                       (in_check ? 1 : 0) + depth >= 1 - options.check_plies);
    uint16_t child_pv[PV_CAPACITY];
    const int mover = board.side_to_move;
    int move;
    while ((move = picker_next_quiet(picker)) != MOVE_NONE) {
        const uint16_t m = static_cast<uint16_t>(move);
        if (options.use_delta && null_window && !in_check &&
            !is_pawn_advance_to_last_ranks(m, board)) {
            const int to = move_to(m);
            const int victim = board.cells[to];
            const bool victim_is_queen = (victim & QUEEN_BITS) == QUEEN_BITS;
            // Rows 4 and 5 are the mover's own first two ranks, so this is an enemy pawn one step
            // from promotion, worth more than its plain value.
            const bool victim_is_advanced_pawn =
                (victim & PAWN_BITS) && relative_rank(to, mover) <= 5;
            if (!victim_is_queen && !victim_is_advanced_pawn && !move_gives_check(m, board)) {
                // Optimistic result of the capture: with a base of -350 and a victim worth 300 it
                // is -50, so at alpha 0 the move is skipped and best is raised to at least -50. En
                // passant needs its own case because the destination cell is empty.
                int value = delta_base +
                            (move_kind(m) == MOVE_EN_PASSANT ? VALUE_PAWN : piece_value(victim));
                if (move_kind(m) == MOVE_PROMOTION) value += VALUE_QUEEN - VALUE_PAWN;
                if (value <= alpha) {
                    if (value > best) {
                        best = value;
                        pv[0] = 0;
                    }
                    continue;
                }
            }
        }
        UndoRecord undo;
        make_move(board, m, undo);
        child_pv[0] = 0;
        // Replies to check do not use up depth, so a check followed by its evasion costs one ply,
        // not two.
        const int value =
            -search_quiet(board, -beta, -alpha, in_check ? depth : depth - 1, height + 1, child_pv);
        unmake_move(board, m, undo);
        if (value > best) {
            best = value;
            set_pv(pv, m, child_pv);
            if (value > alpha) {
                alpha = value;
                if (value >= beta) return value;
            }
        }
    }
    // Reached only in check with no evasion, as best otherwise holds at least the evaluation or a
    // searched value; at height 5 the mate scores -29995.
    if (best == NO_SCORE) return height - MATE_VALUE;
    return best;
}

// Walks to the end of the line and stores on the way back, after each unmake, so that hash_key
// again belongs to the position the move is played from. The moves are made unchecked and must fit
// the board. The entries carry no bounds and so only suggest a move.
void store_pv_in_table(const uint16_t* pv, EngineBoard& board) {
    const uint16_t move = pv[0];
    if (move == MOVE_NONE || move == MOVE_NULL) return;
    UndoRecord undo;
    make_move(board, move, undo);
    store_pv_in_table(pv + 1, board);
    unmake_move(board, move, undo);
    table_store(board.hash_key, move, HASH_PV_DEPTH, HASH_NO_LOWER, HASH_NO_UPPER);
}

} // namespace engine
