// The line to the test set: which port, the greeting, the assembly of received
// characters into replies, what each reply does, and the poll timers.
#include <cstdlib>
#include <cstring>

#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {

int CMeterTestDlg::ChooseTestSetPort() {
    return tarvex::ChooseTestSetPort(db_, calId_);
}

bool CMeterTestDlg::OpenTestSetPort() {
    if (link_ == nullptr) {
        return false;
    }
    if (refreshView) {
        refreshView();  // the screen as it is behind a refusal
    }
    return tarvex::OpenTestSetPort(*link_, ChooseTestSetPort(), ui_);
}

void CMeterTestDlg::CloseTestSetPort() {
    if (link_ != nullptr) {
        tarvex::CloseTestSetPort(*link_);
    }
}

void CMeterTestDlg::OnCommChar(unsigned char character) {
    if (flags_.distortion) {
        return;
    }
    if (auto reply = replies_.Add(character)) {
        Dispatch(*reply);
    }
}

bool CMeterTestDlg::RunInProgress() const {
    const bool running = flags_.test || flags_.warmup || flags_.slew || flags_.testDone ||
                         flags_.jog || flags_.sample || flags_.done || flags_.done2;
    return running || (!controls.Enabled(Button::ResultsList) && accessLevel_ != -1);
}

bool CMeterTestDlg::UnstoredResults() const {
    for (int i = 0; i < RowCount(); ++i) {
        if (!ParseResultRow(i)[ResultColumns::kAsFound].empty()) {
            return true;
        }
    }
    return false;
}

void CMeterTestDlg::RefreshRowDisplay() {
    marks.voltsOn = false;
    ShowSubtestDetails(SelectedRow() + 1);
}

// A creep test whose verdict is in goes straight on to the next row.
bool CMeterTestDlg::RunCreepAdvance() {
    const auto row = ParseResultRow(SelectedRow());
    if (row[ResultColumns::kLoad] != "CT" || !marks.creep) {
        return false;
    }
    if (SelectedRow() + 1 < RowCount()) {
        controls.selected = SelectedRow() + 1;
        RefreshRowDisplay();
        RunSubtest(SelectedRow() + 1);
        return true;
    }
    // The last row: the plan is over, the selection stays on it.
    SetScreenState("END");
    OnStop();
    EnableTestControls(true);
    OnTestFinished();
    return true;
}

void CMeterTestDlg::AdvanceOrEnd(bool offerToStore) {
    if (marks.cycleMode) {
        RunSubtest(SelectedRow() + 1);
        return;
    }
    if (SelectedRow() + 1 < RowCount()) {
        controls.selected = SelectedRow() + 1;
        RefreshRowDisplay();
        RunSubtest(SelectedRow() + 1);
        return;
    }
    if (marks.loopMode && RowCount() > 0) {
        controls.selected = 0;
        RefreshRowDisplay();
        RunSubtest(1);
        return;
    }
    SetScreenState("END");
    OnStop();
    EnableTestControls(true);
    if (offerToStore) {
        OnTestFinished();
    }
}

void CMeterTestDlg::EndOfTest() {
    // An incomplete voltage reading holds back the end of a sampling run only; a
    // test's END always goes on.
    if (flags_.sample && !EvaluateSample(lastVoltage_)) {
        // The sample ended before the test set gave a whole voltage reading, and no
        // further END will come: it is taken again, a few times at most.
        if (++sampleRetries_ <= 3) {
            StartSampling();
        } else {
            sampleRetries_ = 0;
            OnStop();
            Tell("The test set gave no voltage reading while sampling: the run is stopped.");
        }
        return;
    }
    sampleRetries_ = 0;
    Pause();
    if (flags_.sample) {
        controls.status = "Sample Done";
        Pause();
        if (marks.voltsOnly) {
            EnableTestControls(true);
            controls.status.clear();
            ApplyVoltsOn();
        } else {
            if (!firstSubtestPending_) {
                RunSubtest(SelectedRow() + 1);
            } else {
                StartWarmup(ReadMeterWarmup());
            }
            return;
        }
    } else {
        controls.status = "Test Done";
    }
    // What was asked before this END read the counts while they still ran.
    conversation_.EndHandled();
    closingRetries_ = 0;
    SetScreenState("DONE");
    Pause();
    Poll("0033;");
}

void CMeterTestDlg::OnFlags(const std::string& reply) {
    auto flags = norvik::Flags(reply.c_str(), 1);
    if (flags->state == 28) {
        // A record without counts is no reading.
        StopWithMessage("The test set reports \"" + std::string(flags->message) +
                        "\": no counts were read; the run is stopped.");
        return;
    }
    if (flags_.warmup || flags_.slew) {
        // The line's watch while the outputs come up: nothing is read from it.
        if (reply == lastWatchFlags_ && flags->values[0] > 0) {
            lastWatchFlags_.clear();
            OnEndWithoutReply();
        } else {
            lastWatchFlags_ = reply;
        }
        return;
    }
    flagsReceived_ = true;
    latestFlags_ = std::move(flags);
    // Counts that stood still since the last reading, with the whole count run:
    // the test ended, and its END was lost on the line.
    const bool frozen =
        flags_.test && !conversation_.InClosing() && reply == lastWatchFlags_ &&
        latestFlags_->values[0] > 0 &&
        (flags_.sample || latestFlags_->values[3] >= std::atof(controls.revTotal.c_str()));
    lastWatchFlags_ = reply;
    if (frozen) {
        lastWatchFlags_.clear();
        ShowCount();
        OnEndWithoutReply();
        return;
    }
    // After Stop the chain is over: the reply is taken, nothing more is asked.
    if (!flags_.stop) {
        Pause();
        Poll("0031;");
    }
    ShowCount();
}

void CMeterTestDlg::ShowCount() {
    if (!latestFlags_ || marks.countDisplayMode == 2) {
        return;
    }
    const auto& values = latestFlags_->values;
    long count;
    switch (marks.countDisplayMode) {
        case 1:
            count = static_cast<long>(values[1]);
            break;
        case 3:
            count = static_cast<long>(values[3]);
            break;
        default:
            count = static_cast<long>(
                values[3] / static_cast<unsigned>(marks.countDivisor > 0 ? marks.countDivisor : 1));
            break;
    }
    controls.revCount = std::to_string(count);
    ShowProgress();
}

// The bar follows the counter beside it, so the two never disagree.
void CMeterTestDlg::ShowProgress() {
    const double done = std::atof(controls.revCount.c_str());
    const double target = std::atof(controls.revTotal.c_str());
    controls.progress =
        target > 0 ? static_cast<int>(std::clamp(done * 100 / target, 0.0, 100.0)) : 0;
    ShowPlanProgress();
}

void CMeterTestDlg::OnEnd(const std::string& reply, const StateFlags& at) {
    if (reply == "0028,0002") {
        // The test set ended the test: the run is over for good.
        OnStop();
        Tell("Meter Not Properly Installed");
        return;
    }
    if (at.test && conversation_.InClosing()) {
        // The run's END was handled already (a lost END was seen in its frozen
        // counts): this one repeats it.
    } else if (at.test) {
        EndOfTest();
    } else if (at.warmup) {
        const bool sampledModel = model_ != 64 && model_ != 14 && model_ != 78;
        if (sampledModel && marks.warmupEcho) {
            marks.warmupEcho = false;
        } else if (RowCount() > 0) {
            RunSubtest(SelectedRow() + 1);
        } else {
            SetScreenState("STOP");
        }
    } else if (at.slew && RowCount() > 0) {
        RunSubtest(SelectedRow() + 1);
    }
}

void CMeterTestDlg::Dispatch(const std::string& reply) {
    const auto verdict = conversation_.Accept(reply);
    if (exiting_) {
        if (!conversation_.EndCommandOutstanding()) {
            FinishExit();
        }
        return;  // the window is closing: nothing else is done
    }
    switch (verdict) {
        case Conversation::Verdict::Drop:
            return;
        case Conversation::Verdict::Garbled:
            OnGarbled(reply);
            return;
        case Conversation::Verdict::Use:
            break;
    }
    const std::string type = norvik::ParseTestSet(reply.c_str());
    if (type == "FLAGS" || type == "QUERYRE" || type == "QUERYIE" || type == "VOLTAGERMS" ||
        type == "CURRENTRMS") {
        garbledInARow_ = 0;
    }
    const StateFlags at = flags_;  // the state the reply found

    if (type == "MEASURE") {
        if (at.test && at.sample) {
            // A sample measures the outputs' voltages: they are asked for first, while
            // the sample still runs, and the chain goes on from there.
            SetScreenState("SAMPLE");
            Poll("0034;");
        } else if (at.test) {
            SetScreenState("TEST");
            flagsReceived_ = false;
            timers_->SetTimer(5, 2000);
        } else if (at.warmup) {
            SetScreenState("WARMUP");
        }
    } else if (type == "END") {
        OnEnd(reply, at);
    } else if (type == "QUERYRE") {
        if (at.test) {
            firstMeasured_ = CalculateEnergy(reply);
            ComputeError(true);
            if (flags_.stop) {
                return;  // stopped on the way: nothing more goes out
            }
            if (!RunCreepAdvance()) {
                Pause();
                Poll("0032;");
            }
        } else if (at.warmup) {
            if (RowCount() > 0) {
                RunSubtest(SelectedRow() + 1);
            } else {
                SetScreenState("STOP");
            }
        } else if (at.testDone) {
            firstMeasured_ = CalculateEnergy(reply);
            if (!ClosingReadingsTrusted(true)) {
                return;
            }
            ComputeError(true);
            if (flags_.stop) {
                return;  // stopped on the way: nothing more goes out
            }
            if (!RunCreepAdvance()) {
                if (!flags_.end) {
                    Poll("0032;");
                } else {
                    AdvanceOrEnd(true);
                }
            }
        }
    } else if (type == "QUERYIE") {
        if (at.test) {
            secondMeasured_ = CalculateEnergy(reply);
            Pause();
            ComputeError(false);
            if (flags_.stop) {
                return;
            }
            if (!RunCreepAdvance()) {
                if (!flags_.end) {
                    Poll("0034;");
                } else {
                    AdvanceOrEnd(false);
                }
            }
        } else if (at.testDone) {
            secondMeasured_ = CalculateEnergy(reply);
            if (!ClosingReadingsTrusted(false)) {
                return;
            }
            ComputeError(false);
            if (flags_.stop) {
                return;
            }
            if (!RunCreepAdvance()) {
                if (!flags_.end) {
                    Poll("0034;");
                    SetScreenState("TESTDONE");
                } else {
                    AdvanceOrEnd(true);
                }
            }
        }
    } else if (type == "FLAGS") {
        OnFlags(reply);
        UpdateCountdown();
    } else if (type == "VOLTAGERMS") {
        secondMeasured_ = CalculateEnergy(reply);
        if (!flags_.stop) {
            Pause();
            Poll("35;");
        }
    } else if (type == "CURRENTRMS") {
        firstMeasured_ = CalculateEnergy(reply);
        Pause();
        if (at.test) {
            if (flags_.done2) {
                SetScreenState("TESTDONE");
            } else if (flags_.done) {
                SetScreenState("DONE2");
            }
            Poll("0033;");
        }
    } else if (type == "HELLO") {
        if (reply == "0011,0011,0011,0011") {
            Send("0014;");
        } else {
            Tell(reply);
        }
    } else if (type == "SWITCHES") {
        OnSwitches(reply);
    } else if (type == "DISTORTION") {
        Tell(reply);
        OnStop();
        SetScreenState("STOP");
        EnableTestControls(true);
    } else if (type == "REVISION") {
        OnRevision(reply);
    } else if (type == "STARTUPERR" || type == "TESTERR" || type == "QUERYERR") {
        Tell(reply);
        OnStop();
        SetScreenState("STOP");
        EnableTestControls(true);
        OnStop();
    } else if (type == "BARCODE") {
        OnBarcode(reply);
    }
    // "INVALID", "RESET", "JOG", "SLEW" and conditions not listed: nothing.
}

void CMeterTestDlg::OnRevision(const std::string& reply) {
    const auto revision = norvik::HandleRevision(reply.c_str());
    model_ = revision ? std::atoi(revision->modelCode) : 0;
    testSetRevision_ = revision ? std::to_string(revision->version[0]) + "." +
                                      std::to_string(revision->version[1]) + "." +
                                      std::to_string(revision->version[2])
                                : "";
    const auto description =
        Text("SELECT Description FROM Testset WHERE TestSetID = " + std::to_string(model_));
    testSetDescription_ = description.empty() ? "Unknown Testset" : description;
    ShowCaption();
    // The greeting comes again after every reset and reopening: a list that holds
    // results, or a run, is left as it is.
    if (!RunInProgress() && !UnstoredResults()) {
        ShowPlanInfo();
        LoadSubtestList(0);
    }
}

void CMeterTestDlg::OnSwitches(const std::string& reply) {
    if (reply == "0038,0202" || reply == "0038,0200") {
        // The outputs went off at the test set: a subtest cut short gets no result.
        const bool running = RunInProgress() && !flags_.stop;
        controls.voltsButtonText = "&Volts Off";
        marks.voltsOn = false;
        marks.voltsOnly = false;
        Send("0028,0001;");
        if (running) {
            OnStop();
        }
        if (OptionFlag("ignoreSocketChanges")) {
            marks.socketAcknowledged = true;
        }
    } else if (reply == "0038,0404") {
        // The panel's start/stop switch stops a run in any of its states.
        if (RunInProgress()) {
            OnStop();
            EnableTestControls(true);
        } else {
            OnStart();
            controls.selected = RowCount() > 0 ? 0 : -1;
            RefreshRowDisplay();
        }
    } else if (reply == "0038,0101") {
        JogTestSet();
    }
}

void CMeterTestDlg::OnBarcode(const std::string& reply) {
    // A store in the middle of a run would store a half-tested meter.
    if (RunInProgress()) {
        Tell("Please stop your current test first");
        return;
    }
    barCode_ = norvik::Barcode(reply.c_str());
    if (!resultsStored_) {
        if (Ask("Would you like to store your results?")) {
            pendingBarCode_ = barCode_;
            if (!StoreResults()) {
                pendingBarCode_.clear();  // the code is dropped with the store
            }
            return;
        }
        resultsStored_ = true;
    }
    barcodeTooShort_ = false;
    if (!ApplyBarCode(barCode_)) {
        if (barcodeTooShort_) {
            Tell(
                "The barcode is not long enough for the settings.\nPlease Modify them on the "
                "Options screen");
        }
        return;
    }
    SelectPlanByName(controls.plan);
    if (OptionFlag("autoStart")) {
        OnStart();
    }
}

void CMeterTestDlg::OnTimer(int id) {
    timers_->KillTimer(id);  // one-shot
    UpdateCountdown();
    switch (id) {
        case 0:
            if (RowCount() > 0) {
                RunSubtest(SelectedRow() + 1);
            }
            break;
        case 5:
            if (!flagsReceived_) {
                Poll("0033;");
            }
            break;
        case 6:
            Poll("0033;");
            break;
        case kWatchdogTimer:
            OnWatchdog();
            break;
        case kExitTimer:
            if (exiting_) {
                FinishExit();
            }
            break;
        default:
            break;
    }
}

}  // namespace tarvex
