// The sequencer: Start, warm-up, voltage sampling, dwell and each subtest's
// set-up, run on the test set one after another.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "admin/AccessLevel.h"
#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "testing/CMeterTestDlg.h"
#include "testing/PlanTime.h"

namespace tarvex {
namespace {

// The voltage band of a nominal phase voltage; -1 when none applies (601 V and up).
int Band(double volts) {
    // Bands split at 10, 150, 300 and 601 V. For example, 120 V gives band 1, 240 V gives band 2
    // and 480 V gives band 3, while anything under 10 V, including 0 and negatives, gives band 0.
    // The band times three plus the phase index picks a phase's entry in sampleFactors_ and
    // setPoints_.
    if (volts < 10) {
        return 0;
    }
    if (volts < 150) {
        return 1;
    }
    if (volts < 300) {
        return 2;
    }
    if (volts < 601) {
        return 3;
    }
    return -1;
}

// These three model numbers are left out of voltage sampling. For them, OnStart sets every factor
// to 1.0 and goes straight to the warm-up.
bool SampledModel(int model) {
    return model != 64 && model != 14 && model != 78;
}

}  // namespace

// ---- Reading a subtest

void CMeterTestDlg::LoadPulseSettings(SubtestSetup& setup) {
    CDbRecordset rs;
    // The three tables are joined on the current form and plan, and every field below is read from
    // the first row only.
    const std::string where =
        " WHERE form.formid = " + std::to_string(formId_) +
        " AND testdisk.testid = form.formid AND testdisk.MeterPlanID = " + std::to_string(planId_) +
        " AND testkyz.testid = form.formid AND testkyz.MeterPlanID = " + std::to_string(planId_);
    if (db_.OpenQuery(rs,
                      "SELECT form.c, testdisk.flagsPerRev, testkyz.pulseSource, "
                      "testkyz.pulseType FROM form, testdisk, testkyz" +
                          where) != 0 ||
        rs.IsEOF()) {
        // A failed query or no matching row leaves the set-up's element code, flags per revolution
        // and pulse fields as they were.
        return;
    }
    setup.elementCode = std::atoi(FieldText(rs.GetFieldValue(0)).c_str());
    setup.flagsPerRev = static_cast<int>(rs.GetFieldValue(1).AsInteger());
    int source = static_cast<int>(rs.GetFieldValue(2).AsInteger());
    // A stored source above 11 is written back as 0 in testkyz and is then used as 0 for this run
    // as well. A failed update only tells the operator.
    if (source > 11) {
        if (db_.Execute(
                "UPDATE testkyz SET pulsesource = 0 WHERE testid = " + std::to_string(formId_) +
                " AND MeterPlanID = " + std::to_string(planId_)) != 0) {
            Tell("Error Updating Options");
        }
        source = 0;
    }
    // The stored source is one-based: 3 becomes 2, and 0 becomes -1, which MeasureCommand later
    // sends as 1.
    setup.pulseSource = source - 1;
    setup.pulseType = std::atoi(FieldText(rs.GetFieldValue(3)).c_str());
}

// n is the one-based subtest number matched against testdd. Without a row joining all five tables,
// the set-up comes back with found false, and callers turn that into StopForMissingSetup.
SubtestSetup CMeterTestDlg::ReadSubtestSetup(int n) {
    SubtestSetup setup;
    CDbRecordset rs;
    const std::string sql =
        "SELECT form.formnumber, testd.phaseAVoltsAngle, testd.phaseBVoltsAngle, "
        "testd.phaseCVoltsAngle, testd.phaseAAbsoluteVolts, testd.phaseBAbsoluteVolts, "
        "testd.phaseCAbsoluteVolts, testd.phaseAAmpsAngle, testd.phaseBAmpsAngle, "
        "testd.phaseCAmpsAngle, testd.phaseAAbsoluteAmps, testd.phaseBAbsoluteAmps, "
        "testd.phaseCAbsoluteAmps, testd.load, testdemand.demand, testdemand.demandunits, "
        "testkyz.pulseconstant, testkyz.pulseconstantvalue, form.wires, testd.revs, "
        "testtype.value FROM testd, form, testdemand, testkyz, testtype WHERE testd.testid = "
        "form.formid AND testdemand.testid = testd.testid AND testdemand.MeterPlanID = "
        "testd.MeterPlanID AND testkyz.testid = testd.testid AND testkyz.MeterPlanID = "
        "testd.MeterPlanID AND testtype.testtype = testd.testType AND testd.testid = " +
        std::to_string(formId_) + " AND testd.MeterPlanID = " + std::to_string(planId_) +
        " AND testd.testdd = " + std::to_string(n);
    if (db_.OpenQuery(rs, sql) != 0 || rs.IsEOF()) {
        return setup;
    }
    setup.found = true;
    setup.texts[0] = Trim(FieldText(rs.GetFieldValue(0)));
    // Fields 1 to 12 land in texts 1 to 12 in this order: volts angles A-C, absolute volts A-C,
    // amps angles A-C, absolute amps A-C. So texts[4..6] hold phase volts and texts[10..12] hold
    // phase amps. "%g" drops trailing zeros, so 120.0 reads "120".
    for (int i = 1; i < 13; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", rs.GetFieldValue(i).AsDouble());
        setup.texts[static_cast<size_t>(i)] = text;
    }
    setup.load = Trim(FieldText(rs.GetFieldValue(13)));
    setup.demand = std::atof(FieldText(rs.GetFieldValue(14)).c_str());
    setup.demandUnits = static_cast<int>(rs.GetFieldValue(15).AsInteger());
    setup.pulseKind = static_cast<int>(rs.GetFieldValue(16).AsInteger());
    setup.pulseValue = std::atof(FieldText(rs.GetFieldValue(17)).c_str());
    setup.wires = Trim(FieldText(rs.GetFieldValue(18)));
    setup.revs = Trim(FieldText(rs.GetFieldValue(19)));
    setup.testType = static_cast<int>(rs.GetFieldValue(20).AsInteger());
    // The pulse query runs last and fills elementCode, flagsPerRev, pulseSource and pulseType; if
    // it fails, those keep their defaults while found stays true.
    LoadPulseSettings(setup);
    return setup;
}

// A subtest whose set-up cannot be read stops the run and names what the plan
// lacks, so that a supervisor can mend it.
void CMeterTestDlg::StopForMissingSetup(int n) {
    const std::string plan = " WHERE testid = " + std::to_string(formId_) +
                             " AND MeterPlanID = " + std::to_string(planId_);
    const std::string testType =
        Text("SELECT testType FROM testd" + plan + " AND testdd = " + std::to_string(n));
    std::string missing;
    // The tables are checked in the order the set-up query joins them, and the first one lacking a
    // row is named. When all of them have rows, the only join left to fail is testtype, so the
    // test type is blamed.
    if (testType.empty()) {
        missing = "the plan has no subtest " + std::to_string(n) + " (testd)";
    } else if (Text("SELECT formid FROM form WHERE formid = " + std::to_string(formId_)).empty()) {
        missing = "its form is missing (form)";
    } else if (Text("SELECT testid FROM testdemand" + plan).empty()) {
        missing = "the plan has no demand settings (testdemand)";
    } else if (Text("SELECT testid FROM testkyz" + plan).empty()) {
        missing = "the plan has no pulse settings (testkyz)";
    } else {
        missing = "the test type \"" + testType + "\" is not known (testtype)";
    }
    // OnStop runs before the message is shown, so the run has already ended when the operator
    // reads it.
    OnStop();
    StopWithMessage("Subtest " + std::to_string(n) + " of \"" + controls.plan +
                    "\" cannot be set up: " + missing + ". The run was stopped.");
}

// A phase value the form does not use goes out as 0, whatever the plan holds: a
// single-phase form never drives phases B and C.
void CMeterTestDlg::ApplyFormPhaseUse(SubtestSetup& setup) {
    CDbRecordset rs;
    // The twelve flags come in the same order as texts 1 to 12, so flag i governs texts[1 + i].
    if (db_.OpenQuery(rs,
                      "SELECT phaseAVoltsAngleOn, phaseBVoltsAngleOn, phaseCVoltsAngleOn, "
                      "phaseAVoltsAbsoluteOn, phaseBVoltsAbsoluteOn, phaseCVoltsAbsoluteOn, "
                      "phaseAAmpsAngleOn, phaseBAmpsAngleOn, phaseCampsAngleOn, "
                      "phaseAAmpsAbsoluteOn, phaseBAmpsAbsoluteOn, phaseCAmpsAbsoluteOn FROM form "
                      "WHERE formid = " +
                          std::to_string(formId_)) != 0 ||
        rs.IsEOF()) {
        return;
    }
    for (int i = 0; i < 12; ++i) {
        const auto flag = rs.GetFieldValue(i);
        // Only an explicit 0 switches a value off; a null flag or any other number keeps the
        // plan's value.
        if (!flag.IsNull() && flag.AsInteger() == 0) {
            setup.texts[static_cast<size_t>(1 + i)] = "0";
        }
    }
}

// Each phase's volts (as a whole number) times the factor of its band, where a
// factor was measured; a phase at 0 V, above the bands or unsampled stays as it is.
void CMeterTestDlg::ApplyVoltageCorrection(SubtestSetup& setup) {
    // Phases the form does not use are zeroed first, so they fall into the volts == 0 skip below.
    ApplyFormPhaseUse(setup);
    for (int p = 0; p < 3; ++p) {
        auto& text = setup.texts[static_cast<size_t>(4 + p)];
        // atoi truncates, so "120.6" counts as 120 for both the band and the product.
        const int volts = std::atoi(text.c_str());
        const int band = Band(volts);
        if (volts == 0 || band < 0) {
            continue;
        }
        const double factor = sampleFactors_[static_cast<size_t>(band * 3 + p)];
        // A factor still at -1 from OnStart means this band was never sampled, so the nominal text
        // goes out. With a factor of 1.005 at 120 V, the text becomes "120.600000".
        if (factor > 0) {
            text = FormatNumber("%f", volts * factor);
        }
        // correctedVolts_ takes the text whether or not it was corrected, but phases skipped above
        // keep whatever it held before.
        correctedVolts_[static_cast<size_t>(p)] = text;
    }
}

bool CMeterTestDlg::SamplingNeeded() {
    if (!SampledModel(model_)) {
        return false;
    }
    // Only phase A's grid volts and its band's entry decide. Phases B and C are sampled in the
    // same run but never ask for it themselves.
    const double volts = std::atof(controls.grid[0][0].c_str());
    const int band = Band(volts);
    // Phase A off or above the bands can never be sampled: no endless sampling.
    if (volts <= 0 || band < 0 || sampleFactors_[static_cast<size_t>(band * 3)] != -1.0) {
        return false;
    }
    // The flag lets EvaluateSample write this run's factors.
    samplingRequested_ = true;
    return true;
}

bool CMeterTestDlg::SocketChangeConfirmed() {
    CDbRecordset rs;
    // A failed query, a missing Options row, the option set to "TRUE" or an earlier yes all let
    // the run go on without asking.
    if (db_.OpenQuery(rs, "SELECT ignoreSocketChanges FROM Options") != 0 || rs.IsEOF() ||
        FieldText(rs.GetFieldValue(0)) == "TRUE" || marks.socketAcknowledged) {
        return true;
    }
    if (!Ask("Socket Change.\nContinue?")) {
        return false;
    }
    // The yes is kept in marks, so later calls skip the question while that mark stays set.
    marks.socketAcknowledged = true;
    return true;
}

// An empty text from the library: it has told the operator why; nothing goes out.
bool CMeterTestDlg::SendCommand(const char* command) {
    // OnStop ends the run here, and the caller only sees false.
    if (command == nullptr || *command == '\0') {
        OnStop();
        return false;
    }
    Send(command);
    return true;
}

int CMeterTestDlg::CountPerRevolution(const SubtestSetup& setup, bool& refused) {
    refused = false;
    // For demand (type 2), units 1 count speed_ × 60 (a speed of 10 gives 600), units 2 count
    // speed_, and other units use flagsPerRev.
    switch (setup.testType) {
        case 2:
            return setup.demandUnits == 1   ? static_cast<int>(speed_ * 60)
                   : setup.demandUnits == 2 ? static_cast<int>(speed_)
                                            : setup.flagsPerRev;
        case 1:
            if (setup.pulseKind == 1) {
                // Pulses per revolution: Kh over the pulse constant, in whole pulses.
                const int perRev =
                    setup.pulseValue > 0 ? static_cast<int>(kh_ / setup.pulseValue) : 0;
                // A constant above Kh truncates to 0 (1.2 / 2.0, for example), and a constant of 0
                // or less is never divided by. Either way, refused is set and 0 is returned.
                if (perRev == 0) {
                    Tell(setup.pulseValue > 0 ? "Pulse Constant is greater than Kh.  Ending Test"
                                              : "Divide by Zero");
                    refused = true;
                }
                return perRev;
            }
            // The value is taken in thousandths and 1000 is divided by it, both truncated: 0.25
            // gives 250 and a count of 4, and 0.3 gives 300 and 3. Anything under 0.001 refuses
            // the subtest.
            if (setup.pulseKind == 2) {
                const int thousandths = static_cast<int>(setup.pulseValue * 1000);
                if (thousandths == 0) {
                    Tell("Divide by Zero");
                    refused = true;
                    return 0;
                }
                return 1000 / thousandths;
            }
            return setup.flagsPerRev;
        default:
            return setup.flagsPerRev;
    }
}

// The set-up command of a subtest, with its count; empty when it cannot be run.
std::string CMeterTestDlg::MeasureCommand(SubtestSetup& s, int energyModeOverride, int& count) {
    // A "CT" load is a creep subtest, and it overrides the kind, mode, spare value, amps and count
    // near the end.
    const bool creep = s.load == "CT";
    int testKind = s.testType;
    // A sampling run passes 1 as the override. Otherwise demandUnits is one-based, so units 1
    // gives mode 0.
    int energyMode = energyModeOverride >= 0 ? energyModeOverride : s.demandUnits - 1;
    float spare1 = static_cast<float>(s.demand);
    float pulseValue = static_cast<float>(s.pulseValue);
    // The stored pulse type is offset by 2 for the library, except for kind 0, where 0 goes out.
    int pulseType = s.pulseType + 2;
    int pulseSource = s.pulseSource;
    if (testKind == 0) {
        pulseType = 0;
    }
    if (testKind == 3) {
        pulseSource = 0;
    }
    // -1 comes from a stored source of 0 in LoadPulseSettings.
    if (pulseSource == -1) {
        pulseSource = 1;
    }
    const int revs = std::atoi(s.revs.c_str());
    bool refused = false;
    int perRev = CountPerRevolution(s, refused);
    // A subtest that cannot be counted is not run; a sampling run, which counts time,
    // goes on after the message.
    if (refused && energyModeOverride < 0) {
        return {};
    }
    if (s.testType == 1 && s.pulseKind == 2) {
        pulseValue = 0;
    }
    // For example, 4 per revolution with revs "10" counts 40; revs is truncated by atoi.
    count = perRev * revs;
    // Pulse-constant kind 1 on test types 1 and 3 counts the revs themselves and sends them as the
    // pulse value in place of the constant.
    if ((s.testType == 1 || s.testType == 3) && s.pulseKind == 1) {
        count = revs;
        pulseValue = static_cast<float>(revs);
    }
    // Demand in units 3 (shown as "Rev") counts one fewer.
    if (s.testType == 2 && s.demandUnits == 3) {
        count -= 1;
    }
    if (creep) {
        testKind = 2;
        energyMode = 1;
        spare1 = 15.0f;
        // texts 10 to 12 are the absolute amps, so a creep subtest runs with no current on any
        // phase for 30 × speed_ counts.
        s.texts[10] = s.texts[11] = s.texts[12] = "0";
        count = static_cast<int>(30 * speed_);
    }
    marks.countDisplayMode = s.testType;
    // countDivisor never holds 0 or a negative, even when perRev does, as after a refused count on
    // a sampling run.
    marks.countDivisor = perRev > 0 ? perRev : 1;
    const auto& t = s.texts;
    const char* command = norvik::Measure(
        t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
        t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
        t[12].c_str(), s.elementCode, pulseSource, count, testKind, 0, spare1, energyMode,
        s.pulseKind, pulseValue, pulseType, speed_, model_);
    // A null reply from the library becomes an empty text, which SendCommand treats as a refusal.
    return command != nullptr ? command : "";
}

// In the RUD groups the form number comes with the test code.
void CMeterTestDlg::UseRudFormNumber(SubtestSetup& setup) {
    // Only the two group names matched exactly take the RUD form number.
    if (controls.group != "RUD" && controls.group != "RUD type") {
        return;
    }
    const auto form =
        Trim(Text("SELECT FORM FROM RUD WHERE TestCode = \"" + SqlText(controls.plan) + "\""));
    // An empty lookup, whether from no RUD row or a blank FORM, keeps the plan's form number.
    if (!form.empty()) {
        setup.texts[0] = form;
    }
}

// ---- The plan's place and time left

// Each subtest's time at the power its set-up applies, once at Start.
void CMeterTestDlg::EstimatePlanTime() {
    // Every row starts at 0 seconds, so a failed query or a subtest without a testd row adds
    // nothing to the time left.
    subtestSeconds_.assign(static_cast<size_t>(RowCount()), 0);
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT testdd, revs, phaseAAbsoluteVolts, phaseAVoltsAngle, "
                      "phaseAAbsoluteAmps, phaseAAmpsAngle, phaseBAbsoluteVolts, "
                      "phaseBVoltsAngle, phaseBAbsoluteAmps, phaseBAmpsAngle, "
                      "phaseCAbsoluteVolts, phaseCVoltsAngle, phaseCAbsoluteAmps, "
                      "phaseCAmpsAngle FROM testd WHERE testid = " +
                          std::to_string(formId_) +
                          " AND MeterPlanID = " + std::to_string(planId_)) != 0) {
        return;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const auto n = rs.GetFieldValue(0).AsInteger();
        // testdd is one-based, and numbers outside 1..RowCount are ignored so that the index below
        // stays in range.
        if (n < 1 || n > RowCount()) {
            continue;
        }
        SubtestLoad load;
        load.revs = std::atof(FieldText(rs.GetFieldValue(1)).c_str());
        load.kh = std::atof(controls.kh.c_str());
        for (int p = 0; p < 3; ++p) {
            for (int q = 0; q < 4; ++q) {
                // Columns come four per phase (absolute volts, volts angle, absolute amps, amps
                // angle), matching the grid's order, so field 2 + p*4 + q fills phases[p][q].
                load.phases[static_cast<size_t>(p)][static_cast<size_t>(q)] =
                    rs.GetFieldValue(2 + p * 4 + q).AsDouble();
            }
        }
        subtestSeconds_[static_cast<size_t>(n - 1)] = SubtestSeconds(load);
    }
}

// "Subtest 3 of 6 · All Element · PF · about 1 min 5 s left": the subtests still
// to run, the running one by its share not yet done, and their dwells.
void CMeterTestDlg::ShowPlanProgress() {
    if (planPlace_.empty()) {
        controls.planProgress.clear();
        return;
    }
    // With no selection (-1), counting starts from the first subtest.
    const size_t running = static_cast<size_t>(std::max(SelectedRow(), 0));
    double left = 0;
    for (size_t i = running; i < subtestSeconds_.size(); ++i) {
        // Example: with seconds {40, 30, 20}, row 1 running at 50% and a 5 s dwell, 30 × 0.5 + 20
        // + 5 gives 40 s left. The running subtest's dwell is not counted, but each later one's
        // is.
        const double share = i == running ? 1 - controls.progress / 100.0 : 1;
        left += subtestSeconds_[i] * share + (i == running ? 0 : marks.dwellSeconds);
    }
    // When nothing is left, as when every estimate is 0, only the place is shown.
    controls.planProgress = left > 0 ? planPlace_ + " \u00b7 " + TimeLeftText(left) : planPlace_;
}

void CMeterTestDlg::StartCountdown(const std::string& what, int seconds) {
    // Zero or negative seconds clear the label, so UpdateCountdown shows nothing.
    countdownWhat_ = seconds > 0 ? what : "";
    countdownEndsAt_ = (clock_ != nullptr ? clock_->Seconds() : 0) + seconds;
    UpdateCountdown();
}

void CMeterTestDlg::UpdateCountdown() {
    if (countdownWhat_.empty() || clock_ == nullptr) {
        controls.countdown.clear();
        return;
    }
    // The time is clamped at 0 and rounded: a countdown ending at 100.0 with the clock at 91.6
    // shows "8 s left".
    const long left = std::lround(std::max(0.0, countdownEndsAt_ - clock_->Seconds()));
    controls.countdown = countdownWhat_ + " \u00b7 " + std::to_string(left) + " s left";
}

// ---- Start, Loop, Cycle

bool CMeterTestDlg::OnStart() {
    // With no user logged in, Start changes nothing at all.
    if (accessLevel_ == kNoUser) {
        Tell("Please log in");
        return false;
    }
    // The recall, the relink and clearing the stop reason all happen before the empty-plan check,
    // so they run even when Start then does nothing.
    ApplyPendingRecall();
    ReopenLostLink();
    stopReason_.clear();
    // A plan without subtests has nothing to run, however Start was pressed.
    if (controls.rows.empty()) {
        return false;
    }
    controls.status = "Testing";
    controls.passPicture = false;
    // A retest of the same meter keeps its first start; another meter starts anew.
    times_ = times_.For(MeterKey());
    times_.meter = MeterKey();
    if (times_.date.empty() && clock_ != nullptr) {
        times_.date = clock_->DateText();
    }
    if (times_.start.empty() && clock_ != nullptr) {
        times_.start = clock_->TimeText();
    }
    elementResults_.fill(0);
    kh_ = std::atof(controls.kh.c_str());
    singleSubtestStop_ = false;
    firstSubtestPending_ = true;
    controls.measuredEnergy.clear();
    controls.idealEnergy.clear();
    // Declining the socket question ends Start here, before the stored results, the verdict,
    // Options and the sampling factors are touched.
    if (!SocketChangeConfirmed()) {
        return false;
    }
    resultsStored_ = false;
    EstimatePlanTime();
    controls.verdict.clear();
    verdictDue_ = true;  // judged when the run ends
    // The group and percent error are written to Options on each Start. A failure is told to the
    // operator, but the run goes on.
    if (db_.Execute("UPDATE Options SET combogroup = \"" + SqlText(controls.group) +
                    "\", percenterror = \"" + (controls.percentError ? "TRUE" : "FALSE") + "\"") !=
        0) {
        Tell("Error Updating Options");
    }
    replies_.Clear();
    marks.voltsOnly = false;  // a plan is a test, whatever Volts On did before
    EnableTestControls(false);
    ParseResultRow(SelectedRow());
    // Without volts on, all factors become -1, so SamplingNeeded asks for sampling in whichever
    // band phase A falls. With volts already on, the previous run's factors are kept.
    if (!marks.voltsOn) {
        samplingRequested_ = true;
        sampleFactors_.fill(-1.0);
    }
    // Unsampled models get factor 1.0 everywhere and go to the warm-up, as do runs whose volts are
    // already on. Only the remaining case samples first.
    if (!SampledModel(model_)) {
        samplingRequested_ = false;
        sampleFactors_.fill(1.0);
        StartWarmup(ReadMeterWarmup());
    } else if (marks.voltsOn) {
        StartWarmup(ReadMeterWarmup());
    } else {
        StartSampling();
    }
    return true;
}

void CMeterTestDlg::OnLoop() {
    // The mode is set before OnStart so that everything Start begins runs with it, and a refused
    // Start clears it again.
    marks.loopMode = true;
    if (OnStart()) {
        EnableTestControls(false);
    } else {
        marks.loopMode = false;
    }
}

// This mirrors OnLoop, but with the cycle mark.
void CMeterTestDlg::OnCycle() {
    marks.cycleMode = true;
    if (OnStart()) {
        EnableTestControls(false);
    } else {
        marks.cycleMode = false;
    }
}

// ---- Warm-up, sampling, dwell

int CMeterTestDlg::ReadMeterWarmup() {
    CDbRecordset rs;
    // A failed read keeps the warm-up seconds from before.
    if (db_.OpenQuery(rs, "SELECT meterWarmup FROM Options") == 0 && !rs.IsEOF()) {
        marks.warmupSeconds = static_cast<int16_t>(rs.GetFieldValue(0).AsInteger());
    }
    // Multiunit settings are loaded after the Options value is stored and before it is returned.
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    return marks.warmupSeconds;
}

void CMeterTestDlg::StartWarmup(int seconds) {
    SetScreenState("WARMUP");
    controls.status = "WarmUp";
    setup_ = ReadSubtestSetup(SelectedRow() + 1);
    // Demand (2) and register (3) types are checked before found and go straight to RunSubtest,
    // which reads the set-up again itself.
    if (setup_.testType == 2 || setup_.testType == 3) {
        // Demand and register tests need no warm-up.
        if (RowCount() > 0) {
            RunSubtest(SelectedRow() + 1);
        }
        return;
    }
    if (!setup_.found) {
        StopForMissingSetup(SelectedRow() + 1);
        return;
    }
    // The RUD form number and the voltage correction both change the texts before the warm-up
    // command is built from them.
    UseRudFormNumber(setup_);
    ApplyVoltageCorrection(setup_);
    controls.progress = 0;
    controls.measuredEnergy.clear();
    controls.idealEnergy.clear();
    // Without a test set, this returns with the status still "WarmUp" and no countdown.
    if (!RequireTestSet()) {
        return;
    }
    controls.status = "WarmUp\nTest Set";
    StartCountdown("Warm-up", seconds);
    const auto& t = setup_.texts;
    const char* command =
        norvik::DoWarmup(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                         t[5].c_str(), t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(),
                         t[10].c_str(), t[11].c_str(), t[12].c_str(), seconds, speed_, model_, 0);
    // This is cleared once the warm-up command is built, before it is sent.
    firstSubtestPending_ = false;
    // warmupEcho is true only when the outputs were off at Start.
    marks.warmupEcho = !marks.voltsOn;
    SendCommand(command);
}

void CMeterTestDlg::StartSampling() {
    // A declined socket change hands the controls back to the operator.
    if (!SocketChangeConfirmed()) {
        EnableTestControls(true);
        return;
    }
    SetScreenState("SAMPLE");
    controls.status = "Sampling";
    EnableTestControls(false);
    replies_.Clear();
    // The values are zeroed so that a phase the form leaves off keeps 0 and EvaluateSample skips
    // it.
    requestedVolts_.fill(0);
    // Only this sampling run's own reading may set the voltages.
    lastVoltage_ = {};
    controls.measuredEnergy.clear();
    controls.idealEnergy.clear();
    controls.progress = 0;
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    setup_ = ReadSubtestSetup(SelectedRow() + 1);
    if (!setup_.found) {
        StopForMissingSetup(SelectedRow() + 1);
        return;
    }
    // Only the form's phase use applies here, not the voltage correction, because the set points
    // must stay nominal.
    ApplyFormPhaseUse(setup_);
    // The set points are the nominal volts, and the reading is decoded against them.
    for (int p = 0; p < 3; ++p) {
        correctedVolts_[static_cast<size_t>(p)] = setup_.texts[static_cast<size_t>(4 + p)];
        requestedVolts_[static_cast<size_t>(p)] =
            std::atof(setup_.texts[static_cast<size_t>(4 + p)].c_str());
    }
    char ideal[64];
    // Example: Kh 7.2 with revs "10" shows "72.0000".
    std::snprintf(ideal, sizeof ideal, "%3.4f", kh_ * std::atof(setup_.revs.c_str()));
    controls.idealEnergy = ideal;
    if (!RequireTestSet()) {
        return;
    }
    int count = 0;
    // Override 1 fixes energy mode 1 and lets a refused count go on.
    std::string command = MeasureCommand(setup_, 1, count);
    if (command.empty()) {
        OnStop();
        return;
    }
    // The measure tail gives way to the sampling tail.
    int commas = 0;
    // Scanning back from the end, the command is cut at the fourth comma from the end, dropping
    // the last four fields along with the closing ';'. So "X,a,b,c,d;" becomes "X", and the fixed
    // sampling fields take their place.
    for (auto i = command.size(); i-- > 0;) {
        if (command[i] == ',' && ++commas == 4) {
            command.resize(i);
            break;
        }
    }
    Send(command + ",3,6,9780,6;");
}

bool CMeterTestDlg::EvaluateSample(const norvik::EnergyVals& voltages) {
    // Readings are rounded to six decimals before use.
    const double measured[3] = {std::round(voltages.phaseA * 1e6) / 1e6,
                                std::round(voltages.phaseB * 1e6) / 1e6,
                                std::round(voltages.phaseC * 1e6) / 1e6};
    for (int p = 0; p < 3; ++p) {
        // Any phase asked for volts that reads 0 or less rejects the whole sample with nothing
        // stored; samplingRequested_ stays set.
        if (requestedVolts_[static_cast<size_t>(p)] > 0 && measured[p] <= 0) {
            return false;
        }
    }
    for (int p = 0; p < 3; ++p) {
        const double r = requestedVolts_[static_cast<size_t>(p)];
        const int band = Band(r);
        if (r <= 0 || band < 0) {
            continue;
        }
        const auto at = static_cast<size_t>(band * 3 + p);
        // The set point mirrors the error around nominal: asked 120 and read 119.4 gives a set
        // point of 120.6 and a factor of 1.005, so ApplyVoltageCorrection later sends 120 × 1.005.
        setPoints_[at] = r + (r - measured[p]);
        // Factors are written only when sampling was requested. An evaluation outside a request
        // updates only the set points and the shown volts.
        if (samplingRequested_) {
            sampleFactors_[at] = setPoints_[at] / r;
        }
        correctedVolts_[static_cast<size_t>(p)] = FormatNumber("%f", measured[p]);
    }
    samplingRequested_ = false;
    return true;
}

bool CMeterTestDlg::StartDwell() {
    SetScreenState("SLEW");
    const auto dwellText = Text("SELECT MeterPlan.dwell FROM form, MeterPlan WHERE form.formid = " +
                                std::to_string(formId_) +
                                " AND MeterPlan.formid = form.formid AND MeterPlan.MeterPlanID = " +
                                std::to_string(planId_));
    // A dwell text that is not a number counts as 0, which means no dwell.
    marks.dwellSeconds = std::atoi(dwellText.c_str());
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    // Every false return means no dwell took place, and RunSubtest goes on with the subtest at
    // once. The causes are a zero dwell, a missing set-up (told to the operator), model 99, or a
    // refused command.
    if (marks.dwellSeconds == 0) {
        return false;
    }
    auto dwell = ReadSubtestSetup(SelectedRow() + 1);
    if (!dwell.found) {
        Tell("Invalid Record Count for Dwell Selection");
        return false;
    }
    if (model_ == 99) {
        return false;
    }
    ApplyVoltageCorrection(dwell);
    const auto& t = dwell.texts;
    // This is the same warm-up command as in StartWarmup, with the last argument 1, running 20 s
    // longer than the dwell.
    const char* command = norvik::DoWarmup(
        t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
        t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
        t[12].c_str(), marks.dwellSeconds + 20, speed_, model_, 1);
    if (command == nullptr || *command == '\0') {
        return false;
    }
    // Timer 0 is armed before the command goes out, for the dwell in milliseconds: a 5 s dwell
    // gives 5000.
    timers_->SetTimer(0, marks.dwellSeconds * 1000);
    Send(command);
    controls.status = "Dwelling\nTest Set";
    StartCountdown("Dwell", marks.dwellSeconds);
    Pause();
    return true;
}

bool CMeterTestDlg::SlewingEnabled() {
    // Only the exact text "TRUE" enables slewing. A multiunit reads its own calibration row;
    // otherwise the Options row is read.
    return IsMultiunit()
               ? Text("SELECT enableSlewing FROM calh WHERE calid = " + std::to_string(calId_)) ==
                     "TRUE"
               : Text("SELECT enableSlewing FROM Options") == "TRUE";
}

// ---- Each subtest

void CMeterTestDlg::RunSubtest(int n) {
    if (controls.Enabled(Button::ResultsList)) {
        return;  // the run was stopped meanwhile
    }
    // A run set to stop after one subtest ends at this next call instead of starting another. The
    // flag is set further down for each subtest run and is cleared by OnStart.
    if (singleSubtestStop_) {
        OnStop();
        EnableTestControls(true);
        return;
    }
    const auto row = ParseResultRow(SelectedRow());
    countdownWhat_.clear();  // the warm-up or dwell before it is over
    controls.countdown.clear();
    controls.rmsVolts.reset();  // readings of the subtest before
    controls.rmsAmps.reset();
    planPlace_ = "Subtest " + std::to_string(n) + " of " + std::to_string(RowCount()) + " \u00b7 " +
                 row[ResultColumns::kElement] + " \u00b7 " + row[ResultColumns::kLoad];
    controls.progress = 0;
    ShowPlanProgress();
    marks.creep = false;  // every subtest set up asks its own creep question
    // A creep ("CT") subtest skips slewing, dwell and sampling and is set up at once.
    if (row[ResultColumns::kLoad] != "CT") {
        const auto kind = ReadSubtestSetup(n).testType;
        // Only a type 0 subtest, with slewing on and flags_.slew clear, leaves here for sampling
        // or a slew.
        if (kind == 0 && SlewingEnabled() && !flags_.slew) {
            if (SamplingNeeded()) {
                StartSampling();
            } else {
                SlewTestSet();
            }
            return;
        }
        // A dwell is tried only when flags_.slew is clear and the row is neither demand nor
        // reference. A dwell that starts ends this call, and a refused dwell falls through.
        if (!flags_.slew && row[ResultColumns::kType] != "Dmnd" &&
            row[ResultColumns::kType] != "Rfrnce" && StartDwell()) {
            return;
        }
        if (SamplingNeeded()) {
            StartSampling();
            return;
        }
    }
    // Any value other than "TRUE" makes the next RunSubtest call stop the run.
    singleSubtestStop_ = Text("SELECT runAllSub FROM Options") != "TRUE";
    SetScreenState("TEST");
    controls.status = "Testing";
    controls.measuredEnergy.clear();
    controls.idealEnergy.clear();
    controls.revCount.clear();
    controls.watts.clear();
    controls.vars.clear();
    controls.angle.clear();
    controls.progress = 0;
    setup_ = ReadSubtestSetup(n);
    if (!setup_.found) {
        StopForMissingSetup(n);
        return;
    }
    // Kh is read again from the text at each subtest.
    kh_ = std::atof(controls.kh.c_str());
    if (setup_.testType == 2) {
        Tell("Please Reset Meter");
    }
    const double revs = std::atof(setup_.revs.c_str());
    char ideal[64];
    // Register tests show revs × 1000 to two places (revs 2.5 gives "2500.00"); other tests show
    // Kh × revs.
    if (setup_.testType == 3) {
        std::snprintf(ideal, sizeof ideal, "%7.2lf", revs * 1000);
    } else {
        std::snprintf(ideal, sizeof ideal, "%3.4f", kh_ * revs);
    }
    controls.idealEnergy = Trim(ideal);
    controls.revLabel = setup_.testType == 1 ? "Pls" : setup_.testType == 2 ? "Current KW" : "Rev";
    static const char* const kDemandUnits[] = {"", "min", "sec", "Rev", "WH"};
    // Demand units 1 to 4 index the names, and any other value or test type shows no unit.
    controls.revUnit = setup_.testType == 2 && setup_.demandUnits >= 1 && setup_.demandUnits <= 4
                           ? kDemandUnits[setup_.demandUnits]
                           : "";
    if (!RequireTestSet()) {
        return;
    }
    // The correction comes after the test set check and before the command is built, so sampled
    // factors reach the phase volts.
    ApplyVoltageCorrection(setup_);
    int count = 0;
    const std::string command = MeasureCommand(setup_, -1, count);
    // revTotal shows the count even when the command is then refused.
    controls.revTotal = std::to_string(count);
    if (!SendCommand(command.c_str())) {
        return;
    }
    // Timer 6 is armed for 500 ms only after the command was sent, because a refused command has
    // already stopped the run in SendCommand.
    timers_->SetTimer(6, 500);
}

}  // namespace tarvex
