#pragma once

#include <optional>
#include <string>

#include "db/FieldValue.h"

namespace norvik {

// The library's own read-only access to the station database named by the
// profile's "DBPath". Each lookup sees every change committed before it: its
// answer is kept while the database file is unchanged (`LookupCache`), and asked
// again after any commit. The connection is kept between lookups (opening costs
// far more than a lookup) and opened again when the path or the file itself
// changes, or when a server's connection was lost.
// Failures show their messages through the library's message handler.

// The first field of the first row, or nothing (no row, or an error).
std::optional<tarvex::FieldValue> FirstField(const std::string& sql);

// True when the last lookup found no database to ask (its failure was told), so
// a missing row says nothing about the tables.
bool DatabaseUnavailable();

// The library's text of a field: "----" for null, else the station's rule.
std::string LibraryFieldText(const tarvex::FieldValue& value);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace norvik
