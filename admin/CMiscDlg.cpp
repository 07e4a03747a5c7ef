/*
 * Two dialogs that each keep one database row. CMiscDlg reads a meter's codes and comment from its
 * misc row, seeded with the station's last location and seal from Options. Its OnOK updates or
 * inserts that row and writes location and seal back to Options. COperatorNotesDlg reads the note
 * of the form named in the profile, creating its row on first opening, and its OnOK stores the
 * edited note.
 */
#include "admin/CMiscDlg.h"

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"

namespace tarvex {
namespace {

// Wraps SqlText's output in double quotes to make an SQL string literal.
std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

}  // namespace

void CMiscDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return;
    }
    CDbRecordset rs;
    // Read first, so a meter with no misc row starts from the previous meter's location and seal
    // codes.
    if (db_.OpenQuery(rs, "SELECT location, seal FROM Options") == 0 && !rs.IsEOF()) {
        fields[kLocation] = FieldText(rs.GetFieldValue(0));
        fields[kSeal] = FieldText(rs.GetFieldValue(1));
    }
    if (db_.OpenQuery(rs,
                      "SELECT batch, locationCode, sealCode, testTypeCode, troubleCode, "
                      "meterComment FROM misc WHERE meterid = " +
                          Q(meterId_) + " AND secondaryid = " + Q(secondaryId_)) == 0 &&
        !rs.IsEOF()) {
        hasRow_ = true;
        // The SELECT lists its columns in the order of the Field enum, so column i fills
        // fields[i]: column 1, locationCode, lands in fields[kLocation].
        for (int i = 0; i < 6; ++i) {
            fields[static_cast<size_t>(i)] = FieldText(rs.GetFieldValue(i));
        }
    }
}

bool CMiscDlg::OnOK() {
    const auto& f = fields;
    // hasRow_ picks UPDATE or INSERT. It is set after a successful insert, so a second OK updates
    // the row instead of inserting it again.
    if (hasRow_) {
        if (db_.Execute(
                "UPDATE misc SET batch = " + Q(f[kBatch]) + ", locationCode = " + Q(f[kLocation]) +
                ", sealCode = " + Q(f[kSeal]) + ", testTypeCode = " + Q(f[kTestType]) +
                ", troubleCode = " + Q(f[kTrouble]) + ", meterComment = " + Q(f[kComment]) +
                " WHERE meterid = " + Q(meterId_) + " AND secondaryid = " + Q(secondaryId_)) != 0) {
            ui_.Show("Error Updating Miscellaneous");
        }
    } else if (db_.Execute("INSERT INTO misc (meterid, secondaryid, batch, locationCode, sealCode, "
                           "testTypeCode, troubleCode, meterComment) VALUES (" +
                           Q(meterId_) + ", " + Q(secondaryId_) + ", " + Q(f[kBatch]) + ", " +
                           Q(f[kLocation]) + ", " + Q(f[kSeal]) + ", " + Q(f[kTestType]) + ", " +
                           Q(f[kTrouble]) + ", " + Q(f[kComment]) + ")") != 0) {
        ui_.Show("Error Adding Miscellaneous");
    } else {
        hasRow_ = true;
    }
    // Written whatever happened to the misc row, so the next meter is offered these codes.
    if (db_.Execute("UPDATE Options SET location = " + Q(f[kLocation]) +
                    ", seal = " + Q(f[kSeal])) != 0) {
        ui_.Show("Error Updating Options");
    }
    // Errors are only reported; the dialog always closes.
    return true;
}

void COperatorNotesDlg::OnInitDialog() {
    Profile profile;
    // Form and plan default to 1 when the profile has none.
    formId_ = profile.GetProfileInt(keys::kSettings, keys::kFormID, 1);
    planId_ = profile.GetProfileInt(keys::kSettings, keys::kMeterPlanID, 1);
    if (!ConnectToStation(db_)) {
        return;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT notes FROM opnotes WHERE formid = " + std::to_string(formId_)) ==
            0 &&
        !rs.IsEOF()) {
        notes = FieldText(rs.GetFieldValue(0));
        // An existing row is left as is; without one, notes keep their current text.
        return;
    }
    // The form's note row exists from the first opening.
    if (db_.Execute("INSERT INTO opnotes ( formid, MeterPlanID ) VALUES ( " +
                    std::to_string(formId_) + ", " + std::to_string(planId_) + " )") != 0) {
        ui_.Show("Error Updating Notes");
    }
}

bool COperatorNotesDlg::OnOK() {
    // Also rewrites MeterPlanID with the plan that was current when the dialog opened.
    if (db_.Execute("UPDATE opnotes SET notes = " + Q(notes) + ", MeterPlanID = " +
                    std::to_string(planId_) + " WHERE formid = " + std::to_string(formId_)) != 0) {
        ui_.Show("Error Updating Notes");
    }
    return true;
}

}  // namespace tarvex
