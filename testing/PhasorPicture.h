#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarvex {

// What the phasor panel draws for a subtest: three voltage and three current
// phasors, phase A's voltage at 0 degrees and angles counter-clockwise, their
// lengths as fractions of the largest of their kind.
struct PhasorPicture {
    struct Phasor {
        double angleDegrees = 0;
        double value = 0;   // volts or amps, as labelled
        double length = 0;  // 0 to 1: the value over the largest of its kind
        bool operator==(const Phasor&) const = default;
    };
    std::array<Phasor, 3> volts, amps;
    std::array<bool, 3> inUse{true, true, true};
    std::array<std::string, 3> labels{"A", "B", "C"};
    std::string rotation;   // "A-B-C", "C-B-A", "S Phase"
    bool measured = false;  // lengths from the test set's readings, else from the set-up
    std::vector<std::string> warnings;
    bool operator==(const PhasorPicture&) const = default;
};

// The picture of the subtest shown in the Selected Test grid (phases by volts,
// volts angle, amps, amps angle, as texts). `measured` holds the test set's
// latest volts and amps per phase while the outputs are on (empty otherwise):
// a reading more than 5 % from its set point, or 0 on a phase in use, is warned.
PhasorPicture MakePhasorPicture(const std::array<std::array<std::string, 4>, 3>& grid,
                                const std::string& rotation,
                                const std::array<std::string, 3>& labels,
                                const std::vector<std::array<double, 2>>& measured);

}  // namespace tarvex
