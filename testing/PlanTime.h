#pragma once

#include <array>
#include <string>

namespace tarvex {

// One subtest as the time estimate sees it: its revolutions (or pulses), the
// meter's Kh, and the volts, volts angle, amps and amps angle of each phase.
struct SubtestLoad {
    double revs = 0;
    double kh = 0;
    std::array<std::array<double, 4>, 3> phases{};
};

// The seconds a subtest's revolutions take at the power its set-up applies:
// revs x Kh (watt-hours) over the watts, 0 when no power is applied.
double SubtestSeconds(const SubtestLoad& load);

// "about 45 s left", "about 3 min 5 s left".
std::string TimeLeftText(double seconds);

}  // namespace tarvex
