/*
 * Checks TranslateJetSql and ColumnKindOf. TranslateJetSql rewrites Jet-form statements into
 * SQLite text, and ColumnKindOf reads a column's kind back from the declared type that the rewrite
 * leaves. Double-quoted string literals become single-quoted, bracketed names become
 * double-quoted, and DELETE * loses its star. An unterminated literal or bracket yields nullopt
 * instead of text. Column types in CREATE TABLE and ALTER TABLE ADD gain CHECK constraints or
 * collations, and the kind mapping must agree with the type names they produce.
 */
#include "db/JetDialect.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(JetDialect, TranslatesLiteralsAndDeleteStar) {
    // Inside a literal, a doubled double quote stands for one quote and a single quote becomes
    // two. In the third case all text up to the closing quote stays in one literal, so the inner
    // DELETE * is left alone. In "delete   *   from" only the star goes: three spaces plus three
    // spaces leave six.
    const std::pair<const char*, const char*> cases[] = {
        {R"(SELECT * FROM l WHERE name = "O""Brien")", R"(SELECT * FROM l WHERE name = 'O"Brien')"},
        {R"(SELECT * FROM l WHERE name = "it's")", R"(SELECT * FROM l WHERE name = 'it''s')"},
        {R"(DELETE * FROM l WHERE name = "x""); DELETE * FROM l; --")",
         R"(DELETE  FROM l WHERE name = 'x"); DELETE * FROM l; --')"},
        {"delete   *   from temp", "delete      from temp"},
        {"SELECT [Group Name] FROM [My Table]", R"(SELECT "Group Name" FROM "My Table")"},
        {"SELECT a*b FROM t", "SELECT a*b FROM t"},
        {R"(UPDATE t SET a = "" WHERE b = '')", "UPDATE t SET a = '' WHERE b = ''"},
        {"SELECT 1.5e-3, .5 FROM t", "SELECT 1.5e-3, .5 FROM t"},
    };
    for (const auto& [jet, sqlite] : cases) {
        EXPECT_EQ(TranslateJetSql(jet), sqlite) << jet;
    }
    // An open literal or an open bracket gives no translation at all.
    EXPECT_EQ(TranslateJetSql(R"(SELECT * FROM l WHERE name = "open)"), std::nullopt);
    EXPECT_EQ(TranslateJetSql("SELECT [open FROM l"), std::nullopt);
}

TEST(JetDialect, DeclaresColumnKindsInCreateAndAlter) {
    // INT becomes LONG with a type check and the signed 32-bit range. Text(50) loses its length
    // and compares without case. YESNO gets a default of 0 and a numeric type check.
    EXPECT_EQ(TranslateJetSql("CREATE TABLE multiunit (formid INT, name Text(50), ok YESNO)"),
              "CREATE TABLE multiunit (formid LONG CHECK (typeof(\"formid\") IN "
              "('integer','real','null') AND (\"formid\" IS NULL OR \"formid\" BETWEEN "
              "-2147483648 AND 2147483647)), name TEXT COLLATE NOCASE, ok YESNO DEFAULT 0 CHECK "
              "(typeof(\"ok\") IN ('integer','real','null')))");
    // Type names match in any case: single becomes SINGLE and text becomes TEXT. A DROP is passed
    // through unchanged.
    EXPECT_EQ(TranslateJetSql("ALTER TABLE cald ADD temp single"),
              "ALTER TABLE cald ADD temp SINGLE CHECK (typeof(\"temp\") IN "
              "('integer','real','null'))");
    EXPECT_EQ(TranslateJetSql("ALTER TABLE Options ADD COLUMN seal text"),
              "ALTER TABLE Options ADD COLUMN seal TEXT COLLATE NOCASE");
    EXPECT_EQ(TranslateJetSql("ALTER TABLE cald DROP temp"), "ALTER TABLE cald DROP temp");
    // COUNTER becomes SQLite's autoincrement key, and the table's own PRIMARY KEY constraint is
    // passed through unchanged.
    EXPECT_EQ(
        TranslateJetSql("CREATE TABLE g (id COUNTER, CONSTRAINT k PRIMARY KEY (id))"),
        "CREATE TABLE g (id INTEGER PRIMARY KEY AUTOINCREMENT, CONSTRAINT k PRIMARY KEY (id))");
}

TEST(JetDialect, ColumnKindsReadBackFromDeclaredTypes) {
    // INTEGER reads back as Counter because COUNTER is written as INTEGER, and SHORT reads back as
    // Integer. Lowercase names map the same way, and unknown or null types give Unknown.
    const std::pair<const char*, ColumnKind> cases[] = {
        {"INTEGER", ColumnKind::Counter}, {"LONG", ColumnKind::Long},
        {"SHORT", ColumnKind::Integer},   {"SINGLE", ColumnKind::Single},
        {"DOUBLE", ColumnKind::Double},   {"TEXT", ColumnKind::Text},
        {"YESNO", ColumnKind::YesNo},     {"text", ColumnKind::Text},
        {"BLOB", ColumnKind::Unknown},    {nullptr, ColumnKind::Unknown},
    };
    for (const auto& [type, kind] : cases) {
        EXPECT_EQ(ColumnKindOf(type), kind) << (type ? type : "null");
    }
}

}  // namespace
}  // namespace tarvex
