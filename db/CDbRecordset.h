#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/FieldValue.h"
#include "db/engine/DbEngine.h"

namespace tarvex {

class CDbConnection;

// A read-only query result, read as the caller moves through it: opening reads
// the first rows, and a query whose rows fit there is over at once, holding no lock
// on the database. A longer one keeps its statement (and with it a read lock that
// keeps other stations from committing) until it reaches its end or is closed, so
// keep such a recordset no longer than the loop that reads it.
class CDbRecordset {
  public:
    CDbRecordset() = default;
    ~CDbRecordset() { Close(); }
    CDbRecordset(const CDbRecordset&) = delete;
    CDbRecordset& operator=(const CDbRecordset&) = delete;

    bool IsOpen() const { return open_; }
    void Close();

    // Back to the first row; a query already read past its first rows runs again.
    void MoveFirst();
    void MoveNext();
    bool IsEOF() const { return current_ >= rows_.size(); }
    // 0 when the query gave no rows, at least 1 otherwise (the rows read so far,
    // not the total).
    long GetRecordCount() const { return static_cast<long>(first_ + rows_.size()); }

    int GetFieldCount() const { return static_cast<int>(names_.size()); }
    const std::string& GetFieldName(int position) const;
    // The field at `position` (0 is the first column) of the current row; a null
    // value past the end of the row or of the rows.
    FieldValue GetFieldValue(int position) const;

  private:
    friend class CDbConnection;

    // How many rows opening reads: most queries end within them.
    static constexpr std::size_t kFirstRows = 64;

    // Reads up to `count` rows after those held, from the statement; ends the
    // statement when the query is over.
    void ReadRows(std::size_t count);
    void EndStatement();

    bool open_ = false;
    CDbConnection* connection_ = nullptr;
    std::string sql_;
    std::unique_ptr<DbStatement> statement_;  // null once every row is read
    std::vector<std::string> names_;
    std::vector<std::vector<FieldValue>> rows_;  // rows first_ .. first_ + size - 1
    std::size_t first_ = 0;
    std::size_t current_ = 0;  // index into rows_
};

}  // namespace tarvex
