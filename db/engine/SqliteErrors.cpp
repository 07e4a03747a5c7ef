// The station's error numbers for what SQLite reports.
#include "db/engine/SqliteEngine.h"

#include <string_view>

namespace tarvex {
namespace {

// True when part occurs anywhere in text, with case significant.
bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Specific constraint codes are matched exactly first. Every other code falls through to its
// primary code, taken from the low byte.
int NumberFor(int extended, std::string_view message) {
    switch (extended) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_ROWID:
            return dberr::kDuplicateKey;
        case SQLITE_CONSTRAINT_CHECK:
        case SQLITE_CONSTRAINT_DATATYPE:
            return dberr::kTypeMismatch;
        case SQLITE_CONSTRAINT_NOTNULL:
            return dberr::kNullNotAllowed;
        default:
            break;
    }
    switch (extended & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return dberr::kTableLocked;
        case SQLITE_READONLY:
            return dberr::kReadOnly;
        case SQLITE_NOMEM:
            return dberr::kOutOfMemory;
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return dberr::kDiskOrNetwork;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return dberr::kNotADatabase;
        case SQLITE_CANTOPEN:
            return dberr::kFileNotFound;
        case SQLITE_MISMATCH:
            return dberr::kTypeMismatch;
        // The generic SQLITE_ERROR is split by SQLite's English message text, and any text not
        // listed counts as a syntax error.
        case SQLITE_ERROR:
            // A query naming an unknown column gets kTooFewParameters, which the tests see as
            // 3061.
            if (Has(message, "no such column")) {
                return dberr::kTooFewParameters;
            }
            if (Has(message, "no such table")) {
                return dberr::kTableNotFound;
            }
            if (Has(message, "duplicate column name")) {
                return dberr::kFieldExists;
            }
            if (Has(message, "already exists")) {
                return dberr::kTableExists;
            }
            return dberr::kSyntax;
        default:
            return dberr::kOther;
    }
}

}  // namespace

// With a connection, both the number and the message come from that connection's last error, and
// code is not used. This must be called right after the failing call, before another call on db
// replaces that error. Without a connection, code and its generic text are used.
DbError DbErrorFrom(sqlite3* db, int code) {
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return DbError{NumberFor(extended, message), "SQLite", message};
}

}  // namespace tarvex
