// From the test set's readings to what the operator sees and the subtest's result:
// measured and ideal energy, registration, demand, watts, vars and angle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {
namespace {

// A per-phase reading, formatted by its size.
std::string PhaseText(double v) {
    // Precision shrinks as the value grows: 0.5 shows as "0.5000", 5 as "5.000", 50 as "50.00" and
    // 500 as "500.0".
    return FormatNumber(v < 1 ? "%1.4lf" : v < 10 ? "%1.3lf" : v < 100 ? "%2.2lf" : "%5.1lf", v);
}

// A zero power gives an empty string, so the display is blanked rather than showing 0. Up to 999
// it keeps two decimals; above that it shows none, so 1234.6 becomes "1235".
std::string PowerText(double v) {
    return v == 0 ? std::string() : FormatNumber(v <= 999 ? "%3.2lf" : "%3.0lf", v);
}

// Maps the subtest's element name to the code CalcEnergy takes. The match is exact and
// case-sensitive, and any other name, including an empty one, gives 1.
int ElementCode(const std::string& element) {
    const std::pair<const char*, int> codes[] = {{"All Element", 7},  {"Left-Center", 6},
                                                 {"Left-Right", 5},   {"Left Element", 4},
                                                 {"Center-Right", 3}, {"Center Element", 2}};
    for (const auto& [name, code] : codes) {
        if (element == name) {
            return code;
        }
    }
    return 1;
}

constexpr double kDegreesPerRadian = 57.295827908797776;  // 180 / 3.14159, as always shown

}  // namespace

// Decodes one energy reply against the selected subtest's phase values and keeps the result in
// energy_. Depending on the reply's code it updates demand, watts, vars, angle and the per-phase
// displays, and it returns the decoded energy.
double CMeterTestDlg::CalculateEnergy(const std::string& reply) {
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    CDbRecordset rs;
    double volts[3] = {}, angles[3] = {}, amps[3] = {};
    int rangeMode = 0;
    // The subtest row is one-based (testdd = SelectedRow() + 1). If the query fails or finds no
    // row, volts, angles and amps stay 0, rangeMode stays 0 and whFlag_ keeps its earlier value.
    if (db_.OpenQuery(rs,
                      "SELECT phaseAAbsoluteVolts, phaseBAbsoluteVolts, phaseCAbsoluteVolts, "
                      "phaseAAmpsAngle - phaseAVoltsAngle, phaseBAmpsAngle - phaseBVoltsAngle, "
                      "phaseCAmpsAngle - phaseCVoltsAngle, phaseAAbsoluteAmps, "
                      "phaseBAbsoluteAmps, phaseCAbsoluteAmps, form.c, testd.energyUnit FROM "
                      "testd, form WHERE testd.testid = form.formid AND testid = " +
                          std::to_string(formId_) +
                          " AND MeterPlanID = " + std::to_string(planId_) +
                          " AND testdd = " + std::to_string(SelectedRow() + 1)) == 0 &&
        !rs.IsEOF()) {
        // Fields 0–2 are volts, 3–5 are the amps-minus-volts angle of each phase, and 6–8 are
        // amps.
        for (int p = 0; p < 3; ++p) {
            volts[p] = rs.GetFieldValue(p).AsDouble();
            angles[p] = rs.GetFieldValue(3 + p).AsDouble();
            amps[p] = rs.GetFieldValue(6 + p).AsDouble();
        }
        rangeMode = std::atoi(FieldText(rs.GetFieldValue(9)).c_str());
        // whFlag_ is true only when the trimmed unit is exactly "WH". ComputeError and
        // ClosingReadingsTrusted use it to decide which kind of reading produces the result.
        whFlag_ = Trim(FieldText(rs.GetFieldValue(10))) == "WH";
    }
    const int testType = setup_.testType;
    // Test type 1 takes its elapsed counts from flags value 2 and the other types from value 0.
    // With no flags reply yet, elapsedCounts_ keeps its previous value.
    if (latestFlags_) {
        elapsedCounts_ = testType == 1 ? latestFlags_->values[2] : latestFlags_->values[0];
    }
    const auto row = ParseResultRow(SelectedRow());
    // A demand reading in minutes or seconds is not final until its interval ends.
    const bool demandInterval =
        flags_.testDone && testType == 2 && (setup_.demandUnits == 1 || setup_.demandUnits == 2);
    const bool scale = flags_.testDone && !demandInterval;
    // Test sets that sample their outputs are given the corrected volts.
    const bool sampledModel = model_ != 64 && model_ != 14 && model_ != 78;
    // The volts read from the database are replaced in both branches. The shown grid volts are
    // clamped so a negative entry becomes 0.
    for (int p = 0; p < 3; ++p) {
        if (sampledModel) {
            volts[p] = std::atof(correctedVolts_[static_cast<size_t>(p)].c_str());
        } else {
            const double shown = std::atof(controls.grid[static_cast<size_t>(p)][0].c_str());
            volts[p] = shown < 0 ? 0 : shown;
        }
    }
    // The calibration id is calId_ on a multiunit station and startupCalId_ otherwise. whFlag_ and
    // scale are passed as 0/1.
    energy_ = norvik::CalcEnergy(
        reply.c_str(), testType, static_cast<float>(angles[0]), static_cast<float>(volts[0]),
        static_cast<float>(amps[0]), static_cast<float>(angles[1]), static_cast<float>(volts[1]),
        static_cast<float>(amps[1]), static_cast<float>(angles[2]), static_cast<float>(volts[2]),
        static_cast<float>(amps[2]), rangeMode, elapsedCounts_, 0, whFlag_ ? 1 : 0, scale ? 1 : 0,
        ElementCode(row[ResultColumns::kElement]), speed_, model_,
        IsMultiunit() ? calId_ : startupCalId_);

    // An energy is paired with the time it was read at: scaled to the flags reading,
    // that reading's time; otherwise the time the energy reply carries, since the
    // flags before it were read while the counts ran on.
    const bool energyReading = energy_.code == 31 || energy_.code == 32;
    // For example, an unscaled 31 reply carrying count 1200 is timed at 1200. A scaled reply, or
    // one whose count is 0, takes elapsedCounts_.
    const double readAt =
        energyReading && !scale && energy_.count != 0 ? energy_.count : elapsedCounts_;
    // Seconds are counts divided by speed_; a speed of 0 or below gives 0, so demand and the power
    // displays are left alone.
    const double seconds = speed_ > 0 ? readAt / static_cast<double>(speed_) : 0;
    // No time has passed: the displays keep what they show and demand is 0.
    demandKw_ = seconds > 0 ? energy_.energy / seconds * 3600 * 0.001 : 0;
    // Every real-energy reply is remembered with its time for the later vars angle. Watts and the
    // demand reference change only when energy and time are both nonzero: 2 Wh over 60 s shows
    // 2·3600/60 = "120.00".
    if (energy_.code == 31) {
        wattRecord_ = energy_;
        wattReadAt_ = readAt;
        if (energy_.energy != 0 && seconds > 0) {
            wattKw_ = demandKw_;
            demandEnergy_ = energy_.energy;
            demandTime_ = readAt;
            controls.watts = PowerText(energy_.energy * 3600 / seconds);
        }
    } else if (energy_.code == 32) {
        if (seconds > 0) {
            controls.vars = PowerText(energy_.energy * 3600 / seconds);
        }
        // The angle needs a real-energy reply recorded earlier with nonzero energy.
        if (readAt != 0 && wattRecord_.energy != 0) {
            varKw_ = demandKw_;
            // Powers, not energies: the two were read at different moments.
            const double wattsThen = wattReadAt_ > 0 ? wattRecord_.energy / wattReadAt_ : 0;
            // Example: 10 Wh at 1000 counts and 5 VARh at 500 counts are both 0.01 per count, so
            // the ratio is 1 and the angle is 45°. With no watt time, the plain energy ratio is
            // used.
            const double ratio = wattsThen != 0 ? energy_.energy / readAt / wattsThen
                                                : energy_.energy / wattRecord_.energy;
            double angle = std::atan(ratio) * kDegreesPerRadian;
            // atan only yields −90° to 90°; negative watts move the angle into the 90°–270° half.
            if (wattRecord_.energy < 0) {
                angle += 180;
            }
            controls.angle = FormatNumber("%3.2lf", angle);
        }
    } else if (energy_.code == 34) {
        lastVoltage_ = energy_;
    }
    // Code 34 fills rmsVolts and code 35 fills rmsAmps, phase A to C.
    if (energy_.code == 34 || energy_.code == 35) {
        (energy_.code == 34 ? controls.rmsVolts : controls.rmsAmps) =
            std::array<double, 3>{energy_.phaseA, energy_.phaseB, energy_.phaseC};
    }
    // Only when the first stats heading is "Amps": amps go to column 0 and volts to column 1. Test
    // sets whose description lacks the searched name show "---" instead of numbers.
    if (controls.statHeadings[0] == "Amps" && (energy_.code == 34 || energy_.code == 35)) {
        const bool tarvexSet = testSetDescription_.find("Tarvex") != std::string::npos;
        const int column = energy_.code == 35 ? 0 : 1;
        const double values[3] = {energy_.phaseA, energy_.phaseB, energy_.phaseC};
        for (int p = 0; p < 3; ++p) {
            controls.stats[static_cast<size_t>(p)][static_cast<size_t>(column)] =
                tarvexSet ? PhaseText(values[p]) : "---";
        }
    }
    return energy_.energy;
}

// Turns the measured energy into a percent result for the selected row through UpdateResultRow.
// Every branch returns before storing a result until flags_.testDone is set, so earlier calls only
// refresh the displays.
void CMeterTestDlg::ComputeError(bool realReading) {
    const auto row = ParseResultRow(SelectedRow());
    // K is the ideal energy for pulse kind 1 and the meter's Kh otherwise.
    const double K = setup_.pulseKind == 1 ? std::atof(controls.idealEnergy.c_str())
                                           : std::atof(controls.kh.c_str());
    // A creep row's result comes from the operator, not the readings: 100 for pass, 0 for fail. On
    // the last row "17;" is sent and the run stops.
    if (row[ResultColumns::kLoad] == "CT") {
        if (!flags_.testDone) {
            return;
        }
        Send(marks.voltsOn ? "0028,0002;" : "0028,0000;");
        const bool passed = Ask("Did the Creep Test Pass?");
        UpdateResultRow(passed ? 100.0 : 0.0);
        marks.creep = true;
        SetScreenState("END");
        if (SelectedRow() + 1 >= RowCount()) {
            Send("17;");
            OnStop();
        }
        return;
    }
    if (controls.Enabled(Button::ResultsList)) {
        return;  // no run
    }
    // Only the reading that matches the row's unit proceeds: real readings for WH rows, reactive
    // readings otherwise.
    if (realReading != whFlag_) {
        return;  // a reading of the other kind
    }
    // For reactive rows, QH mixes both energies and VAH takes their vector sum. With real 3 and
    // reactive 4, QH is 0.866·4 + 0.5·3 = 4.964 and VAH is 5.
    double measured = realReading ? firstMeasured_ : secondMeasured_;
    if (!realReading) {
        const std::string unit = row[ResultColumns::kEnergy];
        if (unit == "QH") {
            measured = 0.866 * secondMeasured_ + 0.5 * firstMeasured_;
        } else if (unit == "VAH") {
            measured =
                std::sqrt(secondMeasured_ * secondMeasured_ + firstMeasured_ * firstMeasured_);
        }
    }
    const double revs = std::atof(setup_.revs.c_str());
    // Flags value 3 is the count shown for test type 3 and turned into revolutions for demand unit
    // 3. It is 0 before any flags reply.
    const double count = latestFlags_ ? latestFlags_->values[3] : 0;
    double result = 0;
    if (setup_.testType == 2) {
        const auto demand = std::atof(
            Text("SELECT demand FROM testdemand WHERE testid = " + std::to_string(formId_) +
                 " AND MeterPlanID = " + std::to_string(planId_))
                .c_str());
        controls.measuredEnergy = FormatNumber(
            "%3.4lf", realReading ? demandKw_ : std::sqrt(wattKw_ * wattKw_ + varKw_ * varKw_));
        // The interval so far, in the demand's own units.
        switch (setup_.demandUnits) {
            // Unit 1 shows minutes and unit 2 whole seconds: 36000 counts at speed 100 is 360 s,
            // shown as "6.000" or "360".
            case 1:
                controls.revCount = FormatNumber("%3.3lf", elapsedCounts_ / speed_ / 60);
                break;
            case 2:
                controls.revCount = std::to_string(static_cast<long>(elapsedCounts_ / speed_));
                break;
            case 3:
                // Revolutions need a count per revolution; without one nothing is shown.
                controls.revCount =
                    setup_.flagsPerRev > 0
                        ? std::to_string(static_cast<long>(count / setup_.flagsPerRev))
                        : std::string();
                break;
            case 4:
                controls.revCount = FormatNumber("%lf", energy_.energy);
                break;
            default:
                break;
        }
        if (!flags_.testDone) {
            return;
        }
        std::optional<double> reading;
        // Asks again until a number is typed. Cancelling stops the run and keeps no result.
        while (!reading) {
            const auto typed =
                ui_.AskText("Demand Reading", "Demand reading of the meter (kW)", "");
            if (!typed) {
                OnStop();  // no reading, no result
                return;
            }
            if (const auto number = SqlNumber(*typed)) {
                reading = std::atof(number->c_str());
            } else {
                Tell("The demand reading must be a number.");
            }
        }
        // The reference demand in kW comes from the last nonzero watt reading: 5 Wh over 3600 s
        // gives 5/3600·3600·0.001 = 0.005.
        double reference =
            demandTime_ > 0 ? demandEnergy_ / (demandTime_ / speed_) * 3600 * 0.001 : 0;
        const int units = setup_.demandUnits;
        // When the configured interval is shorter than the demand period, units 1 and 2 scale the
        // reference down. For example, revs 10 against demand 15 keeps 2/3 of it. Units 3 and 4
        // replace it with the ratio itself.
        if (units == 1 && revs < demand && demand > 0) {
            reference = reference * revs / demand;
        } else if (units == 2 && revs / 60 < demand && demand > 0) {
            reference = reference * (revs / 60) / demand;
        } else if (units == 3 && revs * K * 60 < demand * 1000 && demand > 0) {
            reference = (revs * K * 60) / (demand * 1000);
        } else if (units == 4 && revs * 60 < demand * 1000 && demand > 0) {
            reference = (revs * 60) / (demand * 1000);
        }
        // Example: a typed 0.99 kW against a reference of 1.0 kW gives 99.
        result = *reading / reference * 100;
    } else if (setup_.testType == 3) {
        controls.revCount = std::to_string(static_cast<long>(count));
        controls.measuredEnergy = FormatNumber("%3.4lf", measured);
        if (!flags_.testDone) {
            return;
        }
        // Example: revs 2 and a measured 2000 give 2·1000/2000·100 = 100.
        result = revs * 1000 / measured * 100;
    } else {
        ShowProgress();
        controls.measuredEnergy = FormatNumber("%3.4lf", measured);
        if (!flags_.testDone) {
            return;
        }
        // Example: revs 10, Kh 1.8 and a measured 18 give 10·1.8·100/18 = 100. Pulse kind 1 leaves
        // out revs.
        result = setup_.pulseKind == 1 ? K * 100 / measured : revs * K * 100 / measured;
    }
    UpdateResultRow(result);
    if (!flags_.stop) {  // a failed statistics row has stopped the run
        SetScreenState("END");
    }
}

// Adds the selected subtest's setup and result to the temp table for statistics. All-element rows
// and rows whose as-left value is not a number are skipped.
void CMeterTestDlg::InsertTempRow(const ResultColumns& row) {
    if (row[ResultColumns::kElement] == "All Element") {
        return;
    }
    // The number is appended unquoted as the measure column. The 17 other values are trimmed,
    // escaped with SqlText and quoted.
    const auto value = SqlNumber(row[ResultColumns::kAsLeft]);
    if (!value) {
        return;  // a result that is no number has no statistics
    }
    std::string sql =
        "INSERT INTO temp (form, volta, voltb, voltc, ampa, ampb, ampc, voltphasea, voltphaseb, "
        "voltphasec, ampphasea, ampphaseb, ampphasec, type, load, tempdate, temptime, measure) "
        "VALUES (";
    // The subtest's own values, not the corrected volts sent to the test set.
    const auto subtest = ReadSubtestSetup(SelectedRow() + 1);
    const auto& t = subtest.texts;
    // Column order: t[0] is the form, t[4..6] the volts, t[10..12] the amps, t[1..3] the volt
    // phases and t[7..9] the amp phases. Without a clock, date and time are empty strings.
    const std::string values[17] = {t[0],
                                    t[4],
                                    t[5],
                                    t[6],
                                    t[10],
                                    t[11],
                                    t[12],
                                    t[1],
                                    t[2],
                                    t[3],
                                    t[7],
                                    t[8],
                                    t[9],
                                    row[ResultColumns::kType],
                                    row[ResultColumns::kLoad],
                                    clock_ ? clock_->DateText() : "",
                                    clock_ ? clock_->TimeText() : ""};
    for (const auto& v : values) {
        sql += "\"" + SqlText(Trim(v)) + "\", ";
    }
    sql += *value + ")";
    // A nonzero result from Execute is a failure: the run is stopped before the operator is told.
    if (db_.Execute(sql) != 0) {
        StopOnFailure();
        Tell("Error Inserting temp");
    }
}

}  // namespace tarvex
