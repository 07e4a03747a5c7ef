#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvex {

// What a reference meter of constant Ke registers over one calibration point.
struct ReferenceReading {
    std::int64_t k = 0;       // Ke x 10^7, truncated
    std::int64_t p = 0;       // truncate(seconds x volts x amps x 100) / k
    std::int64_t q = 0;       // p x 100 / 3600
    std::int64_t pulses = 0;  // N: |truncate(q x f)|, at least 10
    double energy = 0;        // E_ref = 1000 x N x Ke
};

// The reference pulses and energy of a point, in the integer steps the test set's
// reference meter counts them (64-bit: a long point at high volts and amps
// overflows 32 bits). `reactive` takes sin of the angle, where an angle of 0 or
// less counts as 90 degrees. Nothing when Ke gives k = 0 (below 10^-7).
std::optional<ReferenceReading> ReferencePulses(double ke, double seconds, double volts,
                                                double amps, double angle, bool reactive);

// "h:mm:ss" of the points from `selected` (counted from 0) to the last of `rows`,
// each taking the seconds typed plus 15 for its set-up and readings.
std::string TimeLeftText(int rows, int selected, double seconds);

}  // namespace tarvex
