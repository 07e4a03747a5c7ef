#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"

namespace tarvex {

// One row of a set's correction grid (`cald`), with the numbers it was read with
// kept beside the texts the list shows: a row is stored and found again by its
// numbers, never by display texts rounded to two decimals.
struct CalibrationPoint {
    std::string energy;  // "WH" or "VAR"
    std::string phase;   // "CALA", "CALB" or "CALC"
    double angle = 0, voltage = 0, current = 0;
    double percentcorrect = 1;
    double temp = 1;  // single precision, as the column holds it
    // The texts of the five key fields by the field-to-text rule.
    std::string angleText, voltageText, currentText;
    // The correction measured on this screen (C'), until stored.
    std::optional<double> measured;

    double RefCorrection() const { return temp - 1; }            // R
    double Correction() const { return percentcorrect * temp; }  // C
    int PhaseIndex() const;                                      // 0, 1, 2 for A, B, C
    // The list's row: energy, phase, angle, voltage, current, R and C (C' once measured).
    std::string RowText() const;
};

// The set's rows of one energy kind, in the list's order.
std::vector<CalibrationPoint> ReadCalibrationPoints(CDbConnection& db, int calId,
                                                    const std::string& energy);

}  // namespace tarvex
