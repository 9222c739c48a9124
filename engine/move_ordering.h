// Move ordering for the searches: a staged picker that generates moves
// lazily, the killer and history tables that learn from cut-offs, MVV/LVA
// scores and the good-capture test built on the static exchange.
//
// Picker programs (each ends with the end stage):
//   full search, not in check: hash move, good captures, killers, quiet moves, bad captures
//   full search, in check:     evasions (generated and scored at creation)
//   quiescence, in check:      quiescence evasions
//   quiescence with checks:    quiescence captures, quiescence checks
//   quiescence without checks: quiescence captures
#pragma once

#include <cstdint>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/movegen.h"

namespace engine {

// The history success score given to every move that is not from the quiet stage.
constexpr int HISTORY_FULL = 16384;
// Heights that have killer slots.
constexpr int KILLER_HEIGHTS = 256;

struct MovePicker {
    EngineBoard* board;
    const CheckerSet* checkers; // the caller's, which outlives the picker: no copy per node
    int depth;
    int height;
    int hash_move;
    int killer1;
    int killer2;
    const uint8_t* program; // the stages still to run, ended by the end stage
    int stage;              // the stage being handed out
    int position;           // next index in list
    MoveList list;
    MoveList bad_captures; // captures postponed by the good-capture stage
    int value;             // history success score of the move just returned
};

// Clears this thread's killers and history scores and sets every try/hit counter to 1
// (start of every search).
void reset_ordering_tables();

// Picker for the full-width search at this node.
void picker_start(MovePicker& picker, EngineBoard& board, const CheckerSet& checkers, int depth,
                  int height, int hash_move);

// Picker for the quiescence search: evasions in check, else captures (and
// quiet checks when with_checks is set).
void picker_start_quiet(MovePicker& picker, EngineBoard& board, const CheckerSet& checkers,
                        bool with_checks);

// Next legal move of the full-search program, or 0 when exhausted.
int picker_next(MovePicker& picker);

// Next legal move of the quiescence program, or 0 when exhausted.
int picker_next_quiet(MovePicker& picker);

// Gives every move of the list its ordering score (root list, evasions):
// hash move, good captures, killers, other quiet moves by history, bad captures.
void score_root_or_evasions(MoveList& list, const EngineBoard& board, int height, int hash_move);

// Stable insertion sort, highest score first.
void sort_by_score(MoveList& list);

// Most valuable victim / least valuable attacker score of a capture or promotion.
int mvv_lva(int move, const EngineBoard& board);

// Whether a capture or promotion is expected not to lose material.
bool capture_is_good(int move, const EngineBoard& board);

// Killer and history credit for the best move of a node (quiet moves only).
void note_good_move(int move, const EngineBoard& board, int depth, int height);

// A quiet move caused a cut-off: one more try and one more hit.
void note_success(int move, const EngineBoard& board);

// A quiet move was searched without causing the cut-off: one more try.
void note_failure(int move, const EngineBoard& board);

// Read access for reports and tests: the two killers of a height, and the
// history counters of a kind index (0..11) and 64-square destination.
int killer_move(int height, int slot);
int history_score_of(int kind, int to64);
int history_tries_of(int kind, int to64);
int history_hits_of(int kind, int to64);

} // namespace engine
