// The front end's game state besides the board: who the engine plays, the
// ratings, clocks and time controls, the opponent's name, whether the engine
// plays on, and the move prompt that is due. The commands, the channel and
// the files read and write it; it depends on nothing above the board.
#pragma once

#include <cstdint>

#include "frontend/board_tables.h"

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

// What a command passed on to the engine in engine mode changes in the
// console's view of who plays: "playother" gives the engine the side not to
// move, "white" and "black" (with that side to move) the other side, and the
// engine holds until a move or "go", as the engine's own table has it.
void NotePassedOnCommand(const char* line);

// Whether the move prompt is due, and the history index and side it names.
extern bool PromptWanted;
extern int PromptPly;
extern int PromptSide;
// The prompt follows the board from now on; set from every parse_input.
extern bool PromptResync;
// The next accepted user move is followed by "go": set at the console by a
// take-back, a redo or a position load, which leave the adapter holding;
// cleared by "force", "manual", "go", "both" and "new", after which it holds
// no more, and once that "go" is owed.
extern bool AutoGoPending;

// The result text of a game that the position on the board has ended, in
// the words the adapter reports it: mate, stalemate, too little material to
// mate, a hundred plies of the game without a capture or pawn move, or the
// third repetition; null while the game goes on. The move lists and the
// board are as they were.
const char* BoardResult();
// The first four FEN fields of the position the game started from (the
// board with every move of the history taken back) into out, and its side
// to move into side; false, with out empty, when size is below
// FEN_FIELDS_ROOM.
bool GameStartFen(char* out, int size, int& side);

// The history index of the last move that cannot be taken back: a loaded
// game's last move, whose position the engine was given without the moves
// before it, so that a take-back past it would leave the two boards apart;
// -1 when every move can be. Set by "pgnload", reset by ClearGameHistory.
extern int TakeBackLimit;
// Moves of the history that can be taken back.
int MovesToTakeBack();

// Moves taken back by "undo" and "remove" are kept, the last taken back on
// top, each with the history index it was played at, so that "redo" can
// play them again while they continue the game as it now stands.
// Takes back the last move of the history and keeps it; what was kept
// before stays only while this move leads on to it.
void TakeBackLastMove();
// Takes the kept move that continues the game as it now stands off the
// top into move; false, with every kept move forgotten, when none does.
bool TakeRedoMove(FrontMove& move);
// Forgets every kept move: a new move or position starts another line.
void ForgetUndone();

// The move counters of the position the game started from, as a FEN line
// gives them: 0 and 1 unless a loaded position said otherwise.
extern int StartHalfmoveClock;
extern int StartMoveNumber;
// The full-move number of the position after the first plies moves of the
// history, counted from StartMoveNumber: the number the prompt, the move
// echo, the FEN and the saved game give it.
int MoveNumberAfter(int plies);

// Whether the adapter has been asked for its thinking output ("post", the
// -p option, "analyze"); "nopost" clears it.
extern bool ThinkingShown;

// "both": the program plays the side to move, whichever it is, until a
// console line comes or the game ends.
extern bool PlaysBothSides;

// Empties the game history, clears PositionRejected, TakeBackLimit and the
// start counters; the board stays.
void ClearGameHistory();
// The game state a new game starts from, besides the board: prompt side and
// ply, the computer's side and the search time.
void ResetGameState();

} // namespace frontend
