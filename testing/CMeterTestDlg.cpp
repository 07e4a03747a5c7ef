// The main screen: start-up, the operator and the helpers every part of it uses.
#include "testing/CMeterTestDlg.h"

#include <cctype>

#include "admin/AccessLevel.h"
#include "admin/CLoginDlg.h"
#include "db/FirstValue.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {

CMeterTestDlg::CMeterTestDlg(Ui& ui, AppCommands& app, std::string userName, int accessLevel)
    : ui_(ui), app_(app), userName_(std::move(userName)), accessLevel_(accessLevel) {
    sampleFactors_.fill(-1.0);
    controls.enabled.fill(true);
}

CMeterTestDlg::~CMeterTestDlg() = default;

void CMeterTestDlg::Attach(TestSetLink& link, ScreenTimers& timers, const Clock& clock) {
    link_ = &link;
    timers_ = &timers;
    clock_ = &clock;
}

void CMeterTestDlg::OnInitDialog() {
    // The window has no Close: only Exit ends the screen.
    marks.socketAcknowledged = true;
    formId_ = profile_.GetProfileInt(keys::kSettings, keys::kFormID, 1);
    planId_ = profile_.GetProfileInt(keys::kSettings, keys::kMeterPlanID, 1);
    calId_ = profile_.GetProfileInt(keys::kSettings, keys::kCalID, 0);
    startupCalId_ = calId_;
    ConnectToStation(db_);
    {
        // Log blocks an earlier store of this station could not write come first.
        PendingLogs left(db_);
        WriteLogs(left);
    }

    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    LoadGroupAndPercentError();
    // An operator may not work in the RUD type group: the default plan instead.
    if (accessLevel_ < kSupervisor && controls.group == "RUD type") {
        profile_.WriteProfileInt(keys::kSettings, keys::kFormID, 76);
        profile_.WriteProfileInt(keys::kSettings, keys::kMeterPlanID, 0);
        formId_ = profile_.GetProfileInt(keys::kSettings, keys::kFormID, 1);
        planId_ = profile_.GetProfileInt(keys::kSettings, keys::kMeterPlanID, 1);
        if (IsMultiunit()) {
            LoadMultiunitSettings();
        }
        LoadGroupAndPercentError();
    }

    OpenTestSetPort();
    ShowPlanInfo();
    LoadSubtestList(0);

    marks.voltsOn = false;
    flags_ = StateFlags{};
    model_ = 99;
    ShowCaption();
    marks.loopMode = marks.cycleMode = false;
    marks.voltsOnly = false;

    ReadOptions();
    ApplyAccess();
    // The greeting goes out a second time, as it always has.
    Send("0038;");
    Send("0014;");
}

// ---- The operator

bool CMeterTestDlg::Allowed(Access access) {
    if (access == Access::LoggedIn && accessLevel_ == kNoUser) {
        Tell("Please log in");
        return false;
    }
    if (access == Access::Supervisor && accessLevel_ < kSupervisor) {
        Tell("Supervisor Access Needed");
        return false;
    }
    return true;
}

void CMeterTestDlg::LogIn() {
    userName_.clear();
    CLoginDlg login(ui_);
    if (ui_.RunDialog(login)) {
        userName_ = Trim(login.loggedInName);
        accessLevel_ = login.accessLevel;
    } else {
        accessLevel_ = kNoUser;
    }
    ApplyAccess();
    if (accessLevel_ == kNoUser) {
        Tell("Not a valid user.  Please log in");
    }
}

void CMeterTestDlg::ApplyAccess() {
    const bool valid = accessLevel_ != kNoUser;
    EnableTestControls(valid);
    controls.Enabled(Button::Stop) = valid;
    controls.Enabled(Button::PercentError) = valid && accessLevel_ >= kSupervisor;
    controls.Enabled(Button::Exit) = true;
    const char* level = accessLevel_ == kOperator     ? "Operator"
                        : accessLevel_ == kSupervisor ? "Supervisor"
                        : accessLevel_ == kService    ? "Service"
                                                      : "not logged in";
    controls.operatorText = "Operator: " + userName_ + " (" + level + ")";
}

bool CMeterTestDlg::MenuEnabled(MenuCommand command) const {
    // The run greys these with the test controls.
    switch (command) {
        case MenuCommand::MeterTestPlan:
        case MenuCommand::MeterNamePlate:
        case MenuCommand::TestLimits:
        case MenuCommand::Options:
        case MenuCommand::JogTestSet:
        case MenuCommand::ResetTestset:
            return controls.Enabled(Button::Start);
        default:
            return true;
    }
}

bool CMeterTestDlg::ButtonEnabled(Button button) const {
    return controls.Enabled(button);
}

// ---- Helpers

void CMeterTestDlg::Send(const std::string& command) {
    if (link_ == nullptr) {
        return;
    }
    const std::string text = UpperCase(command);
    if (!link_->Send(text)) {
        return;
    }
    ++commandsSent_;
    conversation_.Sent(text);
    const std::string code = CommandCode(text);
    if (code == "21" || code == "22" || code == "23") {
        lastWatchFlags_.clear();  // counts of the run before never stand for this one's
    }
    // Every request is watched: an answer overdue is asked again.
    if (timers_ != nullptr && code != "38" && code != "14") {
        timers_->SetTimer(kWatchdogTimer, kAnswerMs);
    }
}

void CMeterTestDlg::Pause() {
    if (refreshView) {
        refreshView();
    }
    if (timers_ != nullptr) {
        timers_->Pause(queryTimeMs_);
    }
}

void CMeterTestDlg::Tell(const std::string& text) {
    if (refreshView) {
        refreshView();
    }
    ui_.Show(text);
}

bool CMeterTestDlg::Ask(const std::string& text) {
    if (refreshView) {
        refreshView();
    }
    return ui_.AskYesNo(text);
}

std::string CMeterTestDlg::Text(const std::string& sql, int field) {
    return FirstText(db_, sql, field);
}

bool CMeterTestDlg::IsMultiunit() {
    return Text("SELECT dorvancode FROM Options") == "multiunit";
}

bool CMeterTestDlg::IsZivediZizu() {
    return Text("SELECT dorvancode FROM Options") == "zivedizizu";
}

// A flag counts as off only when the row exists and says so.
bool CMeterTestDlg::OptionFlag(const char* column) {
    CDbRecordset rs;
    if (db_.OpenQuery(rs, std::string("SELECT ") + column + " FROM Options") != 0 || rs.IsEOF()) {
        return true;
    }
    return FieldText(rs.GetFieldValue(0)) == "TRUE";
}

}  // namespace tarvex
