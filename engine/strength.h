// Play at a chosen strength. A limited player is modelled by two things a
// person at that level lacks: depth of calculation (a node budget for the
// search) and consistency (the move is drawn from the best root lines, a
// worse one the less likely the more it loses and the stronger the level).
// Errors therefore are those of a shallow reader who now and then prefers a
// slightly worse move, never a random one: a line that loses more than the
// level's limit is never chosen.
#pragma once

#include <cstdint>

namespace engine {

// The range of "UCI_Elo"; the top is no stronger than the program at full
// strength measures on the same scale.
constexpr int STRENGTH_ELO_MIN = 1350;
constexpr int STRENGTH_ELO_MAX = 2050;

// What a level means to the search.
struct StrengthPlan {
    bool active;
    int elo;              // held to the range
    int lines;            // root lines searched to choose from
    long long soft_nodes; // no new iteration once the search has used this many
    long long hard_nodes; // the iteration in progress is given up here
    int temperature;      // centipawns of loss that make a line e (2.718) times less likely
    int max_loss;         // centipawns: a line losing more against the best is never chosen
};

// The plan of a level (elo is held to the range first).
StrengthPlan strength_plan_for(int elo);

// Index of the chosen line among count lines whose values are sorted best
// first; random is uniform in [0, 1). Mate scores take part like others: a
// won mate is never given away for a lesser line, the level's limit sees to it.
int strength_pick(const StrengthPlan& plan, const int* values, int count, double random);

// Next number, uniform in [0, 1), of the unit's own generator (seeded from
// the clock at first use, so games vary; the book's generator is left alone).
double strength_random();

} // namespace engine
