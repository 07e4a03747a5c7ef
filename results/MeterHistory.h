#pragma once

#include <string>
#include <vector>

namespace tarvex {

class CDbConnection;

// A result table and the history table that keeps its earlier tests.
struct HistoryTable {
    const char* table;
    const char* history;
    std::vector<const char*> columns;  // after MeterID and SecondaryID, in both
};

// The result tables of a stored meter, each with its history table.
const std::vector<HistoryTable>& HistoryTables();

// Moves the meter's stored test, every table of it, into the history tables as
// its next visit, replaced at `replacedAt` ("YYYY-MM-DD HH:MM:SS"). Runs inside
// the caller's transaction and leaves the result tables as they were: the store
// that replaces them deletes them. "" or the failure, naming the table.
std::string KeepEarlierTest(CDbConnection& db, const std::string& meterId,
                            const std::string& secondaryId, const std::string& replacedAt);

// The meter's visits kept in the history, oldest first (1, 2, ...).
std::vector<int> EarlierVisits(CDbConnection& db, const std::string& meterId,
                               const std::string& secondaryId);

}  // namespace tarvex
