// Strength levels: node budget and choice among the root lines.
#include "engine/strength.h"

#include <algorithm>
#include <cmath>

#include "engine/util.h"

namespace engine {

namespace {

// The levels, set by matches against stockfish at its own UCI_Elo of the
// same figure (5 s + 0.05 s, which its strength option and a node budget
// make much alike to longer games); a level between two rows is
// interpolated on its share of the way between them (the node budget
// geometrically). The top row is the program at full strength save for a
// node budget, which keeps the level from growing with the clock.
struct LevelRow {
    int elo;
    int lines; // from this row up to the next
    double nodes;
    double temperature;
    double max_loss;
};

constexpr LevelRow LEVELS[] = {
    {STRENGTH_ELO_MIN, 4, 1400.0, 55.0, 160.0},
    {1400, 4, 1900.0, 50.0, 150.0},
    {1800, 4, 40000.0, 27.0, 80.0},
    {STRENGTH_ELO_MAX, 1, 1000000.0, 1.0, 0.0},
};
constexpr int LEVEL_COUNT = int(sizeof LEVELS / sizeof LEVELS[0]);

constexpr double HARD_NODE_FACTOR = 4.0;
constexpr int MAX_LINES = 8; // room of strength_pick

uint64_t random_state = 0;

} // namespace

StrengthPlan strength_plan_for(int elo) {
    StrengthPlan plan{};
    plan.active = true;
    plan.elo = std::clamp(elo, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    int row = 0;
    while (row + 2 < LEVEL_COUNT && LEVELS[row + 1].elo <= plan.elo)
        row++;
    const LevelRow& low = LEVELS[row];
    const LevelRow& high = LEVELS[row + 1];
    const double share = double(plan.elo - low.elo) / double(high.elo - low.elo);
    const bool at_top = plan.elo >= high.elo;
    plan.lines = at_top ? high.lines : low.lines;
    const double nodes = low.nodes * std::pow(high.nodes / low.nodes, share);
    plan.soft_nodes = static_cast<long long>(nodes);
    plan.hard_nodes = static_cast<long long>(nodes * HARD_NODE_FACTOR);
    plan.temperature = std::max(
        1, int(std::lround(low.temperature + (high.temperature - low.temperature) * share)));
    plan.max_loss = int(std::lround(low.max_loss + (high.max_loss - low.max_loss) * share));
    return plan;
}

int strength_pick(const StrengthPlan& plan, const int* values, int count, double random) {
    if (count <= 1 || !plan.active) return 0;
    count = std::min(count, std::min(plan.lines, MAX_LINES));
    double weights[MAX_LINES];
    double total = 0.0;
    for (int i = 0; i < count; i++) {
        const int loss = values[0] - values[i];
        weights[i] = loss <= plan.max_loss ? std::exp(-double(loss) / plan.temperature) : 0.0;
        total += weights[i];
    }
    double point = random * total;
    for (int i = 0; i < count; i++) {
        if (point < weights[i]) return i;
        point -= weights[i];
    }
    return 0;
}

double strength_random() {
    if (random_state == 0) random_state = static_cast<uint64_t>(now_real() * 1e6) | 1;
    // splitmix64
    uint64_t z = (random_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace engine
