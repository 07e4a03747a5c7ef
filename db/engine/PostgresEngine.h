#pragma once

#include <libpq-fe.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/engine/DbEngine.h"

namespace tarvex {

class PostgresStatement;

// The station database on a PostgreSQL server, named by a libpq connection URI
// ("postgresql://host[:port]/dbname?..."; credentials from ~/.pgpass, PGPASSWORD or
// a service file). It speaks the same Jet dialect as the file: text columns are
// `citext`, Yes/No columns the domain `yesno`. Each statement outside a
// DbTransaction is a transaction of its own; inside one, a failed statement is
// taken back alone (a savepoint), as the file's engine does. A query reads its
// rows through a cursor as the caller moves (a batch at a time); a statement sent
// while a query still reads first reads the rest of that one.
class PostgresEngine final : public DbEngine {
  public:
    static bool IsServerAddress(std::string_view path);

    // What a database needs before the station's tables are made in it, in the
    // server's own SQL: the `citext` extension, the `yesno` domain and the
    // COUNTER trigger's function.
    static const char* const kStationSetup;

    // 1 connected; 0 the database does not exist (its message only when
    // `reportMissing`); -1 any other failure (always shown).
    static int Open(const std::string& uri, bool reportMissing, bool readOnly,
                    std::unique_ptr<DbEngine>& engine);
    ~PostgresEngine() override;

    int Prepare(const std::string& jetSql, std::unique_ptr<DbStatement>& statement,
                DbError& error) override;
    void Release(const std::string& jetSql, std::unique_ptr<DbStatement> statement) override;
    long long ChangedRows() const override { return changedRows_; }
    bool InTransaction() const override;
    int BeginWrite(DbError& error) override;
    const char* BeginWriteStatement() const override { return "BEGIN"; }
    bool Connected() const override { return PQstatus(connection_) == CONNECTION_OK; }
    bool RunQueriesTogether(const std::vector<std::string>& jetSqls,
                            std::vector<QueryRows>& results) override;

  private:
    friend class PostgresStatement;

    explicit PostgresEngine(PGconn* connection) : connection_(connection) {}

    // Runs a statement of the engine's own (no rows wanted): 0 or the error's number.
    int Run(const char* sql, DbError& error);
    // The connection is needed: a query still reading reads the rest of its rows,
    // and the end of a query's own read transaction, sent without waiting, is
    // answered.
    void LetOthersSend();
    // What the next text sent begins with: the cursors of a change still to close
    // and, when `guarded` (a statement inside a change), the statement's savepoint.
    std::string Prefix(bool guarded);
    // Ends a query's own read transaction (its cursor closed) without waiting for
    // the answer: the next use of the connection takes it.
    void EndReadSoon(const std::string& cursor);
    void TakeEndOfRead();
    // After a change of the schema: the Yes/No columns read again, and each new
    // COUNTER column given the trigger that keeps its numbering past the numbers
    // written into it (as the file's engine numbers past its largest row).
    void AfterSchemaChange();
    void LoadYesNoColumns();
    // The station's kind of a result's column.
    FieldType ColumnKind(const PGresult* result, int column) const;
    bool IsYesNoColumn(unsigned table, int column) const {
        return yesNoColumns_.count({table, column}) != 0;
    }

    PGconn* connection_;
    PostgresStatement* reading_ = nullptr;  // the query whose cursor is open
    bool savepointOpen_ = false;            // the statements' savepoint, inside a change
    long long cursors_ = 0;                 // cursors named so far
    std::string pendingCloses_;             // cursors of a change to close with the next statement
    bool endingRead_ = false;               // a read transaction's end is sent, not answered
    long long changedRows_ = 0;
    std::set<std::pair<unsigned, int>> yesNoColumns_;  // (table, column) of Yes/No columns
};

}  // namespace tarvex
