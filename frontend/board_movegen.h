// Move generation of the front end's chess library, onto the move stack.
//
// Move lists live on MoveStack: the list of ply p is the slots from
// PlyStart[p] up to PlyStart[p + 1]. Generating at ply p appends at
// PlyStart[p + 1] and moves it to the new end, so a caller first sets
// PlyStart[p + 1] = PlyStart[p]. The front end uses ply 1 for the list it
// validates and shows and ply 2 for look-ahead.
#pragma once

#include <cstdint>

#include "frontend/board_tables.h"

namespace frontend {

constexpr int MOVE_STACK_SLOTS = 2000;
constexpr int PLY_LEVELS = 72;

extern FrontMove MoveStack[MOVE_STACK_SLOTS];
extern int PlyStart[PLY_LEVELS];
// Sum of generated list sizes less the moves RemoveIllegalMoves took out.
extern std::int32_t GeneratedCount;

// Move generators for the side to move; each appends to the list of ply.
void GenerateMoves(int ply);        // all pseudo-legal moves
void GenerateQuietMoves(int ply);   // pseudo-legal non-captures, no promotions
void GenerateCaptureMoves(int ply); // pseudo-legal captures and promotions
void GenerateEvasions(int ply);     // answers to a check; nothing when not in check
// Removes the moves that leave the mover's king attacked.
void RemoveIllegalMoves(int ply);

} // namespace frontend
