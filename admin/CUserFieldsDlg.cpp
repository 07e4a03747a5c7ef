/*
 * CUserFieldsDlg edits the ten user fields of a form, each a label and a value, kept in the
 * userfield row with that form's id. Row -99 holds the labels shared by every form. CZivediZizuDlg
 * stores three coded choices and four texts in the name columns of the row whose formid is meter_.
 * EnsureUserFieldRow creates a row before either dialog updates it.
 */
#include "admin/CUserFieldsDlg.h"

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

// Pads on the left with blanks: "42" at width 5 gives "   42". Longer text is left whole.
std::string PadLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The code of a list entry: the text before " - ".
std::string CodeOf(const std::string& entry) {
    // "7 - Seal broken" gives "7"; text without " - " is returned whole.
    const auto dash = entry.find(" - ");
    return dash == std::string::npos ? entry : entry.substr(0, dash);
}

}  // namespace

// True when the form's row exists or was just inserted with only its formid. On a failed insert
// the message is shown here and false returned; a failed lookup counts as no row.
bool EnsureUserFieldRow(CDbConnection& db, Ui& ui, long formId) {
    CDbRecordset rs;
    if (db.OpenQuery(rs, "SELECT * FROM userfield WHERE formid = " + std::to_string(formId)) == 0 &&
        !rs.IsEOF()) {
        return true;
    }
    if (db.Execute("INSERT INTO userfield (formid) VALUES (" + std::to_string(formId) + ")") != 0) {
        ui.Show("Error INSERTING User Fields");
        return false;
    }
    return true;
}

// Accepts the meter id only as a whole number from 0 to 2147483647, as judged by SqlWholeNumber.
// Anything else gives nothing.
std::optional<long> ZivediZizuMeterNumber(const std::string& meterId) {
    const auto number = SqlWholeNumber(meterId, 0, 2147483647LL);
    if (!number) {
        return std::nullopt;
    }
    return std::stol(*number);
}

void CUserFieldsDlg::OnInitDialog() {
    // Defaults "User 1", "User 2" and so on, kept wherever row -99 has an empty label.
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i] = "User " + std::to_string(i + 1);
    }
    if (!ConnectToStation(db_)) {
        return;
    }
    CDbRecordset rs;
    // Read as described; the bar-code settings play no part here.
    db_.OpenQuery(rs, "SELECT first, second, BarCodeSwap FROM Options");
    const std::string names =
        "user1name, user2name, user3name, user4name, user5name, user6name, user7name, user8name, "
        "user9name, user10name";
    const std::string vals =
        "user1val, user2val, user3val, user4val, user5val, user6val, user7val, user8val, "
        "user9val, user10val";
    if (db_.OpenQuery(rs, "SELECT " + names + " FROM userfield WHERE formid = -99") == 0 &&
        !rs.IsEOF()) {
        for (int i = 0; i < 10; ++i) {
            const auto label = FieldText(rs.GetFieldValue(i));
            if (!label.empty()) {
                labels[static_cast<size_t>(i)] = label;
            }
        }
    }
    // Values come only from this form's own row; if the form has none, values keep what they held.
    if (db_.OpenQuery(rs, "SELECT " + vals +
                              " FROM userfield WHERE formid = " + std::to_string(formId_)) == 0 &&
        !rs.IsEOF()) {
        for (int i = 0; i < 10; ++i) {
            values[static_cast<size_t>(i)] = FieldText(rs.GetFieldValue(i));
        }
    }
}

void CUserFieldsDlg::OnLabelClicked(int field) {
    // Field indices run from 0 to 9; others are ignored.
    if (field < 0 || field >= 10) {
        return;
    }
    // Cancelling AskText leaves the label unchanged.
    if (const auto label =
            ui_.AskText("Change Field Label", "Label", labels[static_cast<size_t>(field)])) {
        labels[static_cast<size_t>(field)] = *label;
    }
}

bool CUserFieldsDlg::WriteRow(int formId) {
    if (!EnsureUserFieldRow(db_, ui_, formId)) {
        return false;
    }
    std::string sql = "UPDATE userfield SET ";
    // Each val column ends with ", " because the name columns follow; only the last name omits it,
    // so the SET list has no trailing comma.
    for (int i = 0; i < 10; ++i) {
        sql += "user" + std::to_string(i + 1) + "val = " + Q(values[static_cast<size_t>(i)]) + ", ";
    }
    for (int i = 0; i < 10; ++i) {
        sql += "user" + std::to_string(i + 1) + "name = " + Q(labels[static_cast<size_t>(i)]) +
               (i < 9 ? ", " : "");
    }
    if (db_.Execute(sql + " WHERE formid = " + std::to_string(formId)) != 0) {
        ui_.Show("Error Updating User Fields");
        return false;
    }
    return true;
}

bool CUserFieldsDlg::OnOK() {
    // The form's own row is written before row -99, so the next form opened starts from these
    // labels. Failures are reported by WriteRow, and the dialog closes anyway.
    WriteRow(formId_);
    WriteRow(-99);  // the labels and last values every form starts from
    return true;
}

void CZivediZizuDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return;
    }
    // Three lists, one per entry of kinds, each filled from the dorvan rows whose primary1 is that
    // kind.
    const int kinds[3] = {150, 12, 124};
    CDbRecordset rs;
    for (int l = 0; l < 3; ++l) {
        auto& entries = lists[static_cast<size_t>(l)];
        entries.clear();
        if (db_.OpenQuery(rs, "SELECT primary2, description FROM dorvan WHERE primary1 = " +
                                  std::to_string(kinds[l])) == 0) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                // Entries are shown as "code - description", the form CodeOf splits again.
                entries.push_back(FieldText(rs.GetFieldValue(0)) + " - " +
                                  FieldText(rs.GetFieldValue(1)));
            }
        }
    }
    if (db_.OpenQuery(rs,
                      "SELECT user1name, user2name, user3name, user4name, user5name, "
                      "user6name, user7name FROM userfield WHERE formid = " +
                          std::to_string(meter_)) == 0 &&
        !rs.IsEOF()) {
        for (int l = 0; l < 3; ++l) {
            // The first three columns hold the chosen codes. Each is replaced by the list entry
            // with that code, and a code that no entry has stays shown bare.
            const auto code = FieldText(rs.GetFieldValue(l));
            chosen[static_cast<size_t>(l)] = code;
            // Shown again as the entry with that code.
            for (const auto& entry : lists[static_cast<size_t>(l)]) {
                if (!code.empty() && CodeOf(entry) == code) {
                    chosen[static_cast<size_t>(l)] = entry;
                }
            }
        }
        for (int t = 0; t < 4; ++t) {
            // user4name to user7name fill texts[0] to texts[3].
            texts[static_cast<size_t>(t)] = FieldText(rs.GetFieldValue(3 + t));
        }
    }
}

bool CZivediZizuDlg::OnOK() {
    // Length limits are checked in turn, and the first failure keeps the dialog open; the employee
    // number must also be given.
    if (texts[kWattsCreep].size() > 1) {
        ui_.Show("Watts Creep should be 1 digit");
        return false;
    }
    if (texts[kRefStdSerial].size() > 6) {
        ui_.Show("Ref Std Serial NO should be 6 digits");
        return false;
    }
    if (texts[kSecuritySeal].size() > 9) {
        ui_.Show("Security Seal No should be 9 digits");
        return false;
    }
    if (texts[kEmployeeNumber].empty() || texts[kEmployeeNumber].size() > 5) {
        ui_.Show("Please enter a valid employee number.");
        return false;
    }
    // A failed row insert has already shown its message, and the dialog still closes. The update
    // below left-pads the seal to 9 and the employee number to 5, so "42" is stored as "   42".
    if (!EnsureUserFieldRow(db_, ui_, meter_)) {
        return true;
    }
    // The lists keep the code only: it fits the narrow fields of the site's log.
    if (db_.Execute(
            "UPDATE userfield SET user1name = " + Q(CodeOf(chosen[0])) +
            ", user2name = " + Q(CodeOf(chosen[1])) + ", user3name = " + Q(CodeOf(chosen[2])) +
            ", user4name = " + Q(texts[kWattsCreep]) + ", user5name = " + Q(texts[kRefStdSerial]) +
            ", user6name = " + Q(PadLeft(texts[kSecuritySeal], 9)) +
            ", user7name = " + Q(PadLeft(texts[kEmployeeNumber], 5)) +
            " WHERE formid = " + std::to_string(meter_)) != 0) {
        ui_.Show("Error Updating User Fields");
    }
    return true;
}

}  // namespace tarvex
