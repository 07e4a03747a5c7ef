/*
 * Lets the operator pick the failure code for a failed meter from ErrorCd. OnInitDialog loads
 * three parallel lists (code, description and shown label), all read by index. CodeOf maps what is
 * typed or picked back to a code, and OnCodeChosen looks up its description. OnOK accepts only a
 * code of the list and leaves it in chosenCode.
 */
#include "admin/CFailureCodeDlg.h"

#include <algorithm>

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {

void CFailureCodeDlg::OnInitDialog() {
    codes.clear();
    labels.clear();
    // The three lists are cleared together and pushed together, so index i names the same row in
    // each.
    descriptions_.clear();
    if (!ConnectToStation(db_)) {
        return;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT ErrorCode, Description FROM ErrorCd") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            codes.push_back(Trim(FieldText(rs.GetFieldValue(0))));
            descriptions_.push_back(Trim(FieldText(rs.GetFieldValue(1))));
            // With description "Registers slow", code "03" shows as "03 - Registers slow"; with an
            // empty description it shows just "03".
            labels.push_back(descriptions_.back().empty()
                                 ? codes.back()
                                 : codes.back() + " - " + descriptions_.back());
        }
    }
}

// The code of a list entry, or of the code typed.
std::string CFailureCodeDlg::CodeOf(const std::string& text) const {
    const std::string typed = Trim(text);
    for (size_t i = 0; i < labels.size(); ++i) {
        // A picked entry matches its label exactly, and a typed code matches by SameText. Text
        // matching neither is returned trimmed as typed, so OnOK can name it in its message.
        if (typed == labels[i] || SameText(typed, codes[i])) {
            return codes[i];
        }
    }
    return typed;
}

void CFailureCodeDlg::OnCodeChosen() {
    description.clear();
    CDbRecordset rs;
    // Skipped when there is no connection, which leaves the description empty.
    if (db_.IsOpen() &&
        db_.OpenQuery(rs, "SELECT Description FROM ErrorCd WHERE ErrorCode = \"" +
                              SqlText(CodeOf(code)) + "\"") == 0 &&
        !rs.IsEOF()) {
        description = FieldText(rs.GetFieldValue(0));
    }
}

bool CFailureCodeDlg::OnOK() {
    const std::string chosen = CodeOf(code);
    // A failed meter is stored with a code of the list, or not at all (Cancel).
    if (std::find(codes.begin(), codes.end(), chosen) == codes.end()) {
        ui_.Show(chosen.empty() ? "Choose the code of the meter's failure, or Cancel to store "
                                  "nothing."
                                : "\"" + chosen +
                                      "\" is not a failure code of the list: choose one, or "
                                      "Cancel to store nothing.");
        return false;
    }
    chosenCode = chosen;
    return true;
}

}  // namespace tarvex
