/*
 * Builds the test set's output set-up commands from a subtest's 13 phase texts. Each public
 * builder packs its texts into PhaseValues and has BuildSetup look up the current factor and the
 * current and voltage range codes and write the 17 shared fields. It then appends its own tail.
 * Every result is kept in the one file-scope string lastCommand through Keep, so each call
 * replaces the text the previous call returned. A failed lookup shows its reason through Refuse
 * and yields an empty text.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/SqlText.h"
#include "protocol/LibraryDatabase.h"
#include "protocol/LibraryMessages.h"
#include "protocol/NorvikDLL.h"
#include "protocol/RangeTables.h"

namespace norvik {
namespace {

// The 13 phase texts every command builder takes, in their order.
struct PhaseValues {
    const char* form;
    const char* voltsAngleA;
    const char* voltsAngleB;
    const char* voltsAngleC;
    const char* voltsA;
    const char* voltsB;
    const char* voltsC;
    const char* ampsAngleA;
    const char* ampsAngleB;
    const char* ampsAngleC;
    const char* ampsA;
    const char* ampsB;
    const char* ampsC;
};

// The last command built; the caller copies it before asking for the next.
std::string lastCommand;

// The returned pointer stays valid only until the next Keep, which overwrites lastCommand.
const char* Keep(std::string command) {
    lastCommand = std::move(command);
    return lastCommand.c_str();
}

// Nothing to send: the operator has been told why.
const char* Refuse(const std::string& why) {
    // The message is shown before returning, and the Keep("") also replaces any earlier command.
    ShowLibraryMessage(why, MessageStyle::Ok);
    return Keep("");
}

// The text read as a number, times 100, truncated toward zero to 32 bits and
// written as its two's complement.
std::uint32_t Hundredths(const char* text) {
    // Example: "120.5" gives 12050, written as 2f12; "-1.5" gives -150, written as ffffff6a.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::strtod(text, nullptr) * 100));
}

// PerPhase writes each phase's current range code; Common writes the largest code for all three.
enum class RangeMode { PerPhase, Common };

// The 17 fields of the set-up, each followed by ",". Nothing when a range or the
// current factor is missing from the tables (the reason has been shown).
std::optional<std::string> BuildSetup(const PhaseValues& p, int code, int modeDigit,
                                      RangeMode rangeMode, int testSetModel) {
    // atoi: a form that is not a number reads 0. The form goes out in hex, so "16" is sent as 10.
    const int form = std::atoi(p.form);

    const auto factor = CurrentFactor(testSetModel);
    if (!factor) {
        Refuse(Format("No current factor for test set model %d: nothing was sent.", testSetModel));
        return std::nullopt;
    }
    const char* amps[3] = {p.ampsA, p.ampsB, p.ampsC};
    // The currents reach the range lookups' SQL: only a plain number may.
    for (int i = 0; i < 3; ++i) {
        // Must pass before any current reaches CurrentRangeCode, which inserts the text unquoted
        // into its SQL.
        if (!tarvex::SqlNumber(amps[i])) {
            Refuse(Format("The phase %c current \"%s\" is not a number: nothing was sent.",
                          static_cast<char>('A' + i), amps[i]));
            return std::nullopt;
        }
    }
    std::uint32_t currents[3];
    for (int i = 0; i < 3; ++i) {
        // Truncated toward zero: "30" with a factor of 100 is 3000, sent as bb8.
        currents[i] = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(std::strtod(amps[i], nullptr) * *factor));
    }

    // Asked in the order C, B, A and written in that order.
    std::string currentCodes[3];
    // Phase C is asked first, so when several ranges are missing, the one reported is the highest
    // phase.
    for (int i = 2; i >= 0; --i) {
        const char phase = static_cast<char>('A' + i);
        const auto range = CurrentRangeCode(amps[i], phase, form, testSetModel);
        if (!range) {
            Refuse(
                Format("No current range for %s A on phase %c (test set model %d): nothing "
                       "was sent.",
                       amps[i], phase, testSetModel));
            return std::nullopt;
        }
        currentCodes[i] = *range;
    }
    std::string field4;
    if (rangeMode == RangeMode::PerPhase) {
        // Codes in C, B, A order: "1" for A, "2" for B and "3" for C give "321".
        field4 = currentCodes[2] + currentCodes[1] + currentCodes[0];
    } else {
        // Codes compared as integers: "1", "6", "2" give "666", so a "6" from an unused source
        // wins.
        const int m =
            std::max({std::atoi(currentCodes[0].c_str()), std::atoi(currentCodes[1].c_str()),
                      std::atoi(currentCodes[2].c_str())});
        field4 = Format("%d%d%d", m, m, m);
    }

    const char* volts[3] = {p.voltsA, p.voltsB, p.voltsC};
    std::string field5;
    for (int i = 2; i >= 0; --i) {
        const auto range = VoltageRangeCode(volts[i]);
        if (!range) {
            Refuse(Format("No voltage range for %s V on phase %c: nothing was sent.", volts[i],
                          static_cast<char>('A' + i)));
            return std::nullopt;
        }
        field5 += *range;
    }

    // Decimal code, hex form, decimal mode digit, both range fields, then in hex the current
    // angles, the voltage angles, the currents and the voltages, each in A, B, C order and each
    // followed by a comma.
    return Format("%d,%x,%d,%s,%s,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,", code,
                  static_cast<unsigned>(form), modeDigit, field4.c_str(), field5.c_str(),
                  Hundredths(p.ampsAngleA), Hundredths(p.ampsAngleB), Hundredths(p.ampsAngleC),
                  Hundredths(p.voltsAngleA), Hundredths(p.voltsAngleB), Hundredths(p.voltsAngleC),
                  currents[0], currents[1], currents[2], Hundredths(p.voltsA), Hundredths(p.voltsB),
                  Hundredths(p.voltsC));
}

// Low 16 bits first, then high: 0x12345 with "%x,%x;" gives "2345,1;".
std::string Words(const char* format, std::uint32_t value) {
    return Format(format, static_cast<unsigned>(value & 0xFFFF),
                  static_cast<unsigned>((value >> 16) & 0xFFFF));
}

}  // namespace

const char* Measure(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                    const char* voltsAngleC, const char* voltsA, const char* voltsB,
                    const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                    const char* ampsAngleC, const char* ampsA, const char* ampsB, const char* ampsC,
                    int rangeMode, int modeDigit, int count, int testKind, int bySpeed,
                    float /*spare1*/, int energyMode, int /*spare2*/, float /*spare3*/,
                    int subOffset, long speed, int testSetModel) {
    const PhaseValues p{form,       voltsAngleA, voltsAngleB, voltsAngleC, voltsA, voltsB, voltsC,
                        ampsAngleA, ampsAngleB,  ampsAngleC,  ampsA,       ampsB,  ampsC};
    // Defaults: test kind 0 is sent as kind 1, with sub-mode 6 and the caller's count.
    int kind = testKind + 1;
    int subMode = 6;
    std::int64_t sent = count;
    switch (testKind) {
        case 3:
            kind = 4;
            break;
        case 2:
            kind = 3;
            // Timed by speed: speed 86400 sends 864000.
            if (bySpeed != 0) {
                sent = static_cast<std::int64_t>(speed) * 10;
            } else if (energyMode == 2) {
                kind = 1;
            } else if (energyMode == 3) {
                // Count the time a whole number of revolutions takes at the applied power.
                const char* v[3] = {voltsA, voltsB, voltsC};
                const char* a[3] = {ampsA, ampsB, ampsC};
                double power = 0;
                for (int i = 0; i < 3; ++i) {
                    // Only each voltage's whole part counts: 120.9 V at 30 A adds 3600, and three
                    // such phases give 10800 W.
                    power +=
                        static_cast<int>(std::strtod(v[i], nullptr)) * std::strtod(a[i], nullptr);
                }
                const auto watts = static_cast<std::int64_t>(power);
                if (watts <= 0) {
                    return Refuse(
                        "No power is applied, so the test cannot be timed: nothing was "
                        "sent.");
                }
                // Integer division: speed 86400 at 10800 W gives 28800, and t is 0 once watts
                // exceed speed × 3600.
                const std::int64_t t = static_cast<std::int64_t>(speed) * 3600 / watts;
                if (t <= 0) {
                    // A count of 0 would end the test at once and give a wrong result.
                    return Refuse(
                        Format("The applied power of %lld W is too large to time the "
                               "test at speed %ld: nothing was sent.",
                               static_cast<long long>(watts), speed));
                }
                // Count 10 gives 288000. Only the low 32 bits of sent reach the command.
                sent =
                    static_cast<std::int64_t>(static_cast<double>(count) * static_cast<double>(t));
            }
            break;
        case 1:
            kind = 2;
            subMode = subOffset + 6;
            break;
        default:
            break;
    }
    const auto setup = BuildSetup(
        p, 21, modeDigit, rangeMode == 1 ? RangeMode::PerPhase : RangeMode::Common, testSetModel);
    if (!setup) {
        return Keep("");
    }
    // Kind and sub-mode in decimal, then sent as two hex words: 288000 is 0x46500, written as
    // "6500,4;".
    return Keep(*setup + Format("%d,%d,", kind, subMode) +
                Words("%x,%x;", static_cast<std::uint32_t>(sent)));
}

const char* Jog(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                const char* voltsAngleC, const char* voltsA, const char* voltsB, const char* voltsC,
                const char* ampsAngleA, const char* ampsAngleB, const char* ampsAngleC,
                const char* ampsA, const char* ampsB, const char* ampsC, int testSetModel) {
    const PhaseValues p{form,       voltsAngleA, voltsAngleB, voltsAngleC, voltsA, voltsB, voltsC,
                        ampsAngleA, ampsAngleB,  ampsAngleC,  ampsA,       ampsB,  ampsC};
    auto setup = BuildSetup(p, 22, 0, RangeMode::PerPhase, testSetModel);
    if (!setup) {
        return Keep("");
    }
    // The setup ends with a comma, so the last comma becomes the terminator.
    setup->back() = ';';
    return Keep(*setup);
}

const char* Slew(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                 const char* voltsAngleC, const char* voltsA, const char* voltsB,
                 const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                 const char* ampsAngleC, const char* ampsA, const char* ampsB, const char* ampsC,
                 int percent, int testSetModel) {
    const PhaseValues p{form,       voltsAngleA, voltsAngleB, voltsAngleC, voltsA, voltsB, voltsC,
                        ampsAngleA, ampsAngleB,  ampsAngleC,  ampsA,       ampsB,  ampsC};
    auto setup = BuildSetup(p, 23, 1, RangeMode::PerPhase, testSetModel);
    if (!setup) {
        return Keep("");
    }
    setup->pop_back();
    // Integer arithmetic: 50 percent gives 3276750 / 100 = 32767, sent as 7fff.
    const auto h = static_cast<std::uint32_t>(static_cast<std::int32_t>(percent * 65535 / 100));
    return Keep(Format("%s,%s,%s,%x;", setup->c_str(), "1", "0", h));
}

const char* DoWarmup(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                     const char* voltsAngleC, const char* voltsA, const char* voltsB,
                     const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                     const char* ampsAngleC, const char* ampsA, const char* ampsB,
                     const char* ampsC, int units, long speed, int testSetModel, int dwell) {
    const PhaseValues p{form,       voltsAngleA, voltsAngleB, voltsAngleC, voltsA, voltsB, voltsC,
                        ampsAngleA, ampsAngleB,  ampsAngleC,  ampsA,       ampsB,  ampsC};
    const auto setup = BuildSetup(p, 21, 0, RangeMode::PerPhase, testSetModel);
    if (!setup) {
        return Keep("");
    }
    // A units value below 1 counts as 1. 2 × 86400 = 172800 is 0x2A300, written in upper case as
    // "A300,2;".
    const auto time =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(std::max(units, 1)) * speed);
    // Kind 3, with sub-mode 6 only when dwell is exactly 1.
    return Keep(*setup + (dwell == 1 ? "3,6," : "3,0,") + Words("%X,%X;", time));
}

const char* VoltsOn(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                    const char* voltsAngleC, const char* voltsA, const char* voltsB,
                    const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                    const char* ampsAngleC, const char* ampsA, const char* ampsB, const char* ampsC,
                    int testSetModel) {
    const PhaseValues p{form,       voltsAngleA, voltsAngleB, voltsAngleC, voltsA, voltsB, voltsC,
                        ampsAngleA, ampsAngleB,  ampsAngleC,  ampsA,       ampsB,  ampsC};
    const auto setup = BuildSetup(p, 21, 0, RangeMode::PerPhase, testSetModel);
    if (!setup) {
        return Keep("");
    }
    // Kind 3, sub-mode 0 and a count of 1 as two words, low word 1 and high word 0.
    return Keep(*setup + "3,0,1,0;");
}

}  // namespace norvik
