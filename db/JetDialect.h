#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// The engines the station database may live in.
enum class SqlDialect { Sqlite, Postgres };

// The station's SQL is written in the Jet dialect. This turns one such text into
// an engine's (SQLite's unless told), by tokens, never by searching and replacing
// in the raw text:
//   - "text" literals (a "" inside stands for one ") become 'text' literals;
//   - [name] becomes "name" (in lower case for PostgreSQL, which folds the names
//     it is given unquoted to lower case, so a name matches however it is written);
//   - "DELETE * FROM" becomes "DELETE FROM";
//   - column types in CREATE TABLE and ALTER TABLE ... ADD become the station's
//     declared kinds: text columns compare without regard to case, numeric
//     columns refuse text that is not a number, COUNTER numbers new rows. On
//     PostgreSQL text is `citext` and a Yes/No column the domain `yesno` (a
//     smallint, so 1, 0 and -1 are written as on the file).
// Nothing when a literal is not closed.
std::optional<std::string> TranslateJetSql(std::string_view jetSql,
                                           SqlDialect dialect = SqlDialect::Sqlite);

// Whether the text holds more than one statement: anything but ";" and blanks
// after the first ";" outside literals and comments.
bool MoreThanOneStatement(std::string_view jetSql);

// The kind a column was declared with, from SQLite's declared type text. The
// translation above writes exactly these names.
enum class ColumnKind {
    Unknown,
    Counter,
    Long,
    Integer,
    Single,
    Double,
    Currency,
    Date,
    Text,
    YesNo
};
ColumnKind ColumnKindOf(const char* declaredType);

}  // namespace tarvex
