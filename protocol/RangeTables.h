#pragma once

#include <optional>
#include <string>

namespace norvik {

// Lookups in the station's test-set tables. Nothing means the table has no row
// for the value (or the database could not be read).

// The range code of a voltage source: asked with the voltage's whole part.
std::optional<std::string> VoltageRangeCode(const std::string& volts);
// The range code of a current source for a test-set model: "6" when the code is
// "0" and the form does not use this phase's current source.
std::optional<std::string> CurrentRangeCode(const std::string& amps, char phase, int formNumber,
                                            int testSetModel);
// The factor currents are sent multiplied by, for a test-set model.
std::optional<int> CurrentFactor(int testSetModel);

// Full-scale values of the range a voltage or current falls in.
std::optional<double> VoltageFullScale(double volts);                   // voltrange.voltrange
std::optional<double> CurrentFullScale(double amps, int testSetModel);  // amprange.amprange
std::optional<double> VoltageRangeTop(double volts);                    // voltrange.range
std::optional<double> CurrentRangeTop(double amps, int testSetModel);   // amprange.range

}  // namespace norvik
