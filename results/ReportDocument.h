#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/ErrorCurve.h"
#include "results/ReportFields.h"

namespace tarvex {

class CDbConnection;

// What a result row was judged against and tested at, under it in the report.
struct ReportSubtest {
    std::string limits;      // "Limits 98.000 to 102.000", "" without a limit set
    std::string conditions;  // "A 120.00 V 0.00° 30.00 A 60.00° · B ... · A-B-C"
};

// A report a shop can hand out: the fields of the test report, in their order,
// and what a certificate adds to them.
struct ReportDocument {
    std::vector<ReportField> fields;
    std::string title;
    std::string verdict;                  // "PASS", "FAIL: row 2", "INCOMPLETE: ..."
    std::vector<ReportSubtest> subtests;  // by result row
    std::string testSet;                  // the test set's model and revision as reported
    std::string calibration;              // the calibration set and when it was stored
    std::string failureCode;              // "03 - Registers slow"
    std::string shopName, shopAddress;    // on every page
    ErrorCurve curve;
};

// Each row's limits (in the list's unit) and the set-up of its subtest in the plan.
std::vector<ReportSubtest> ReportSubtests(CDbConnection& db, int formId, int planId,
                                          const std::vector<std::string>& rows, bool percentError,
                                          const std::optional<LimitSet>& limits);

// "03 - Registers slow"; the code alone when the station has no description; ""
// for no code.
std::string FailureCodeText(CDbConnection& db, const std::string& code);

// The calibration set's title and when its factors were last stored.
std::string CalibrationText(CDbConnection& db, int calId);

}  // namespace tarvex
