/*
 * Turns one meter reply into a voltage RMS, a current RMS or an energy reading. Tokenize splits
 * the reply, token 0 picks the case, and tokens 1 to 12 form three signed accumulators, one per
 * phase. The RMS cases scale each accumulator by a full-scale value from the range tables; the
 * energy case may first multiply the accumulators by calibration factors from CorrectionFactor,
 * then weighs each phase by its voltage and current range tops and divides by a time base. A range
 * the tables lack is told through the library's messages and that value stays 0.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/CalibrationCorrection.h"
#include "protocol/LibraryDatabase.h"
#include "protocol/LibraryMessages.h"
#include "protocol/NorvikDLL.h"
#include "protocol/RangeTables.h"

namespace norvik {
namespace {

constexpr int kVoltageRms = 34;
constexpr int kCurrentRms = 35;

struct ReplyTokens {
    std::string token[14];
    std::string rest;  // everything after the separator that ends token 13
};

// Each ',' or ';' moves to the next token and other characters are appended, so "35,0001;0002"
// gives "35", "0001", "0002"; after the fourteenth separator the remaining text, later separators
// included, goes to rest untouched. A null reply reads as empty, leaving every token empty.
ReplyTokens Tokenize(const char* reply) {
    ReplyTokens tokens;
    int index = 0;
    for (const char* c = reply ? reply : ""; *c != '\0'; ++c) {
        if (index == 14) {
            tokens.rest = c;
            break;
        }
        if (*c == ',' || *c == ';') {
            ++index;
        } else {
            tokens.token[index] += *c;
        }
    }
    return tokens;
}

// Hex text cut to its low 16 bits: "1FFFF" reads 0xFFFF, and empty or non-hex text reads 0.
// Parsing stops at the first non-hex character, so from rest only its first field is read.
unsigned Word(const std::string& text) {
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16) & 0xFFFF);
}

// Four 16-bit words, least significant first; a set top bit makes it negative.
double Accumulator(const ReplyTokens& tokens, int first) {
    const double w0 = Word(tokens.token[first]);
    const unsigned w1 = Word(tokens.token[first + 1]);
    const unsigned w2 = Word(tokens.token[first + 2]);
    const unsigned w3 = Word(tokens.token[first + 3]);
    constexpr double k16 = 65536.0;
    constexpr double k32 = k16 * k16;
    constexpr double k48 = k32 * k16;
    if ((w3 & 0x8000) == 0) {
        return w0 + w1 * k16 + w2 * k32 + w3 * k48;
    }
    // With the top bit set the words are read as a complement: four words of 0xFFFF give -(1 + 0 +
    // 0 + 0) = -1.
    return -(std::fmod(k16 - w0, k16) + (~w1 & 0xFFFF) * k16 + (~w2 & 0xFFFF) * k32 +
             (~w3 & 0xFFFF) * k48);
}

// sqrt(accumulator / 1440) x 10^-6 x full scale; an accumulator of squares is
// never negative, so a negative one (a garbled reply) reads 0.
float Rms(double accumulator, double fullScale) {
    // Example: an accumulator of 1.44e15 gives sqrt(1e12) = 1e6, times 1e-6 is 1, so the result
    // equals the full scale.
    return static_cast<float>(std::sqrt(std::max(accumulator, 0.0) / 1440) * 1e-6 * fullScale);
}

// Tells the operator of a missing range, unless the lookup found no database to ask, and lets the
// caller go on with 0.
double FullScaleOrZero(std::optional<double> value, const char* what, double amount, char phase) {
    if (!value) {
        // Without a database the tables were never asked: its failure has been told.
        if (!DatabaseUnavailable()) {
            ShowLibraryMessage(Format("No %s range for %g on phase %c.", what, amount, phase),
                               MessageStyle::Ok);
        }
        return 0;
    }
    return *value;
}

}  // namespace

// testKind and the spare argument are not read. The reply's code decides which fields of the
// result are filled; the rest stay zero.
EnergyVals CalcEnergy(const char* reply, int /*testKind*/, float angleA, float voltsA, float ampsA,
                      float angleB, float voltsB, float ampsB, float angleC, float voltsC,
                      float ampsC, int rangeMode, double referenceCount, int skipCorrection,
                      int whEnergy, int scaleByCount, int /*spare*/, long speed, int testSetModel,
                      int calid) {
    float angles[3] = {angleA, angleB, angleC};
    // Negative angles are moved into 0 to 360, so -30 becomes 330; only the correction lookups
    // read them.
    for (auto& angle : angles) {
        if (angle < 0) {
            angle += 360;
        }
    }
    const double volts[3] = {voltsA, voltsB, voltsC};
    double amps[3] = {ampsA, ampsB, ampsC};
    const char phases[3] = {'A', 'B', 'C'};

    EnergyVals result{};
    const ReplyTokens tokens = Tokenize(reply);
    // An empty or non-numeric first token reads 0 and is handled as an energy reply.
    result.code = std::atoi(tokens.token[0].c_str());
    double accumulators[3] = {Accumulator(tokens, 1), Accumulator(tokens, 5),
                              Accumulator(tokens, 9)};
    float* rms[3] = {&result.phaseA, &result.phaseB, &result.phaseC};

    if (result.code == kVoltageRms) {
        for (int p = 0; p < 3; ++p) {
            *rms[p] = Rms(accumulators[p], FullScaleOrZero(VoltageFullScale(volts[p]), "voltage",
                                                           volts[p], phases[p]));
        }
        return result;
    }
    if (result.code == kCurrentRms) {
        const double largest = std::max({amps[0], amps[1], amps[2]});
        for (int p = 0; p < 3; ++p) {
            // In range mode 2 every phase takes the range of the largest current and its result is
            // doubled.
            const double asked = rangeMode == 2 ? largest : amps[p];
            const double scale =
                FullScaleOrZero(CurrentFullScale(asked, testSetModel), "current", asked, phases[p]);
            *rms[p] = (rangeMode == 2 ? 2 : 1) * Rms(accumulators[p], scale);
        }
        return result;
    }

    // An energy reply.
    result.count = Word(tokens.token[13]) + Word(tokens.rest) * 65536.0;
    // Correction applies when skipCorrection is 0 or below; all six factors are looked up, then
    // each accumulator takes the WH factor when whEnergy is 1 and the VAR factor otherwise. A
    // factor of 0 from missing calibration rows zeroes that phase.
    if (skipCorrection < 1) {
        const char* calPhases[3] = {"CALA", "CALB", "CALC"};
        double wh[3];
        double var[3];
        for (int p = 0; p < 3; ++p) {
            wh[p] = CorrectionFactor(calid, "WH", calPhases[p], angles[p], volts[p], amps[p]);
        }
        for (int p = 0; p < 3; ++p) {
            var[p] = CorrectionFactor(calid, "VAR", calPhases[p], angles[p], volts[p], amps[p]);
        }
        for (int p = 0; p < 3; ++p) {
            accumulators[p] *= whEnergy == 1 ? wh[p] : var[p];
        }
    }

    const double t = static_cast<double>(speed) * 3600;
    if (rangeMode == 2) {
        const double largest = std::max({amps[0], amps[1], amps[2]});
        // Mode 2 looks up every current range at the largest current, as the current RMS case
        // does.
        std::fill(std::begin(amps), std::end(amps), largest);
    }
    double sum = 0;
    bool complete = true;
    for (int p = 0; p < 3; ++p) {
        const auto voltageTop = VoltageRangeTop(volts[p]);
        const auto currentTop = CurrentRangeTop(amps[p], testSetModel);
        // Mode 1 counts a phase only when both its voltage and current are non-zero; other modes
        // when either is. A phase that doesn't count adds nothing and needs no range.
        const bool counts =
            rangeMode == 1 ? (volts[p] != 0 && amps[p] != 0) : (volts[p] != 0 || amps[p] != 0);
        if (!counts) {
            continue;
        }
        // Both calls run so that each missing range is told; a present one returns without a
        // message.
        if (!voltageTop || !currentTop) {
            FullScaleOrZero(voltageTop, "voltage", volts[p], phases[p]);
            FullScaleOrZero(currentTop, "current", amps[p], phases[p]);
            complete = false;
            continue;
        }
        sum += 6 * *voltageTop * *currentTop * accumulators[p] * std::ldexp(1.0, -30);
    }
    // Without every range, or with no time base, there is no energy to report.
    if (!complete || t == 0) {
        return result;
    }
    // rangeMode also multiplies the sum, so mode 0 reports 0 energy.
    double energy = rangeMode * sum / t;
    if (scaleByCount == 1) {
        // A count of 0 leaves the energy as it is (ratio 1), even when the
        // reference count is 0 too.
        if (result.count != 0) {
            // Scales by the reference count over the reply's count: 100 against 50 doubles the
            // energy.
            energy *= referenceCount / result.count;
        }
    }
    // A non-finite energy is reported as 0.
    result.energy = std::isfinite(energy) ? static_cast<float>(energy) : 0.0f;
    return result;
}

}  // namespace norvik
