/*
 * Derives one phase's correction factor from the cald table through FirstField. Neighbours finds
 * the calibration currents and voltages bracketing the test's, CorrectionFactor snaps voltage and
 * angle to calibrated values, and StoredFactor reads the product of the stored percentcorrect and
 * temp at each bracketing current before the two are interpolated.
 */
#include "protocol/CalibrationCorrection.h"

#include <string>

#include "protocol/LibraryDatabase.h"

namespace norvik {
namespace {

// The first row's value as a single-precision number; no row or null reads 0.
double Single(const std::string& sql) {
    const auto field = FirstField(sql);
    return field ? static_cast<float>(field->AsDouble()) : 0.0;
}

struct Bracket {
    double low;
    double high;
};

// The calibration points of `column` either side of `value`; a missing side
// takes the other side's point.
Bracket Neighbours(const char* column, int calid, const char* energy, const char* phase,
                   double value) {
    // One format serves both sides: >= with ascending order finds the nearest point at or above
    // the value, <= with DESC the nearest at or below.
    const char* format =
        "SELECT %s FROM cald WHERE calid = %d AND energy = \"%s\" AND phase = \"%s\" AND %s %s "
        "%lf ORDER BY %s%s";
    double high =
        Single(Format(format, column, calid, energy, phase, column, ">=", value, column, ""));
    double low =
        Single(Format(format, column, calid, energy, phase, column, "<=", value, column, " DESC"));
    // A 0 stands for no row: with points 5 and 10 and a value of 12, no point lies above, so both
    // sides become 10.
    if (high == 0) {
        high = low;
    } else if (low == 0) {
        low = high;
    }
    return {low, high};
}

double StoredFactor(int calid, const char* energy, const char* phase, int angle, int volts,
                    double current) {
    // The current is printed with three decimals for the exact match against the stored point.
    const char* format =
        "SELECT %s FROM cald WHERE calid = %d AND energy = \"%s\" AND phase = \"%s\" AND "
        "phaseangle = %d AND voltage = %d AND current = %3.3f;";
    return Single(Format(format, "percentcorrect", calid, energy, phase, angle, volts, current)) *
           Single(Format(format, "temp", calid, energy, phase, angle, volts, current));
}

}  // namespace

double CorrectionFactor(int calid, const char* energy, const char* phase, double angle,
                        double volts, double amps) {
    const Bracket current = Neighbours("current", calid, energy, phase, amps);
    const Bracket voltage = Neighbours("voltage", calid, energy, phase, volts);
    // Takes the nearer calibrated voltage, ties going high: between 100 and 120, 105 picks 100 and
    // 110 picks 120.
    const int calibratedVolts =
        static_cast<int>(volts < (voltage.low + voltage.high) / 2 ? voltage.low : voltage.high);
    const bool watts = std::string(energy) == "WH";
    // WH uses 60 from 60 degrees up and 0 below; VAR uses 90 above 30 through 90, and 30
    // otherwise.
    const int calibratedAngle =
        watts ? (angle >= 60 ? 60 : 0) : (angle > 30 && angle <= 90 ? 90 : 30);

    const double atHigh =
        StoredFactor(calid, energy, phase, calibratedAngle, calibratedVolts, current.high);
    const double atLow =
        StoredFactor(calid, energy, phase, calibratedAngle, calibratedVolts, current.low);
    // Equal factors, or a single calibration current, return the factor as it is, which also
    // avoids dividing by zero.
    if (atHigh == atLow || current.high == current.low) {
        return atHigh;
    }
    // Example: a factor of 1.0 at 5 A and 1.2 at 10 A gives 1.1 at 7.5 A.
    return atLow + (atHigh - atLow) * (amps - current.low) / (current.high - current.low);
}

}  // namespace norvik
