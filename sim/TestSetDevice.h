#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/DeviceTables.h"
#include "sim/SetupCommand.h"

namespace tarvex::sim {

// What the meter under test registers with its disk and its pulse output.
enum class Registers { WattHours, VarHours, VaHours };

struct MeterUnderTest {
    double registration[3] = {100, 100, 100};  // percent, per element (phase A, B, C)
    Registers registers = Registers::WattHours;
    double kh = 0;                  // Wh per revolution; 0: the form's Kh from the database
    int flagsPerRev = 1;            // marks on the disk the test set counts
    int pulsesPerRev = 1;           // output pulses per revolution
    double creepRevsPerMinute = 0;  // the disk's creep with voltage and no current
    bool notInstalled = false;      // reports "0028,0002" instead of testing
    double demandReading = 0;       // kW shown by the demand register
};

struct DeviceConfig {
    int model = 64;
    double mainsHz = 60;           // time-base counts per second are mainsHz x 1440
    double voltsErrorPercent = 0;  // how far the outputs are off their set points
    // How far the reference standard's energy readings are off, per phase: what a
    // calibration measures and corrects.
    double standardErrorPercent[3] = {0, 0, 0};
    double calSeconds = 10;  // a calibration point is gated this long
    MeterUnderTest meter;
};

// The three-phase meter test set with a meter mounted in it, in its own time:
// every call says what the time is now, in seconds since the device started.
// Replies are texts without their closing ";".
class TestSetDevice {
  public:
    TestSetDevice(DeviceTables tables, DeviceConfig config);

    static constexpr const char* kGreeting = "0011,0011,0011,0011";

    // One command from the station (without its ";").
    std::vector<std::string> Command(std::string_view command, double now);
    // What the device reports by itself by `now` (the END of a run).
    std::vector<std::string> Advance(double now);
    // When the running test will end, if it will.
    std::optional<double> NextEventTime() const;

    // The operator's panel and faults; each gives the reply the device sends.
    std::string PressStartStop() const { return "0038,0404"; }
    std::string PressJog() const { return "0038,0101"; }
    std::string SwitchVoltsOff();
    static std::string Barcode(std::string_view text);
    std::string StartUpError();
    std::string TestError();
    std::string DistortionReport();

    DeviceConfig& Config() { return config_; }
    // One line for the operator's console.
    std::string Status(double now) const;
    double MeterDemandKw() const;

  private:
    // Calibration: the standard gated for the calibration time, its progress rising
    // to the count sent.
    // Register: the meter's register, flagsPerRev counts to each kilowatt-hour it
    // registers (a register test's revs are kilowatt-hours).
    enum class Counting { Nothing, Time, Flags, Pulses, Forever, Calibration, Register };

    struct Outputs {
        bool on = false;
        int form = 0;
        double volts[3] = {};
        double amps[3] = {};
        double voltsAngle[3] = {};
        double ampsAngle[3] = {};
    };

    struct Run {
        Counting counting = Counting::Nothing;
        double start = 0;
        double target = 0;  // counts to reach
        bool ended = false;
        bool endReported = false;
        bool notInstalled = false;
        bool sampling = false;  // a sampling run: the outputs go off at its end
    };

    std::vector<std::string> Setup(const SetupCommand& setup, double now);
    void Stop();
    double CountRate() const;  // of the running count, per second
    double RevolutionsPerSecond() const;
    double Kh() const;  // watt-hours a revolution
    double TimeBase() const { return config_.mainsHz * 1440; }
    double EndTime() const;
    double Elapsed(double now) const;  // seconds of the run, frozen at its end
    double Watts(int phase) const;
    double Vars(int phase) const;
    int ElementCode() const;

    std::string FlagsReply(double now) const;
    std::string EnergyReply(const char* code, bool reactive, double now) const;
    std::string RmsReply(const char* code, bool current) const;

    DeviceTables tables_;
    DeviceConfig config_;
    Outputs outputs_;
    Run run_;
};

}  // namespace tarvex::sim
