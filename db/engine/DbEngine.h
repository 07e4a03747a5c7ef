#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/DbError.h"
#include "db/FieldValue.h"

namespace tarvex {

// One statement of one engine, prepared from the station's Jet SQL: run it by
// stepping through its rows.
class DbStatement {
  public:
    virtual ~DbStatement() = default;

    enum class Step { Row, Done, Failed };

    // The result's columns: known once the first step has run.
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int column) const = 0;
    // Runs the statement on to its next row; Failed fills `error`.
    virtual Step Next(DbError& error) = 0;
    // The value of a column of the current row, by the column's declared kind
    // (an expression's by its value).
    virtual FieldValue Field(int column) const = 0;
    // Back to before the first row: the next step runs the statement again.
    virtual void Restart() = 0;
};

// Every row of one query, read at once.
struct QueryRows {
    std::vector<std::string> names;
    std::vector<std::vector<FieldValue>> rows;
};

// One open connection of one engine; CDbConnection speaks to every engine through
// this, so no caller knows which one holds the station database.
class DbEngine {
  public:
    virtual ~DbEngine() = default;

    // Prepares exactly one statement of Jet SQL (text after it is refused):
    // 0 or the error's number.
    virtual int Prepare(const std::string& jetSql, std::unique_ptr<DbStatement>& statement,
                        DbError& error) = 0;
    // Takes a statement back once its caller is done with it; this ends its read
    // of the database. `jetSql` is the text it was prepared from.
    virtual void Release(const std::string& jetSql, std::unique_ptr<DbStatement> statement) = 0;
    // Rows the last data-changing statement changed.
    virtual long long ChangedRows() const = 0;
    // A transaction is open in the engine (it may have ended one on its own after
    // a full disk or an I/O error).
    virtual bool InTransaction() const = 0;
    // Begins a transaction that holds the write lock from its start, so writers
    // of every station take turns: 0 or the error's number (3261: the lock was
    // not had in time).
    virtual int BeginWrite(DbError& error) = 0;
    // What BeginWrite runs, as a message names it.
    virtual const char* BeginWriteStatement() const = 0;
    // Runs several queries together and reads every row of each, where that saves
    // time (the server takes them in one round trip). False when the engine does
    // not, or any of them failed: the caller then runs each on its own, which also
    // words the failure.
    virtual bool RunQueriesTogether(const std::vector<std::string>& /*jetSqls*/,
                                    std::vector<QueryRows>& /*results*/) {
        return false;
    }
    // The connection still reaches the database (a server may have gone away).
    virtual bool Connected() const { return true; }
};

}  // namespace tarvex
