#pragma once

#include <sqlite3.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "db/engine/DbEngine.h"

namespace tarvex {

// The station database in an SQLite file, speaking the Jet dialect through its
// translation (db/JetDialect.h).
class SqliteEngine final : public DbEngine {
  public:
    // 1 opened; 0 the file does not exist (its message only when `reportMissing`);
    // -1 any other failure (always shown).
    static int Open(const std::string& path, bool reportMissing, bool readOnly,
                    std::unique_ptr<DbEngine>& engine);
    ~SqliteEngine() override;

    int Prepare(const std::string& jetSql, std::unique_ptr<DbStatement>& statement,
                DbError& error) override;
    void Release(const std::string& jetSql, std::unique_ptr<DbStatement> statement) override;
    long long ChangedRows() const override { return sqlite3_changes64(db_); }
    bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    int BeginWrite(DbError& error) override;
    const char* BeginWriteStatement() const override { return "BEGIN IMMEDIATE"; }

    sqlite3* Handle() const { return db_; }

  private:
    explicit SqliteEngine(sqlite3* db) : db_(db) {}

    sqlite3* db_;
    // Recently run statements, kept prepared: parsing costs more than most lookups.
    struct Cached {
        std::unique_ptr<DbStatement> statement;
        std::list<std::string>::iterator age;
    };
    std::unordered_map<std::string, Cached> cache_;
    std::list<std::string> ages_;  // most recently used first
};

// The station's number for what SQLite reported on `db` after result `code`.
DbError DbErrorFrom(sqlite3* db, int code);

}  // namespace tarvex
