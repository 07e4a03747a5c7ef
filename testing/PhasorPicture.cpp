/*
 * Turns a subtest's set-up grid, and the test set's readings when there are any, into what the
 * phasor panel draws. Angles always come from the grid. Values come from the readings when exactly
 * three are given, and from the set points otherwise. Each phase's readings are compared with its
 * set points to collect warnings. Finally, volts and amps are scaled separately, so each arrow's
 * length is relative to the largest of its own kind.
 */
#include "testing/PhasorPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvex {
namespace {

// With no end pointer, text that is not a number reads as 0, and only a leading numeric part
// counts, so "120V" reads 120.
double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Lengths are magnitudes over the largest magnitude. For example, values 120, -60 and 0 give
// lengths 1, 0.5 and 0. When all values are 0, all lengths stay 0, which avoids a division by
// zero.
void Scale(std::array<PhasorPicture::Phasor, 3>& phasors) {
    double largest = 0;
    for (const auto& p : phasors) {
        largest = std::max(largest, std::fabs(p.value));
    }
    for (auto& p : phasors) {
        p.length = largest > 0 ? std::fabs(p.value) / largest : 0;
    }
}

}  // namespace

PhasorPicture MakePhasorPicture(const std::array<std::array<std::string, 4>, 3>& grid,
                                const std::string& rotation,
                                const std::array<std::string, 3>& labels,
                                const std::vector<std::array<double, 2>>& measured) {
    PhasorPicture picture;
    picture.rotation = rotation;
    picture.labels = labels;
    // Only the exact text "S Phase" makes a single-phase subtest. Any other rotation text counts
    // as three-phase.
    const bool single = rotation == "S Phase";
    std::array<double, 3> setVolts{}, setAmps{};
    for (size_t p = 0; p < 3; ++p) {
        setVolts[p] = Number(grid[p][0]);
        setAmps[p] = Number(grid[p][2]);
        picture.volts[p].angleDegrees = Number(grid[p][1]);
        picture.amps[p].angleDegrees = Number(grid[p][3]);
        // A single-phase subtest drives phase A only; a phase with nothing applied
        // is not in use.
        picture.inUse[p] = (!single || p == 0) && (setVolts[p] != 0 || setAmps[p] != 0);
    }
    // Any count of readings other than three, including none, means the set-up values are drawn
    // and no warnings are made.
    picture.measured = measured.size() == 3;
    for (size_t p = 0; p < 3; ++p) {
        picture.volts[p].value = picture.measured ? measured[p][0] : setVolts[p];
        picture.amps[p].value = picture.measured ? measured[p][1] : setAmps[p];
        if (!picture.measured || !picture.inUse[p]) {
            continue;
        }
        const char* kinds[2] = {"volts", "amps"};
        const double set[2] = {setVolts[p], setAmps[p]};
        for (int k = 0; k < 2; ++k) {
            const double reading = measured[p][static_cast<size_t>(k)];
            char text[160];
            // A zero set point never warns. Otherwise the tolerance is 5 % of the set point: with
            // a set point of 120, a reading of 127 is off by 7 (more than 6) and warns, while 125
            // does not.
            if (set[k] != 0 && reading == 0) {
                std::snprintf(text, sizeof text, "Phase %s reads no %s", labels[p].c_str(),
                              kinds[k]);
                picture.warnings.push_back(text);
            } else if (set[k] != 0 && std::fabs(reading - set[k]) > 0.05 * std::fabs(set[k])) {
                std::snprintf(text, sizeof text, "Phase %s %s %.2f, set %.2f (more than 5 %% off)",
                              labels[p].c_str(), kinds[k], reading, set[k]);
                picture.warnings.push_back(text);
            }
        }
    }
    // Scaling runs after the values are chosen, so measured lengths compare readings, not set
    // points.
    Scale(picture.volts);
    Scale(picture.amps);
    return picture;
}

}  // namespace tarvex
