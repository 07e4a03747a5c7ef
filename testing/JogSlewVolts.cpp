// Driving the test set's outputs directly: jog, slew before a subtest, and the
// voltage outputs on alone or off.
#include <cstdlib>
#include <tuple>

#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {

// The selected subtest's values, corrected, ready for a command; false (after
// stopping and telling) when no test set has answered.
bool CMeterTestDlg::CommonSetup(SubtestSetup& setup) {
    // The correction is applied before `found` is checked. When the subtest is found,
    // RequireTestSet alone decides the result.
    setup = ReadSubtestSetup(SelectedRow() + 1);
    UseRudFormNumber(setup);
    ApplyVoltageCorrection(setup);
    if (!setup.found) {
        OnStop();
        return false;
    }
    return RequireTestSet();
}

// Works as a toggle: a call while jogging stops the run. The jog flag is set before setup and
// cleared on every refused path, so a jog that never went out leaves it off.
void CMeterTestDlg::JogTestSet() {
    if (flags_.jog) {
        flags_.jog = false;
        OnStop();
        return;
    }
    if (!SocketChangeConfirmed()) {
        return;
    }
    flags_.jog = true;
    SubtestSetup setup;
    if (!CommonSetup(setup)) {
        flags_.jog = false;
        return;
    }
    const auto& t = setup.texts;
    const char* command =
        norvik::Jog(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                    t[5].c_str(), t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(),
                    t[10].c_str(), t[11].c_str(), t[12].c_str(), model_);
    // A null or empty command from Jog sends nothing.
    if (command == nullptr || *command == '\0') {
        flags_.jog = false;
        return;
    }
    Send(command);
    controls.status = "Jogging\nTest Set";
}

// A multiunit station reads the percent from its calibration header and any other station from
// Options. A failed query or missing row tells the operator and gives 0.
int CMeterTestDlg::ReadSlewValue() {
    const std::string sql =
        IsMultiunit() ? "SELECT slewValue FROM calh WHERE calid = " + std::to_string(calId_)
                      : std::string("SELECT slewValue FROM Options");
    CDbRecordset rs;
    if (db_.OpenQuery(rs, sql) != 0 || rs.IsEOF()) {
        Tell("return 0");
        return 0;
    }
    return static_cast<int>(rs.GetFieldValue(0).AsInteger());
}

void CMeterTestDlg::SlewTestSet() {
    // The screen state is set before setup, so it changes even when the slew is refused.
    SetScreenState("SLEW");
    SubtestSetup setup;
    if (!CommonSetup(setup)) {
        return;
    }
    const int percent = ReadSlewValue();
    const auto& t = setup.texts;
    const char* command =
        norvik::Slew(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                     t[5].c_str(), t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(),
                     t[10].c_str(), t[11].c_str(), t[12].c_str(), percent, model_);
    Pause();
    // The status changes only when SendCommand reports that the command went out.
    if (SendCommand(command)) {
        controls.status = "Slewing\nTest Set";
    }
}

void CMeterTestDlg::OnVoltsOnOff() {
    // Pending replies are cleared before either direction. Turning off sends "0028,0001;" and
    // clears both marks.
    replies_.Clear();
    if (marks.voltsOn) {
        marks.voltsOnly = false;
        marks.voltsOn = false;
        controls.voltsButtonText = "&Volts Off";
        Send("0028,0001;");
        return;
    }
    // The three flags are saved so they can be restored together when StartSampling sends nothing
    // (commandsSent_ unchanged) or sets stop.
    const auto before = std::make_tuple(marks.voltsOnly, samplingRequested_, marks.voltsOn);
    marks.voltsOnly = true;
    samplingRequested_ = true;
    marks.voltsOn = true;
    const auto sentBefore = commandsSent_;
    StartSampling();
    // Refused before anything went out: the flags say the outputs are off again.
    if (commandsSent_ == sentBefore || flags_.stop) {
        std::tie(marks.voltsOnly, samplingRequested_, marks.voltsOn) = before;
    }
}

void CMeterTestDlg::ApplyVoltsOn() {
    if (!SocketChangeConfirmed()) {
        return;
    }
    SubtestSetup setup;
    if (!CommonSetup(setup)) {
        return;
    }
    const auto& t = setup.texts;
    for (int p = 0; p < 3; ++p) {
        // Requested volts come from t[4..6]. Only the volts and their phases t[0..6] go to
        // VoltsOn; every amp field is "0".
        requestedVolts_[static_cast<size_t>(p)] = std::atof(t[static_cast<size_t>(4 + p)].c_str());
    }
    const char* command =
        norvik::VoltsOn(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                        t[5].c_str(), t[6].c_str(), "0", "0", "0", "0", "0", "0", model_);
    if (!SendCommand(command)) {
        return;
    }
    // The volts-on mark is set only after the command has been sent.
    marks.voltsOn = true;
    controls.voltsButtonText = "&Volts On";
}

}  // namespace tarvex
