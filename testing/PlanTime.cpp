/*
 * Estimates a subtest's duration from its applied real power, and words a remaining time.
 */
#include "testing/PlanTime.h"

#include <algorithm>
#include <cmath>

namespace tarvex {

double SubtestSeconds(const SubtestLoad& load) {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
    double watts = 0;
    for (const auto& phase : load.phases) {
        // Per phase, the power is V·I·cos of the angle difference: 120 V, 10 A, 0° and 60° give
        // 600 W.
        watts += phase[0] * phase[2] * std::cos((phase[1] - phase[3]) * kRadiansPerDegree);
    }
    watts = std::fabs(watts);
    // 10 revs × Kh 7.2 × 3600 / 600 W = 432 s.
    return watts > 0 ? load.revs * load.kh * 3600 / watts : 0;
}

std::string TimeLeftText(double seconds) {
    const long whole = std::lround(std::max(0.0, seconds));
    if (whole < 60) {
        return "about " + std::to_string(whole) + " s left";
    }
    return "about " + std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s left";
}

}  // namespace tarvex
