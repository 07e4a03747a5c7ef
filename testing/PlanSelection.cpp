// The main screen's selections: group, plan (form), calibration set, the plan's
// information, and a meter identified by its bar code.
#include <algorithm>
#include <cstdlib>

#include "admin/CMiscDlg.h"
#include "db/FirstValue.h"
#include "db/PlanByName.h"
#include "db/SqlText.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {
namespace {

// K(h) is kept as text: a number shows with five decimals (two when tiny), and
// text that is no number shows as it is.
std::string KhText(const std::string& stored) {
    const std::string trimmed = Trim(stored);
    char* end = nullptr;
    const double kh = std::strtod(trimmed.c_str(), &end);
    // Only text that is wholly a number is reformatted. "7.2" becomes "7.20000", while "7.2x" and
    // "abc" come back only trimmed.
    if (trimmed.empty() || end == trimmed.c_str() || *end != '\0') {
        return trimmed;
    }
    char text[64];
    // Width 10 pads on the left, and the Trim takes the padding off. Zero and negative values take
    // two decimals, so "0" shows as "0.00".
    std::snprintf(text, sizeof text, kh > 0.000001 ? "%10.5f" : "%10.2f", kh);
    return Trim(text);
}

}  // namespace

void CMeterTestDlg::ReadOptions() {
    const auto speed = Text("SELECT speed FROM Options");
    // An empty speed gives 86400. Text that is not a number gives 0 through atol.
    speed_ = speed.empty() ? 86400 : std::atol(speed.c_str());
    // A missing query time reads as 0 through atoi, and a negative one is raised to 0 below.
    queryTimeMs_ = std::atoi(Text("SELECT querytime FROM options").c_str());
    if (queryTimeMs_ < 0) {
        queryTimeMs_ = 0;
    }
}

// The stored combo group comes first, then the group of the current form and plan replaces it when
// that join finds a row. The list holds all groups in GroupID order. Percent error is on only for
// the exact text "TRUE".
void CMeterTestDlg::LoadGroupAndPercentError() {
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT combogroup, percenterror FROM Options") == 0 && !rs.IsEOF()) {
        controls.group = FieldText(rs.GetFieldValue(0));
        controls.percentError = FieldText(rs.GetFieldValue(1)) == "TRUE";
    }
    const auto group =
        Text("SELECT GroupName FROM MeterPlan, Groups WHERE FormID = " + std::to_string(formId_) +
             " AND MeterPlanID = " + std::to_string(planId_) +
             " AND Groups.GroupID = MeterPlan.GroupID");
    if (!group.empty()) {
        controls.group = group;
    }
    controls.groups.clear();
    CDbRecordset groups;
    if (db_.OpenQuery(groups, "SELECT GroupName FROM Groups ORDER BY GroupID") == 0) {
        for (; !groups.IsEOF(); groups.MoveNext()) {
            controls.groups.push_back(FieldText(groups.GetFieldValue(0)));
        }
    }
}

void CMeterTestDlg::ShowCaption() {
    // Model 99 shows the no-test-set text instead of the description. The " - group" part is added
    // only when a group is set.
    controls.caption = "Norvik - " +
                       (model_ == 99 ? std::string("No Testset Detected") : testSetDescription_) +
                       (controls.group.empty() ? "" : " - " + controls.group);
}

// The calibration set's stored plan and form replace the current ones before the dwell and warmup
// lookup. That lookup then uses them. When either query finds no row, the values it would set keep
// their earlier contents.
void CMeterTestDlg::LoadMultiunitSettings() {
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT meterplanid, formid FROM calh WHERE calid = " +
                              std::to_string(calId_)) == 0 &&
        !rs.IsEOF()) {
        planId_ = static_cast<int>(rs.GetFieldValue(0).AsInteger());
        formId_ = static_cast<int>(rs.GetFieldValue(1).AsInteger());
    }
    if (db_.OpenQuery(rs, "SELECT dwell, warmup FROM multiunit WHERE MeterPlanID = " +
                              std::to_string(planId_) + " AND calid = " + std::to_string(calId_) +
                              " AND formid = " + std::to_string(formId_)) == 0 &&
        !rs.IsEOF()) {
        marks.dwellSeconds = static_cast<int>(rs.GetFieldValue(0).AsInteger());
        marks.warmupSeconds = static_cast<int>(rs.GetFieldValue(1).AsInteger());
    }
}

void CMeterTestDlg::ShowPlanInfo() {
    // The multiunit ids have to be loaded before the plan query below is built.
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    // The lambda reads formId_ and planId_ each time it is called, so the second query uses the
    // fallback ids set below.
    const auto query = [&] {
        return "SELECT Description, PlanName, MeterPlan.mtrh, MeterPlan.amps, MeterPlan.volts, "
               "GroupName FROM form, MeterPlan, Groups WHERE form.formid = " +
               std::to_string(formId_) + " AND MeterPlanID = " + std::to_string(planId_) +
               " AND Groups.GroupID = MeterPlan.GroupID AND form.formid = MeterPlan.formid";
    };
    CDbRecordset rs;
    // The result code is not checked. Only whether a row came back decides the fallback.
    db_.OpenQuery(rs, query());
    if (rs.IsEOF()) {
        // A selection without its plan falls back to the default plan of form 76;
        // the query runs once more, and without a row the fields stay empty.
        formId_ = 76;
        planId_ = 0;
        profile_.WriteProfileInt(keys::kSettings, keys::kFormID, formId_);
        profile_.WriteProfileInt(keys::kSettings, keys::kMeterPlanID, planId_);
        db_.OpenQuery(rs, query());
    }
    if (!rs.IsEOF()) {
        controls.plan = FieldText(rs.GetFieldValue(1));
        controls.kh = KhText(FieldText(rs.GetFieldValue(2)));
        controls.amps = Trim(FieldText(rs.GetFieldValue(3)));
        controls.volts = Trim(FieldText(rs.GetFieldValue(4)));
        controls.group = FieldText(rs.GetFieldValue(5));
    }
    // The wiring is read after any fallback, so it belongs to the form actually shown.
    formWiring_ = Trim(Text("SELECT c FROM form WHERE formid = " + std::to_string(formId_)));
    ShowCaption();
    controls.calibration = Text("SELECT title FROM calh WHERE calid = " + std::to_string(calId_));
    OnCalibrationDropDown();
}

void CMeterTestDlg::SaveCalibrationPlan() {
    // A non-zero result from Execute means failure. The run is stopped before the message is
    // shown.
    if (db_.Execute("UPDATE calh SET meterplanid = " + std::to_string(planId_) + ", formid = " +
                    std::to_string(formId_) + " WHERE calid = " + std::to_string(calId_)) != 0) {
        StopOnFailure();
        Tell("Error Updating calh");
    }
}

// The new plan shows with its subtests, the first one selected.
void CMeterTestDlg::AfterPlanChange() {
    ShowPlanInfo();
    LoadSubtestList(0);
}

void CMeterTestDlg::SelectPlan(int formId, int planId) {
    formId_ = formId;
    planId_ = planId;
    // The selection is written to the profile and to the calibration set before the screen is
    // refreshed. That way a restart or a calibration change finds the same plan.
    profile_.WriteProfileInts(keys::kSettings,
                              {{keys::kFormID, formId_}, {keys::kMeterPlanID, planId_}});
    SaveCalibrationPlan();
    times_.Clear();  // another plan: a new meter
    controls.verdict.clear();
    AfterPlanChange();
}

void CMeterTestDlg::OnGroupSelected(const std::string& group) {
    controls.group = group;
    // Percent error is saved with its current value, because both options share one UPDATE. The
    // group text passes through SqlText before it goes into the quoted literal.
    if (db_.Execute("UPDATE Options SET combogroup = \"" + SqlText(group) +
                    "\", percenterror = \"" + (controls.percentError ? "TRUE" : "FALSE") + "\"") !=
        0) {
        Tell("Error Updating Options");
    }
    ShowCaption();
    // Both group names clear the plan list here. The drop-down itself lists test codes only for
    // "RUD".
    if (group == "RUD" || group == "RUD type") {
        controls.plans.clear();
        return;  // a test code is typed or scanned
    }
    // The group's first plan comes up, unless the plan shown is one of its own.
    OnFormDropDown();
    // When the group has no plans, the shown plan is left as it is.
    if (!controls.plans.empty() && std::find(controls.plans.begin(), controls.plans.end(),
                                             controls.plan) == controls.plans.end()) {
        OnFormSelected(controls.plans.front());
    }
}

void CMeterTestDlg::OnFormDropDown() {
    controls.plans.clear();
    CDbRecordset rs;
    // For "RUD" the list holds test codes; for any other group it holds that group's plan names.
    // When the query fails, the list stays empty.
    const int result =
        controls.group == "RUD"
            ? db_.OpenQuery(rs, "SELECT TestCode FROM RUD")
            : db_.OpenQuery(rs,
                            "SELECT PlanName FROM MeterPlan, Groups WHERE MeterPlan.GroupID = "
                            "Groups.GroupID AND Groups.GroupName = \"" +
                                SqlText(controls.group) + "\"");
    if (result == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            controls.plans.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
    marks.socketAcknowledged = false;
}

void CMeterTestDlg::OnFormCloseUp() {
    controls.registerAsFound.clear();
    controls.registerAsLeft.clear();
}

void CMeterTestDlg::OnFormSelected(const std::string& plan) {
    // In the two RUD groups the text is a test code and goes to RudLookup instead of a plan-name
    // query.
    if (controls.group == "RUD" || controls.group == "RUD type") {
        RudLookup(plan);
        return;
    }
    CDbRecordset rs;
    // If several plans share a name, the first row returned is taken. When there is no row,
    // nothing changes.
    if (db_.OpenQuery(rs, "SELECT formid, MeterPlanID FROM MeterPlan WHERE PlanName = \"" +
                              SqlText(plan) + "\"") != 0 ||
        rs.IsEOF()) {
        return;
    }
    SelectPlan(static_cast<int>(rs.GetFieldValue(0).AsInteger()),
               static_cast<int>(rs.GetFieldValue(1).AsInteger()));
    // Operator notes come up for the new plan before the meter fields are cleared for the next
    // meter.
    ShowOperatorNotes();
    ClearMeterFields();
}

void CMeterTestDlg::ShowOperatorNotes() {
    CDbRecordset rs;
    // SELECT * makes the third column of Opnotes the note text. The dialog opens only when that
    // text is not blank.
    if (db_.OpenQuery(rs, "SELECT * FROM Opnotes WHERE formid = " + std::to_string(formId_) +
                              " AND MeterPlanID = " + std::to_string(planId_)) != 0 ||
        rs.IsEOF() || Trim(FieldText(rs.GetFieldValue(2))).empty()) {
        return;
    }
    COperatorNotesDlg dialog(ui_);
    ui_.RunDialog(dialog);
}

void CMeterTestDlg::OnFormEnter(const std::string& typed) {
    if (controls.group == "RUD" || controls.group == "RUD type") {
        RudLookup(typed);
    }
}

void CMeterTestDlg::OnFormFocusLost(const std::string& typed) {
    // Losing focus looks up only in "RUD", while Enter also works in "RUD type".
    if (controls.group == "RUD") {
        RudLookup(typed);
    }
}

// A typed or scanned test code names its plan.
void CMeterTestDlg::RudLookup(const std::string& code) {
    SelectPlanByName(Trim(code));
}

void CMeterTestDlg::SelectPlanByName(const std::string& name) {
    // A blank name returns with no message, whereas an unknown name is reported.
    if (Trim(name).empty()) {
        return;
    }
    const auto plan = FindPlanByName(db_, name);
    if (!plan) {
        Tell("Request Form does not Exist in Database");
        return;
    }
    SelectPlan(plan->formId, plan->planId);
}

void CMeterTestDlg::OnCalibrationDropDown() {
    controls.calibrations = ColumnTexts(db_, "SELECT title FROM calh");
}

void CMeterTestDlg::OnCalibrationSelected(const std::string& title) {
    CDbRecordset rs;
    // An unknown title changes nothing.
    if (db_.OpenQuery(rs, "SELECT calid FROM calh WHERE title = \"" + SqlText(title) + "\"") != 0 ||
        rs.IsEOF()) {
        return;
    }
    calId_ = static_cast<int>(rs.GetFieldValue(0).AsInteger());
    // calId_ is set before the port reopens, because ChooseTestSetPort chooses the port by calId_.
    profile_.WriteProfileInt(keys::kSettings, keys::kCalID, calId_);
    controls.calibration = title;
    // The set may name another port: the link opens again on it.
    OpenTestSetPort();
}

void CMeterTestDlg::ClearMeterFields() {
    norvik::Reset();  // its text is not sent here
    controls.meterId.clear();
    controls.secondaryId.clear();
    controls.furtherId.clear();
    controls.registerAsFound.clear();
    controls.registerAsLeft.clear();
}

bool CMeterTestDlg::ApplyBarCode(const std::string& code) {
    if (RunInProgress()) {
        Tell("Please stop your current test first");
        return false;
    }
    CDbRecordset rs;
    // A failed Options read returns false without marking the code as too short, so the caller
    // shows no message.
    if (db_.OpenQuery(rs, "SELECT first, second, BarCodeSwap FROM Options") != 0 || rs.IsEOF()) {
        return false;
    }
    const auto first = static_cast<int>(rs.GetFieldValue(0).AsInteger());
    // A negative second length counts as 0.
    const auto second = static_cast<int>(std::max<long long>(rs.GetFieldValue(1).AsInteger(), 0));
    const bool swap = FieldText(rs.GetFieldValue(2)) == "TRUE";
    const auto length = static_cast<int>(code.size());
    // When first is 0 or more, characters 0 and 1 are the plan code, character 2 is skipped, then
    // come first characters of primary ID and second characters of secondary ID. For example,
    // first 6 and second 4 need 13 characters: the primary is code[3..9) and the secondary is
    // code[9..13).
    if (first >= 0) {
        if (length < first + second + 3) {
            // A code that is too short leaves every field unchanged.
            barcodeTooShort_ = true;
            return false;
        }
        std::string primary = code.substr(3, static_cast<size_t>(first));
        std::string secondary =
            code.substr(static_cast<size_t>(3 + first), static_cast<size_t>(second));
        if (swap) {
            std::swap(primary, secondary);
        }
        controls.meterId = primary;
        controls.secondaryId = secondary;
        controls.furtherId.clear();
    } else {
        const int n = -first;
        if (length < n + second + 2) {
            barcodeTooShort_ = true;
            return false;
        }
        controls.furtherId = code.substr(2, static_cast<size_t>(n));
        controls.meterId = code.substr(static_cast<size_t>(2 + n), static_cast<size_t>(second));
    }
    // The group becomes "RUD" and the plan becomes the two-character code, which the caller then
    // looks up by name.
    controls.group = "RUD";
    controls.plan = code.substr(0, 2);
    return true;
}

}  // namespace tarvex
