// One calibration point on the test set: the measure set-up, the replies in the
// order the test set gives them, and the factor they yield. Each reply is acted
// on only in its own state: the acknowledgement of an end command ("0028") is an
// END reply too, and must never end a measurement.
#include <cstdio>
#include <cstdlib>

#include "calibration/CCalibrationRunDlg.h"
#include "calibration/ReferencePulses.h"
#include "db/SqlText.h"
#include "platform/NumberText.h"
#include "platform/TextUtil.h"
#include "protocol/NorvikDLL.h"

namespace tarvex {
namespace {

// The count the calibration measure command sends: the progress runs up to it.
constexpr int kCalibrationCount = 29;

}  // namespace

// Ignored when there are no points or while a point is running. A run with no row chosen starts at
// the first row.
void CCalibrationRunDlg::OnStart() {
    if (points_.empty() || state_ != PointState::Idle) {
        return;
    }
    if (selected < 0) {
        selected = 0;
    }
    controlsEnabled = false;
    StartPoint();
}

void CCalibrationRunDlg::OnStop() {
    controlsEnabled = true;
    // Idle makes Dispatch drop any later replies to the stopped measurement, because each reply
    // type is acted on only in its own state.
    state_ = PointState::Idle;
    Send("0028,0000;");
}

// The run ends: the outputs go off and the operator has the controls again.
void CCalibrationRunDlg::EndRun(const char* message) {
    state_ = PointState::Idle;
    Send("0028;");
    controlsEnabled = true;
    if (message != nullptr) {
        Tell(message);
    }
}

void CCalibrationRunDlg::StartPoint() {
    const auto& point = points_[static_cast<std::size_t>(selected)];
    // Each refusal puts the state back to Idle and gives the controls back before the message is
    // shown, so nothing has been sent to the test set.
    const auto refuse = [this](const char* text) {
        state_ = PointState::Idle;
        controlsEnabled = true;
        Tell(text);
    };
    // A Ke that is no number, or too small to count, is no reference meter.
    const auto keNumber = SqlNumber(ke);
    const double keValue = keNumber ? std::strtod(keNumber->c_str(), nullptr) : 0;
    // This check repeats ReferencePulses' own test, which gives nothing when Ke x 10^7 truncates
    // to 0. So `reference` below is always set when this check passes.
    if (Trim(ke).empty() || !keNumber || static_cast<long long>(keValue * 1e7) == 0) {
        refuse("Ref Ke is empty.");
        return;
    }
    const auto secondsNumber = SqlNumber(seconds);
    const double secondsValue = secondsNumber ? std::strtod(secondsNumber->c_str(), nullptr) : 0;
    if (!secondsNumber || !(secondsValue > 0)) {
        refuse("Please fill the Seconds Field.");
        return;
    }
    // Model code 99 stops the point with the no-test-set message.
    if (model_ == 99) {
        refuse("No Testset Detected");
        return;
    }
    timeLeft = TimeLeftText(static_cast<int>(rows.size()), selected, secondsValue);
    const bool reactive = point.energy == "VAR";
    const auto reference =
        ReferencePulses(keValue, secondsValue, point.voltage, point.current, point.angle, reactive);
    referenceEnergy_ = reference->energy;

    // The point's voltage, current angle and current on its own phase; the other
    // phases and every voltage angle 0.
    std::string volts[3] = {"0", "0", "0"}, angles[3] = {"0", "0", "0"}, amps[3] = {"0", "0", "0"};
    const int p = point.PhaseIndex();
    volts[p] = ShortestNumberText(point.voltage);
    angles[p] = ShortestNumberText(point.angle);
    amps[p] = ShortestNumberText(point.current);
    // The form code follows the phase: CALA 61, CALB 62, CALC 63.
    const char* form = p == 0 ? "61" : p == 1 ? "62" : "63";
    const std::string command = norvik::Measure(
        form, "0", "0", "0", volts[0].c_str(), volts[1].c_str(), volts[2].c_str(),
        angles[0].c_str(), angles[1].c_str(), angles[2].c_str(), amps[0].c_str(), amps[1].c_str(),
        amps[2].c_str(), -1, 0, kCalibrationCount, 3, 0, 0, 0, 0, 0, 0, speed_, model_);
    if (command.empty()) {
        state_ = PointState::Idle;  // the library has said why
        controlsEnabled = true;
        return;
    }
    // Counts and readings are cleared before the command goes out, so the new point never starts
    // from the last point's numbers.
    progress = 0;
    progressEnd = kCalibrationCount;
    countA_ = countC_ = 0;
    measuredReal_ = measuredReactive_ = 0;
    state_ = PointState::AwaitingAcknowledgement;
    Send(command);
}

void CCalibrationRunDlg::OnCommChar(unsigned char character) {
    if (closing_) {
        return;
    }
    if (auto reply = replies_.Add(character)) {
        Dispatch(*reply);
    }
}

// A point's replies run in a fixed chain. MEASURE moves AwaitingAcknowledgement to Measuring and
// starts polling with "33;". Each FLAGS reply polls again. END moves to Ended and sends "0033;".
// The next FLAGS moves to ReadingReal with "0031;". QUERYRE gives the real energy and asks
// "0032;". QUERYIE gives the reactive energy and finishes the point.
void CCalibrationRunDlg::Dispatch(const std::string& reply) {
    const std::string type = norvik::ParseTestSet(reply.c_str());
    if (type == "MEASURE") {
        if (state_ == PointState::AwaitingAcknowledgement) {
            state_ = PointState::Measuring;
            Pause(queryTimeMs_);
            Send("33;");
        }
    } else if (type == "FLAGS") {
        if (state_ == PointState::Measuring || state_ == PointState::Ended) {
            OnFlags(reply);
        }
    } else if (type == "END") {
        if (state_ == PointState::Measuring) {
            state_ = PointState::Ended;
            Pause(200);
            Send("0033;");
        }
    } else if (type == "QUERYRE") {
        if (state_ == PointState::ReadingReal) {
            measuredReal_ = MeasuredEnergy(reply);
            state_ = PointState::ReadingReactive;
            Send("0032;");
        }
    } else if (type == "QUERYIE") {
        if (state_ == PointState::ReadingReactive) {
            measuredReactive_ = MeasuredEnergy(reply);
            state_ = PointState::Idle;
            FinishPoint();
        }
    } else if (type == "HELLO") {
        // Only this exact greeting is answered with "0014;"; any other HELLO text is shown to the
        // operator.
        if (reply == "0011,0011,0011,0011") {
            Send("0014;");
        } else {
            Tell(reply);
        }
    } else if (type == "REVISION") {
        const auto revision = norvik::HandleRevision(reply.c_str());
        // A revision that does not parse sets the model to 0.
        model_ = revision ? std::atoi(revision->modelCode) : 0;
    } else if (type != "SWITCHES") {
        Tell(reply);
    }
}

void CCalibrationRunDlg::OnFlags(const std::string& reply) {
    // Flag values 0, 2 and 3 give the A count, the C count and the progress. A reply that does not
    // parse keeps the old values and still sends the next request.
    const auto flags = norvik::Flags(reply.c_str(), 1);
    if (flags) {
        countA_ = flags->values[0];
        countC_ = flags->values[2];
        progress = flags->values[3];
    }
    Pause(queryTimeMs_);
    if (state_ == PointState::Ended) {
        state_ = PointState::ReadingReal;
        Send("0031;");
    } else {
        Send("33;");
    }
}

// The energy the test set's standard measured over the point, uncorrected.
double CCalibrationRunDlg::MeasuredEnergy(const std::string& reply) {
    const auto& point = points_[static_cast<std::size_t>(selected)];
    // Only the point's own phase gets its angle, volts and amps; the other two phases stay 0, as
    // in the measure command.
    float angle[3] = {}, volts[3] = {}, amps[3] = {};
    const int p = point.PhaseIndex();
    angle[p] = static_cast<float>(point.angle);
    volts[p] = static_cast<float>(point.voltage);
    amps[p] = static_cast<float>(point.current);
    const auto reading =
        norvik::CalcEnergy(reply.c_str(), 3, angle[0], volts[0], amps[0], angle[1], volts[1],
                           amps[1], angle[2], volts[2], amps[2], 1, countA_, 1,
                           point.energy == "WH" ? 1 : 0, 1, 0, speed_, model_, calId_);
    return reading.energy;
}

// C' = (R + 1) x E_ref / measured. Example: temp 1.002, E_ref 10 and measured 9.98 give 1.002 x
// 1.002004 = 1.004008. A measured value of 0 keeps the ratio at 1, so C' equals the stored temp.
void CCalibrationRunDlg::FinishPoint() {
    auto& point = points_[static_cast<std::size_t>(selected)];
    const double measured = point.energy == "VAR" ? measuredReactive_ : measuredReal_;
    double ratio = 1;
    if (measured == 0) {
        Tell("Divide By Zero Error.  Please Cycle the Power and ReCalibrate This Point");
    } else {
        ratio = referenceEnergy_ / measured;
    }
    const double correction = (point.RefCorrection() + 1) * ratio;  // C'
    // C' is kept as it reads back from the six-decimal text inserted below, so the list and
    // `tempcal` hold the same value.
    point.measured = std::strtod(FormatNumber("%lf", correction).c_str(), nullptr);
    rows[static_cast<std::size_t>(selected)] = point.RowText();
    if (db_.Execute("INSERT INTO tempcal (energy, phase, phaseangle, voltage, current, cal) "
                    "VALUES (\"" +
                    SqlText(point.energy) + "\", \"" + SqlText(point.phase) + "\", \"" +
                    SqlText(point.angleText) + "\", \"" + SqlText(point.voltageText) + "\", \"" +
                    SqlText(point.currentText) + "\", " + FormatNumber("%lf", correction) + ")") !=
        0) {
        Tell("Error Inserting");
    }
    // With more rows left, the output is ended, the test set is given a second, and the next row
    // is measured.
    if (selected + 1 < static_cast<int>(points_.size())) {
        ++selected;
        Send("0028,0000;");
        Pause(1000);
        StartPoint();
        return;
    }
    // Access level 3 stores the results without waiting for Store. When Store(true) returns false,
    // the run ends and the report is shown.
    if (accessLevel_ == 3) {
        if (Store(true)) {
            return;  // the "VAR" list goes on
        }
        EndRun(nullptr);
        Tell(report_);
        Tell("Factory Calibration Finished");
        return;
    }
    EndRun("Press Store To Save Your Results");
}

}  // namespace tarvex
