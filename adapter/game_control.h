// Game control: decides when the engine thinks, ponders or analyses, starts
// and stops its searches, plays book moves, turns the engine's answer into
// the front end's "move" line, keeps the clock, resigns, reports thinking
// output and results, and feeds results back into the book.
//
// States: WAIT (nothing runs), THINK (the engine searches for its own move),
// PONDER (it searches the position after the expected opponent move),
// ANALYSE (infinite search for the front end). state_update decides the
// state from scratch after a settings change; state_after_move moves
// between states after each move played into the game.
//
// The CECP handler above sets the settings kept here and calls in; game
// control reads them, charges the engine's clock (my_time) after each of its
// moves and never calls up into the handler.
#pragma once

#include "adapter/game.h"
#include "adapter/move.h"
#include "platform/stop_watch.h"

namespace adapter {

constexpr int STATE_WAIT = 0;
constexpr int STATE_THINK = 1;
constexpr int STATE_PONDER = 2;
constexpr int STATE_ANALYSE = 3;

// Longest opponent name kept (terminator included); longer names are cut.
constexpr int OPPONENT_NAME_SIZE = 256;

// Settings and per-game flags changed by CECP commands.
struct XboardState {
    bool analyse;                           // analysis mode ("analyze" until "exit")
    bool opponent_computer;                 // "computer" seen since the last "new"
    char opponent_name[OPPONENT_NAME_SIZE]; // from "name"
    bool ics;                               // "ics" seen; nothing reads it
    bool hold;                              // no thinking until a move is played or "go" arrives
    bool hard;                              // pondering wanted
    bool post;                              // thinking output wanted
    int protocol_version;                   // from "protover"
    bool result;                            // a "result" command has ended the game
    int moves_per_control;                  // first field of "level" (0 = whole game)
    double base_time;                       // seconds
    double increment;                       // seconds
    bool time_limit;                        // "st" given
    double time_per_move;                   // seconds
    bool depth_limit;                       // "sd" given; cleared by "new"
    int depth_max;
    double my_time;       // seconds, never below 0
    double opponent_time; // seconds, never below 0
};

// The single CECP state: set by the CECP handler, read by game control, which
// also charges my_time.
extern XboardState xboard_state;

struct State {
    int state;                 // STATE_...
    bool computer[3];          // indexed by colour (BLACK, WHITE): sides the engine plays
    AdapterMove expected_move; // while pondering: the opponent move pondered on
    int resign_nb;             // consecutive engine moves with a resigning score
    int own_side;              // colour of the engine's own moves in this game; 0 before the first
    platform::StopWatch timer; // real and CPU time of the engine's current move
};

// The single game-control record and the game being played.
extern State game_state;
extern AdapterGame game;

// Game from the standard position, state WAIT, the computer playing Black.
void game_control_init();

// Whether the engine should be searching at all in the current situation.
bool should_run();

// Whether pondering is wanted and the engine can do it.
bool ponder_allowed();

// Whether move is worth pondering on: legal, not ending the game and not
// leading into the book.
bool ponder_target_ok(AdapterMove move);

// Stops a running search (synchronously when SyncStop is on).
void halt_search();

// Clears the search information and restarts the move timer.
void search_reset();

// Stops any search, decides the state afresh and starts what it needs.
void state_update();

// Moves between states after move was played into the game.
void state_after_move(AdapterMove move);

// Starts what the current state needs: a book move or an engine search.
void search_start();

// Reads one engine line and acts on its events.
void handle_engine_line();

// Plays the engine's (or the book's) move and tells the front end.
void comp_move(AdapterMove move);

// Plays a legal move into the game and reports a game end; an illegal move is fatal.
void move_step(AdapterMove move);

// Sends the result text when the current position ends the game.
void report_result();

// Sends thinking output and kibitz lines for the current search information.
void report_thinking();

// Records a finished game (+1 White won, 0 draw, -1 Black won) in the book
// entries of the computer's moves: those of the side it plays, or, when it
// plays neither (an interface may say "force" before "result"), of the side
// whose moves it made in this game; with neither, nothing is learned.
void learn(int result);

} // namespace adapter
