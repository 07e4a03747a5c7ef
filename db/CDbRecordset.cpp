#include "CDbRecordset.h"

namespace tarvex {

void CDbRecordset::Close() {
    open_ = false;
    names_.clear();
    rows_.clear();
    current_ = 0;
}

const std::string& CDbRecordset::GetFieldName(int position) const {
    static const std::string none;
    return position >= 0 && position < GetFieldCount() ? names_[static_cast<size_t>(position)]
                                                       : none;
}

FieldValue CDbRecordset::GetFieldValue(int position) const {
    if (IsEOF() || position < 0 || position >= GetFieldCount()) {
        return {};
    }
    return rows_[current_][static_cast<size_t>(position)];
}

}  // namespace tarvex
