#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvex {

// Makes a fresh database at `path` from the schema and delivered content kept
// with the program: the station database ("qen1.mdb") or the nameplate database
// ("nameplate.mdb"). An existing file is never overwritten. The file appears
// whole or not at all. False with `error` set on failure.
bool CreateStationDatabase(const std::filesystem::path& path, std::string& error);
bool CreateNameplateDatabase(const std::filesystem::path& path, std::string& error);

// Makes the station's schema and delivered content in the PostgreSQL database
// named by `uri` (a libpq connection URI), whole or not at all: the `citext`
// extension and the `yesno` domain first, then the tables. Nothing is written to
// a database that already holds a station. False with `error` set on failure.
bool CreateServerStationDatabase(const std::string& uri, std::string& error);
// The first half of that: the check that no station is there, then what the
// dialect needs. False with `error` set on failure.
bool PrepareServerDatabase(const std::string& uri, std::string& error);

// Makes a database at `path` from a script in the station's dialect, whole or
// not at all; an existing file is never overwritten.
bool CreateDatabase(const std::filesystem::path& path, const std::string& script,
                    std::string& error);
// The delivered schema's statement that makes `table` (with its keys), so a file
// holding a station's table makes it exactly as the station does; "" when the
// schema has no such table.
std::string StationTableDefinition(const std::string& table);

// The statements that give `table` the keys and indexes of the delivered schema
// once it exists: its indexes, and its primary key as a unique index.
std::vector<std::string> StationTableIndexes(const std::string& table);

// Moves `from` to `to` unless `to` exists; then false with errno EEXIST and both
// files as they were.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Runs a script of statements in the station's dialect, each ending with ";" at
// the end of a line, on the database at `path`, in one transaction.
bool RunSqlScript(const std::filesystem::path& path, const std::string& script, std::string& error);

}  // namespace tarvex
