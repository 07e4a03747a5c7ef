#include "CDbConnection.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "db/JetDialect.h"
#include "db/StatementRunner.h"
#include "platform/OperatorMessage.h"

namespace tarvex {
namespace {

std::atomic<int> lockTimeoutMs{static_cast<int>(CDbConnection::kDefaultLockTimeout.count())};

// A statement text that is over once these are passed.
bool OnlyEndOfStatement(const char* tail) {
    for (; *tail != '\0'; ++tail) {
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n') {
            return false;
        }
    }
    return true;
}

}  // namespace

FieldValue CDbConnection::ReadField(sqlite3_stmt* statement, int column) {
    FieldValue value;
    const int storage = sqlite3_column_type(statement, column);
    if (storage == SQLITE_NULL) {
        return value;
    }
    const auto number = [&] { return sqlite3_column_double(statement, column); };
    const auto whole = [&] {
        return storage == SQLITE_INTEGER ? sqlite3_column_int64(statement, column)
                                         : static_cast<long long>(std::nearbyint(number()));
    };
    const auto text = [&] {
        const auto* bytes = sqlite3_column_text(statement, column);
        return std::string(reinterpret_cast<const char*>(bytes),
                           static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    };
    switch (ColumnKindOf(sqlite3_column_decltype(statement, column))) {
        case ColumnKind::Counter:
        case ColumnKind::Long:
            value.type = FieldType::Long;
            value.integer = whole();
            break;
        case ColumnKind::Integer:
            value.type = FieldType::Short;
            value.integer = whole();
            break;
        case ColumnKind::Single:
            value.type = FieldType::Single;
            value.real = static_cast<double>(static_cast<float>(number()));
            break;
        case ColumnKind::Double:
            value.type = FieldType::Double;
            value.real = number();
            break;
        case ColumnKind::Currency:
            value.type = FieldType::Currency;
            value.real = number();
            break;
        case ColumnKind::YesNo:
            value.type = FieldType::YesNo;
            value.integer = number() != 0 ? 1 : 0;
            break;
        case ColumnKind::Date:
            value.type = FieldType::Date;
            if (storage == SQLITE_TEXT) {
                value.text = text();
            } else {
                value.real = number();
            }
            break;
        case ColumnKind::Text:
            value.type = FieldType::Text;
            value.text = text();
            break;
        case ColumnKind::Unknown:
            // An expression: its value decides.
            if (storage == SQLITE_INTEGER) {
                value.type = FieldType::Long;
                value.integer = sqlite3_column_int64(statement, column);
            } else if (storage == SQLITE_FLOAT) {
                value.type = FieldType::Double;
                value.real = number();
            } else if (storage == SQLITE_TEXT) {
                value.type = FieldType::Text;
                value.text = text();
            } else {
                value.type = FieldType::Binary;
            }
            break;
    }
    return value;
}

namespace {

// Prepares exactly one statement of Jet SQL. Returns 0 or the error's number.
int PrepareOne(sqlite3* db, const std::string& jetSql, sqlite3_stmt*& statement, DbError& error) {
    statement = nullptr;
    if (db == nullptr) {
        error = {dberr::kOther, "SQLite", "The database is not open."};
        return error.number;
    }
    const auto sql = TranslateJetSql(jetSql);
    if (!sql) {
        error = {dberr::kSyntax, "SQLite", "Syntax error in string in query expression."};
        return error.number;
    }
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql->c_str(), static_cast<int>(sql->size() + 1),
                                      SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc != SQLITE_OK) {
        error = DbErrorFrom(db, rc);
        return error.number;
    }
    if (statement == nullptr) {
        error = {dberr::kSyntax, "SQLite", "The statement is empty."};
        return error.number;
    }
    if (!OnlyEndOfStatement(tail)) {
        sqlite3_finalize(statement);
        statement = nullptr;
        error = {dberr::kTrailingCharacters, "SQLite",
                 "Characters found after end of SQL statement."};
        return error.number;
    }
    return 0;
}

constexpr std::size_t kCachedStatements = 64;

}  // namespace

void CDbConnection::SetLockTimeout(std::chrono::milliseconds timeout) {
    lockTimeoutMs = static_cast<int>(timeout.count());
}

std::chrono::milliseconds CDbConnection::LockTimeout() {
    return std::chrono::milliseconds(lockTimeoutMs.load());
}

int CDbConnection::Open(const std::string& path, bool reportMissing, Access access) {
    Close();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        if (reportMissing) {
            ShowMessage("Couldn't open database--Exception: Could not find file '" + path + "'.");
        }
        return 0;
    }
    // The engine would take an empty file for a new database, and a folder is no
    // file at all: neither is a station database.
    if (!std::filesystem::is_regular_file(status)) {
        ShowMessage("Couldn't open database--Exception: '" + path + "' is not a database file.");
        return -1;
    }
    if (std::filesystem::file_size(path, ec) == 0) {
        ShowMessage("Couldn't open database--Exception: Unrecognized database format '" + path +
                    "'.");
        return -1;
    }
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_FULLMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, lockTimeoutMs);
        // A double-quoted name that is no column stays an error, never a text.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // A file that is not a station database is found out now, not at the
        // first statement.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            rc = SQLITE_OK;  // another station is writing: the file is a database all the same
        }
    }
    // A station that cannot write to its database would lose every result it stores.
    if (rc == SQLITE_OK && access == Access::ReadWrite && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        ShowMessage("Couldn't open database--Exception: The database '" + path +
                    "' is read-only; it must be writable.");
        return -1;
    }
    if (rc != SQLITE_OK) {
        const DbError error = DbErrorFrom(db, rc);
        sqlite3_close(db);
        if ((rc & 0xFF) == SQLITE_NOMEM) {
            ShowMessage("Failed to open database--Memory exception thrown.");
        } else {
            ShowMessage("Couldn't open database--Exception: " + error.description);
        }
        return -1;
    }
    db_ = db;
    if (access == Access::ReadWrite) {
        writers_.Open(path);
    }
    return 1;
}

int CDbConnection::Prepare(const std::string& sql, sqlite3_stmt*& statement, DbError& error) {
    if (const auto found = cache_.find(sql); found != cache_.end()) {
        statement = found->second.statement;
        ages_.splice(ages_.begin(), ages_, found->second.age);
        cache_.erase(found);  // taken out while in use; Release puts it back
        return 0;
    }
    return PrepareOne(db_, sql, statement, error);
}

void CDbConnection::Release(const std::string& sql, sqlite3_stmt* statement) {
    sqlite3_reset(statement);  // ends the statement's read of the database
    sqlite3_clear_bindings(statement);
    if (cache_.count(sql) != 0) {
        sqlite3_finalize(statement);
        return;
    }
    // Only statements that leave the schema as it is are kept.
    if (!sqlite3_stmt_readonly(statement) && sqlite3_sql(statement) != nullptr) {
        const std::string_view text(sqlite3_sql(statement));
        const auto first = text.substr(0, text.find_first_of(" \t\n"));
        for (const char* ddl : {"CREATE", "ALTER", "DROP"}) {
            if (first.size() == std::strlen(ddl) &&
                strncasecmp(first.data(), ddl, first.size()) == 0) {
                sqlite3_finalize(statement);
                return;
            }
        }
    }
    auto age = std::find(ages_.begin(), ages_.end(), sql);
    if (age == ages_.end()) {
        ages_.push_front(sql);
        age = ages_.begin();
    }
    cache_[sql] = Cached{statement, age};
    while (cache_.size() > kCachedStatements) {
        const auto oldest = cache_.find(ages_.back());
        if (oldest != cache_.end()) {
            sqlite3_finalize(oldest->second.statement);
            cache_.erase(oldest);
        }
        ages_.pop_back();
    }
}

void CDbConnection::Close() {
    // Recordsets still reading keep the rows they hold and read no more.
    const auto reading = std::move(streaming_);
    streaming_.clear();
    for (auto* recordset : reading) {
        recordset->EndStatement();
        recordset->connection_ = nullptr;
    }
    for (auto& [sql, cached] : cache_) {
        sqlite3_finalize(cached.statement);
    }
    cache_.clear();
    ages_.clear();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    writers_.Close();
}

int CDbConnection::RunStatement(const std::string& sql, DbError& error) {
    sqlite3_stmt* statement = nullptr;
    if (Prepare(sql, statement, error) != 0) {
        return error.number;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        error = DbErrorFrom(db_, rc);
    }
    Release(sql, statement);
    return rc == SQLITE_DONE ? 0 : error.number;
}

int CDbConnection::RunQuery(CDbRecordset& recordset, const std::string& sql, DbError& error) {
    recordset.Close();
    sqlite3_stmt* statement = nullptr;
    if (Prepare(sql, statement, error) != 0) {
        return error.number;
    }
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        recordset.names_.emplace_back(sqlite3_column_name(statement, c));
    }
    // The first step tells the query's errors (a lock held too long, a missing
    // table); later ones only read on.
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error = DbErrorFrom(db_, rc);
        Release(sql, statement);
        recordset.Close();
        return error.number;
    }
    recordset.open_ = true;
    if (rc == SQLITE_DONE) {
        Release(sql, statement);
        return 0;
    }
    auto& row = recordset.rows_.emplace_back();
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        row.push_back(ReadField(statement, c));
    }
    recordset.connection_ = this;
    recordset.sql_ = sql;
    recordset.statement_ = statement;
    streaming_.insert(&recordset);
    recordset.ReadRows(CDbRecordset::kFirstRows - 1);
    return 0;
}

void CDbConnection::Forget(CDbRecordset& recordset) {
    streaming_.erase(&recordset);
}

int CDbConnection::Execute(const std::string& sql) {
    return ExecuteStatement(*this, sql, kConnectionRunner);
}

int CDbConnection::OpenQuery(CDbRecordset& recordset, const std::string& sql) {
    DbError error;
    const int result = RunQuery(recordset, sql, error);
    switch (result) {
        case 0:
        case dberr::kTooFewParameters:  // silent: the schema check asks for columns this way
            break;
        case dberr::kDuplicateKey:
            ShowMessage("ERROR:  Inserting a duplicate value");
            ShowMessage(sql);
            break;
        case dberr::kTableLocked:
            ShowMessage("ERROR:  Table open by another used already");
            break;
        default:
            ReportDaoError(error, sql);
            break;
    }
    return result;
}

void ReportDaoError(const DbError& error, const std::string& sql) {
    if (!sql.empty()) {
        ShowMessage(sql);
    }
    char text[1024];
    std::snprintf(text, sizeof text, "DAO error %d, SOURCE = %s, DESCR = %s", error.number,
                  error.source.c_str(), error.description.c_str());
    ShowMessage(text);
}

}  // namespace tarvex
