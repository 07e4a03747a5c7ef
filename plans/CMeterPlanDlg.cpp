/*
 * Makes a further plan of a form as a copy of its default plan (MeterPlanID 0) under a new name
 * and group. The copy covers the MeterPlan row, the plan-level rows and each testd subtest.
 * OnFormChosen and OnGroupChosen turn the picked names into the formId_ and groupId_ that OnCreate
 * needs, so they must come before it. The drop-downs leave out group 4. OnDelete removes a plan
 * other than a default one, and OnCreateRud regenerates the RUD type plans.
 */
#include "plans/CMeterPlanDlg.h"

#include "db/FirstValue.h"
#include "db/PlanRows.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

// Copied unchanged from the default plan's subtests. testid, MeterPlanID and testdd are named
// separately, so that the copy can take the new plan number.
const char* const kSubtestColumns =
    "testType, energyUnit, meterElement, load, revs, rotation, phaseRotation, phaseAVoltsAngle, "
    "phaseBVoltsAngle, phaseCVoltsAngle, phaseAAbsoluteVolts, phaseBAbsoluteVolts, "
    "phaseCAbsoluteVolts, phaseAAmpsAngle, phaseBAmpsAngle, phaseCAmpsAngle, phaseAAbsoluteAmps, "
    "phaseBAbsoluteAmps, phaseCAbsoluteAmps";

}  // namespace

void CMeterPlanDlg::OnInitDialog() {
    ConnectToStation(db_);  // a failure is told by the connection itself
}

// Plans and groups of group 4 are not offered here.
void CMeterPlanDlg::OnPlanDropDown() {
    plans = ColumnTexts(db_, "SELECT PlanName FROM MeterPlan WHERE GroupID <> 4");
}

void CMeterPlanDlg::OnFormDropDown() {
    forms = ColumnTexts(db_, "SELECT Name FROM form");
}

void CMeterPlanDlg::OnGroupDropDown() {
    groups = ColumnTexts(db_, "SELECT GroupName FROM Groups WHERE GroupID <> 4");
}

// A name with no form row leaves formId_ at the form picked before, or -1.
void CMeterPlanDlg::OnFormChosen(const std::string& form) {
    formName = form;
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT formid FROM form WHERE name = " + Q(form)) == 0 && !rs.IsEOF()) {
        formId_ = static_cast<int>(rs.GetFieldValue(0).AsInteger());
    }
}

void CMeterPlanDlg::OnGroupChosen(const std::string& group) {
    groupName = group;
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT GroupID FROM Groups WHERE GroupName = " + Q(group)) == 0 &&
        !rs.IsEOF()) {
        groupId_ = rs.GetFieldValue(0).AsInteger();
    }
}

// The checks run in this order: a name, a name no plan has, a group, a form, and a group id that
// was found. Only the first failure is reported.
bool CMeterPlanDlg::OnCreate() {
    if (planName.empty()) {
        ui_.Show("Please Select a Meter Plan Name");
        return false;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT * FROM MeterPlan WHERE PlanName = " + Q(planName)) == 0 &&
        !rs.IsEOF()) {
        ui_.Show("A Meter Plan of this name Already Exists");
        return false;
    }
    if (groupName.empty()) {
        ui_.Show("Please Select a Group Name");
        return false;
    }
    if (formId_ < 0) {
        ui_.Show("Please Select a Form");
        return false;
    }
    if (groupId_ < 0) {
        ui_.Show("Please Select a Valid Group");
        return false;
    }
    const std::string form = std::to_string(formId_);
    if (db_.OpenQuery(rs,
                      "SELECT amps, volts, mtrh, manufacturer, TypeModel, Class, Dials, rr, "
                      "kr, pkh FROM MeterPlan WHERE formid = " +
                          form + " AND MeterPlanID = 0") != 0 ||
        rs.IsEOF()) {
        ui_.Show("Missing Meter Plan For This Form");
        return false;
    }
    std::string copied;
    // Copies the default plan's ten columns in the INSERT's order. Amps and volts are formatted as
    // numbers, the others are written as quoted texts, and NULL stays NULL. The result starts ",
    // <amps>, <volts>, "<mtrh>"" and follows the plan name in the VALUES list.
    for (int i = 0; i < 10; ++i) {
        const auto value = rs.GetFieldValue(i);
        // Amps and volts as numbers, the rest as the texts they are.
        copied += ", " + (i < 2 ? (value.IsNull() ? std::string("NULL")
                                                  : FormatNumber("%lf", value.AsDouble()))
                                : (value.IsNull() ? std::string("NULL") : Q(FieldText(value))));
    }
    const int planId = NextPlanNumber(db_, formId_);
    const std::string plan = std::to_string(planId);
    if (db_.Execute("INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName, amps, volts, "
                    "mtrh, Manufacturer, TypeModel, Class, Dials, rr, kr, pkh) VALUES (" +
                    form + ", " + plan + "," + std::to_string(groupId_) + "," + Q(planName) +
                    copied + ")") != 0) {
        ui_.Show("Error Inserting Into MeterPlan");
        return false;  // no rows for a plan that does not exist
    }
    CopyPlanLevelRows(db_, formId_, planId);
    // Default subtests are copied one at a time in testdd order. testdd is put into the SQL as
    // read, and a failed copy shows a message while the rest continue.
    for (const auto& testdd : ColumnTexts(db_, "SELECT testdd FROM testd WHERE testid = " + form +
                                                   " AND MeterPlanID = 0 ORDER BY testdd")) {
        if (db_.Execute(std::string("INSERT INTO testd (testid, MeterPlanID, testdd, ") +
                        kSubtestColumns + ") SELECT testid, " + plan + ", testdd, " +
                        kSubtestColumns + " FROM testd WHERE testid = " + form +
                        " AND MeterPlanID = 0 AND testdd = " + testdd) != 0) {
            ui_.Show("Error Inserting Into testd");
        }
    }
    // The group must be picked again for the next plan, while the form stays chosen.
    groupId_ = -1;
    return true;
}

// Deletes only the first matching plan. A plan outside group 4 sorts before a group 4 plan of the
// same name, then the rows sort by formid and plan number.
void CMeterPlanDlg::OnDelete() {
    CDbRecordset rs;
    // A user's plan before an RUD type plan of the same name.
    if (db_.OpenQuery(rs, "SELECT formid, GroupID, MeterPlanID FROM MeterPlan WHERE PlanName = " +
                              Q(planName) + " ORDER BY GroupID = 4, formid, MeterPlanID") != 0 ||
        rs.IsEOF()) {
        return;
    }
    const int formId = static_cast<int>(rs.GetFieldValue(0).AsInteger());
    const int planId = static_cast<int>(rs.GetFieldValue(2).AsInteger());
    if (planId == 0) {
        // A form without its default plan could never get a plan again.
        ui_.Show("Deleting the Default Meter Plan is not allowed.");
        return;
    }
    DeletePlanRows(db_, formId, planId);
    planName.clear();
}

// The busy callback brackets the generation. Its result messages are shown after the finish
// notice, one at a time.
void CMeterPlanDlg::OnCreateRud() {
    if (!ui_.AskYesNo("This will recreate the RUD type plans.  Continue?")) {
        return;
    }
    ui_.Show("This Process may take a few minutes Please be let it complete.");
    busy(true);
    const auto result = GenerateRudPlans(db_);
    busy(false);
    ui_.Show("RUD Type Creation Finished");
    for (const auto& message : RudGenerationMessages(result)) {
        ui_.Show(message);
    }
}

}  // namespace tarvex
