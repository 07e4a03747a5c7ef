#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tarvex {

// The rows copied into each table, in the file's order of tables.
using CopiedRows = std::vector<std::pair<std::string, long long>>;

// Copies a station database file (any schema version: its own tables, columns in
// their order and kinds, keys and indexes) and all its rows into the empty
// PostgreSQL database named by `uri`, whole or not at all. Nothing is written to a
// database that already holds a station. False with `error` set on failure.
bool CopyFileToServer(const std::filesystem::path& file, const std::string& uri, CopiedRows& copied,
                      std::string& error);

// Copies the station database on the server named by `uri` into a new station
// database file at `file`, whole or not at all: the file has the delivered
// schema (its spellings, keys and indexes) and the server's rows in place of the
// delivered ones; a table or column the schema lacks is made as the server has
// it. The server's station must be of this program's schema version. An existing
// file is never overwritten. False with `error` set on failure.
bool CopyServerToFile(const std::string& uri, const std::filesystem::path& file, CopiedRows& copied,
                      std::string& error);

}  // namespace tarvex
