// The score scale and the height bounds the searches share.
//
// Scores are centipawns for the side to move. Mate at height h is
// MATE_VALUE - h for the mating side; anything beyond +-MATE_BOUND is a mate
// score. NO_SCORE marks "no score yet".
#pragma once

namespace engine {

constexpr int MATE_VALUE = 30000;
constexpr int MATE_BOUND = 29744; // MATE_VALUE - MAX_HEIGHT
constexpr int NO_SCORE = -32767;
constexpr int DRAW_SCORE = 0;
// Nodes above this height return the static evaluation.
constexpr int MAX_HEIGHT = 256;
constexpr int LAST_SEARCHED_HEIGHT = 254;
// Room for a zero-terminated variation of the longest possible line.
constexpr int PV_CAPACITY = MAX_HEIGHT + 1;

} // namespace engine
