#include "CDbRecordset.h"

#include "db/CDbConnection.h"

namespace tarvex {

void CDbRecordset::Close() {
    EndStatement();
    if (connection_ != nullptr) {
        connection_->Forget(*this);
        connection_ = nullptr;
    }
    open_ = false;
    sql_.clear();
    names_.clear();
    rows_.clear();
    first_ = 0;
    current_ = 0;
}

void CDbRecordset::EndStatement() {
    if (statement_ != nullptr && connection_ != nullptr) {
        connection_->Release(sql_, std::move(statement_));  // ends its read of the database
    }
    statement_.reset();
}

void CDbRecordset::ReadRows(std::size_t count) {
    const int columns = static_cast<int>(names_.size());
    for (std::size_t n = 0; statement_ != nullptr && n < count; ++n) {
        DbError ignored;
        if (statement_->Next(ignored) != DbStatement::Step::Row) {
            // The end, or an error past the opening (none can reach the caller
            // now): either way there are no more rows.
            EndStatement();
            return;
        }
        auto& row = rows_.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            row.push_back(statement_->Field(c));
        }
    }
}

void CDbRecordset::MoveFirst() {
    if (first_ == 0) {
        current_ = 0;
        return;
    }
    // Rows before those held are gone: run the query again.
    if (statement_ == nullptr) {
        if (connection_ == nullptr) {
            return;
        }
        DbError error;
        if (connection_->Prepare(sql_, statement_, error) != 0) {
            rows_.clear();
            current_ = 0;
            return;
        }
    } else {
        statement_->Restart();
    }
    rows_.clear();
    first_ = 0;
    current_ = 0;
    ReadRows(kFirstRows);
}

void CDbRecordset::MoveNext() {
    if (current_ >= rows_.size()) {
        return;
    }
    ++current_;
    if (current_ < rows_.size() || statement_ == nullptr) {
        return;
    }
    // Past the rows held: keep only the next one, so a long query costs no memory.
    first_ += rows_.size();
    rows_.clear();
    current_ = 0;
    ReadRows(1);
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
