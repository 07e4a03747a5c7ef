#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/CDbRecordset.h"
#include "db/DbError.h"
#include "db/WriterQueue.h"
#include "db/engine/DbEngine.h"

struct sqlite3;

namespace tarvex {

// One open station database: an SQLite file, or a PostgreSQL database named by a
// connection URI ("postgresql://..."). A screen or dialog owns its connection for
// its own lifetime; nothing shares one.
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
    bool IsOpen() const { return engine_ != nullptr; }
    // Open, and still reaching its database (a server may have gone away meanwhile).
    bool Connected() const { return engine_ && engine_->Connected(); }
    // Whether `path` names a database on a server rather than a file.
    static bool NamesServer(const std::string& path);

    // A data-changing statement, under one count of the "tarvex" semaphore:
    // 0, 666 when no count was free, or the error's number. Messages as the
    // connection's statement runner has always shown them.
    int Execute(const std::string& sql);
    // Opens `recordset` read-only on a query: 0 or the error's number.
    int OpenQuery(CDbRecordset& recordset, const std::string& sql);
    // Opens `recordsets[i]` on `sqls[i]` (as many recordsets as queries) as
    // OpenQuery does, with the same results and messages; every row of each is
    // read at once, and the server takes them all in one round trip. For a run
    // of small queries, such as a set of sums.
    std::vector<int> OpenQueries(std::vector<CDbRecordset>& recordsets,
                                 const std::vector<std::string>& sqls);

    // The statement alone: no semaphore, no messages. Exactly one statement runs;
    // text after it is refused.
    int RunStatement(const std::string& sql, DbError& error);
    // The query alone, without messages.
    int RunQuery(CDbRecordset& recordset, const std::string& sql, DbError& error);

    // The SQLite connection of a station database in a file, for tests that play
    // another program on that file; null on any other engine or when closed.
    sqlite3* SqliteHandle() const;
    // Rows the last data-changing statement changed (an UPDATE that found none: 0).
    long long ChangedRows() const { return engine_ ? engine_->ChangedRows() : 0; }
    // The engine holds a transaction open (it may end one on its own after a full
    // disk or an I/O error).
    bool EngineInTransaction() const { return engine_ && engine_->InTransaction(); }
    // Begins a transaction holding the write lock from its start (DbTransaction's
    // beginning): 0 or the error's number.
    int BeginWrite(DbError& error);
    // What BeginWrite runs, as a message names it.
    const char* BeginWriteStatement() const {
        return engine_ ? engine_->BeginWriteStatement() : "BEGIN";
    }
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

  private:
    friend class CDbRecordset;

    // Prepares one statement (the engine may keep recently run ones prepared).
    // 0 or the error's number.
    int Prepare(const std::string& sql, std::unique_ptr<DbStatement>& statement, DbError& error);
    void Release(const std::string& sql, std::unique_ptr<DbStatement> statement);
    void Forget(CDbRecordset& recordset);

    std::unique_ptr<DbEngine> engine_;
    WriterQueue writers_;
    bool inTransaction_ = false;
    std::unordered_set<CDbRecordset*> streaming_;  // recordsets still reading their query
};

// Shows, when `sql` is not empty, the SQL text as its own message, then
// "DAO error %d, SOURCE = %s, DESCR = %s".
void ReportDaoError(const DbError& error, const std::string& sql = {});

}  // namespace tarvex
