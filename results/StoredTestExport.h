#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "results/StoredTests.h"

namespace tarvex {

class CDbConnection;

enum class ExportFormat { Csv, Json };

struct ExportProgress {
    long tests = 0;  // stored tests written so far
    long rows = 0;   // result rows written so far
};

// Writes every stored test of the filter, in `order`, with its result rows:
//   CSV (RFC 4180, UTF-8, CR LF): a header, then one line per result row with
//       its test's fields repeated (a test without rows has one line of its own);
//   JSON: an array of tests, each with its "rows".
// Tests are read a page at a time, so memory stays flat however many there are.
// `proceed` hears the progress after each page; false from it stops the export
// (what was written stays incomplete). False with `error` set on a database
// failure or a stop.
bool ExportStoredTests(CDbConnection& db, const StoredTestFilter& filter, StoredTestOrder order,
                       ExportFormat format, std::ostream& out,
                       const std::function<bool(const ExportProgress&)>& proceed,
                       std::string& error);

}  // namespace tarvex
