#pragma once

#include <string>

#include "db/CDbConnection.h"
#include "db/FieldValue.h"

namespace tarvex {

// The first field of the query's first row; a null value when the query fails
// (its message has been shown) or gives no row.
inline FieldValue FirstValue(CDbConnection& db, const std::string& sql, int field = 0) {
    CDbRecordset rs;
    if (db.OpenQuery(rs, sql) != 0 || rs.IsEOF()) {
        return {};
    }
    return rs.GetFieldValue(field);
}

// The same field by the field-to-text rule ("" when there is none).
inline std::string FirstText(CDbConnection& db, const std::string& sql, int field = 0) {
    return FieldText(FirstValue(db, sql, field));
}

}  // namespace tarvex
