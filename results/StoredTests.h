#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

class CDbConnection;
class CDbRecordset;

// Which stored tests a shop looks for. Empty texts and 0 take any.
struct StoredTestFilter {
    std::string meterId;  // exactly (one meter's tests)
    std::string meterIdContains;
    std::string secondaryId;     // exactly
    std::string fromDay, toDay;  // "YYYY-MM-DD", both days included
    int formId = 0;              // the form its rows were tested on
    std::string plan;            // the plan's name, exactly
    std::string operatorId;      // exactly
    enum class Verdict { Any, Pass, Fail } verdict = Verdict::Any;
    bool history = false;  // the earlier visits of a meter as well
};

// The order the tests come in: the newest first, or by Meter ID (and within a
// meter its visits, the current test last).
enum class StoredTestOrder { NewestFirst, MeterId };

// One stored test: a meter's current record or one of its earlier visits.
struct StoredTest {
    std::string meterId, secondaryId;
    int visit = 0;  // 0: the meter's current test; n: its n-th earlier one
    std::string replacedAt;
    std::string testDate, startTime, stopTime;  // as stored
    std::string day;                            // the test date as YYYY-MM-DD
    std::string operatorId, plan, failureCode, batch;
    int formId = 0;
    std::string form;                       // the form's number
    std::optional<double> weightedAverage;  // As Left
    std::optional<double> asFoundAverage;
    int rows = 0, passed = 0, failed = 0;  // its result rows and their verdicts
    std::string Verdict() const;           // "PASS", "FAIL" or "INCOMPLETE"
};

// Where a page ended, in the current tests and in the earlier visits: the next
// page goes on after it. A fresh cursor starts at the first test.
struct StoredTestCursor {
    bool currentStarted = false, historyStarted = false;
    bool currentDone = false, historyDone = false;
    StoredTest lastCurrent, lastHistory;
    bool AtEnd() const { return currentDone && historyDone; }
};

// Up to `count` tests of the filter in `order`, after `cursor`; `cursor` moves to
// the last one read. Each page is a short query of its own, so nothing holds the
// database between pages. Without `counted` a test's form and row counts stay 0
// (for a caller that reads its rows anyway). False with `error` set when the
// database refused.
bool ReadStoredTests(CDbConnection& db, const StoredTestFilter& filter, StoredTestOrder order,
                     StoredTestCursor& cursor, int count, std::vector<StoredTest>& tests,
                     std::string& error, bool counted = true);

// One meter's tests: its latest, then its earlier visits, newest first.
bool ReadMeterVisits(CDbConnection& db, const std::string& meterId, const std::string& secondaryId,
                     std::vector<StoredTest>& visits, std::string& error);

// One result row of a stored test, with the subtest it was tested on as the plan
// describes it today (empty when the plan no longer has it).
struct StoredResultRow {
    int formId = 0, subtest = 0, planId = 0;
    std::optional<double> asFound, asLeft;
    std::string registerAsFound, registerAsLeft, passFail;
    std::string type, energy, element, load, revs;
};
bool ReadStoredResultRows(CDbConnection& db, const StoredTest& test,
                          std::vector<StoredResultRow>& rows, std::string& error);
// The query of result rows `where` holds (on the results as s), of the current
// tests or the earlier visits, each row led by its test's Meter ID, Secondary ID
// and visit; and the row it read.
std::string StoredResultRowsQuery(bool history, const std::string& where);
// Runs a query of the stored results; false with `error` saying so when refused.
bool QueryStoredResults(CDbConnection& db, CDbRecordset& rs, const std::string& sql,
                        std::string& error);
StoredResultRow StoredResultRowAt(const CDbRecordset& rs);

// Meters tested, passed, failed, and the X Bar and Sigma of their weighted
// averages, gathered page by page.
struct StoredTestSummary {
    long tested = 0, passed = 0, failed = 0;
    long averaged = 0;
    double sum = 0, sumOfSquares = 0;
    void Add(const StoredTest& test);
    std::string Text() const;  // "1,234 tested · 1,200 passed · 34 failed · 97.2 % · X Bar ..."
};

// The station's form numbers by form ID.
std::map<int, std::string> FormNumbers(CDbConnection& db);

}  // namespace tarvex
