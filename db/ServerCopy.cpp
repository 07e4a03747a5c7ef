#include "db/ServerCopy.h"

#include <map>

#include "db/CDbConnection.h"
#include "db/DbTransaction.h"
#include "db/FirstValue.h"
#include "db/JetDialect.h"
#include "db/SqlText.h"
#include "db/StationDatabase.h"
#include "platform/NumberText.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Rows sent in one INSERT: few round trips, statements of a sensible size.
constexpr int kRowsPerInsert = 500;

// One column as both directions copy it: CopyTable fills it from the file's table_info, and
// ServerTables fills it from the server's catalog; CreateTable and ColumnList read it.
struct Column {
    std::string name;
    const char* kind;  // the Jet type it is declared with on the server
    bool key;          // part of the table's primary key
};

// Maps the file's declared type through ColumnKindOf to a Jet type name; Integer becomes SHORT,
// and Text, Unknown and any kind the switch lacks fall through to TEXT.
const char* JetKind(const std::string& declared) {
    switch (ColumnKindOf(declared.c_str())) {
        case ColumnKind::Counter:
            return "COUNTER";
        case ColumnKind::Long:
            return "LONG";
        case ColumnKind::Integer:
            return "SHORT";
        case ColumnKind::Single:
            return "SINGLE";
        case ColumnKind::Double:
            return "DOUBLE";
        case ColumnKind::Currency:
            return "CURRENCY";
        case ColumnKind::Date:
            return "DATETIME";
        case ColumnKind::YesNo:
            return "YESNO";
        case ColumnKind::Text:
        case ColumnKind::Unknown:
            break;
    }
    return "TEXT";
}

// A value as a literal of the station's dialect.
std::string Literal(const FieldValue& value) {
    // Integers and YesNo are written as their integer digits, and reals as ShortestNumberText. A
    // Date uses its text, quoted, when it has one, else its number. Every other type goes through
    // SqlText inside double quotes. For example, a Long 42 gives 42 and a Null gives NULL.
    switch (value.type) {
        case FieldType::Null:
            return "NULL";
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::YesNo:
            return std::to_string(value.integer);
        case FieldType::Single:
        case FieldType::Double:
        case FieldType::Currency:
            return ShortestNumberText(value.real);
        case FieldType::Date:
            return value.text.empty() ? ShortestNumberText(value.real)
                                      : "\"" + SqlText(value.text) + "\"";
        default:
            return "\"" + SqlText(value.text) + "\"";
    }
}

// Always returns false so that callers can write `return Fail(...)`; for example, number 3 gives
// "cannot read T: error 3 (description)".
bool Fail(std::string& error, const std::string& what, const DbError& dbError) {
    error = what + ": error " + std::to_string(dbError.number) + " (" + dbError.description + ")";
    return false;
}

// "[a], [b], ..." of the columns.
std::string ColumnList(const std::vector<Column>& columns) {
    std::string names;
    for (const auto& column : columns) {
        names += (names.empty() ? "[" : ", [") + column.name + "]";
    }
    return names;
}

// The statement that makes `table` with its columns, kinds and key.
std::string CreateTable(const std::string& table, const std::vector<Column>& columns) {
    // `key` collects the key columns for one PRIMARY KEY clause, and a `(` as the last character
    // marks the first column. For example, id COUNTER (key), a TEXT, b LONG (key) gives "CREATE
    // TABLE [T] ([id] COUNTER, [a] TEXT, [b] LONG, PRIMARY KEY ([b]))".
    std::string create = "CREATE TABLE [" + table + "] (", key;
    for (const auto& column : columns) {
        create += (create.back() == '(' ? "[" : ", [") + column.name + "] " + column.kind;
        // A key column of kind COUNTER is left out of the clause; when no column remains, no
        // PRIMARY KEY clause is written at all.
        if (column.key && std::string(column.kind) != "COUNTER") {
            key += (key.empty() ? "[" : ", [") + column.name + "]";
        }
    }
    return create + (key.empty() ? "" : ", PRIMARY KEY (" + key + ")") + ")";
}

// Every row of `fromTable` into `toTable`, a batch at a time; `names` lists the
// columns, as both tables know them.
bool CopyRows(CDbConnection& from, CDbConnection& to, const std::string& fromTable,
              const std::string& toTable, const std::string& names, long long& rows,
              std::string& error) {
    // The SELECT lists `names` in the same order as the INSERT, so each row's fields line up with
    // the target columns without any mapping.
    DbError dbError;
    CDbRecordset rs;
    if (from.RunQuery(rs, "SELECT " + names + " FROM [" + fromTable + "]", dbError) != 0) {
        return Fail(error, "cannot read " + fromTable, dbError);
    }
    const std::string insert = "INSERT INTO [" + toTable + "] (" + names + ") VALUES ";
    std::string values;
    int batch = 0;
    // Sends the gathered tuples as one statement and resets the batch; with nothing gathered it
    // sends nothing, so an empty table costs no statement.
    const auto flush = [&] {
        if (batch == 0) {
            return true;
        }
        if (to.RunStatement(insert + values, dbError) != 0) {
            return Fail(error, "cannot copy the rows of " + fromTable, dbError);
        }
        values.clear();
        batch = 0;
        return true;
    };
    // Each row adds one tuple and counts into `rows` as it is gathered. A full batch is sent at
    // once, and the last flush sends the remainder. For example, 1,234 rows go as 500, 500 and
    // 234.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        values += batch == 0 ? "(" : ", (";
        for (int c = 0; c < rs.GetFieldCount(); ++c) {
            values += (c == 0 ? "" : ", ") + Literal(rs.GetFieldValue(c));
        }
        values += ")";
        ++rows;
        if (++batch == kRowsPerInsert && !flush()) {
            return false;
        }
    }
    return flush();
}

// Makes one file table on the server in three steps: the table with its key, then its indexes, and
// only then its rows.
bool CopyTable(CDbConnection& file, CDbConnection& server, const std::string& table,
               long long& rows, std::string& error) {
    DbError dbError;
    CDbRecordset rs;
    if (file.RunQuery(rs, "PRAGMA table_info(\"" + SqlText(table) + "\")", dbError) != 0) {
        return Fail(error, "cannot read the columns of " + table, dbError);
    }
    std::vector<Column> columns;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // In table_info, field 1 is the name, field 2 the declared type and field 5 the column's
        // place in the key, which is 0 when the column is not part of it.
        const std::string declared = FieldText(rs.GetFieldValue(2));
        columns.push_back({FieldText(rs.GetFieldValue(1)), JetKind(declared),
                           rs.GetFieldValue(5).AsInteger() > 0});
    }
    // The recordset is closed here because the same object is reused for the index query below.
    rs.Close();
    if (server.RunStatement(CreateTable(table, columns), dbError) != 0) {
        return Fail(error, "cannot make " + table, dbError);
    }

    // Its indexes, as the file has them (its key came with the table).
    if (file.RunQuery(rs, "PRAGMA index_list(\"" + SqlText(table) + "\")", dbError) != 0) {
        return Fail(error, "cannot read the indexes of " + table, dbError);
    }
    std::vector<std::pair<std::string, bool>> indexes;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // In index_list, field 1 is the name, field 2 the unique flag and field 3 the origin; "pk"
        // entries are skipped because CREATE TABLE already made the key.
        if (FieldText(rs.GetFieldValue(3)) != "pk") {
            indexes.emplace_back(FieldText(rs.GetFieldValue(1)),
                                 rs.GetFieldValue(2).AsInteger() != 0);
        }
    }
    rs.Close();
    // The delivered schema's own indexes are made by their own statements: an
    // index on an expression or of some rows only has no column list to copy.
    std::map<std::string, std::string> delivered;
    // Each statement is keyed by the upper-cased text between "INDEX " and " ON ". For example,
    // "CREATE UNIQUE INDEX Foo ON T (...)" is filed under FOO, and a statement lacking either
    // marker is not used.
    for (const auto& statement : StationTableIndexes(table)) {
        const auto at = statement.find("INDEX ");
        const auto on = statement.find(" ON ", at);
        if (at != std::string::npos && on != std::string::npos) {
            delivered[UpperCase(statement.substr(at + 6, on - at - 6))] = statement;
        }
    }
    for (size_t i = 0; i < indexes.size(); ++i) {
        const auto& [index, unique] = indexes[i];
        // A file index whose name matches a delivered one, in any case, gets the delivered
        // statement unchanged; any other index is rebuilt from its columns in seqno order.
        if (const auto own = delivered.find(UpperCase(index)); own != delivered.end()) {
            if (server.RunStatement(own->second, dbError) != 0) {
                return Fail(error, "cannot make the index " + index + " of " + table, dbError);
            }
            continue;
        }
        const auto indexed = ColumnTexts(
            file, "SELECT name FROM pragma_index_info(\"" + SqlText(index) + "\") ORDER BY seqno");
        std::string list;
        for (const auto& name : indexed) {
            list += (list.empty() ? "[" : ", [") + name + "]";
        }
        // An index the file named itself keeps its name; the engine's own get one.
        const std::string name =
            index.rfind("sqlite_", 0) == 0 ? table + "_unique_" + std::to_string(i) : index;
        if (server.RunStatement(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX [" +
                                    name + "] ON [" + table + "] (" + list + ")",
                                dbError) != 0) {
            return Fail(error, "cannot make the index " + index + " of " + table, dbError);
        }
    }

    // The column list comes from table_info, so the rows are copied in the same order the columns
    // were made.
    return CopyRows(file, server, table, table, ColumnList(columns), rows, error);
}

// The Jet kind of a server's column, by its type's name (a domain by its own).
const char* JetKindOfServerType(const std::string& type, bool identity) {
    // Only exact type names in this table match; an identity column is a COUNTER whatever its
    // type, and any name not listed is TEXT.
    static const std::pair<const char*, const char*> kKinds[] = {
        {"int4", "LONG"},        {"int8", "LONG"},          {"int2", "SHORT"},
        {"yesno", "YESNO"},      {"float4", "SINGLE"},      {"float8", "DOUBLE"},
        {"numeric", "CURRENCY"}, {"timestamp", "DATETIME"}, {"date", "DATETIME"},
    };
    if (identity) {
        return "COUNTER";
    }
    for (const auto& [name, kind] : kKinds) {
        if (type == name) {
            return kind;
        }
    }
    return "TEXT";
}

struct ServerTable {
    std::string name;
    std::vector<Column> columns;
};

// The station's tables on the server, in the order they were made, with their
// columns in order, kinds and keys.
bool ServerTables(CDbConnection& server, std::vector<ServerTable>& tables, std::string& error) {
    // The query takes only ordinary tables (relkind 'r') in the current schema, and it skips
    // system and dropped columns. For each column it returns the table, the column, the type name,
    // the identity mark and whether the primary key includes it.
    DbError dbError;
    CDbRecordset rs;
    if (server.RunQuery(
            rs,
            "SELECT c.relname, a.attname, t.typname, a.attidentity, EXISTS (SELECT 1 FROM "
            "pg_index i WHERE i.indrelid = c.oid AND i.indisprimary AND a.attnum = ANY "
            "(i.indkey)) FROM pg_attribute a, pg_class c, pg_type t WHERE c.oid = a.attrelid "
            "AND t.oid = a.atttypid AND c.relkind = 'r' AND a.attnum > 0 AND NOT "
            "a.attisdropped AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
            "current_schema()) ORDER BY c.oid, a.attnum",
            dbError) != 0) {
        return Fail(error, "cannot read the server's tables", dbError);
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const auto table = FieldText(rs.GetFieldValue(0));
        // The rows are ordered by table, so a change of name starts the next table and each
        // table's columns arrive together in attnum order.
        if (tables.empty() || tables.back().name != table) {
            tables.push_back({table, {}});
        }
        // An empty identity mark means an ordinary column.
        const bool identity = !FieldText(rs.GetFieldValue(3)).empty();
        tables.back().columns.push_back(
            {FieldText(rs.GetFieldValue(1)),
             JetKindOfServerType(FieldText(rs.GetFieldValue(2)), identity),
             rs.GetFieldValue(4).AsInteger() != 0});
    }
    return true;
}

// The name the file gives a table or column the server spells in lower case:
// the delivered spelling where the file has one.
std::string FileSpelling(const std::vector<std::string>& spellings, const std::string& name) {
    // The first spelling that matches case-insensitively by SameText wins; an empty result is what
    // callers read as absent.
    for (const auto& spelling : spellings) {
        if (SameText(spelling, name)) {
            return spelling;
        }
    }
    return {};
}

// One of the server's tables into the station file being made (`name`: its name
// there): a table the fresh file lacks is made, columns it lacks are added, its
// delivered rows give way to the server's.
bool CopyTableToFile(CDbConnection& server, CDbConnection& file,
                     const std::vector<std::string>& fileTables, const ServerTable& table,
                     std::string& name, long long& rows, std::string& error) {
    // The file's own spelling is used where it has the table; otherwise the server's name is used,
    // and the table is made with the server's columns and kinds.
    DbError dbError;
    name = FileSpelling(fileTables, table.name);
    if (name.empty()) {
        name = table.name;
        if (file.RunStatement(CreateTable(name, table.columns), dbError) != 0) {
            return Fail(error, "cannot make " + name, dbError);
        }
    } else {
        // Columns are added one by one, under the server's names, only where the file has no match
        // in any case. The delivered rows are then emptied so that the server's rows replace them
        // rather than join them.
        const auto present =
            ColumnTexts(file, "SELECT name FROM pragma_table_info(\"" + SqlText(name) + "\")");
        for (const auto& column : table.columns) {
            if (FileSpelling(present, column.name).empty() &&
                file.RunStatement(
                    "ALTER TABLE [" + name + "] ADD COLUMN [" + column.name + "] " + column.kind,
                    dbError) != 0) {
                return Fail(error, "cannot add " + column.name + " to " + name, dbError);
            }
        }
        if (file.RunStatement("DELETE * FROM [" + name + "]", dbError) != 0) {
            return Fail(error, "cannot empty " + name, dbError);
        }
    }
    // The server's column names are used both to read and to insert, so the list serves both
    // tables.
    return CopyRows(server, file, table.name, name, ColumnList(table.columns), rows, error);
}

}  // namespace

bool CopyFileToServer(const std::filesystem::path& file, const std::string& uri, CopiedRows& copied,
                      std::string& error) {
    // The source is opened read-only, and PrepareServerDatabase runs before the connection used
    // for the copy is opened.
    CDbConnection source;
    if (source.Open(file.string(), true, CDbConnection::Access::ReadOnly) != 1) {
        error = "cannot open " + file.string();
        return false;
    }
    if (!PrepareServerDatabase(uri, error)) {
        return false;
    }
    CDbConnection server;
    if (server.Open(uri, true) != 1) {
        error = "cannot connect to " + uri;
        return false;
    }
    // Internal sqlite_ tables are excluded, and ordering by rowid gives the tables in the order
    // they appear in sqlite_master.
    const auto tables = ColumnTexts(
        source,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid");
    DbTransaction copy(server);
    if (!copy.Active()) {
        error = "cannot change " + uri;
        return false;
    }
    // `copied` is cleared only once the transaction is active, and each table is appended only
    // after it has been copied whole.
    copied.clear();
    for (const auto& table : tables) {
        long long rows = 0;
        if (!CopyTable(source, server, table, rows, error)) {
            return false;  // the copy rolls back
        }
        copied.emplace_back(table, rows);
    }
    if (copy.Commit() != 0) {
        error = "cannot store the copy in " + uri;
        return false;
    }
    return true;
}

bool CopyServerToFile(const std::string& uri, const std::filesystem::path& file, CopiedRows& copied,
                      std::string& error) {
    // The error code keeps exists() from throwing; when the check itself fails, the file counts as
    // absent, and the rename below still refuses to replace it.
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) {
        error = file.string() + " exists: nothing is overwritten";
        return false;
    }
    CDbConnection server;
    if (server.Open(uri, true, CDbConnection::Access::ReadOnly) != 1) {
        error = "cannot connect to " + uri;
        return false;
    }
    // Made beside the file under a name of its own, and put in place whole.
    const auto building = std::filesystem::path(file.string() + ".copying");
    // A leftover file under the temporary name is removed before a fresh station database is
    // created there.
    std::filesystem::remove(building, ignored);
    if (!CreateStationDatabase(building, error)) {
        return false;
    }
    // Every failure after creation goes through this lambda, which removes the temporary file so
    // that no partial copy stays behind.
    const auto failed = [&](const std::string& why) {
        error = why;
        std::filesystem::remove(building, ignored);
        return false;
    };
    std::vector<ServerTable> tables;
    {
        // The block ends `made` and its transaction before the rename.
        CDbConnection made;
        if (made.Open(building.string(), true) != 1) {
            return failed("cannot open " + building.string());
        }
        // The same query reads the version from both databases, and the copy goes on only when the
        // two texts are equal.
        const std::string version = "SELECT version FROM Options WHERE key = 1";
        const auto serverVersion = FirstText(server, version);
        const auto fileVersion = FirstText(made, version);
        if (serverVersion != fileVersion) {
            return failed("the station on the server is of version " + serverVersion +
                          ", this program's is " + fileVersion +
                          ": start a station on it once (it is brought up to date), then copy it");
        }
        std::string why;
        if (!ServerTables(server, tables, why)) {
            return failed(why);
        }
        DbTransaction copy(made);
        if (!copy.Active()) {
            return failed("cannot change " + building.string());
        }
        // The file's table names are read before anything is made, so they hold only the delivered
        // tables that FileSpelling can match.
        const auto fileTables =
            ColumnTexts(made, "SELECT name FROM sqlite_master WHERE type = 'table'");
        copied.clear();
        for (const auto& table : tables) {
            std::string name;
            long long rows = 0;
            if (!CopyTableToFile(server, made, fileTables, table, name, rows, why)) {
                return failed(why);  // the copy rolls back
            }
            copied.emplace_back(name, rows);
        }
        if (copy.Commit() != 0) {
            return failed("cannot store the copy in " + building.string());
        }
    }
    // If `file` appeared during the copy, the rename fails and the built file is removed, so
    // nothing is replaced.
    if (!RenameWithoutReplacing(building, file)) {
        return failed(file.string() + " exists: nothing is overwritten");
    }
    return true;
}

}  // namespace tarvex
