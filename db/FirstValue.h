#pragma once

#include <string>
#include <vector>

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

// The first field of every row, by the field-to-text rule: the entries of a
// drop-down list filled from a query.
inline std::vector<std::string> ColumnTexts(CDbConnection& db, const std::string& sql) {
    std::vector<std::string> texts;
    CDbRecordset rs;
    if (db.OpenQuery(rs, sql) == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            texts.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
    return texts;
}

}  // namespace tarvex
