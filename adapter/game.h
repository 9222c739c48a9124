// The adapter's game: a start position, the moves played from it, the key
// before each move (for repetition), and the end-of-game status of the
// current position. The record can move back and forth over its moves
// without losing the later ones until a new move is added.
#pragma once

#include <cstdint>

#include "adapter/board.h"
#include "adapter/move.h"

namespace adapter {

extern const char* const StartPositionFen;

// Moves a game can hold.
constexpr int GAME_MAX_MOVES = 4096;

// End-of-game status codes.
constexpr int STATUS_PLAYING = 0;
constexpr int STATUS_BLACK_MATED = 1;
constexpr int STATUS_WHITE_MATED = 2;
constexpr int STATUS_STALEMATE = 3;
constexpr int STATUS_MATERIAL = 4;
constexpr int STATUS_FIFTY = 5;
constexpr int STATUS_REPETITION = 6;

struct AdapterGame {
    AdapterBoard start_board;           // position the game started from
    AdapterBoard board;                 // position after the first pos moves
    std::uint16_t size;                 // moves stored
    std::uint16_t pos;                  // moves played to reach board (pos <= size)
    std::uint8_t status;                // end-of-game status of board
    AdapterMove moves[GAME_MAX_MOVES];  // the moves in order
    std::uint64_t keys[GAME_MAX_MOVES]; // keys[i]: key before moves[i]
};

// Result text sent when a reached position has that status, "" for 0 or an
// unknown code ("1-0 {White mates}", ...).
const char* game_result_text(int status);

// New game from FEN text (malformed text is fatal, as board_from_fen).
void game_start(AdapterGame& game, const char* fen);
// New game from the standard start position.
void game_reset(AdapterGame& game);
// Plays a move legal in the current position; beyond GAME_MAX_MOVES fatal.
// Later stored moves are discarded (size becomes pos).
void game_add_move(AdapterGame& game, AdapterMove move);
// Current board := position after index moves (clamped to 0..size); size
// unchanged; status recomputed.
void game_seek(AdapterGame& game, int index);
// Back one move and forget it (nothing happens at the start).
void game_take_back(AdapterGame& game);
// Copy of the board after index moves, index -1 (or pos) for the current
// board; an index outside -1..size gives the current board.
void game_board_at(const AdapterGame& game, AdapterBoard& board, int index);

// Status of the current board (STATUS_...).
int game_end_status(const AdapterGame& game);
// Side to move on the current board.
int game_turn(const AdapterGame& game);
// Moves played to reach the current board / moves stored.
int game_pos(const AdapterGame& game);
int game_size(const AdapterGame& game);
// Stored move at index, NO_MOVE outside 0..size-1.
AdapterMove game_move(const AdapterGame& game, int index);
// Full moves completed on the current board.
int game_move_number(const AdapterGame& game);

// The status rules applied to a board with the game's key history before it
// (keys[0..pos-1]); used by the game and usable on a copy.
int board_end_status(const AdapterBoard& board, const std::uint64_t* keys, int pos);

// Writes the board to the adapter log: FEN, a diagram, the side to move.
void board_to_log(const AdapterBoard& board);

} // namespace adapter
