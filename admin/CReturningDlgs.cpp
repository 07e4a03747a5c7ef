/*
 * Runs the returning dialogs declared in AuxiliaryDialogs.h. ChooseFailureCode wraps
 * CFailureCodeDlg. ChooseStoredPlan first lets CSelectTestPlanDlg load the form names a meter has
 * stored results under, and opens the dialog only when there is at least one. Each function gives
 * its value only when the dialog closes through OK.
 */
#include "admin/CReturningDlgs.h"

#include <cstdlib>

#include "admin/AuxiliaryDialogs.h"
#include "admin/CFailureCodeDlg.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"

namespace tarvex {
namespace {

std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

}  // namespace

bool CSelectTestPlanDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return false;
    }
    CDbRecordset rs;
    // This query only checks that some stored result has this secondary ID, for any meter; the
    // next one finds the forms for this meter and secondary ID together.
    if (db_.OpenQuery(rs, "SELECT * FROM StoredResults WHERE SecondaryID = " + Q(secondaryId_)) !=
            0 ||
        rs.IsEOF()) {
        ui_.Show("The Secondary ID is not valid");
        return false;
    }
    names.clear();
    if (db_.OpenQuery(rs,
                      "SELECT DISTINCT(form.Name) FROM StoredResults, form WHERE "
                      "storedresults.testid = form.formid AND StoredResults.MeterID = " +
                          Q(meterId_) + " AND StoredResults.SecondaryID = " + Q(secondaryId_)) ==
        0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            names.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
    // Reached when the secondary ID is valid but this meter has no results under it.
    if (names.empty()) {
        ui_.Show("No record exists");
        return false;
    }
    return true;
}

bool CSelectTestPlanDlg::OnOK() {
    return !chosen.empty();
}

std::optional<std::string> ChooseFailureCode(Ui& ui) {
    CFailureCodeDlg dialog(ui);
    if (!ui.RunDialog(dialog)) {
        return std::nullopt;
    }
    // The code that CFailureCodeDlg::OnOK accepted.
    return dialog.chosenCode;
}

std::optional<std::string> ChooseStoredPlan(Ui& ui, const std::string& meterId,
                                            const std::string& secondaryId) {
    CSelectTestPlanDlg dialog(ui, meterId, secondaryId);
    // OnInitDialog runs first, so a missing connection or an empty list shows its message and
    // returns nothing without opening the dialog.
    if (!dialog.OnInitDialog() || !ui.RunDialog(dialog)) {
        return std::nullopt;
    }
    return dialog.chosen;
}

}  // namespace tarvex
