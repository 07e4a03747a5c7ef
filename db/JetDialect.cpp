/*
 * Rewrites a statement written for Jet into SQLite or PostgreSQL text. Tokenize splits the text
 * into tokens, already putting literals in single quotes and bracketed names in double quotes.
 * TranslateJetSql then edits tokens in place: it drops the star of DELETE *, and maps column types
 * in CREATE TABLE and ALTER TABLE ... ADD through kKinds. It joins the token texts back together,
 * and a cleared token leaves nothing. Text with no quote, bracket or such leading word skips
 * tokenizing. MoreThanOneStatement uses the same tokens, and ColumnKindOf maps a declared type
 * back to a ColumnKind.
 */
#include "JetDialect.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace tarvex {
namespace {

// Space and Comment tokens are skipped by NextSignificant; the other kinds are what the rewriting
// looks at.
enum class TokenKind { Space, Word, Number, Text, Identifier, Comment, Punct };

struct Token {
    TokenKind kind;
    std::string text;  // SQLite's form of the token
};

bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Compares without regard to case and only at equal lengths, so "text" matches "TEXT" but "TEXTS"
// does not.
bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Doubles every single quote inside, so the content it's becomes 'it''s'.
std::string SingleQuoted(std::string_view content) {
    std::string out = "'";
    for (const char c : content) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// Reads a literal quoted by `quote`, in which a doubled quote stands for one.
// Returns its content, or nothing when it is not closed.
std::optional<std::string> QuotedContent(std::string_view sql, size_t& i, char quote) {
    std::string content;
    // Starts just past the opening quote and leaves i just past the closing one; 'a''b' gives the
    // content a'b.
    for (++i; i < sql.size(); ++i) {
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                content += quote;
                ++i;
                continue;
            }
            ++i;
            return content;
        }
        content += sql[i];
    }
    return std::nullopt;
}

std::optional<std::vector<Token>> Tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    size_t i = 0;
    // Every branch moves i forward by at least one character, so the loop ends.
    while (i < sql.size()) {
        const char c = sql[i];
        const size_t start = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) {
                ++i;
            }
            tokens.push_back({TokenKind::Space, std::string(sql.substr(start, i - start))});
        } else if (IsWordStart(c)) {
            while (i < sql.size() && IsWordChar(sql[i])) {
                ++i;
            }
            tokens.push_back({TokenKind::Word, std::string(sql.substr(start, i - start))});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < sql.size() &&
                    std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            // Letters, digits, dots, and a sign right after e or E all stay in one Number token,
            // so 1.5e-3 and 12abc are each a single token.
            while (
                i < sql.size() &&
                (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.' ||
                 ((sql[i] == '+' || sql[i] == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E')))) {
                ++i;
            }
            tokens.push_back({TokenKind::Number, std::string(sql.substr(start, i - start))});
        } else if (c == '"' || c == '\'') {
            // Both quote styles become SQLite text literals: "ab" and 'ab' both come out as 'ab'.
            auto content = QuotedContent(sql, i, c);
            if (!content) {
                return std::nullopt;
            }
            tokens.push_back({TokenKind::Text, SingleQuoted(*content)});
        } else if (c == '[') {
            // The first ']' ends the name, with no escape, and any double quote in it is doubled:
            // [a"b] becomes "a""b".
            const auto end = sql.find(']', i);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            std::string name(sql.substr(i + 1, end - i - 1));
            std::string quoted = "\"";
            for (const char n : name) {
                quoted += n;
                if (n == '"') {
                    quoted += '"';
                }
            }
            tokens.push_back({TokenKind::Identifier, quoted + "\""});
            i = end + 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A line comment stops before its newline, which then becomes a Space token.
            i = sql.find('\n', i);
            i = i == std::string_view::npos ? sql.size() : i;
            tokens.push_back({TokenKind::Comment, std::string(sql.substr(start, i - start))});
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            // An unclosed block comment takes the rest of the text.
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
            tokens.push_back({TokenKind::Comment, std::string(sql.substr(start, i - start))});
        } else {
            // Any other single character, such as ';', '(', ',' or '*', is its own Punct token;
            // RewriteCreateTable and the DELETE case find these by their text.
            ++i;
            tokens.push_back({TokenKind::Punct, std::string(1, c)});
        }
    }
    return tokens;
}

bool Significant(const Token& t) {
    return t.kind != TokenKind::Space && t.kind != TokenKind::Comment;
}

// Returns tokens.size() when only spaces and comments remain, so callers test the result against
// their end.
size_t NextSignificant(const std::vector<Token>& tokens, size_t i) {
    while (i < tokens.size() && !Significant(tokens[i])) {
        ++i;
    }
    return i;
}

bool IsWord(const std::vector<Token>& tokens, size_t i, std::string_view word) {
    return i < tokens.size() && tokens[i].kind == TokenKind::Word && Same(tokens[i].text, word);
}

// One row of kKinds: the Jet name, the SQLite declaration, whether the SQLite form gets a typeof
// check, the BETWEEN range, and the PostgreSQL declaration.
struct KindName {
    const char* jet;
    const char* declared;
    bool numeric;
    const char* bounds = nullptr;  // a whole-number column's range
    const char* postgres = nullptr;
};

// Range texts that are spliced right after BETWEEN in a CHECK.
constexpr const char* kShortBounds = "-32768 AND 32767";
constexpr const char* kLongBounds = "-2147483648 AND 2147483647";

// Jet's type names and the kind each is declared as here. A Yes/No column is never
// empty: rows that were there before it was added read "FALSE".
constexpr KindName kKinds[] = {
    {"COUNTER", "INTEGER PRIMARY KEY AUTOINCREMENT", false, nullptr,
     "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
    {"AUTOINCREMENT", "INTEGER PRIMARY KEY AUTOINCREMENT", false, nullptr,
     "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
    {"TEXT", "TEXT COLLATE NOCASE", false, nullptr, "citext"},
    {"CHAR", "TEXT COLLATE NOCASE", false, nullptr, "citext"},
    {"VARCHAR", "TEXT COLLATE NOCASE", false, nullptr, "citext"},
    {"MEMO", "TEXT COLLATE NOCASE", false, nullptr, "citext"},
    {"LONGTEXT", "TEXT COLLATE NOCASE", false, nullptr, "citext"},
    {"STRING", "TEXT COLLATE NOCASE", false, nullptr, "citext"},
    {"LONG", "LONG", true, kLongBounds, "integer"},
    {"INT", "LONG", true, kLongBounds, "integer"},
    {"INTEGER", "LONG", true, kLongBounds, "integer"},
    {"INTEGER4", "LONG", true, kLongBounds, "integer"},
    {"SHORT", "SHORT", true, kShortBounds, "smallint"},
    {"SMALLINT", "SHORT", true, kShortBounds, "smallint"},
    {"INTEGER2", "SHORT", true, kShortBounds, "smallint"},
    {"BYTE", "SHORT", true, "0 AND 255", "smallint"},
    {"SINGLE", "SINGLE", true, nullptr, "real"},
    {"REAL", "SINGLE", true, nullptr, "real"},
    {"FLOAT4", "SINGLE", true, nullptr, "real"},
    {"DOUBLE", "DOUBLE", true, nullptr, "double precision"},
    {"FLOAT", "DOUBLE", true, nullptr, "double precision"},
    {"FLOAT8", "DOUBLE", true, nullptr, "double precision"},
    {"NUMBER", "DOUBLE", true, nullptr, "double precision"},
    {"NUMERIC", "DOUBLE", true, nullptr, "double precision"},
    {"YESNO", "YESNO DEFAULT 0", true, nullptr, "yesno DEFAULT 0"},
    {"BIT", "YESNO DEFAULT 0", true, nullptr, "yesno DEFAULT 0"},
    {"LOGICAL", "YESNO DEFAULT 0", true, nullptr, "yesno DEFAULT 0"},
    {"BOOLEAN", "YESNO DEFAULT 0", true, nullptr, "yesno DEFAULT 0"},
    {"CURRENCY", "CURRENCY", true, nullptr, "numeric(19,4)"},
    {"MONEY", "CURRENCY", true, nullptr, "numeric(19,4)"},
    {"DATETIME", "DATETIME", false, nullptr, "timestamp(0)"},
    {"DATE", "DATETIME", false, nullptr, "timestamp(0)"},
};

// Rewrites the column definition that starts at `i` (its name) and ends before
// `end`: the type (and any size after it) becomes the declared kind.
void RewriteColumn(std::vector<Token>& tokens, size_t i, size_t end, SqlDialect dialect) {
    // A definition with no name, or a name followed by something other than a Word, is left as
    // written.
    const size_t nameAt = NextSignificant(tokens, i);
    if (nameAt >= end) {
        return;
    }
    const size_t typeAt = NextSignificant(tokens, nameAt + 1);
    if (typeAt >= end || tokens[typeAt].kind != TokenKind::Word) {
        return;
    }
    for (const auto& kind : kKinds) {
        if (!Same(tokens[typeAt].text, kind.jet)) {
            continue;
        }
        const auto& name = tokens[nameAt];
        // A plain word name is put in double quotes; a bracketed name already came out of Tokenize
        // quoted.
        const std::string quotedName =
            name.kind == TokenKind::Word ? "\"" + name.text + "\"" : name.text;
        std::string declared = kind.declared;
        if (dialect == SqlDialect::Postgres) {
            // The server's own types refuse text that is no number and numbers too
            // large; only a byte's range is the station's own.
            declared = kind.postgres;
            if (Same(kind.jet, "BYTE")) {
                std::string folded = name.text;  // as the server folds names
                for (char& c : folded) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                declared += " CHECK (" + folded + " BETWEEN " + kind.bounds + ")";
            }
        } else if (kind.numeric) {
            // In SQLite, Qty SHORT becomes SHORT CHECK (typeof("Qty") IN ('integer','real','null')
            // AND ("Qty" IS NULL OR "Qty" BETWEEN -32768 AND 32767)).
            declared += " CHECK (typeof(" + quotedName + ") IN ('integer','real','null')";
            // A whole-number column refuses what it cannot hold instead of wrapping it.
            if (kind.bounds != nullptr) {
                declared += " AND (" + quotedName + " IS NULL OR " + quotedName + " BETWEEN " +
                            kind.bounds + ")";
            }
            declared += ")";
        }
        tokens[typeAt].text = declared;
        // A size, as in TEXT(50), says nothing here.
        const size_t open = NextSignificant(tokens, typeAt + 1);
        // Clears every token from the one after the type through the first ')', so Name TEXT (50)
        // becomes Name TEXT COLLATE NOCASE followed by nothing.
        if (open < end && tokens[open].text == "(") {
            size_t close = open;
            while (close < end && tokens[close].text != ")") {
                ++close;
            }
            for (size_t k = typeAt + 1; k <= close && k < end; ++k) {
                tokens[k].text.clear();
            }
        }
        // Only the first matching Jet name applies.
        return;
    }
}

bool IsTableConstraint(const std::vector<Token>& tokens, size_t i) {
    for (const char* word : {"CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK"}) {
        if (IsWord(tokens, i, word)) {
            return true;
        }
    }
    return false;
}

// Each comma or ')' at depth 1 ends one definition. For t (a TEXT(50), b LONG), the '(' of 50
// raises depth to 2 and its ')' lowers it again, so only the comma after it ends a. The final ')'
// ends b and the rewrite.
void RewriteCreateTable(std::vector<Token>& tokens, size_t from, SqlDialect dialect) {
    size_t open = from;
    while (open < tokens.size() && tokens[open].text != "(") {
        ++open;
    }
    int depth = 0;
    size_t columnStart = open + 1;
    for (size_t k = open; k < tokens.size(); ++k) {
        const auto& t = tokens[k].text;
        if (t == "(") {
            ++depth;
        } else if ((t == "," && depth == 1) || (t == ")" && depth == 1)) {
            const size_t first = NextSignificant(tokens, columnStart);
            if (!IsTableConstraint(tokens, first)) {
                RewriteColumn(tokens, columnStart, k, dialect);
            } else if (dialect == SqlDialect::Postgres && IsWord(tokens, first, "CONSTRAINT")) {
                // The server names a key's index after its constraint, and index names
                // are shared by all tables; the file names its own. Unnamed, the key
                // leaves the name free for an index the station makes later.
                const size_t name = NextSignificant(tokens, first + 1);
                // Clears CONSTRAINT and its name, along with the spaces between them, leaving the
                // key clause such as PRIMARY KEY (id).
                for (size_t n = first; n <= name && n < k; ++n) {
                    tokens[n].text.clear();
                }
            }
            columnStart = k + 1;
            if (t == ")") {
                return;
            }
        } else if (t == ")") {
            --depth;
        }
    }
}

// Most statements are already SQLite's: no text literal, no bracketed name, no
// Jet statement form to rewrite.
bool NeedsTranslation(std::string_view sql) {
    // Any quote or bracket anywhere forces tokenizing, since literals must be requoted.
    if (sql.find_first_of("\"'[") != std::string_view::npos) {
        return true;
    }
    const auto start = sql.find_first_not_of(" \t\r\n");
    // Looks only at the first six characters. "ALTER " includes its space, so ALTER followed by a
    // tab or newline is not caught here.
    const auto first = start == std::string_view::npos ? std::string_view() : sql.substr(start, 6);
    for (const char* word : {"DELETE", "CREATE", "ALTER "}) {
        if (first.size() >= std::strlen(word) &&
            strncasecmp(first.data(), word, std::strlen(word)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> TranslateJetSql(std::string_view jetSql, SqlDialect dialect) {
    // Returned unchanged, without being tokenized.
    if (!NeedsTranslation(jetSql)) {
        return std::string(jetSql);
    }
    auto parsed = Tokenize(jetSql);
    if (!parsed) {
        // An unclosed quote or bracket makes the whole translation fail.
        return std::nullopt;
    }
    auto& tokens = *parsed;

    const size_t first = NextSignificant(tokens, 0);
    const size_t second = NextSignificant(tokens, first + 1);
    // DELETE * FROM t becomes DELETE  FROM t; the spaces around the cleared star remain.
    if (IsWord(tokens, first, "DELETE") && second < tokens.size() && tokens[second].text == "*") {
        tokens[second].text.clear();
    } else if (IsWord(tokens, first, "CREATE") && IsWord(tokens, second, "TABLE")) {
        RewriteCreateTable(tokens, second, dialect);
    } else if (IsWord(tokens, first, "ALTER") && IsWord(tokens, second, "TABLE")) {
        const size_t name = NextSignificant(tokens, second + 1);
        const size_t action = NextSignificant(tokens, name + 1);
        if (IsWord(tokens, action, "ADD")) {
            size_t column = NextSignificant(tokens, action + 1);
            if (IsWord(tokens, column, "COLUMN")) {
                column = NextSignificant(tokens, column + 1);
            }
            // For ALTER TABLE t ADD [COLUMN] c type, the column definition runs to the end of the
            // statement.
            RewriteColumn(tokens, column, tokens.size(), dialect);
        }
    }

    std::string translated;
    translated.reserve(jetSql.size() + 16);
    for (auto& t : tokens) {
        // For PostgreSQL, a bracketed name is lowercased inside its quotes, so [OrderNo] becomes
        // "orderno".
        if (dialect == SqlDialect::Postgres && t.kind == TokenKind::Identifier) {
            for (char& c : t.text) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        translated += t.text;
    }
    return translated;
}

bool MoreThanOneStatement(std::string_view jetSql) {
    // Without a ';' there can be only one statement, so the text is not tokenized.
    if (jetSql.find(';') == std::string_view::npos) {
        return false;
    }
    const auto tokens = Tokenize(jetSql);
    if (!tokens) {
        return false;  // an open literal: the statement's own error tells it
    }
    // True only when a significant token follows a ';'. "SELECT 1;" and "SELECT 1; -- note" give
    // false, and "SELECT 1; SELECT 2" gives true. A ';' inside a literal is part of a Text token,
    // so it does not count.
    bool ended = false;
    for (const auto& t : *tokens) {
        if (!Significant(t)) {
            continue;
        }
        if (t.text == ";") {
            ended = true;
        } else if (ended) {
            return true;
        }
    }
    return false;
}

ColumnKind ColumnKindOf(const char* declaredType) {
    if (declaredType == nullptr) {
        return ColumnKind::Unknown;
    }
    std::string_view type(declaredType);
    // Keeps the text before the first space or '(', so "TEXT COLLATE NOCASE" gives TEXT and
    // "INTEGER PRIMARY KEY AUTOINCREMENT" gives INTEGER, which maps to Counter.
    type = type.substr(0, type.find_first_of(" ("));
    constexpr std::pair<const char*, ColumnKind> kNames[] = {
        {"INTEGER", ColumnKind::Counter}, {"LONG", ColumnKind::Long},
        {"SHORT", ColumnKind::Integer},   {"SINGLE", ColumnKind::Single},
        {"DOUBLE", ColumnKind::Double},   {"CURRENCY", ColumnKind::Currency},
        {"DATETIME", ColumnKind::Date},   {"TEXT", ColumnKind::Text},
        {"YESNO", ColumnKind::YesNo},
    };
    for (const auto& [name, kind] : kNames) {
        if (Same(type, name)) {
            return kind;
        }
    }
    // Any other type name, including an empty one, falls through to here.
    return ColumnKind::Unknown;
}

}  // namespace tarvex
