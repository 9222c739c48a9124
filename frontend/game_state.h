// The front end's game state besides the board: who the engine plays, the
// ratings, clocks and time controls, the opponent's name, whether the engine
// plays on, and the move prompt that is due. The commands, the channel and
// the files read and write it; it depends on nothing above the board.
#pragma once

#include <cstdint>

namespace frontend {

// Game facts the commands keep.
extern int ComputerSide;
extern int ComputerRating;
extern int OpponentRating;
extern float TimeLimit[2];
extern int TCMove;
extern float ControlMinutes;
extern int ControlIncrement;
extern float SearchSeconds;

// Flags word kept by "analyze" and put back by "exit".
extern std::uint32_t SavedFlags;

// Room of OpponentName: at most 49 characters.
constexpr int OPPONENT_NAME_ROOM = 50;
// The opponent named by "name", empty until then.
extern char OpponentName[OPPONENT_NAME_ROOM];
// Takes the first 49 characters of text as OpponentName.
void SetOpponentName(const char* text);

// Set by an engine line after which the engine plays on no further (a game
// result, a refused move); cleared by everything that changes the game: a
// move, a take-back, a new game or position.
extern bool EngineIdle;
// Whether the engine plays no side until the next "go": it holds after
// "force", "undo", "setboard", "analyze" and "exit", and a user move sent
// then gets no answer.
extern bool EngineHolds;
// True when the engine is to be thinking on a move now: it plays the side to
// move, nothing holds it and it has not reported the game over.
bool EngineThinks();

// Whether the move prompt is due, and the history index and side it names.
extern bool PromptWanted;
extern int PromptPly;
extern int PromptSide;
// The prompt follows the board from now on; cleared by every parse_input.
extern bool PromptResync;

// The move counters of the position the game started from, as a FEN line
// gives them: 0 and 1 unless a loaded position said otherwise.
extern int StartHalfmoveClock;
extern int StartMoveNumber;

// "both": the program plays the side to move, whichever it is, until a
// console line comes or the game ends.
extern bool PlaysBothSides;

// Empties the game history, clears PositionRejected and the start counters;
// the board stays.
void ClearGameHistory();
// The game state a new game starts from, besides the board: prompt side and
// ply, the computer's side and the search time.
void ResetGameState();

} // namespace frontend
