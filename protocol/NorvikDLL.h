#pragma once

// NorvikDLL: the test set's command language. It builds the command texts the
// station sends, tells the type of every reply and decodes the replies whose
// contents the station needs. Texts it returns are its own and constant; records
// it returns belong to the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#define NORVIK_API __attribute__((visibility("default")))

namespace norvik {

// ---------------------------------------------------------------------------
// Operator messages

enum class MessageStyle {
    Ok = 0,     // an OK button
    YesNo = 4,  // Yes and No buttons; the library ignores the answer
};

// Shows one modal message and returns once the operator has answered. Without a
// handler the library writes its messages to standard error.
using MessageHandler = std::function<void(const std::string& text, MessageStyle style)>;

// Installs `handler` (an empty one restores standard error); returns the old one.
NORVIK_API MessageHandler SetMessageHandler(MessageHandler handler);

// ---------------------------------------------------------------------------
// Fixed commands

NORVIK_API const char* Hello();       // "14;"
NORVIK_API const char* Revision();    // "14;"
NORVIK_API const char* Reset();       // "17;"
NORVIK_API const char* End();         // "28,0000;"
NORVIK_API const char* Distortion();  // "28,0000;"
NORVIK_API const char* QueryRE();     // "31;", after the message "Query RE"
NORVIK_API const char* QueryIE();     // "32;", after the message "Query IE"
NORVIK_API const char* VoltageRMS();  // "34;", after the message "VoltageRMS"
NORVIK_API const char* CurrentRMS();  // "35;", after the message "Current RMS"

// Show `text` with Yes and No buttons and wait for the operator. Always 1.
NORVIK_API int Status(std::string text);
NORVIK_API int StartUpErr(std::string text);
NORVIK_API int QueryErr(std::string text);

// ---------------------------------------------------------------------------
// Replies: the text of one reply without its closing ";"

// The reply's type word: "HELLO", "REVISION", "RESET", "STARTUPERR", "MEASURE",
// "JOG", "SLEW", "END", "TESTERR", "QUERYRE", "QUERYIE", "FLAGS", "VOLTAGERMS",
// "CURRENTRMS", "SWITCHES", "DISTORTION", "BARCODE", "QUERYERR" or "INVALID".
NORVIK_API const char* ParseTestSet(const char* reply);

struct NorvikRevision {
    std::uint16_t version[3];  // fields 3, 2, 1 of the reply
    std::uint16_t modelValue;  // field 4 read as a hexadecimal number
    std::uint16_t trailer;     // field 5
    char modelCode[32];        // the first two characters of field 4: the model number
};

struct NorvikFlags {
    // values[3] from fields 1-2, values[0] from 3-4, values[1] from 5-6 and
    // values[2] from 7-8, each pair low word first.
    std::uint32_t values[4];
    std::int32_t state;   // 0; 28 when `message` is for the operator; 31
    std::string message;  // "Wait For Test Set" when state is 28
};

struct NorvikSwitch {
    std::int32_t state;  // 0; 28 when `message` is for the operator
    std::string message;
};

NORVIK_API std::unique_ptr<NorvikRevision> HandleRevision(const char* reply);
// `mode` has no effect (the station passes 1). Reads and may change the profile's
// "MachineState".
NORVIK_API std::unique_ptr<NorvikFlags> Flags(const char* reply, int mode);
// May change the profile's "MachineState".
NORVIK_API std::unique_ptr<NorvikSwitch> Switches(const char* reply);
// The scanned text: letters and digits of the reply's first 20 numbers.
NORVIK_API std::string Barcode(const char* reply);

// ---------------------------------------------------------------------------
// Output set-up commands
//
// Each takes the 13 phase texts of a subtest first: the meter form number, the
// voltage angles of phases A, B, C, their voltages, the current angles, the
// currents (decimal text, degrees, volts, amperes). The ranges and the current
// factor come from the station database named by the profile's "DBPath".
//
// The returned text stays valid until the next call of a command builder. It is
// empty when a range or the current factor is missing from the tables (or, for a
// test timed by energy, no power is applied): the operator has been told why, and
// there is nothing to send.

NORVIK_API const char* Measure(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                               const char* voltsAngleC, const char* voltsA, const char* voltsB,
                               const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                               const char* ampsAngleC, const char* ampsA, const char* ampsB,
                               const char* ampsC, int rangeMode, int modeDigit, int count,
                               int testKind, int bySpeed, float spare1, int energyMode, int spare2,
                               float spare3, int subOffset, long speed, int testSetModel);
NORVIK_API const char* Jog(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                           const char* voltsAngleC, const char* voltsA, const char* voltsB,
                           const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                           const char* ampsAngleC, const char* ampsA, const char* ampsB,
                           const char* ampsC, int testSetModel);
NORVIK_API const char* Slew(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                            const char* voltsAngleC, const char* voltsA, const char* voltsB,
                            const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                            const char* ampsAngleC, const char* ampsA, const char* ampsB,
                            const char* ampsC, int percent, int testSetModel);
NORVIK_API const char* DoWarmup(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                                const char* voltsAngleC, const char* voltsA, const char* voltsB,
                                const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                                const char* ampsAngleC, const char* ampsA, const char* ampsB,
                                const char* ampsC, int units, long speed, int testSetModel,
                                int dwell);
NORVIK_API const char* VoltsOn(const char* form, const char* voltsAngleA, const char* voltsAngleB,
                               const char* voltsAngleC, const char* voltsA, const char* voltsB,
                               const char* voltsC, const char* ampsAngleA, const char* ampsAngleB,
                               const char* ampsAngleC, const char* ampsA, const char* ampsB,
                               const char* ampsC, int testSetModel);

// ---------------------------------------------------------------------------
// Energy and RMS replies

struct EnergyVals {
    float energy;  // of an energy reply; 0 for RMS replies
    float phaseA;  // RMS values of a voltage or current RMS reply; 0 otherwise
    float phaseB;
    float phaseC;
    double count;       // of an energy reply; 0 for RMS replies
    std::int32_t code;  // decimal value of the reply's code field
};

// Decodes a voltage RMS (code 34), current RMS (35) or energy reply, the energy
// corrected by calibration set `calid` unless skipCorrection is 1 or more.
// A value that cannot be had (a range missing from the tables, speed 0) reads 0;
// no result is ever infinite or NaN.
NORVIK_API EnergyVals CalcEnergy(const char* reply, int testKind, float angleA, float voltsA,
                                 float ampsA, float angleB, float voltsB, float ampsB, float angleC,
                                 float voltsC, float ampsC, int rangeMode, double referenceCount,
                                 int skipCorrection, int whEnergy, int scaleByCount, int spare,
                                 long speed, int testSetModel, int calid);

}  // namespace norvik
