#include "db/ServerCopy.h"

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

struct Column {
    std::string name;
    const char* kind;  // the Jet type it is declared with on the server
    bool key;          // part of the table's primary key
};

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

bool Fail(std::string& error, const std::string& what, const DbError& dbError) {
    error = what + ": error " + std::to_string(dbError.number) + " (" + dbError.description + ")";
    return false;
}

bool CopyTable(CDbConnection& file, CDbConnection& server, const std::string& table,
               long long& rows, std::string& error) {
    DbError dbError;
    CDbRecordset rs;
    if (file.RunQuery(rs, "PRAGMA table_info(\"" + SqlText(table) + "\")", dbError) != 0) {
        return Fail(error, "cannot read the columns of " + table, dbError);
    }
    std::vector<Column> columns;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const std::string declared = FieldText(rs.GetFieldValue(2));
        columns.push_back({FieldText(rs.GetFieldValue(1)), JetKind(declared),
                           rs.GetFieldValue(5).AsInteger() > 0});
    }
    rs.Close();
    std::string create = "CREATE TABLE [" + table + "] (";
    std::string names, key;
    for (const auto& column : columns) {
        create += (names.empty() ? "[" : ", [") + column.name + "] " + column.kind;
        names += (names.empty() ? "[" : ", [") + column.name + "]";
        if (column.key && std::string(column.kind) != "COUNTER") {
            key += (key.empty() ? "[" : ", [") + column.name + "]";
        }
    }
    if (!key.empty()) {
        create += ", PRIMARY KEY (" + key + ")";
    }
    create += ")";
    if (server.RunStatement(create, dbError) != 0) {
        return Fail(error, "cannot make " + table, dbError);
    }

    // Its indexes, as the file has them (its key came with the table).
    if (file.RunQuery(rs, "PRAGMA index_list(\"" + SqlText(table) + "\")", dbError) != 0) {
        return Fail(error, "cannot read the indexes of " + table, dbError);
    }
    std::vector<std::pair<std::string, bool>> indexes;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (FieldText(rs.GetFieldValue(3)) != "pk") {
            indexes.emplace_back(FieldText(rs.GetFieldValue(1)),
                                 rs.GetFieldValue(2).AsInteger() != 0);
        }
    }
    rs.Close();
    for (size_t i = 0; i < indexes.size(); ++i) {
        const auto& [index, unique] = indexes[i];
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

    // The rows, a batch at a time.
    if (file.RunQuery(rs, "SELECT " + names + " FROM [" + table + "]", dbError) != 0) {
        return Fail(error, "cannot read " + table, dbError);
    }
    const std::string insert = "INSERT INTO [" + table + "] (" + names + ") VALUES ";
    std::string values;
    int batch = 0;
    const auto flush = [&] {
        if (batch == 0) {
            return true;
        }
        if (server.RunStatement(insert + values, dbError) != 0) {
            return Fail(error, "cannot copy the rows of " + table, dbError);
        }
        values.clear();
        batch = 0;
        return true;
    };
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

}  // namespace

bool CopyFileToServer(const std::filesystem::path& file, const std::string& uri, CopiedRows& copied,
                      std::string& error) {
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
    const auto tables = ColumnTexts(
        source,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid");
    DbTransaction copy(server);
    if (!copy.Active()) {
        error = "cannot change " + uri;
        return false;
    }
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

}  // namespace tarvex
