#include "admin/CFailureCodeDlg.h"

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {

void CFailureCodeDlg::OnInitDialog() {
    codes.clear();
    if (!ConnectToStation(db_)) {
        return;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT ErrorCode FROM ErrorCd") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            codes.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
}

void CFailureCodeDlg::OnCodeChosen() {
    description.clear();
    CDbRecordset rs;
    if (db_.IsOpen() &&
        db_.OpenQuery(rs, "SELECT Description FROM ErrorCd WHERE ErrorCode = \"" + SqlText(code) +
                              "\"") == 0 &&
        !rs.IsEOF()) {
        description = FieldText(rs.GetFieldValue(0));
    }
}

bool CFailureCodeDlg::OnOK() {
    chosenCode = Trim(code);
    return true;
}

}  // namespace tarvex
