/*
 * Drives one meter test without a window. It resolves the form and plan against the station
 * database and builds the main test screen with a serial link and an event gate. It then presses
 * the screen's buttons through the gate as an operator would. RunUntil pumps the Qt event loop
 * while polling the screen, and the results, the stored flag and the changed log files are
 * gathered into a RunOutcome whose failure text or status says how the run ended.
 */
#include "app/run/PlanRunner.h"

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <map>

#include "admin/AccessLevel.h"
#include "admin/CLoginDlg.h"
#include "db/PlanByName.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/LogFile.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/qt/WaitForEvents.h"
#include "results/MeterVerdict.h"
#include "serial/CommPortLink.h"
#include "serial/EventGate.h"
#include "serial/qt/QtScreenRuntime.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {
namespace {

struct NoAppCommands : AppCommands {
    void ShowHelp() override {}
    void ShowAbout() override {}
};

// The port the command line names, whatever port the Options name.
class PortChoice : public TestSetLink {
  public:
    PortChoice(TestSetLink& inner, std::optional<int> port) : inner_(inner), port_(port) {}
    // Open ignores the screen's port number whenever --port was given.
    bool Open(int n) override { return inner_.Open(port_.value_or(n)); }
    bool Send(const std::string& command) override { return inner_.Send(command); }
    bool Close() override { return inner_.Close(); }
    std::string Describe() const override { return inner_.Describe(); }

  private:
    TestSetLink& inner_;
    std::optional<int> port_;
};

using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` or the time is up.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return HandleEventsUntil(done, limit);
}

// The plan the arguments name: by form number, else a form's name, else a plan's.
bool ResolvePlan(const RunArguments& args, int calId, int& formId, int& planId,
                 std::string& failure) {
    CDbConnection db;
    if (!ConnectToStation(db)) {
        failure = "The station database could not be opened.";
        return false;
    }
    // planId starts as --plan, with 0 as the default, and only a match by plan name replaces it
    // below.
    planId = args.planId;
    CDbRecordset rs;
    // Without its calibration set every reading would be corrected to nothing.
    if (db.OpenQuery(rs, "SELECT calid FROM calh WHERE calid = " + std::to_string(calId)) != 0 ||
        rs.IsEOF()) {
        failure = "There is no calibration set " + std::to_string(calId) + ".";
        return false;
    }
    // A form number from the command line is taken as is; only the MeterPlan query below checks
    // that it exists.
    if (args.formId) {
        formId = *args.formId;
    } else if (db.OpenQuery(rs, "SELECT formid FROM form WHERE name = \"" + SqlText(args.formName) +
                                    "\"") == 0 &&
               !rs.IsEOF()) {
        formId = static_cast<int>(rs.GetFieldValue(0).AsInteger());
    } else if (const auto plan = FindPlanByName(db, args.formName)) {
        formId = plan->formId;
        planId = plan->planId;
    } else {
        failure = "No form or plan is named \"" + args.formName + "\".";
        return false;
    }
    // The pair must name an existing meter plan, e.g. --form-id 4 without --plan needs MeterPlanID
    // 0 under form 4.
    if (db.OpenQuery(rs, "SELECT PlanName FROM MeterPlan WHERE formid = " + std::to_string(formId) +
                             " AND MeterPlanID = " + std::to_string(planId)) != 0 ||
        rs.IsEOF()) {
        failure =
            "Form " + std::to_string(formId) + " has no meter plan " + std::to_string(planId) + ".";
        return false;
    }
    return true;
}

// Maps each .log file in the folder to its size; errors go into error rather than being thrown, so
// a folder that cannot be read gives an empty map.
std::map<std::string, std::uintmax_t> LogSizes(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> sizes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".log") {
            sizes[entry.path().string()] = entry.file_size(error);
        }
    }
    return sizes;
}

}  // namespace

RunOutcome RunPlan(const RunArguments& args, CommandLineUi& ui, std::ostream& progress,
                   const std::atomic<bool>& stopRequested) {
    RunOutcome outcome;
    std::string name;
    int level = kNoUser;
    if (!args.user.empty()) {
        // The login dialog's own checks run on the given name and password, and its access level
        // becomes the screen's.
        CLoginDlg login(ui);
        login.OnInitDialog();
        login.userName = args.user;
        login.password = args.password;
        if (!login.OnOK()) {
            outcome.failure = "The user \"" + args.user + "\" could not log in.";
            return outcome;
        }
        name = login.loggedInName;
        level = login.accessLevel;
    }
    Profile profile;
    const int calId = args.calId.value_or(profile.GetProfileInt(keys::kSettings, keys::kCalID, 0));
    int formId = 0, planId = 0;
    if (!ResolvePlan(args, calId, formId, planId, outcome.failure)) {
        return outcome;
    }
    // The selection is the station's, as when the operator picks a plan.
    profile.WriteProfileInts(keys::kSettings,
                             {{keys::kFormID, formId}, {keys::kMeterPlanID, planId}});
    // CalID is written back only when --cal-id was given; otherwise the profile keeps its own
    // value.
    if (args.calId) {
        profile.WriteProfileInt(keys::kSettings, keys::kCalID, *args.calId);
    }

    NoAppCommands app;
    CMeterTestDlg screen(ui, app, name, level);
    // The gate's last handler needs the runtime, and the runtime needs the gate, so the handler
    // reaches the runtime through this pointer, which is set just after.
    QtScreenRuntime* runtimePointer = nullptr;
    // Comm characters and timers go straight to the screen; the fourth handler posts a Drain onto
    // the event loop so that queued gate events are handled there.
    EventGate gate{EventGate::Handlers{[&](unsigned char c) { screen.OnCommChar(c); },
                                       [&](int id) { screen.OnTimer(id); }, nullptr,
                                       [&] { runtimePointer->Post([&] { gate.Drain(); }); }}};
    QtScreenRuntime runtime(gate);
    runtimePointer = &runtime;
    CommPortLink port(gate, [&](std::function<void()> work) { runtime.Post(std::move(work)); });
    PortChoice link(port, args.port);
    SystemClock clock;
    screen.Attach(link, runtime, clock);
    gate.Click([&] { screen.OnInitDialog(); });

    // Each early return goes through end, so OnExit still runs on the screen before the failure is
    // reported.
    const auto end = [&](std::string failure) {
        gate.Click([&] { screen.OnExit(); });
        outcome.failure = std::move(failure);
        return outcome;
    };
    // A group is selected only if it differs from the screen's current one; the check below
    // confirms the screen ended up on the form and plan just written to the profile.
    if (!args.group.empty() && args.group != screen.controls.group) {
        gate.Click([&] { screen.OnGroupSelected(args.group); });
    }
    if (screen.FormId() != formId || screen.PlanId() != planId) {
        return end("Form " + std::to_string(formId) + ", plan " + std::to_string(planId) +
                   " could not be selected" +
                   (args.group.empty() ? "." : " in the group \"" + args.group + "\"."));
    }
    // Waits up to five seconds for TestSetModel to leave 99; a stop request also ends the wait but
    // still fails the run.
    if (!RunUntil([&] { return screen.TestSetModel() != 99 || stopRequested; },
                  std::chrono::seconds(5)) ||
        stopRequested) {
        return end(stopRequested ? "Stopped." : "No test set answered.");
    }
    progress << "Test set: " << screen.TestSetDescription() << std::endl;

    screen.controls.meterId = args.meterId;
    screen.controls.secondaryId = args.secondaryId;
    screen.controls.registerAsFound = args.registerReading.value_or("");
    screen.automaticSave = args.store ? 2 : 1;
    bool finished = false;
    // Runs when the plan's last subtest finishes; finished stays false if the run stops early, and
    // the checks after the run depend on that.
    screen.runFinished = [&] {
        finished = true;
        outcome.rows = screen.controls.rows;
        outcome.weightedAverage = screen.controls.weightedAvgs;
        outcome.flBalance = screen.controls.flBalance;
        outcome.pfBalance = screen.controls.pfBalance;
        outcome.statistics = screen.controls.stats;
        outcome.verdict = JudgeMeter(screen.controls.rows).text;  // the store clears the screen's
    };
    const auto logFolder = LogFolder(profile);
    // Log sizes before the run; at the end they are compared to list logs that were created or
    // grew.
    const auto logsBefore = LogSizes(logFolder);

    gate.Click([&] { screen.OnButton(Button::Start); });
    const auto& f = screen.Flags();
    // If Start set none of the run's phase flags, the run never began, and an unanswered question,
    // if there is one, is reported instead of a bare failure.
    if (!(f.warmup || f.sample || f.test || f.slew || f.testDone || f.done || f.done2)) {
        return end(ui.Unanswered().empty() ? "The run did not start."
                                           : "The run needs an answer to: " + ui.Unanswered());
    }
    int shownRow = -1;
    std::string shownState;
    // Pumps the loop for up to a day and prints a line each time the selected row or the state
    // word changes, e.g. "subtest 3 of 8: ..." with rows counted from 1.
    RunUntil(
        [&] {
            if (screen.controls.selected != shownRow || screen.StateWord() != shownState) {
                shownRow = screen.controls.selected;
                shownState = screen.StateWord();
                progress << "subtest " << shownRow + 1 << " of " << screen.controls.rows.size()
                         << ": " << shownState << std::endl;
            }
            // Start enabled again means the screen is idle; a stop request or a refused question
            // also ends the wait.
            return screen.controls.Enabled(Button::Start) || stopRequested ||
                   !ui.Unanswered().empty();
        },
        std::chrono::hours(24));
    // Start still disabled means the run is still going after a stop, a refusal or the time limit,
    // so it is stopped here.
    if (!screen.controls.Enabled(Button::Start)) {
        gate.Click([&] { screen.OnStop(); });  // the end command goes out, the outputs go off
    }
    // An unfinished run reports the screen as it stood, including the screen's own verdict rather
    // than JudgeMeter's.
    if (!finished) {
        outcome.rows = screen.controls.rows;
        outcome.weightedAverage = screen.controls.weightedAvgs;
        outcome.flBalance = screen.controls.flBalance;
        outcome.pfBalance = screen.controls.pfBalance;
        outcome.statistics = screen.controls.stats;
        outcome.verdict = screen.controls.verdict;
    }
    outcome.stored = args.store && finished && screen.ResultsStored();
    outcome.failedLogs = screen.FailedLogs();
    for (const auto& [path, size] : LogSizes(logFolder)) {
        const auto before = logsBefore.find(path);
        if (before == logsBefore.end() || before->second != size) {
            outcome.logs.push_back(path);
        }
    }
    gate.Click([&] { screen.OnExit(); });
    // Failures are checked in priority order: an unanswered question, a stop request, the screen's
    // stop reason, an early end, then a store that did not happen.
    if (!ui.Unanswered().empty()) {
        outcome.failure = "The run needs an answer to: " + ui.Unanswered();
    } else if (stopRequested) {
        outcome.failure = "Stopped.";
    } else if (!finished && !screen.StopReason().empty()) {
        outcome.failure = screen.StopReason();
    } else if (!finished) {
        outcome.failure = "The run ended before its last subtest.";
    } else if (args.store && !outcome.stored) {
        outcome.failure = "The results were not stored.";
    }
    if (!outcome.failure.empty()) {
        return outcome;
    }
    // Only a clean run gets here: status 3 if any log failed, else 1 if any row's pass/fail column
    // reads FAIL, else 0.
    bool failed = false;
    for (const auto& row : outcome.rows) {
        failed = failed || ParseRow(row)[ResultColumns::kPassFail] == "FAIL";
    }
    outcome.status = !outcome.failedLogs.empty() ? 3 : failed ? 1 : 0;
    return outcome;
}

}  // namespace tarvex
