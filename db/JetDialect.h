#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// The station's SQL is written in the Jet dialect. This turns one such text into
// SQLite's, by tokens, never by searching and replacing in the raw text:
//   - "text" literals (a "" inside stands for one ") become 'text' literals;
//   - [name] becomes "name";
//   - "DELETE * FROM" becomes "DELETE FROM";
//   - column types in CREATE TABLE and ALTER TABLE ... ADD become the station's
//     declared kinds: text columns compare without regard to case, numeric
//     columns refuse text that is not a number, COUNTER numbers new rows.
// Nothing when a literal is not closed.
std::optional<std::string> TranslateJetSql(std::string_view jetSql);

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
