/*
 * Builds new SQLite databases from scripts kept in the program and prepares PostgreSQL ones, all
 * through `Statements`, which splits a script into statements at lines ending in ";".
 * `CreateFromScripts` makes a temporary file beside the target, runs each script on it with
 * `RunSqlScript`, one transaction per script, and then moves it into place with
 * `RenameWithoutReplacing`, so the target never holds a half-built database.
 * `StationTableDefinition` and `StationTableIndexes` search the text of `kStationSchema` for one
 * table's CREATE TABLE and CREATE INDEX statements. The server path first checks for an `options`
 * table, then runs the engine's setup through libpq, then runs schema and content as one script.
 */
#include "StationDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <sstream>

#include "db/CDbConnection.h"
#include "db/DbTransaction.h"
#include "db/SchemaScripts.h"
#include "db/engine/PostgresEngine.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Splits a script into statements: a statement ends with a line whose last
// character is ";". Lines holding only a comment are left out.
std::vector<std::string> Statements(const std::string& script) {
    std::vector<std::string> statements;
    std::istringstream lines(script);
    std::string line;
    std::string current;
    // A ";" inside a line does not split a statement, and a "--" line inside a statement is
    // dropped. Example: "CREATE TABLE a (x);", "-- note", "INSERT INTO a VALUES (1);" gives two
    // statements.
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        // Only lines that begin with "--" after blanks are left out; a comment after code on the
        // same line stays in the statement.
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) {
            continue;
        }
        const auto last = line.find_last_not_of(" \t\r");
        current += line.substr(0, last + 1);
        current += '\n';
        if (line[last] == ';') {
            statements.push_back(std::move(current));
            current.clear();
        }
    }
    // Text after the last ";" line still becomes a statement unless it is only whitespace.
    if (current.find_first_not_of(" \t\r\n") != std::string::npos) {
        statements.push_back(std::move(current));
    }
    return statements;
}

bool CreateFromScripts(const std::filesystem::path& path,
                       std::initializer_list<const char*> scripts, std::string& error) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        error = path.string() + " already exists";
        return false;
    }
    // The process id keeps two processes that create the same path from sharing a temporary, e.g.
    // "qen1.mdb.new-4242". A leftover from an earlier run with the same id is removed first.
    const auto temporary =
        std::filesystem::path(path.string() + ".new-" + std::to_string(::getpid()));
    std::filesystem::remove(temporary, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        error = "cannot create " + temporary.string() + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    // Written at once, so the file is a database from the start, never an empty file.
    sqlite3_exec(db, "CREATE TABLE creating (x); DROP TABLE creating", nullptr, nullptr, nullptr);
    // Closed before the scripts run, because each `RunSqlScript` opens its own connection to the
    // file.
    sqlite3_close(db);

    bool ok = true;
    // Scripts run in order, each in its own transaction; the first failure stops the loop and
    // leaves its `error`.
    for (const char* script : scripts) {
        if (!RunSqlScript(temporary, script, error)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // A file that appeared at `path` since the check above is never replaced.
        if (!RenameWithoutReplacing(temporary, path)) {
            error = "cannot create " + path.string() + ": " + std::strerror(errno);
            ok = false;
        }
    }
    // On any failure the temporary goes, so nothing is left at `path` or beside it.
    if (!ok) {
        std::filesystem::remove(temporary, ec);
    }
    // The writers' lock file and the kept journal of the temporary name have no one
    // to serve any more.
    std::filesystem::remove(temporary.string() + "-writers", ec);
    std::filesystem::remove(temporary.string() + "-journal", ec);
    return ok;
}

}  // namespace

bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS mean the flag is not supported. Any other error, EEXIST among them, returns
    // with errno as the call left it.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link is refused just the same when
    // the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool RunSqlScript(const std::filesystem::path& path, const std::string& script,
                  std::string& error) {
    CDbConnection connection;
    if (connection.Open(path.string(), false) != 1) {
        error = "cannot open " + path.string();
        return false;
    }
    // All statements share one transaction, so a failing statement leaves none of the script
    // stored.
    DbTransaction change(connection);
    if (!change.Active()) {
        error = "cannot change " + path.string() + ": error " + std::to_string(change.Result());
        return false;
    }
    for (const auto& statement : Statements(script)) {
        DbError dbError;
        if (connection.RunStatement(statement, dbError) != 0) {
            error = "error " + std::to_string(dbError.number) + " (" + dbError.description +
                    ") in: " + statement;
            return false;  // the change rolls back
        }
    }
    if (change.Commit() != 0) {
        error = "cannot store the changes in " + path.string();
        return false;
    }
    return true;
}

bool CreateDatabase(const std::filesystem::path& path, const std::string& script,
                    std::string& error) {
    return CreateFromScripts(path, {script.c_str()}, error);
}

std::string StationTableDefinition(const std::string& table) {
    // The trailing blank keeps "StoredResults" from matching "CREATE TABLE StoredResultsOld ...".
    // The size check lets `substr` take the whole head.
    const std::string head = "CREATE TABLE " + table + " ";
    for (const auto& statement : Statements(kStationSchema)) {
        if (statement.size() > head.size() && SameText(statement.substr(0, head.size()), head)) {
            return statement;
        }
    }
    return {};
}

std::vector<std::string> StationTableIndexes(const std::string& table) {
    std::vector<std::string> statements;
    const std::string definition = StationTableDefinition(table);
    const auto key = definition.find("CONSTRAINT ");
    const auto primary = definition.find(" PRIMARY KEY (", key);
    // Example: "... CONSTRAINT PK_t PRIMARY KEY (a, b) ..." gives name "PK_t", because "CONSTRAINT
    // " is 11 characters. `open` sits on the "(" 13 characters into " PRIMARY KEY (", and the
    // first ")" closes the list, giving "CREATE UNIQUE INDEX PK_t ON t (a, b)".
    if (key != std::string::npos && primary != std::string::npos) {
        const std::string name = definition.substr(key + 11, primary - key - 11);
        const auto open = primary + 13;
        const auto close = definition.find(')', open);
        statements.push_back("CREATE UNIQUE INDEX " + name + " ON " + table + " " +
                             definition.substr(open, close - open + 1));
    }
    for (const auto& statement : Statements(kStationSchema)) {
        const auto on = statement.find(" ON ");
        // The table is the trimmed text between " ON " and the next "(". Example: "CREATE INDEX ix
        // ON StoredResults (MeterID);" is kept as "CREATE INDEX ix ON StoredResults (MeterID)",
        // without its ";".
        if (statement.rfind("CREATE INDEX ", 0) == 0 && on != std::string::npos &&
            SameText(Trim(statement.substr(on + 4, statement.find('(', on) - on - 4)), table)) {
            statements.push_back(Trim(statement.substr(0, statement.find(';'))));
        }
    }
    return statements;
}

bool CreateStationDatabase(const std::filesystem::path& path, std::string& error) {
    return CreateFromScripts(path, {kStationSchema, kStationContent}, error);
}

bool PrepareServerDatabase(const std::string& uri, std::string& error) {
    CDbConnection connection;
    if (connection.Open(uri, true) != 1) {
        error = "cannot connect to " + uri;
        return false;
    }
    CDbRecordset rs;
    DbError dbError;
    if (connection.RunQuery(rs,
                            "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() "
                            "AND tablename = 'options'",
                            dbError) != 0) {
        error = "cannot read " + uri + ": " + dbError.description;
        return false;
    }
    // Any `options` table in the current schema counts as a station already there, and nothing is
    // written.
    if (rs.GetFieldValue(0).AsInteger() != 0) {
        error = uri + " already holds a station database";
        return false;
    }
    // The check's connection is closed before libpq opens its own connection for the setup.
    rs.Close();
    connection.Close();
    // What the dialect's column kinds need, in the server's own SQL.
    PGconn* server = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(server, PostgresEngine::kStationSetup);
    // Only PGRES_COMMAND_OK counts as prepared. Any other status reports the server's message and
    // stops before any table is made.
    const bool prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!prepared) {
        error = "cannot prepare " + uri + ": " + PQerrorMessage(server);
    }
    PQclear(result);
    PQfinish(server);
    return prepared;
}

bool CreateServerStationDatabase(const std::string& uri, std::string& error) {
    if (!PrepareServerDatabase(uri, error)) {
        return false;
    }
    // The newline keeps the content's first line from joining the schema's last line, and one
    // script means one transaction for both.
    const std::string script = std::string(kStationSchema) + "\n" + kStationContent;
    // The URI goes to `RunSqlScript` as a path, which `CDbConnection::Open` receives as a string.
    return RunSqlScript(uri, script, error);
}

bool CreateNameplateDatabase(const std::filesystem::path& path, std::string& error) {
    return CreateFromScripts(path, {kNameplateSchema, kNameplateContent}, error);
}

}  // namespace tarvex
