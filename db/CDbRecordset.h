#pragma once

#include <string>
#include <vector>

#include "db/FieldValue.h"

namespace tarvex {

class CDbConnection;

// A read-only query result. Its rows are read whole when it is opened, so no lock
// on the database outlives the opening and other stations can write meanwhile.
class CDbRecordset {
  public:
    bool IsOpen() const { return open_; }
    void Close();

    void MoveFirst() { current_ = 0; }
    void MoveNext() {
        if (current_ < rows_.size()) {
            ++current_;
        }
    }
    bool IsEOF() const { return current_ >= rows_.size(); }
    // 0 when the query gave no rows, at least 1 otherwise.
    long GetRecordCount() const { return static_cast<long>(rows_.size()); }

    int GetFieldCount() const { return static_cast<int>(names_.size()); }
    const std::string& GetFieldName(int position) const;
    // The field at `position` (0 is the first column) of the current row; a null
    // value past the end of the row or of the rows.
    FieldValue GetFieldValue(int position) const;

  private:
    friend class CDbConnection;

    bool open_ = false;
    std::vector<std::string> names_;
    std::vector<std::vector<FieldValue>> rows_;
    std::size_t current_ = 0;
};

}  // namespace tarvex
