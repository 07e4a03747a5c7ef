#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::sim {

// The test-set data of the station database the simulator serves, read once at
// start: the same range and factor tables the station's library uses, so both
// sides always agree.
class DeviceTables {
  public:
    struct Range {
        double top;        // upper end of the range ("range")
        double fullScale;  // its full-scale value ("voltrange" / "amprange")
    };
    struct Form {
        int c = 1;      // element code: 2 for a two-element form
        double kh = 0;  // watt-hours per revolution
    };

    // Nothing, with `error` set, when the database cannot be read.
    static std::optional<DeviceTables> Load(const std::string& dbPath, std::string& error);

    // The range a voltage falls in: the first whose top is above it.
    std::optional<Range> VoltageRange(double volts) const;
    // The range a current falls in for a model: the first whose top is at or above it.
    std::optional<Range> CurrentRange(double amps, int model) const;
    // Currents are sent times this factor; 0 when the model has none.
    int CurrentFactor(int model) const;
    // The first form with this form number.
    std::optional<Form> FormByNumber(int formNumber) const;

  private:
    std::vector<Range> voltage_;
    std::map<int, std::vector<Range>> current_;
    std::map<int, int> factors_;
    std::map<int, Form> forms_;
};

}  // namespace tarvex::sim
