/*
 * Runs the station's Jet-dialect SQL on an SQLite file. Open checks the path and configures the
 * connection; Prepare translates and compiles one statement into a SqliteStatement; Release resets
 * the statement and may keep it. Kept statements live in cache_, keyed by their Jet text, and
 * ages_ orders those keys with the most recent first. A statement goes back into the cache only
 * through Release. SqliteStatement steps through rows and turns each column into a FieldValue by
 * its declared kind, and any SQLite failure becomes a DbError through DbErrorFrom.
 */
#include "db/engine/SqliteEngine.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "db/CDbConnection.h"
#include "db/JetDialect.h"
#include "platform/OperatorMessage.h"

namespace tarvex {
namespace {

// Upper bound on cache_'s size. Release evicts the least recently used entries beyond it, so a
// 65th distinct kept statement pushes out the oldest.
constexpr std::size_t kCachedStatements = 64;

// A statement text that is over once these are passed.
bool OnlyEndOfStatement(const char* tail) {
    // An empty tail returns true, which is the usual case when the text held a single statement.
    // Any character other than a semicolon or whitespace means more SQL follows, so a tail of "
    // ;\n" passes and "; DELETE" fails at the D.
    for (; *tail != '\0'; ++tail) {
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n') {
            return false;
        }
    }
    return true;
}

// Owns one sqlite3_stmt and finalizes it when destroyed. db_ is used only to read the error after
// a failed step, so the connection must outlive the statement; ~SqliteEngine ensures this for
// cached statements by clearing the cache first.
class SqliteStatement final : public DbStatement {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    ~SqliteStatement() override { sqlite3_finalize(statement_); }

    int ColumnCount() const override { return sqlite3_column_count(statement_); }
    std::string ColumnName(int column) const override {
        return sqlite3_column_name(statement_, column);
    }
    // SQLITE_ROW and SQLITE_DONE map directly. Any other code, such as BUSY once the busy timeout
    // has run out, becomes Step::Failed, with the error read from the connection.
    Step Next(DbError& error) override {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) {
            return Step::Row;
        }
        if (rc == SQLITE_DONE) {
            return Step::Done;
        }
        error = DbErrorFrom(db_, rc);
        return Step::Failed;
    }
    FieldValue Field(int column) const override;
    void Restart() override {
        sqlite3_reset(statement_);  // ends the statement's read of the database
        // Drops bound parameters, so a statement taken back from the cache starts with none set.
        sqlite3_clear_bindings(statement_);
    }

    // Only statements that leave the schema as it is may be kept prepared.
    bool Reusable() const {
        // Read-only statements, and statements with no text, are always kept. For statements that
        // write, only the first word is checked, without regard to case, against the
        // schema-changing verbs.
        if (sqlite3_stmt_readonly(statement_) || sqlite3_sql(statement_) == nullptr) {
            return true;
        }
        const std::string_view text(sqlite3_sql(statement_));
        // Takes the text up to the first space, tab or newline. If there is none, find_first_of
        // gives npos and substr keeps the whole text. For example, "drop table x" yields "drop",
        // which matches DROP, so that statement is not kept.
        const auto first = text.substr(0, text.find_first_of(" \t\n"));
        for (const char* ddl : {"CREATE", "ALTER", "DROP"}) {
            if (first.size() == std::strlen(ddl) &&
                strncasecmp(first.data(), ddl, first.size()) == 0) {
                return false;
            }
        }
        return true;
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// The FieldType comes from the column's declared type via ColumnKindOf. The stored value's SQLite
// type decides only for expressions, and a NULL value returns a default-constructed FieldValue
// whatever the declaration.
FieldValue SqliteStatement::Field(int column) const {
    FieldValue value;
    const int storage = sqlite3_column_type(statement_, column);
    if (storage == SQLITE_NULL) {
        return value;
    }
    // The lambdas read lazily, so only the accessor the chosen kind needs is called on the column.
    const auto number = [&] { return sqlite3_column_double(statement_, column); };
    // An integer-declared column holding a real value is rounded to the nearest integer under the
    // current rounding mode; with the default mode, 3.7 gives 4 and 2.5 gives 2.
    const auto whole = [&] {
        return storage == SQLITE_INTEGER ? sqlite3_column_int64(statement_, column)
                                         : static_cast<long long>(std::nearbyint(number()));
    };
    const auto text = [&] {
        const auto* bytes = sqlite3_column_text(statement_, column);
        // The text is fetched before its byte count, so the count measures that same UTF-8 form.
        // Building from the count rather than a terminator keeps embedded NUL bytes.
        return std::string(reinterpret_cast<const char*>(bytes),
                           static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
    };
    switch (ColumnKindOf(sqlite3_column_decltype(statement_, column))) {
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
            // Narrowing through float makes the value read back at single precision: 99.97 becomes
            // 99.97f widened to double, as the tests expect.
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
            // Any nonzero value, such as 2 or -1, becomes 1.
            value.integer = number() != 0 ? 1 : 0;
            break;
        case ColumnKind::Date:
            value.type = FieldType::Date;
            // A date stored as text is passed through as text; any other storage is read as a
            // number.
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
                value.integer = sqlite3_column_int64(statement_, column);
            } else if (storage == SQLITE_FLOAT) {
                value.type = FieldType::Double;
                value.real = number();
            } else if (storage == SQLITE_TEXT) {
                value.type = FieldType::Text;
                value.text = text();
            } else {
                // Only the type is set; the blob's bytes are not read.
                value.type = FieldType::Binary;
            }
            break;
    }
    return value;
}

// Prepares exactly one statement of Jet SQL. Returns 0 or the error's number.
int PrepareOne(sqlite3* db, const std::string& jetSql, sqlite3_stmt*& statement, DbError& error) {
    // Cleared first so that every failure path leaves the caller holding null.
    statement = nullptr;
    // Text that TranslateJetSql cannot translate is reported as a syntax error.
    const auto sql = TranslateJetSql(jetSql);
    if (!sql) {
        error = {dberr::kSyntax, "SQLite", "Syntax error in string in query expression."};
        return error.number;
    }
    const char* tail = nullptr;
    // Passing the size including the terminator gives SQLite a small speed advantage. PERSISTENT
    // tells it the statement is expected to be kept long, which matches the cache.
    const int rc = sqlite3_prepare_v3(db, sql->c_str(), static_cast<int>(sql->size() + 1),
                                      SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc != SQLITE_OK) {
        error = DbErrorFrom(db, rc);
        return error.number;
    }
    // SQLite returns OK with no statement for text made only of whitespace or comments.
    if (statement == nullptr) {
        error = {dberr::kSyntax, "SQLite", "The statement is empty."};
        return error.number;
    }
    // A second statement after the first is refused, and the one already compiled is finalized
    // here, so nothing runs.
    if (!OnlyEndOfStatement(tail)) {
        sqlite3_finalize(statement);
        statement = nullptr;
        error = {dberr::kTrailingCharacters, "SQLite",
                 "Characters found after end of SQL statement."};
        return error.number;
    }
    return 0;
}

}  // namespace

int SqliteEngine::Open(const std::string& path, bool reportMissing, bool readOnly,
                       std::unique_ptr<DbEngine>& engine) {
    std::error_code ec;
    // Errors go into ec, so a path whose status cannot be read counts as missing and returns 0.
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
    // A zero-length file is refused before sqlite3_open_v2 could take it as a new, empty database.
    if (std::filesystem::file_size(path, ec) == 0) {
        ShowMessage("Couldn't open database--Exception: Unrecognized database format '" + path +
                    "'.");
        return -1;
    }
    // Without SQLITE_OPEN_CREATE a missing file is never created. FULLMUTEX serializes use of the
    // connection across threads.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        // Locked pages are retried up to the connection-wide lock timeout before BUSY is reported;
        // the tests shorten it to 50 ms and expect 3261.
        sqlite3_busy_timeout(db, static_cast<int>(CDbConnection::LockTimeout().count()));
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
    if (rc == SQLITE_OK && !readOnly && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        ShowMessage("Couldn't open database--Exception: The database '" + path +
                    "' is read-only; it must be writable.");
        return -1;
    }
    // sqlite3_open_v2 usually returns a handle even on failure, so the error is read from it
    // before closing. A null handle is passed to DbErrorFrom, which then uses the code's generic
    // text.
    if (rc != SQLITE_OK) {
        const DbError error = DbErrorFrom(db, rc);
        sqlite3_close(db);
        // Masking with 0xFF reduces an extended result code to its primary code.
        if ((rc & 0xFF) == SQLITE_NOMEM) {
            ShowMessage("Failed to open database--Memory exception thrown.");
        } else {
            ShowMessage("Couldn't open database--Exception: " + error.description);
        }
        return -1;
    }
    if (!readOnly) {
        // The rollback journal is kept and zeroed after each commit rather than made
        // and deleted: a store's commit changes no folder, which a disk busy with
        // another program's syncs makes slow. Older stations read such a file as it is.
        sqlite3_exec(db, "PRAGMA journal_mode = PERSIST", nullptr, nullptr, nullptr);
    }
    // The constructor is private, so Open is the only way to obtain an engine.
    engine.reset(new SqliteEngine(db));
    return 1;
}

SqliteEngine::~SqliteEngine() {
    cache_.clear();  // finalizes them, before the connection closes
    // close_v2 defers the close while any statement still held by a caller remains unfinalized.
    sqlite3_close_v2(db_);
}

// On a cache hit the statement moves out to the caller and its key becomes most recent. On a miss
// a fresh statement is compiled, and it is not cached until Release. While one copy is out, the
// same text prepared again gets a second, separate statement.
int SqliteEngine::Prepare(const std::string& jetSql, std::unique_ptr<DbStatement>& statement,
                          DbError& error) {
    if (const auto found = cache_.find(jetSql); found != cache_.end()) {
        statement = std::move(found->second.statement);
        // splice relinks the existing node to the front, so the iterator that a later Release will
        // find stays valid.
        ages_.splice(ages_.begin(), ages_, found->second.age);
        cache_.erase(found);  // taken out while in use; Release puts it back
        return 0;
    }
    sqlite3_stmt* prepared = nullptr;
    if (PrepareOne(db_, jetSql, prepared, error) != 0) {
        return error.number;
    }
    statement = std::make_unique<SqliteStatement>(db_, prepared);
    return 0;
}

void SqliteEngine::Release(const std::string& jetSql, std::unique_ptr<DbStatement> statement) {
    // Assumes the statement came from this engine's Prepare.
    auto& sqlite = static_cast<SqliteStatement&>(*statement);
    // Resetting first ends the statement's read lock at once, whether it is kept or dropped.
    sqlite.Restart();
    // If the same text is already cached because another copy came back first, or if the statement
    // changes the schema, this one is destroyed on return.
    if (cache_.count(jetSql) != 0 || !sqlite.Reusable()) {
        return;  // finalized here
    }
    // A statement taken out by Prepare left its key in ages_ at the front, so that node is found
    // and reused. A freshly compiled statement's key is added at the front instead.
    auto age = std::find(ages_.begin(), ages_.end(), jetSql);
    if (age == ages_.end()) {
        ages_.push_front(jetSql);
        age = ages_.begin();
    }
    cache_[jetSql] = Cached{std::move(statement), age};
    // Evicts from the back of ages_, the least recently used. For a key whose statement is still
    // out with a caller, cache_.erase removes nothing and only the age entry is dropped.
    while (cache_.size() > kCachedStatements) {
        cache_.erase(ages_.back());
        ages_.pop_back();
    }
}

int SqliteEngine::BeginWrite(DbError& error) {
    // IMMEDIATE takes the write lock at BEGIN, so a busy database fails here after the busy
    // timeout, rather than at the first write inside the transaction.
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = DbErrorFrom(db_, rc);
        return error.number;
    }
    return 0;
}

}  // namespace tarvex
