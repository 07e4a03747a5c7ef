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

}  // namespace tarvex
