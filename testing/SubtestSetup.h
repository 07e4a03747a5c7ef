#pragma once

#include <array>
#include <string>

namespace tarvex {

// What the sequencer reads for the subtest it sets up.
struct SubtestSetup {
    bool found = false;
    // The form number and the twelve phase texts: volts angles A, B, C, absolute
    // volts A, B, C, amps angles A, B, C, absolute amps A, B, C.
    std::array<std::string, 13> texts;
    std::string load;
    double demand = 0;
    int demandUnits = 0;
    int pulseKind = 0;  // testkyz.pulseConstant
    double pulseValue = 0;
    std::string wires;
    std::string revs;
    int testType = -1;  // 0 energy, 1 pulse, 2 demand, 3 register

    // The pulse settings of the form and plan.
    int elementCode = 0;  // form.c: 2 marks a two-element form
    int flagsPerRev = 0;
    int pulseSource = -1;
    int pulseType = 0;
};

}  // namespace tarvex
