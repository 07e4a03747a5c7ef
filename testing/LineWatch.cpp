// The line's watch: answers overdue, a test set fallen silent, garbled answers,
// and closing readings that can be trusted with a result.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/TextUtil.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {
namespace {

// How many polls in a row may go unanswered before the line counts as silent.
constexpr int kSilentPolls = 3;
// Garbled answers in a row, and closing readings that disagree, before the run is
// stopped rather than asked again.
constexpr int kGarbledInARow = 20;
constexpr int kClosingRetries = 20;

// The command that asks for a poll reply of code `code`.
const char* AskFor(const std::string& code) {
    if (code == "33") {
        return "0033;";
    }
    if (code == "31") {
        return "0031;";
    }
    if (code == "32") {
        return "0032;";
    }
    if (code == "34") {
        return "0034;";
    }
    return "35;";
}

}  // namespace

// A poll answer that does not have the shape its decoder reads is line noise: it
// is counted, never used, and the same poll asks again.
void CMeterTestDlg::OnGarbled(const std::string& reply) {
    ++garbled_;
    controls.status = "Line noise\n" + std::to_string(garbled_) + " garbled";
    if (flags_.stop || !RunInProgress()) {
        return;
    }
    if (++garbledInARow_ > kGarbledInARow) {
        garbledInARow_ = 0;
        StopWithMessage("The test set's replies on " + LinkName() +
                        " arrive garbled. Check the cable and the test set; the run is stopped.");
        return;
    }
    Pause();
    Poll(AskFor(CommandCode(reply.substr(0, 4))));
}

// Sends a poll, unless one is still waiting for its answer: one conversation.
void CMeterTestDlg::Poll(const char* ask) {
    if (conversation_.PollOutstanding()) {
        return;
    }
    Send(ask);
}

std::string CMeterTestDlg::LinkName() {
    const std::string where = link_ != nullptr ? link_->Describe() : std::string();
    return where.empty() ? "port " + std::to_string(ChooseTestSetPort()) : where;
}

// Stops the run and tells the operator why; the subtest under way keeps no result.
void CMeterTestDlg::StopWithMessage(const std::string& text) {
    if (RunInProgress()) {
        OnStop();
    }
    stopReason_ = text;
    Tell(text);
}

// The watchdog: a poll overdue is asked again; a test set that answers nothing for
// several polls in a row has gone silent. While a warm-up, slew, dwell or
// sampling waits for its END, a flags poll keeps watch on the line.
void CMeterTestDlg::OnWatchdog() {
    // Volts on alone, between runs, keeps the controls: no run to watch.
    if (!RunInProgress() || flags_.stop || controls.Enabled(Button::ResultsList)) {
        return;
    }
    const std::string overdue = conversation_.OutstandingPoll();
    if (!overdue.empty()) {
        if (conversation_.GiveUpOutstanding() > kSilentPolls) {
            OnLinkSilent(AskFor(overdue));
            return;
        }
        Send(AskFor(overdue));
        return;
    }
    if (flags_.warmup || flags_.slew || flags_.test || flags_.testDone) {
        Poll("0033;");
    }
}

void CMeterTestDlg::OnLinkSilent(const std::string& unanswered) {
    conversation_.Reset();
    linkLost_ = true;
    StopWithMessage("The test set does not answer on " + LinkName() +
                    ". Check the cable and the test set; the run is stopped.");
    stopReason_ += " No answer came to \"" + unanswered + "\".";
}

// Two closing readings in a row that agree exactly make the result; otherwise they
// are read once more, a few times at most.
bool CMeterTestDlg::ClosingReadingsTrusted(bool realReading) {
    if (controls.Enabled(Button::ResultsList) || realReading != whFlag_ ||
        ParseResultRow(SelectedRow())[ResultColumns::kLoad] == "CT") {
        return true;  // no run, a reading of the other kind, or a creep row
    }
    if (conversation_.ClosingAgree(!whFlag_)) {
        closingRetries_ = 0;
        const double measured = realReading ? firstMeasured_ : secondMeasured_;
        std::string expected;
        if (!EnergyFitsOutputs(measured, realReading, expected)) {
            StopWithMessage("The test set measured " + FormatNumber("%.4f", measured) +
                            (realReading ? " Wh" : " VARh") + " for subtest " +
                            std::to_string(SelectedRow() + 1) + " where its outputs deliver " +
                            expected +
                            "; no result was kept for it and the run is stopped. Check the "
                            "test set.");
            return false;
        }
        return true;
    }
    if (++closingRetries_ > kClosingRetries) {
        closingRetries_ = 0;
        StopWithMessage("The test set's readings at the end of subtest " +
                        std::to_string(SelectedRow() + 1) +
                        " did not agree with each other; no result was kept for it and the run "
                        "is stopped. Check the cable and the test set.");
        return false;
    }
    Pause();
    Poll("0033;");
    return false;
}

// The test set's run is over although its END never arrived: as if it had.
void CMeterTestDlg::OnEndWithoutReply() {
    OnEnd("0028", flags_);
}

// Whether a closing energy can be what the outputs delivered: the subtest's
// applied power over the elapsed time, within the widest tolerance any limit set
// allows. A reading that two agreeing replies confirm and that still does not fit
// is no line noise: the test set did not deliver what was set up.
bool CMeterTestDlg::EnergyFitsOutputs(double measured, bool realReading, std::string& expected) {
    CDbRecordset limits;
    double widest = 0;
    if (db_.OpenQuery(limits,
                      "SELECT MAX(flUpper - 100), MAX(100 - flLower), MAX(llUpper - 100), "
                      "MAX(100 - llLower), MAX(pfUpper - 100), MAX(100 - pfLower) FROM "
                      "SelectLimit") == 0 &&
        !limits.IsEOF()) {
        for (int i = 0; i < 6; ++i) {
            widest = std::max(widest, limits.GetFieldValue(i).AsDouble());
        }
    }
    if (widest <= 0 || speed_ <= 0 || elapsedCounts_ <= 0) {
        return true;  // nothing to judge by
    }
    // The nominal outputs: what the test set delivers once it has been corrected.
    auto applied = ReadSubtestSetup(SelectedRow() + 1);
    ApplyFormPhaseUse(applied);
    const auto& t = applied.texts;
    double power = 0, apparent = 0;
    for (int p = 0; p < 3; ++p) {
        const double volts = std::atof(t[static_cast<size_t>(4 + p)].c_str());
        const double amps = std::atof(t[static_cast<size_t>(10 + p)].c_str());
        const double angle = (std::atof(t[static_cast<size_t>(7 + p)].c_str()) -
                              std::atof(t[static_cast<size_t>(1 + p)].c_str())) *
                             3.14159265358979323846 / 180;
        power += volts * amps * (realReading ? std::cos(angle) : std::sin(angle));
        apparent += volts * amps;
    }
    const double hours = elapsedCounts_ / static_cast<double>(speed_) / 3600;
    // Too little of this kind to judge a ratio by (a reactive reading at unity).
    if (std::fabs(power) < 0.05 * apparent || apparent == 0) {
        return true;
    }
    const double wanted = power * hours;
    expected = FormatNumber("%.4f", wanted);
    return std::fabs(measured / wanted - 1) * 100 <= widest;
}

}  // namespace tarvex
