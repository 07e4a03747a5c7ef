#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

// The main screen's controls that can be enabled, greyed or pressed.
enum class Button {
    Start,
    Stop,
    Loop,
    Cycle,
    VoltsOnOff,
    StoreResults,
    AsLeft,
    Report,
    B,
    Reset,
    Clear,
    ViStats,
    Nameplate,
    Misc,
    MeterPlan,
    User,
    Calibration,
    ErrorCurve,
    Exit,
    ResultsList,
    FormBox,
    CalibrationBox,
    GroupBox,
    PercentError,
    Count,
};
inline constexpr std::size_t kButtonCount = static_cast<std::size_t>(Button::Count);

// The main screen's controls as plain data: what the window shows and what the
// operator typed. The window copies them both ways; the logic never sees a widget.
struct ScreenControls {
    // Selections.
    std::vector<std::string> groups;
    std::string group;
    std::vector<std::string> plans;  // the Form box's list
    std::string plan;                // the Form box's text
    std::vector<std::string> calibrations;
    std::string calibration;

    // The meter.
    std::string meterId, secondaryId, registerAsFound, registerAsLeft;
    std::string furtherId;  // the short bar-code layout's further identification

    // The plan and the selected subtest.
    std::string volts, amps, kh;
    // Phases A, B, C by absolute volts, volts angle, absolute amps, amps angle.
    std::array<std::array<std::string, 4>, 3> grid;
    std::array<std::string, 3> phaseLabels = {"A", "B", "C"};
    std::string phaseSeq;

    // Live readings.
    std::string measuredEnergy, idealEnergy, revCount, revTotal, revLabel = "Rev";
    // The test set's latest volts and amps per phase for the subtest set up (its
    // voltage and current RMS replies); empty until read, and once the outputs go off.
    std::optional<std::array<double, 3>> rmsVolts, rmsAmps;
    // Where the plan stands while it runs: "Subtest 3 of 6 · All Element · PF".
    std::string planProgress;
    // A warm-up's or dwell's time to go: "Warm-up · 8 s left" (shown in its place).
    std::string countdown;
    std::string revUnit;  // a demand subtest's interval unit: "min", "sec", "Rev", "WH"
    std::string status = "Testing\nStopped";
    // The meter's overall verdict after a run ("PASS", "FAIL: row 2", "INCOMPLETE:
    // ..."), kept until the next run, a store by the operator or another plan.
    std::string verdict;
    bool passPicture = false;  // the end-of-test notice: the picture in place of the status
    int progress = 0;
    std::string weightedAvgs, flBalance, pfBalance, angle, watts, vars;

    // Statistics box: two headings, three rows of two values, row labels and markers.
    std::array<std::string, 2> statHeadings = {"X Bar", "Sigma"};
    std::array<std::string, 3> statLabels = {"FL", "LL", "PF"};
    std::array<std::array<std::string, 2>, 3> stats;
    std::array<std::string, 3> statMarkers;
    std::string viStatsText = "VI";

    std::string voltsButtonText = "&Volts On";
    bool percentError = false;

    // The results list: each row is its text; the view never re-formats one.
    std::vector<std::string> rows;
    int selected = -1;  // index into rows, -1 for none

    std::string caption = "Norvik";
    std::string operatorText;

    // Enabled flags as the run state sets them (availability is the screen's).
    std::array<bool, kButtonCount> enabled{};
    Button focus = Button::Start;

    bool& Enabled(Button b) { return enabled[static_cast<std::size_t>(b)]; }
    bool Enabled(Button b) const { return enabled[static_cast<std::size_t>(b)]; }
};

}  // namespace tarvex
