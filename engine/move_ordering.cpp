// Move ordering: the staged picker, killers and history, MVV/LVA and the
// good-capture test.
#include "engine/move_ordering.h"

#include "engine/exchange.h"
#include "engine/make_move.h"

namespace engine {

namespace {

// Steps of the staged picker. A program is a list of these closed by STAGE_END, and advance_stage
// walks it, generating one stage's moves only when the previous ones are used up. A cutoff on an
// early move thus saves generating the later stages. STAGE_END also marks a picker that has not
// entered its first stage.
enum Stage : uint8_t {
    STAGE_END,
    STAGE_HASH,
    STAGE_GOOD_CAPTURES,
    STAGE_KILLERS,
    STAGE_QUIETS,
    STAGE_BAD_CAPTURES,
    STAGE_EVASIONS,
    STAGE_Q_EVASIONS,
    STAGE_Q_CAPTURES,
    STAGE_Q_CHECKS,
};

// STAGE_BAD_CAPTURES must come after STAGE_GOOD_CAPTURES, which fills the list it replays.
constexpr uint8_t PROGRAM_FULL[] = {STAGE_HASH,   STAGE_GOOD_CAPTURES, STAGE_KILLERS,
                                    STAGE_QUIETS, STAGE_BAD_CAPTURES,  STAGE_END};
constexpr uint8_t PROGRAM_EVASIONS[] = {STAGE_EVASIONS, STAGE_END};
constexpr uint8_t PROGRAM_Q_EVASIONS[] = {STAGE_Q_EVASIONS, STAGE_END};
constexpr uint8_t PROGRAM_Q_WITH_CHECKS[] = {STAGE_Q_CAPTURES, STAGE_Q_CHECKS, STAGE_END};
constexpr uint8_t PROGRAM_Q_CAPTURES[] = {STAGE_Q_CAPTURES, STAGE_END};

// The scores form separate bands that must all fit int16_t: hash move 32766, good captures near
// 4000, killers 4 and 3, quiets from -24000 upwards, bad captures near -28000. Changing one
// constant can make bands overlap.
constexpr int HASH_MOVE_SCORE = 32766;
constexpr int GOOD_CAPTURE_BONUS = 4000;
constexpr int BAD_CAPTURE_PENALTY = 28000;
constexpr int QUIET_OFFSET = 24000;
constexpr int KILLER1_SCORE = 4;
constexpr int KILLER2_SCORE = 3;
constexpr int HISTORY_LIMIT = 16384;       // a history score reaching it halves the whole table
constexpr int HISTORY_COUNT_LIMIT = 16383; // a try count beyond it halves that entry's counters

// Every search thread learns on its own.
thread_local uint16_t killer_moves[KILLER_HEIGHTS][2];
thread_local uint16_t history_score[KIND_COUNT][64];
// Starts at zero in a new thread, so reset_ordering_tables must run on that thread before
// history_success divides by an entry.
thread_local uint16_t history_tries[KIND_COUNT][64];
thread_local uint16_t history_hits[KIND_COUNT][64];

// Looks at the destination square, so the board must be in the position before the move. En
// passant is tested by kind because its destination is empty.
inline bool is_capture_or_promotion(int move, const EngineBoard& board) {
    const int kind = move_kind(static_cast<uint16_t>(move));
    // a Chess960 castling king may be bound for its own rook's square
    return kind == MOVE_PROMOTION || kind == MOVE_EN_PASSANT ||
           (board.cells[move_to(static_cast<uint16_t>(move))] != EMPTY && kind != MOVE_CASTLE);
}

// The piece is read from the origin square, so the move must not have been made on the board yet.
inline int mover_kind(int move, const EngineBoard& board) {
    return kind_of_code[board.cells[move_from(static_cast<uint16_t>(move))]];
}

// Share of tries that succeeded, scaled to HISTORY_FULL: 3 hits in 4 tries give three quarters of
// it. Hits never exceed tries, because a success raises both and halving rounds both the same way.
inline int history_success(int move, const EngineBoard& board) {
    const int kind = mover_kind(move, board);
    const int to = move & 63;
    return HISTORY_FULL * history_hits[kind][to] / history_tries[kind][to];
}

void score_by_mvv_lva(MoveList& list, const EngineBoard& board) {
    for (int i = 0; i < list.count; i++)
        list.scores[i] = static_cast<int16_t>(mvv_lva(list.moves[i], board));
}

} // namespace

void reset_ordering_tables() {
    for (auto& pair : killer_moves)
        pair[0] = pair[1] = 0;
    for (int k = 0; k < KIND_COUNT; k++) {
        for (int to = 0; to < 64; to++) {
            history_score[k][to] = 0;
            // Starting both counters at 1 keeps the divisor nonzero and rates an untried move at
            // the full HISTORY_FULL.
            history_tries[k][to] = 1;
            history_hits[k][to] = 1;
        }
    }
}

int mvv_lva(int move, const EngineBoard& board) {
    const int kind = move_kind(static_cast<uint16_t>(move));
    // Must be handled first: the destination is empty, so the move would otherwise be scored as a
    // promotion.
    if (kind == MOVE_EN_PASSANT) return 5;
    const int victim =
        kind == MOVE_CASTLE ? EMPTY : board.cells[move_to(static_cast<uint16_t>(move))];
    if (victim == EMPTY) {
        // A promotion without capture: the promotion piece's type order (knight 1 .. queen 4) - 5.
        return ((move >> 12) & 3) + 1 - 5;
    }
    // Weight 6 lets one step in the victim's order outweigh five steps in the attacker's. Victim 3
    // taken by attacker 5 scores 18, ahead of victim 2 taken by attacker 0 with 17.
    return 6 * order_of_code[victim] -
           order_of_code[board.cells[move_from(static_cast<uint16_t>(move))]] + 5;
}

// Settles the clear cases cheaply and calls exchange_value only when the capturing piece is worth
// more than its victim, or for a queen promotion without capture that the value comparison leaves
// open.
bool capture_is_good(int move, const EngineBoard& board) {
    const uint16_t m = static_cast<uint16_t>(move);
    const int kind = move_kind(m);
    if (kind == MOVE_EN_PASSANT) return true;
    const int victim = board.cells[move_to(m)];
    if (kind == MOVE_PROMOTION) {
        // Underpromotions count as bad even when they capture, so the full search tries them late
        // and the quiet picker's capture stage drops them.
        if ((m & 0xF000) != PROMOTE_QUEEN) return false;
        if (victim != EMPTY) return true;
    }
    // Even if the capturing piece is lost in return, the victim has paid for it.
    if (piece_value(victim) >= piece_value(board.cells[move_from(m)])) return true;
    return exchange_value(move, board) >= 0;
}

// Scores a whole mixed list at once, for callers that do not go through the stages. A list of
// fewer than two moves keeps its scores unset, as there is nothing to order.
void score_root_or_evasions(MoveList& list, const EngineBoard& board, int height, int hash_move) {
    if (list.count < 2) return;
    const int killer1 = killer_moves[height][0];
    const int killer2 = killer_moves[height][1];
    for (int i = 0; i < list.count; i++) {
        const int move = list.moves[i];
        int score;
        if (move == hash_move) {
            score = HASH_MOVE_SCORE;
        } else if (is_capture_or_promotion(move, board)) {
            // En passant gets 5 + 4000 = 4005, above both killers. A quiet knight promotion gets
            // -4 - 28000 = -28004, below a quiet move without history at -24000.
            score = mvv_lva(move, board) +
                    (capture_is_good(move, board) ? GOOD_CAPTURE_BONUS : -BAD_CAPTURE_PENALTY);
        } else if (move == killer1) {
            score = KILLER1_SCORE;
        } else if (move == killer2) {
            score = KILLER2_SCORE;
        } else {
            score = history_score[mover_kind(move, board)][move & 63] - QUIET_OFFSET;
        }
        list.scores[i] = static_cast<int16_t>(score);
    }
}

// Insertion sort, highest score first, moving moves and scores together. The strict comparison
// keeps equal scores in generation order.
void sort_by_score(MoveList& list) {
    for (int i = 1; i < list.count; i++) {
        const uint16_t move = list.moves[i];
        const int16_t score = list.scores[i];
        int j = i;
        while (j > 0 && list.scores[j - 1] < score) {
            list.moves[j] = list.moves[j - 1];
            list.scores[j] = list.scores[j - 1];
            j--;
        }
        list.moves[j] = move;
        list.scores[j] = score;
    }
}

// Keeps pointers to the board and checkers, so both must outlive the picker. In check the evasions
// are generated and sorted here; otherwise nothing is generated until picker_next asks.
void picker_start(MovePicker& picker, EngineBoard& board, const CheckerSet& checkers, int depth,
                  int height, int hash_move) {
    picker.board = &board;
    picker.checkers = &checkers;
    picker.depth = depth;
    picker.height = height;
    picker.hash_move = hash_move;
    // Copied so that the killer stage and the quiet stage's duplicate test see the same moves,
    // even if note_good_move changes the table while this node is being searched.
    picker.killer1 = killer_moves[height][0];
    picker.killer2 = killer_moves[height][1];
    picker.position = 0;
    picker.list.count = 0;
    picker.bad_captures.count = 0;
    picker.value = HISTORY_FULL;
    if (checkers.count > 0) {
        gen_evasions(picker.list, board, checkers, true);
        score_root_or_evasions(picker.list, board, height, hash_move);
        sort_by_score(picker.list);
        // The evasion list is already filled, so the program starts past its first entry;
        // otherwise advance_stage would generate the same moves again.
        picker.program = PROGRAM_EVASIONS + 1;
        picker.stage = STAGE_EVASIONS;
    } else {
        picker.program = PROGRAM_FULL;
        // With an empty list, the first picker_next call falls straight through to advance_stage
        // and enters the hash stage.
        picker.stage = STAGE_END;
    }
}

// Uses no hash move or killers, and leaves even the evasions to be generated on the first
// picker_next_quiet call.
void picker_start_quiet(MovePicker& picker, EngineBoard& board, const CheckerSet& checkers,
                        bool with_checks) {
    picker.board = &board;
    picker.checkers = &checkers;
    picker.depth = 0;
    picker.height = 0;
    picker.hash_move = 0;
    picker.killer1 = 0;
    picker.killer2 = 0;
    picker.position = 0;
    picker.list.count = 0;
    picker.bad_captures.count = 0;
    picker.value = HISTORY_FULL;
    picker.stage = STAGE_END;
    if (checkers.count > 0) {
        picker.program = PROGRAM_Q_EVASIONS;
    } else if (with_checks) {
        picker.program = PROGRAM_Q_WITH_CHECKS;
    } else {
        picker.program = PROGRAM_Q_CAPTURES;
    }
}

namespace {

// Generates the list of the stage just entered.
void enter_stage(MovePicker& picker) {
    EngineBoard& board = *picker.board;
    MoveList& list = picker.list;
    picker.position = 0;
    list.count = 0;
    switch (picker.stage) {
    case STAGE_HASH:
        if (picker.hash_move != 0)
            list.moves[list.count++] = static_cast<uint16_t>(picker.hash_move);
        break;
    case STAGE_GOOD_CAPTURES:
    case STAGE_Q_CAPTURES:
        gen_captures_and_promotions(list, board);
        if (list.count >= 2) {
            score_by_mvv_lva(list, board);
            sort_by_score(list);
        }
        break;
    case STAGE_KILLERS:
        // Stored killers come from other positions, so picker_next tests them against this board
        // before returning them.
        if (picker.killer1 != 0) list.moves[list.count++] = static_cast<uint16_t>(picker.killer1);
        if (picker.killer2 != 0) list.moves[list.count++] = static_cast<uint16_t>(picker.killer2);
        break;
    case STAGE_QUIETS:
        gen_quiet_moves_only(list, board);
        if (list.count >= 2) {
            for (int i = 0; i < list.count; i++) {
                const int move = list.moves[i];
                list.scores[i] = static_cast<int16_t>(
                    history_score[mover_kind(move, board)][move & 63] - QUIET_OFFSET);
            }
            sort_by_score(list);
        }
        break;
    case STAGE_BAD_CAPTURES:
        // Only the moves: copying the whole record would cost more than the stage.
        for (int i = 0; i < picker.bad_captures.count; i++)
            list.moves[i] = picker.bad_captures.moves[i];
        // The moves keep the MVV/LVA order in which the good-capture stage set them aside.
        list.count = picker.bad_captures.count;
        break;
    case STAGE_Q_EVASIONS:
        gen_evasions(list, board, *picker.checkers, false);
        if (list.count >= 2) {
            for (int i = 0; i < list.count; i++) {
                const int move = list.moves[i];
                // Captures and promotions score far above -24000 and so come first; quiet evasions
                // tie and stay in generation order.
                list.scores[i] = static_cast<int16_t>(
                    is_capture_or_promotion(move, board) ? mvv_lva(move, board) : -QUIET_OFFSET);
            }
            sort_by_score(list);
        }
        break;
    case STAGE_Q_CHECKS: gen_quiet_checks(list, board); break;
    default: break;
    }
}

// Moves the picker on to the next stage of its program; false at its end.
bool advance_stage(MovePicker& picker) {
    // The program pointer is not moved past the end marker, so further calls keep returning false.
    if (*picker.program == STAGE_END) {
        picker.stage = STAGE_END;
        return false;
    }
    picker.stage = *picker.program++;
    enter_stage(picker);
    return true;
}

} // namespace

// Returns the next move, or MOVE_NONE when the program is exhausted. Stages that yield nothing are
// passed over by the outer loop. Before each return picker.value is set: HISTORY_FULL, except in
// the quiet stage, where it is the move's success rate.
int picker_next(MovePicker& picker) {
    EngineBoard& board = *picker.board;
    for (;;) {
        while (picker.position < picker.list.count) {
            const uint16_t move = picker.list.moves[picker.position++];
            picker.value = HISTORY_FULL;
            switch (picker.stage) {
            // Evasions skip the legality test below, relying on the generator call in
            // picker_start, which passes true where the quiet search passes false.
            case STAGE_EVASIONS: return move;
            case STAGE_HASH:
                if (!move_is_pseudo_legal(move, board)) continue;
                break;
            case STAGE_GOOD_CAPTURES:
                if (move == picker.hash_move) continue;
                if (!capture_is_good(move, board)) {
                    // Set aside before the legality test, which therefore still runs when
                    // STAGE_BAD_CAPTURES replays the move.
                    picker.bad_captures.moves[picker.bad_captures.count++] = move;
                    continue;
                }
                break;
            case STAGE_KILLERS:
                if (move == picker.hash_move) continue;
                if (!quiet_is_pseudo_legal(move, board)) continue;
                break;
            case STAGE_QUIETS:
                if (move == picker.hash_move || move == picker.killer1 || move == picker.killer2)
                    continue;
                break;
            default: break;
            }
            // Runs after the cheaper duplicate tests, so moves already dealt with do not pay for
            // it.
            if (!pseudo_move_is_legal(move, board)) continue;
            if (picker.stage == STAGE_QUIETS) picker.value = history_success(move, board);
            return move;
        }
        if (!advance_stage(picker)) return MOVE_NONE;
    }
}

// Losing captures and checks are dropped here instead of being postponed, while evasions need only
// be legal. picker.value is left untouched.
int picker_next_quiet(MovePicker& picker) {
    EngineBoard& board = *picker.board;
    for (;;) {
        while (picker.position < picker.list.count) {
            const uint16_t move = picker.list.moves[picker.position++];
            if (picker.stage == STAGE_Q_CAPTURES && !capture_is_good(move, board)) continue;
            if (picker.stage == STAGE_Q_CHECKS && exchange_value(move, board) < 0) continue;
            if (!pseudo_move_is_legal(move, board)) continue;
            return move;
        }
        if (!advance_stage(picker)) return MOVE_NONE;
    }
}

// Call with the board as it stood before the move. Captures and promotions are ignored, since
// their order comes from MVV/LVA and the exchange test.
void note_good_move(int move, const EngineBoard& board, int depth, int height) {
    if (is_capture_or_promotion(move, board)) return;
    uint16_t* killers = killer_moves[height];
    // Shifting only for a different move keeps the two slots distinct: with A and B stored, C
    // gives C and A, while A again changes nothing.
    if (killers[0] != move) {
        killers[1] = killers[0];
        killers[0] = static_cast<uint16_t>(move);
    }
    const int kind = mover_kind(move, board);
    const int to = move & 63;
    const int score = history_score[kind][to] + depth * depth;
    history_score[kind][to] = static_cast<uint16_t>(score);
    // Halving the whole table preserves the relative order, and rounding up keeps nonzero entries
    // nonzero. For depths up to 127 every score ends below 16384, so subtracting QUIET_OFFSET
    // leaves at most -7617, under the killers.
    if (score >= HISTORY_LIMIT) {
        for (auto& row : history_score) {
            for (auto& entry : row)
                entry = static_cast<uint16_t>((entry + 1) / 2);
        }
    }
}

void note_success(int move, const EngineBoard& board) {
    if (is_capture_or_promotion(move, board)) return;
    const int kind = mover_kind(move, board);
    const int to = move & 63;
    history_tries[kind][to]++;
    history_hits[kind][to]++;
    // Tries reaching 16384 drop to 8192 and hits are halved with them, so the success rate hardly
    // changes while newer results weigh more.
    if (history_tries[kind][to] > HISTORY_COUNT_LIMIT) {
        history_tries[kind][to] = static_cast<uint16_t>((history_tries[kind][to] + 1) / 2);
        history_hits[kind][to] = static_cast<uint16_t>((history_hits[kind][to] + 1) / 2);
    }
}

// Raises only the tries, so the rate falls: a fresh entry goes from 1/1 to 1/2.
void note_failure(int move, const EngineBoard& board) {
    if (is_capture_or_promotion(move, board)) return;
    const int kind = mover_kind(move, board);
    const int to = move & 63;
    history_tries[kind][to]++;
    if (history_tries[kind][to] > HISTORY_COUNT_LIMIT) {
        history_tries[kind][to] = static_cast<uint16_t>((history_tries[kind][to] + 1) / 2);
        history_hits[kind][to] = static_cast<uint16_t>((history_hits[kind][to] + 1) / 2);
    }
}

int killer_move(int height, int slot) {
    return killer_moves[height][slot & 1];
}
int history_score_of(int kind, int to64) {
    return history_score[kind][to64];
}
int history_tries_of(int kind, int to64) {
    return history_tries[kind][to64];
}
int history_hits_of(int kind, int to64) {
    return history_hits[kind][to64];
}

} // namespace engine
