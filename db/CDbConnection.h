#pragma once

#include <sqlite3.h>

#include <chrono>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "db/CDbRecordset.h"
#include "db/DbError.h"
#include "db/WriterQueue.h"

namespace tarvex {

// One open station database. A screen or dialog owns its connection for its own
// lifetime; nothing shares one.
class CDbConnection {
  public:
    enum class Access { ReadWrite, ReadOnly };

    CDbConnection() = default;
    ~CDbConnection() { Close(); }
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // 1 opened; 0 the file does not exist (its message only when `reportMissing`);
    // -1 any other failure (always shown). An open connection is closed first.
    int Open(const std::string& path, bool reportMissing, Access access = Access::ReadWrite);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // A data-changing statement, under one count of the "tarvex" semaphore:
    // 0, 666 when no count was free, or the error's number. Messages as the
    // connection's statement runner has always shown them.
    int Execute(const std::string& sql);
    // Opens `recordset` read-only on a query: 0 or the error's number.
    int OpenQuery(CDbRecordset& recordset, const std::string& sql);

    // The statement alone: no semaphore, no messages. Exactly one statement runs;
    // text after it is refused.
    int RunStatement(const std::string& sql, DbError& error);
    // The query alone, without messages.
    int RunQuery(CDbRecordset& recordset, const std::string& sql, DbError& error);

    sqlite3* Handle() const { return db_; }
    // Rows the last data-changing statement changed (an UPDATE that found none: 0).
    long long ChangedRows() const { return db_ != nullptr ? sqlite3_changes64(db_) : 0; }
    // The turns this connection takes with every other writer of its file.
    WriterQueue& Writers() { return writers_; }
    // A DbTransaction is open on this connection.
    bool InTransaction() const { return inTransaction_; }
    void SetInTransaction(bool open) { inTransaction_ = open; }

    // How long a statement waits for its turn and for another station's lock
    // before it gives up with 3261: long enough that the traffic of many stations
    // never reaches it, so 3261 means a station hung with the lock.
    static constexpr std::chrono::milliseconds kDefaultLockTimeout{10000};
    static void SetLockTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds LockTimeout();

    // The value of a column of the statement's current row, by its declared kind.
    static FieldValue ReadField(sqlite3_stmt* statement, int column);

  private:
    friend class CDbRecordset;

    // Prepares one statement, or takes it from the cache of recently run texts:
    // parsing costs more than most lookups. 0 or the error's number.
    int Prepare(const std::string& sql, sqlite3_stmt*& statement, DbError& error);
    void Release(const std::string& sql, sqlite3_stmt* statement);
    void Forget(CDbRecordset& recordset);

    sqlite3* db_ = nullptr;
    WriterQueue writers_;
    bool inTransaction_ = false;
    struct Cached {
        sqlite3_stmt* statement;
        std::list<std::string>::iterator age;
    };
    std::unordered_map<std::string, Cached> cache_;
    std::list<std::string> ages_;                  // most recently used first
    std::unordered_set<CDbRecordset*> streaming_;  // recordsets still reading their query
};

// Shows, when `sql` is not empty, the SQL text as its own message, then
// "DAO error %d, SOURCE = %s, DESCR = %s".
void ReportDaoError(const DbError& error, const std::string& sql = {});

}  // namespace tarvex
