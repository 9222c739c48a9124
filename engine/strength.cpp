// Strength levels: node budget and choice among the root lines.
#include "engine/strength.h"

#include <algorithm>
#include <cmath>

#include "engine/options.h"
#include "engine/util.h"

namespace engine {

namespace {

// Both ends of the range; a level between them is interpolated on its share
// of the range (the node budget geometrically).
constexpr int LINES = 4;
constexpr int MAX_LINES = 8; // room of strength_pick
constexpr double NODES_AT_MIN = 400.0;
constexpr double NODES_AT_MAX = 400000.0;
constexpr double HARD_NODE_FACTOR = 4.0;
constexpr double TEMPERATURE_AT_MIN = 60.0;
constexpr double TEMPERATURE_AT_MAX = 8.0;
constexpr double MAX_LOSS_AT_MIN = 200.0;
constexpr double MAX_LOSS_AT_MAX = 25.0;

uint64_t random_state = 0;

} // namespace

StrengthPlan strength_plan_for(int elo) {
    StrengthPlan plan{};
    plan.active = true;
    plan.elo = std::clamp(elo, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    const double share =
        double(plan.elo - STRENGTH_ELO_MIN) / double(STRENGTH_ELO_MAX - STRENGTH_ELO_MIN);
    plan.lines = LINES;
    const double nodes = NODES_AT_MIN * std::pow(NODES_AT_MAX / NODES_AT_MIN, share);
    plan.soft_nodes = static_cast<long long>(nodes);
    plan.hard_nodes = static_cast<long long>(nodes * HARD_NODE_FACTOR);
    plan.temperature =
        int(std::lround(TEMPERATURE_AT_MIN + (TEMPERATURE_AT_MAX - TEMPERATURE_AT_MIN) * share));
    plan.max_loss = int(std::lround(MAX_LOSS_AT_MIN + (MAX_LOSS_AT_MAX - MAX_LOSS_AT_MIN) * share));
    return plan;
}

StrengthPlan current_strength_plan() {
    if (!option_as_bool("UCI_LimitStrength")) return StrengthPlan{};
    return strength_plan_for(option_as_int("UCI_Elo"));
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
