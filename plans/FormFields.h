#pragma once

#include <array>

namespace tarvex {

// The check boxes of a form, by the column each one keeps.
inline constexpr std::array<const char*, 34> kFormFlagColumns = {
    "WHOn", "VAHOn", "QHOn", "VARHOn", "allOn", "leftOn", "centerOn", "rightOn", "leftCenterOn",
    "centerRightOn", "leftRightOn", "ABCOn", "CBAOn", "singlePhaseOn", "flOn", "pfOn", "llOn",
    "ctOn", "diskOn", "KYZOn", "demandOn", "referenceOn",
    // The source grid's enable flags: volts angle, volts, amps angle, amps, by phase.
    "phaseAVoltsAngleOn", "phaseBVoltsAngleOn", "phaseCVoltsAngleOn", "phaseAVoltsAbsoluteOn",
    "phaseBVoltsAbsoluteOn", "phaseCVoltsAbsoluteOn", "phaseAAmpsAngleOn", "phaseBAmpsAngleOn",
    "phaseCampsAngleOn", "phaseAAmpsAbsoluteOn", "phaseBAmpsAbsoluteOn", "phaseCAmpsAbsoluteOn"};

// The source grid's default values: volts, volts angle, amps, amps angle by phase.
inline constexpr std::array<const char*, 12> kFormDefaultColumns = {
    "defaultVa", "defaultVb", "defaultVc", "defaultVaPhase", "defaultVbPhase", "defaultVcPhase",
    "defaultIa", "defaultIb", "defaultIc", "defaultIaPhase", "defaultIbPhase", "defaultIcPhase"};

}  // namespace tarvex
