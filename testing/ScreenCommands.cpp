// The menu and the buttons that open other dialogs: each checks its access rule
// first, passes what its dialog needs, and does its after-steps.
#include <cstdlib>

#include "admin/AccessLevel.h"
#include "admin/CAddUserDlg.h"
#include "admin/CErrorCodeDlg.h"
#include "admin/CMiscDlg.h"
#include "admin/COptionsDlg.h"
#include "admin/CUserFieldsDlg.h"
#include "calibration/CCalibrationRunDlg.h"
#include "plans/CFormMaintenanceDlg.h"
#include "plans/CGroupManagerDlg.h"
#include "plans/CMeterPlanDlg.h"
#include "plans/CMeterTestPlanDlg.h"
#include "plans/CNamePlateDlg.h"
#include "plans/CPassFailLimitsDlg.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"
#include "results/CErrorCurveDlg.h"
#include "results/CStoredResultsDlg.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {

void CMeterTestDlg::OnMenuCommand(MenuCommand command) {
    // Options has no refusal of its own: with nobody logged in it does nothing.
    if (command == MenuCommand::Options && accessLevel_ == kNoUser) {
        return;
    }
    for (const auto& item : MainMenu()) {
        if (item.command == command && !Allowed(item.access)) {
            return;
        }
    }
    switch (command) {
        case MenuCommand::Login:
            LogIn();
            break;
        case MenuCommand::AddUser: {
            CAddUserDlg dialog(ui_);
            ui_.RunDialog(dialog);
            break;
        }
        case MenuCommand::ManageUsers: {
            CManageUserDlg dialog(ui_);
            ui_.RunDialog(dialog);
            break;
        }
        case MenuCommand::Options:
            OnOptions();
            break;
        case MenuCommand::HelpTarvex:
            app_.ShowHelp();
            break;
        case MenuCommand::AboutTarvex:
            app_.ShowAbout();
            break;
        case MenuCommand::ResetTestset:
            OnResetTestset();
            break;
        case MenuCommand::CleanStoredResults:
            OnCleanStoredResults();
            break;
        case MenuCommand::DeadMeter:
            break;  // the logged-in check is all it does
        case MenuCommand::JogTestSet:
            JogTestSet();
            break;
        case MenuCommand::MeterTestPlan:
            OnMeterPlan();
            break;
        case MenuCommand::MeterNamePlate:
            OnNameplate();
            break;
        case MenuCommand::ErrorCurve:
            OnErrorCurve();
            break;
        case MenuCommand::NotesToOperator:
            OnNotes();
            break;
        case MenuCommand::TestLimits:
            OnTestLimits();
            break;
        case MenuCommand::UserFields:
            OnUser();
            break;
        case MenuCommand::StoredResults:
            OnStoredResults();
            break;
        default:
            RunDialogCommand(command);
            break;
    }
}

// The form and plan dialogs may have changed or removed the selected plan: the
// screen takes the selection the profile now names (the default plan when it is
// gone) and shows it again, unless a run is going on or nothing changed.
void CMeterTestDlg::AfterPlanMaintenance(const std::string& before) {
    if (RunInProgress() || PlanSnapshot() == before) {
        return;  // nothing the list shows has changed: its results stay
    }
    formId_ = profile_.GetProfileInt(keys::kSettings, keys::kFormID, formId_);
    planId_ = profile_.GetProfileInt(keys::kSettings, keys::kMeterPlanID, planId_);
    ShowPlanInfo();
    LoadSubtestList(0);
}

void CMeterTestDlg::RunDialogCommand(MenuCommand command) {
    switch (command) {
        case MenuCommand::NewTestPlan: {
            if (!MayDiscardResults()) {
                return;
            }
            const auto before = PlanSnapshot();
            CMeterPlanDlg dialog(ui_);
            ui_.RunDialog(dialog);
            AfterPlanMaintenance(before);
            return;
        }
        case MenuCommand::NewTestPlanGroup: {
            if (!MayDiscardResults()) {
                return;
            }
            const auto before = PlanSnapshot();
            CGroupManagerDlg dialog(ui_);
            ui_.RunDialog(dialog);
            AfterPlanMaintenance(before);
            return;
        }
        case MenuCommand::EditForm: {
            if (!MayDiscardResults()) {
                return;
            }
            const auto before = PlanSnapshot();
            CFormMaintenanceDlg dialog(ui_, [this] { app_.ShowHelp(); });
            ui_.RunDialog(dialog);
            AfterPlanMaintenance(before);
            return;
        }
        case MenuCommand::AddErrorCode: {
            CErrorCodeDlg dialog(ui_);
            ui_.RunDialog(dialog);
            return;
        }
        default:
            return;
    }
}

// A plan dialog may change the plan under the results: the operator decides
// about results not stored before it opens.
bool CMeterTestDlg::MayDiscardResults() {
    if (RunInProgress() || RecallPending() || !UnstoredResults()) {
        return true;
    }
    return Ask("The results on the screen are not stored. Discard them?");
}

// What the results list stands on: the selection the profile names, and that
// plan's rows of MeterPlan and testd.
std::string CMeterTestDlg::PlanSnapshot() {
    const std::string form =
        std::to_string(profile_.GetProfileInt(keys::kSettings, keys::kFormID, formId_));
    const std::string plan =
        std::to_string(profile_.GetProfileInt(keys::kSettings, keys::kMeterPlanID, planId_));
    std::string snapshot =
        form + "/" + plan + "/" + std::to_string(formId_) + "/" + std::to_string(planId_);
    for (const auto& sql :
         {"SELECT * FROM MeterPlan WHERE formid = " + form + " AND MeterPlanID = " + plan,
          "SELECT * FROM testd WHERE testid = " + form + " AND MeterPlanID = " + plan +
              " ORDER BY testdd",
          "SELECT * FROM form WHERE formid = " + form}) {
        CDbRecordset rs;
        if (db_.OpenQuery(rs, sql) != 0) {
            return {};  // unreadable: taken as changed
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            for (int i = 0; i < rs.GetFieldCount(); ++i) {
                snapshot += '\x1f' + FieldText(rs.GetFieldValue(i));
            }
            snapshot += '\x1e';
        }
    }
    return snapshot;
}

void CMeterTestDlg::RunBesideRun(DialogLogic& dialog) {
    if (runBeside) {
        runBeside([&] { ui_.RunDialog(dialog); });
    } else {
        ui_.RunDialog(dialog);
    }
}

void CMeterTestDlg::OnNameplate() {
    if (accessLevel_ == kNoUser) {
        Tell("Please log in");
        return;
    }
    ApplyPendingRecall();
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    // The dialog edits the plan the profile names: the one shown here.
    CNamePlateDlg dialog(ui_, controls.group == "RUD" && accessLevel_ == kOperator ? 1 : 2);
    RunBesideRun(dialog);
    ShowPlanInfo();
}

// The browser of stored tests; a meter picked there is recalled here, as B does.
void CMeterTestDlg::OnStoredResults() {
    CStoredResultsDlg dialog(ui_);
    if (!ui_.RunDialog(dialog) || dialog.openMeterId.empty()) {
        return;
    }
    if (RunInProgress()) {
        Tell("A run is going on: stop it before opening a stored meter.");
        return;
    }
    if (!MayDiscardResults()) {
        return;
    }
    controls.meterId = dialog.openMeterId;
    controls.secondaryId = dialog.openSecondaryId;
    OnRecall();
}

ErrorCurve CMeterTestDlg::ScreenErrorCurve() {
    return MakeErrorCurve(controls.rows, controls.percentError, ReadLimitSet(db_, formId_));
}

// Open at any time, the run going on underneath: the curve follows the list.
void CMeterTestDlg::OnErrorCurve() {
    const auto limits = ReadLimitSet(db_, formId_);
    CErrorCurveDlg dialog(
        [this, limits] { return MakeErrorCurve(controls.rows, controls.percentError, limits); });
    RunBesideRun(dialog);
}

void CMeterTestDlg::OnMisc() {
    if (accessLevel_ == kNoUser) {
        Tell("Please log in");
        return;
    }
    ApplyPendingRecall();
    // The codes are kept under the meter as the store finds it: the trimmed IDs.
    const std::string meterId = Trim(controls.meterId);
    if (meterId.empty()) {
        Tell("Meter ID Required");
        return;
    }
    const std::string secondaryId = Trim(controls.secondaryId);
    CMiscDlg dialog(ui_, meterId, secondaryId.empty() ? "0" : secondaryId);
    RunBesideRun(dialog);
}

void CMeterTestDlg::OnMeterPlan() {
    if (accessLevel_ == kNoUser) {
        Tell("Please log in");
        return;
    }
    ApplyPendingRecall();
    if (!MayDiscardResults()) {
        return;
    }
    const auto before = PlanSnapshot();
    CMeterTestPlanDlg dialog(ui_, accessLevel_, [this] { app_.ShowHelp(); });
    ui_.RunDialog(dialog);
    if (PlanSnapshot() == before) {
        return;  // only looked at, or nothing changed: the results stay
    }
    if (controls.group != "RUD type") {
        AfterPlanChange();
    } else {
        RudLookup(controls.plan);
    }
}

void CMeterTestDlg::OnUser() {
    if (accessLevel_ == kNoUser) {
        Tell("Please log in");
        return;
    }
    ApplyPendingRecall();
    if (IsZivediZizu()) {
        // The site's fields are kept by the meter: its ID must be a number.
        const auto meter = ZivediZizuMeterNumber(Trim(controls.meterId));
        if (!meter) {
            Tell("Meter ID Required");
            return;
        }
        CZivediZizuDlg dialog(ui_, *meter);
        RunBesideRun(dialog);
        return;
    }
    CUserFieldsDlg dialog(ui_, formId_, accessLevel_);
    RunBesideRun(dialog);
}

void CMeterTestDlg::OnNotes() {
    COperatorNotesDlg dialog(ui_);
    ui_.RunDialog(dialog);
}

void CMeterTestDlg::OnTestLimits() {
    CPassFailLimitsDlg dialog(ui_);
    ui_.RunDialog(dialog);
}

void CMeterTestDlg::OnOptions() {
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    COptionsDlg dialog(ui_);
    ui_.RunDialog(dialog);
    // The port and the line's timing may have changed.
    OpenTestSetPort();
    ReadOptions();
}

void CMeterTestDlg::OnCalibration() {
    if (accessLevel_ == kNoUser) {
        Tell("Please log in");
        return;
    }
    if (accessLevel_ < kSupervisor) {
        Tell("Supervisor Access Needed");
        return;
    }
    // The calibration run owns the port while it is open.
    CloseTestSetPort();
    {
        CCalibrationRunDlg dialog(ui_, calId_, accessLevel_);
        ui_.RunDialog(dialog);
    }
    OpenTestSetPort();
    // The run screen may have chosen another set.
    calId_ = profile_.GetProfileInt(keys::kSettings, keys::kCalID, calId_);
    controls.calibration = Text("SELECT title FROM calh WHERE calid = " + std::to_string(calId_));
}

}  // namespace tarvex
