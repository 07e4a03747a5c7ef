#pragma once

#include <string>

#include "results/ReportDocument.h"
#include "results/StoredTests.h"

namespace tarvex {

class CDbConnection;

// The report of a stored test, the latest of its meter or an earlier visit, made
// from what was stored with it: its records, its rows (described by the plan as
// it stands), the verdict, limits, conditions and failure code. `title` heads it.
ReportDocument StoredTestReport(CDbConnection& db, const StoredTest& test,
                                const std::string& title);

}  // namespace tarvex
