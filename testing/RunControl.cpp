// The run's controls: what is enabled, the state words, Stop, and the buttons that
// act on the screen itself (Reset, Clear, VI / Stats, Percent Error, Exit).
#include "admin/AccessLevel.h"
#include "db/SqlText.h"
#include "results/MeterVerdict.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {

void CMeterTestDlg::EnableTestControls(bool enable) {
    for (const Button b :
         {Button::ResultsList, Button::StoreResults, Button::Loop, Button::Start, Button::FormBox,
          Button::CalibrationBox, Button::VoltsOnOff, Button::MeterPlan, Button::Reset,
          Button::Cycle, Button::Exit, Button::Calibration, Button::GroupBox, Button::AsLeft,
          Button::B, Button::Report}) {
        controls.Enabled(b) = enable;
    }
    // Stop, Nameplate, Misc, User, VI and Clear stay as they are; the six menu
    // commands follow Start (MenuEnabled).
    controls.focus = enable ? Button::Start : Button::Stop;
}

void CMeterTestDlg::SetScreenState(const std::string& word) {
    flags_.Set(word);
}

void CMeterTestDlg::OnStop() {
    // Every timer of the run stops, and an expiry already waiting never acts: a
    // poll after Stop would cut the next warm-up short.
    for (const int id : {0, 1, 5, 6, kWatchdogTimer}) {
        timers_->KillTimer(id);
    }
    if (flags_.jog) {
        SetScreenState("STOP");
        controls.status = "Testing\nStopped";
        Send("0028,0000;");
        OutputsOff();
        return;
    }
    Pause();
    Send(marks.voltsOn ? "0028,0002;" : "0028,0000;");
    OutputsOff();
    SetScreenState("STOP");
    controls.status = "Testing\nStopped";
    marks.cycleMode = false;
    marks.loopMode = false;
    EnableTestControls(true);
    planPlace_.clear();
    controls.planProgress.clear();
    countdownWhat_.clear();
    controls.countdown.clear();
    if (verdictDue_) {
        verdictDue_ = false;
        controls.verdict = JudgeMeter(controls.rows).text;
    }
}

// An end command switches every output off: the flag and the button say so too.
void CMeterTestDlg::OutputsOff() {
    controls.rmsVolts.reset();
    controls.rmsAmps.reset();
    marks.voltsOn = false;
    marks.voltsOnly = false;
    controls.voltsButtonText = "&Volts Off";
}

// A failed update stops whatever runs.
void CMeterTestDlg::StopOnFailure() {
    OnStop();
}

// Every output operation asks first: without a test set nothing is set up.
bool CMeterTestDlg::RequireTestSet() {
    if (model_ != 99) {
        return true;
    }
    OnStop();
    Tell("No Testset Detected");
    return false;
}

// The window greys what is not available; the logic runs what it is given.
void CMeterTestDlg::OnButton(Button button) {
    switch (button) {
        case Button::Start:
            OnStart();
            break;
        case Button::Loop:
            OnLoop();
            break;
        case Button::Cycle:
            OnCycle();
            break;
        case Button::VoltsOnOff:
            OnVoltsOnOff();
            break;
        case Button::Stop:
            OnStop();
            break;
        case Button::Reset:
            OnReset();
            break;
        case Button::Clear:
            OnClear();
            break;
        case Button::ViStats:
            OnViStats();
            break;
        case Button::Exit:
            OnExit();
            break;
        case Button::StoreResults:
            OnStoreresults();
            break;
        case Button::AsLeft:
            OnAsLeft();
            break;
        case Button::B:
            OnRecall();
            break;
        case Button::Report:
            OnReport();
            break;
        case Button::Nameplate:
            OnNameplate();
            break;
        case Button::Misc:
            OnMisc();
            break;
        case Button::MeterPlan:
            OnMeterPlan();
            break;
        case Button::User:
            OnUser();
            break;
        case Button::Calibration:
            OnCalibration();
            break;
        case Button::ErrorCurve:
            OnErrorCurve();
            break;
        default:
            break;
    }
}

void CMeterTestDlg::OnReset() {
    times_.Clear();
    controls.verdict.clear();
    ShowPlanInfo();
    LoadSubtestList(0);
}

void CMeterTestDlg::OnClear() {
    if (accessLevel_ == kNoUser) {
        Tell("Please log in");
        return;
    }
    for (auto& row : controls.stats) {
        row.fill("");
    }
    if (db_.Execute("DELETE * FROM temp") != 0) {
        StopOnFailure();
        Tell("Error DELETING temp");
        return;
    }
    Tell("Results Cleared");
}

void CMeterTestDlg::OnViStats() {
    if (controls.statHeadings[0] == "X Bar") {
        controls.viStatsText = "Stats";
        controls.statHeadings = {"Amps", "Volts"};
        controls.statLabels = formWiring_ == "2" ? std::array<std::string, 3>{"A-B", "B", "C-B"}
                                                 : std::array<std::string, 3>{"A", "B", "C"};
        return;
    }
    controls.viStatsText = "VI";
    controls.statHeadings = {"X Bar", "Sigma"};
    controls.statLabels = {"FL", "LL", "PF"};
    for (auto& row : controls.stats) {
        row.fill("");
    }
    controls.statMarkers.fill("");
}

void CMeterTestDlg::OnResetTestset() {
    if (ReopenLostLink()) {
        return;  // the greeting asks the test set what it is
    }
    Send("17;");
}

// A test set that fell silent is greeted afresh on its port before anything else.
bool CMeterTestDlg::ReopenLostLink() {
    if (!linkLost_) {
        return false;
    }
    linkLost_ = false;
    conversation_.Reset();
    replies_.Clear();
    OpenTestSetPort();
    return true;
}

void CMeterTestDlg::OnPercentErrorChanged(bool checked) {
    if (checked != controls.percentError) {
        ShowResultsIn(checked);
    }
    if (db_.Execute("UPDATE Options SET combogroup = \"" + SqlText(controls.group) +
                    "\", percenterror = \"" + (checked ? "TRUE" : "FALSE") + "\"") != 0) {
        Tell("Error Updating Options");
    }
}

bool CMeterTestDlg::OnExit() {
    for (const int id : {0, 1, 5, 6, kWatchdogTimer}) {
        timers_->KillTimer(id);
    }
    const bool outputsMayBeOn = marks.voltsOn || RunInProgress();
    if (!outputsMayBeOn || linkLost_ || model_ == 99 || exiting_) {
        CloseTestSetPort();
        return true;
    }
    // The outputs are never left on behind a closed window.
    exiting_ = true;
    Send(marks.voltsOn ? "0028,0002;" : "0028,0000;");
    OutputsOff();
    SetScreenState("STOP");
    timers_->KillTimer(kWatchdogTimer);
    timers_->SetTimer(kExitTimer, kAnswerMs);
    return false;
}

void CMeterTestDlg::FinishExit() {
    timers_->KillTimer(kExitTimer);
    const bool acknowledged = !conversation_.EndCommandOutstanding();
    CloseTestSetPort();
    exiting_ = false;
    if (!acknowledged) {
        Tell("The test set did not acknowledge the end command on " + LinkName() +
             ": its outputs may still be on. Switch them off at the test set.");
    }
    if (exitFinished) {
        exitFinished();
    }
}

}  // namespace tarvex
