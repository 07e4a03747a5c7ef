#pragma once

namespace norvik {

// The correction factor of one phase from calibration set `calid`: the stored
// factors at the calibration currents either side of `amps` (at the calibrated
// voltage and angle nearest to the test's), interpolated linearly in current.
// Missing calibration rows read 0.
double CorrectionFactor(int calid, const char* energy, const char* phase, double angle,
                        double volts, double amps);

}  // namespace norvik
