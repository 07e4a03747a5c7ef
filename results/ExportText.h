#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// Text from the database as valid UTF-8: a byte that starts no UTF-8 character
// (text an older station stored in a single-byte code) is taken as Latin-1.
std::string AsUtf8(std::string_view text);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break,
// its quotes doubled; UTF-8.
std::string CsvField(std::string_view text);

// A JSON string with its quotes; UTF-8, control characters escaped.
std::string JsonString(std::string_view text);

}  // namespace tarvex
