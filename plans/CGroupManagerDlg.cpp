/*
 * Lists, adds and deletes rows of the Groups table. OnAdd refuses an empty or existing name before
 * inserting. OnDelete refuses the two fixed groups, first by the typed name and then by the id
 * found for it. It then removes the group row and, through DeletePlanRows, every plan that was in
 * the group.
 */
#include "plans/CGroupManagerDlg.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "db/PlanRows.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Builds a quoted SQL text literal from the escaped text.
std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

}  // namespace

void CGroupManagerDlg::OnInitDialog() {
    ConnectToStation(db_);  // a failure is told by the connection itself
}

void CGroupManagerDlg::OnGroupDropDown() {
    groups.clear();
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT GroupName FROM Groups") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            groups.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
}

// The duplicate check asks the database for a row with exactly this name, and the result of the
// insert chooses which message is shown.
void CGroupManagerDlg::OnAdd() {
    if (groupName.empty()) {
        ui_.Show("Please Enter a Group");
        return;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT * FROM Groups WHERE GroupName = " + Q(groupName)) == 0 &&
        !rs.IsEOF()) {
        ui_.Show("Group Already Exists");
        return;
    }
    ui_.Show(db_.Execute("INSERT INTO Groups (GroupName) VALUES (" + Q(groupName) + ")") == 0
                 ? "Group Added"
                 : "Error Inserting Into Groups");
}

void CGroupManagerDlg::OnDelete() {
    // True, after its message, when the id or the typed name is one of the fixed groups. The first
    // call passes -1 so that only the names count; the second call catches a fixed group reached
    // by another name.
    const auto refuse = [&](long long id) {
        if (id == 1 || SameText(groupName, "Default")) {
            ui_.Show("Deleting the Default Group is not allowed.");
            return true;
        }
        if (id == 4 || SameText(groupName, "RUD type")) {
            ui_.Show("Deleting the RUD Type Group is not allowed.");
            return true;
        }
        return false;
    };
    if (refuse(-1)) {
        return;
    }
    CDbRecordset rs;
    // A name with no group row, or a failed query, ends the delete with no message.
    if (db_.OpenQuery(rs, "SELECT GroupID FROM Groups WHERE GroupName = " + Q(groupName)) != 0 ||
        rs.IsEOF()) {
        return;
    }
    const long long id = rs.GetFieldValue(0).AsInteger();
    if (refuse(id)) {
        return;
    }
    // The group's plans are collected before its row goes, because the plan rows are found by
    // GroupID.
    std::vector<std::pair<int, int>> plans;
    if (db_.OpenQuery(rs, "SELECT FormID, MeterPlanID FROM MeterPlan WHERE GroupID = " +
                              std::to_string(id)) == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            plans.emplace_back(static_cast<int>(rs.GetFieldValue(0).AsInteger()),
                               static_cast<int>(rs.GetFieldValue(1).AsInteger()));
        }
    }
    // A failed group delete shows a message, but the collected plans are still deleted.
    if (db_.Execute("DELETE * FROM Groups WHERE GroupID = " + std::to_string(id)) != 0) {
        ui_.Show("Error Deleting FROM GroupName");
    }
    // Every row of the group's plans goes, their flags per revolution included.
    for (const auto& [formId, planId] : plans) {
        DeletePlanRows(db_, formId, planId);
    }
}

}  // namespace tarvex
