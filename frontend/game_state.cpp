#include "frontend/game_state.h"

#include <cstdio>

#include "frontend/board.h"
#include "frontend/flags.h"

namespace frontend {

int ComputerSide = BLACK;
int ComputerRating = 0;
int OpponentRating = 0;
float TimeLimit[2] = {0.0f, 0.0f};
int TCMove = 0;
float ControlMinutes = 0.0f;
int ControlIncrement = 0;
float SearchSeconds = 5.0f;

std::uint32_t SavedFlags = 0;

char OpponentName[OPPONENT_NAME_ROOM] = "";

bool EngineIdle = false;
bool EngineHolds = false;

bool PromptWanted = true;
int PromptPly = -1;
int PromptSide = WHITE;
bool PromptResync = false;

int StartHalfmoveClock = 0;
int StartMoveNumber = 1;
bool PlaysBothSides = false;

void SetOpponentName(const char* text) {
    std::snprintf(OpponentName, sizeof OpponentName, "%s", text != nullptr ? text : "");
}

bool EngineThinks() {
    if (EngineHolds || EngineIdle) return false;
    if (FrontFlags & (ForceMode | AnalysisMode | PositionRejected)) return false;
    return Board.sideToMove == ComputerSide;
}

void ClearGameHistory() {
    FrontFlags &= ~PositionRejected;
    ClearHistoryRecords();
    PromptPly = -1;
    StartHalfmoveClock = 0;
    StartMoveNumber = 1;
}

void ResetGameState() {
    PromptSide = WHITE;
    PromptPly = -1;
    ComputerSide = BLACK;
    SearchSeconds = 5.0f;
}

} // namespace frontend
