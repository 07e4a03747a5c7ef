/*
 * Sends a path either to the server engine or to SQLite and keeps the engine it opened, plus a
 * writer lock for writable SQLite files. RunQuery reads the first row itself, then hands the live
 * statement to the recordset, which reads on; the connection tracks such recordsets in streaming_.
 * Close has to cut those recordsets off before dropping the engine. OpenQuery and OpenQueries add
 * operator messages on failure, and the lock timeout is one value shared by all connections.
 */
#include "CDbConnection.h"

#include <atomic>
#include <cstdio>

#include "db/StatementRunner.h"
#include "db/engine/PostgresEngine.h"
#include "db/engine/SqliteEngine.h"
#include "platform/OperatorMessage.h"

namespace tarvex {
namespace {

// A single atomic value shared by every connection, so SetLockTimeout affects all of them on any
// thread.
std::atomic<int> lockTimeoutMs{static_cast<int>(CDbConnection::kDefaultLockTimeout.count())};

}  // namespace

void CDbConnection::SetLockTimeout(std::chrono::milliseconds timeout) {
    lockTimeoutMs = static_cast<int>(timeout.count());
}

std::chrono::milliseconds CDbConnection::LockTimeout() {
    return std::chrono::milliseconds(lockTimeoutMs.load());
}

int CDbConnection::Open(const std::string& path, bool reportMissing, Access access) {
    // Closing first ends any reading recordsets and the writer lock of the previous database
    // before another is opened.
    Close();
    const bool readOnly = access == Access::ReadOnly;
    if (PostgresEngine::IsServerAddress(path)) {
        // The server's own locking gives writers their turns.
        return PostgresEngine::Open(path, reportMissing, readOnly, engine_);
    }
    const int opened = SqliteEngine::Open(path, reportMissing, readOnly, engine_);
    // The writer lock is taken only after a writable SQLite file actually opened (result 1).
    // Read-only opens skip it.
    if (opened == 1 && !readOnly) {
        writers_.Open(path);
    }
    return opened;
}

int CDbConnection::Prepare(const std::string& sql, std::unique_ptr<DbStatement>& statement,
                           DbError& error) {
    if (!engine_) {
        error = {dberr::kOther, "Tarvex", "The database is not open."};
        return error.number;
    }
    return engine_->Prepare(sql, statement, error);
}

void CDbConnection::Release(const std::string& sql, std::unique_ptr<DbStatement> statement) {
    if (engine_ && statement) {
        engine_->Release(sql, std::move(statement));
    }
}

bool CDbConnection::NamesServer(const std::string& path) {
    return PostgresEngine::IsServerAddress(path);
}

int CDbConnection::BeginWrite(DbError& error) {
    if (!engine_) {
        error = {dberr::kOther, "Tarvex", "The database is not open."};
        return error.number;
    }
    return engine_->BeginWrite(error);
}

sqlite3* CDbConnection::SqliteHandle() const {
    // Null when nothing is open or the engine is not SQLite, such as a server connection.
    const auto* sqlite = dynamic_cast<const SqliteEngine*>(engine_.get());
    return sqlite != nullptr ? sqlite->Handle() : nullptr;
}

void CDbConnection::Close() {
    // Recordsets still reading keep the rows they hold and read no more.
    const auto reading = std::move(streaming_);
    streaming_.clear();
    for (auto* recordset : reading) {
        recordset->EndStatement();
        recordset->connection_ = nullptr;
    }
    engine_.reset();
    writers_.Close();
}

int CDbConnection::RunStatement(const std::string& sql, DbError& error) {
    std::unique_ptr<DbStatement> statement;
    if (Prepare(sql, statement, error) != 0) {
        return error.number;
    }
    DbStatement::Step step;
    // Any rows the statement yields are stepped past and discarded. The result is 0 only when
    // stepping ends in Done, otherwise it is the failing step's error number.
    while ((step = statement->Next(error)) == DbStatement::Step::Row) {
    }
    Release(sql, std::move(statement));
    return step == DbStatement::Step::Done ? 0 : error.number;
}

int CDbConnection::RunQuery(CDbRecordset& recordset, const std::string& sql, DbError& error) {
    // The recordset is emptied first, so a failed query never leaves rows from an earlier one.
    recordset.Close();
    std::unique_ptr<DbStatement> statement;
    if (Prepare(sql, statement, error) != 0) {
        return error.number;
    }
    // The first step tells the query's errors (a lock held too long, a missing
    // table); later ones only read on. The columns are known from then on.
    const auto step = statement->Next(error);
    if (step == DbStatement::Step::Failed) {
        Release(sql, std::move(statement));
        recordset.Close();
        return error.number;
    }
    const int columns = statement->ColumnCount();
    for (int c = 0; c < columns; ++c) {
        recordset.names_.push_back(statement->ColumnName(c));
    }
    recordset.open_ = true;
    // A query with no rows leaves the recordset open with column names and no rows, and it is not
    // tracked as streaming.
    if (step == DbStatement::Step::Done) {
        Release(sql, std::move(statement));
        return 0;
    }
    auto& row = recordset.rows_.emplace_back();
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        row.push_back(statement->Field(c));
    }
    // From here the recordset owns the statement and reads the rest itself. Registering it lets
    // Close stop it.
    recordset.connection_ = this;
    recordset.sql_ = sql;
    recordset.statement_ = std::move(statement);
    streaming_.insert(&recordset);
    // One row is already stored, so kFirstRows - 1 more complete the first batch.
    recordset.ReadRows(CDbRecordset::kFirstRows - 1);
    return 0;
}

// After this, a later Close no longer ends or detaches this recordset.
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

// When the engine can run all queries at once and there is one recordset per query, every result
// is fully read and all codes are 0. Otherwise each runs through OpenQuery in turn, and queries
// without a recordset get kOther.
std::vector<int> CDbConnection::OpenQueries(std::vector<CDbRecordset>& recordsets,
                                            const std::vector<std::string>& sqls) {
    std::vector<int> results(sqls.size(), 0);
    std::vector<QueryRows> together;
    if (engine_ && recordsets.size() == sqls.size() &&
        engine_->RunQueriesTogether(sqls, together)) {
        for (size_t i = 0; i < sqls.size(); ++i) {
            auto& recordset = recordsets[i];
            recordset.Close();
            recordset.names_ = std::move(together[i].names);
            recordset.rows_ = std::move(together[i].rows);
            recordset.open_ = true;
        }
        return results;
    }
    for (size_t i = 0; i < sqls.size(); ++i) {
        results[i] = i < recordsets.size() ? OpenQuery(recordsets[i], sqls[i]) : dberr::kOther;
    }
    return results;
}

// Any SQL is shown first, then one line with the error. snprintf cuts that line to at most 1023
// characters.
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
