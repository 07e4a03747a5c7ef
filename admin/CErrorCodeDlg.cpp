/*
 * Edits the ErrorCd table of failure codes. The drop-down is refilled from the table each time it
 * opens, and choosing a code fetches its description. Add and Delete each run one statement for
 * the code as typed.
 */
#include "admin/CErrorCodeDlg.h"

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {

void CErrorCodeDlg::OnInitDialog() {
    ConnectToStation(db_);  // a failure is told by the connection itself
}

// Called at each drop-down, so codes added or deleted meanwhile show up.
void CErrorCodeDlg::OnCodeDropDown() {
    codes.clear();
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT ErrorCode FROM ErrorCd") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            codes.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
}

void CErrorCodeDlg::OnCodeChosen() {
    // Cleared first, so a code without a row shows an empty description rather than the previous
    // one.
    description.clear();
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT Description FROM ErrorCd WHERE ErrorCode = \"" + SqlText(code) +
                              "\"") == 0 &&
        !rs.IsEOF()) {
        description = FieldText(rs.GetFieldValue(0));
    }
}

void CErrorCodeDlg::OnAdd() {
    // A blank or all-space code is ignored silently; any other code is stored exactly as typed,
    // untrimmed.
    if (Trim(code).empty()) {
        return;  // no code, nothing to add
    }
    ui_.Show(db_.Execute("INSERT INTO ErrorCd (ErrorCode, Description) VALUES (\"" + SqlText(code) +
                         "\",\"" + SqlText(description) + "\")") == 0
                 ? "Code Added"
                 : "Error INSERTING ErrorCd");
}

void CErrorCodeDlg::OnDelete() {
    if (Trim(code).empty()) {
        return;
    }
    // Only a failure is reported; deleting a code that has no row gives no message.
    if (db_.Execute("DELETE * FROM ErrorCd WHERE ErrorCode = \"" + SqlText(code) + "\"") != 0) {
        ui_.Show("Error DELETING ErrorCd");
    }
}

}  // namespace tarvex
