/*
 * Builds and runs the SQL that pages through stored tests, both the current ones and the earlier
 * visits kept in History tables. Each page query applies the filter's conditions and resumes
 * strictly after the last test taken from its source. ReadStoredTests reads up to `count` tests
 * from each source and merges them with Before, which compares texts without regard to case. It
 * moves the cursor only past the tests it takes, so tests left over are read again on the next
 * page. The file also reads a test's result rows joined to the plan's subtest descriptions, sums
 * verdicts and X Bar/Sigma, and maps form IDs to form numbers.
 */
#include "results/StoredTests.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "db/CDbConnection.h"
#include "db/SqlText.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// The stored test date "MM/DD/YYYY" as "YYYY-MM-DD", so that it sorts; an index
// of the result tables is made on this very expression.
std::string Day(const std::string& alias) {
    // The substr positions are 1-based. For example, "03/15/2026" gives "2026" from (7,4), "03"
    // from (1,2) and "15" from (4,2), so the result is "2026-03-15". The expression must stay
    // exactly as written for the index on it to be used.
    const std::string date = alias + ".TestDate";
    return "substr(" + date + ", 7, 4) || \"-\" || substr(" + date + ", 1, 2) || \"-\" || substr(" +
           date + ", 4, 2)";
}

// The tables of the current tests or of the earlier visits.
struct Source {
    // History rows are keyed by Visit as well as by the meter's two IDs.
    bool history;
    const char* general;
    const char* measurements;
    const char* results;
};
constexpr Source kCurrent{false, "RGeneralInformation", "RMeasurements", "StoredResults"};
constexpr Source kHistory{true, "RGeneralInformationHistory", "RMeasurementsHistory",
                          "StoredResultsHistory"};

// Ties the alias to the outer test g. In the History tables the Visit must match too, or a meter's
// other visits would be counted in.
std::string SameTest(const Source& source, const char* alias) {
    const std::string a = alias;
    return a + ".MeterID = g.MeterID AND " + a + ".SecondaryID = g.SecondaryID" +
           (source.history ? " AND " + a + ".Visit = g.Visit" : "");
}

// A correlated count of the test's result rows. `condition` is either empty or starts with " AND
// ".
std::string ResultsWhere(const Source& source, const std::string& condition) {
    return std::string("(SELECT COUNT(*) FROM ") + source.results + " s WHERE " +
           SameTest(source, "s") + condition + ")";
}

std::string Exists(const Source& source, const std::string& condition) {
    return std::string("EXISTS (SELECT 1 FROM ") + source.results + " s WHERE " +
           SameTest(source, "s") + condition + ")";
}

// A LIKE pattern that finds the text anywhere, its own % and _ taken as they are.
std::string Contains(const std::string& text) {
    // Each %, _ and ! is prefixed with !, the escape character. For example, "4_2%" becomes
    // "%4!_2!%%".
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '!') {
            pattern += '!';
        }
        pattern += c;
    }
    return SqlQuoted(pattern + "%") + " ESCAPE \"!\"";
}

std::string Filters(const StoredTestFilter& f, const Source& source) {
    std::string where;
    if (!f.meterId.empty()) {
        where += " AND g.MeterID = " + SqlQuoted(f.meterId);
    }
    // Bytes with the high bit set count as letters, so non-ASCII text is compared against the
    // plain column.
    if (!f.meterIdContains.empty()) {
        // Text without letters has no case: compared as plain text, a server need
        // not fold every ID it passes.
        const bool letters = std::any_of(
            f.meterIdContains.begin(), f.meterIdContains.end(),
            [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80); });
        where += std::string(" AND ") + (letters ? "g.MeterID" : "CAST(g.MeterID AS TEXT)") +
                 " LIKE " + Contains(f.meterIdContains);
    }
    if (!f.secondaryId.empty()) {
        where += " AND g.SecondaryID = " + SqlQuoted(f.secondaryId);
    }
    // Both sides are "YYYY-MM-DD", so text order is date order. Both bounds are inclusive.
    if (!f.fromDay.empty()) {
        where += " AND " + Day("g") + " >= " + SqlQuoted(f.fromDay);
    }
    if (!f.toDay.empty()) {
        where += " AND " + Day("g") + " <= " + SqlQuoted(f.toDay);
    }
    // Matches a test when at least one of its result rows was tested on the form.
    if (f.formId != 0) {
        where += " AND " + Exists(source, " AND s.testID = " + std::to_string(f.formId));
    }
    if (!f.plan.empty()) {
        where += " AND g.TestPlanName = " + SqlQuoted(f.plan);
    }
    if (!f.operatorId.empty()) {
        where += " AND g.OperatorID = " + SqlQuoted(f.operatorId);
    }
    // Pass needs at least one result row and no row whose PassFail is NULL or anything but PASS.
    // Fail needs any row marked FAIL. A test with no rows matches neither.
    if (f.verdict == StoredTestFilter::Verdict::Pass) {
        where += " AND " + Exists(source, "") + " AND NOT " +
                 Exists(source, " AND (s.PassFail IS NULL OR s.PassFail <> \"PASS\")");
    } else if (f.verdict == StoredTestFilter::Verdict::Fail) {
        where += " AND " + Exists(source, " AND s.PassFail = \"FAIL\"");
    }
    return where;
}

// The columns of the order, and the same values of the test a page ended on.
std::vector<std::string> OrderColumns(StoredTestOrder order, const Source& source) {
    // Meter ID and Secondary ID are always ordering columns. NewestFirst puts day and start time
    // before them, and history adds Visit at the end.
    std::vector<std::string> columns;
    if (order == StoredTestOrder::NewestFirst) {
        columns = {Day("g"), "g.StartTime"};
    }
    columns.insert(columns.end(), {"g.MeterID", "g.SecondaryID"});
    if (source.history) {
        columns.push_back("g.Visit");
    }
    return columns;
}

int VisitKey(const StoredTest& t) {
    // A current test (visit 0) ranks above every earlier visit. Before therefore puts it last in
    // ascending order and first in descending order.
    return t.visit == 0 ? INT_MAX : t.visit;
}

std::vector<std::string> OrderValues(StoredTestOrder order, const Source& source,
                                     const StoredTest& t) {
    std::vector<std::string> values;
    if (order == StoredTestOrder::NewestFirst) {
        // These values are quoted in the same order as OrderColumns, for the row-value comparison.
        values = {SqlQuoted(t.day), SqlQuoted(t.startTime)};
    }
    values.insert(values.end(), {SqlQuoted(t.meterId), SqlQuoted(t.secondaryId)});
    if (source.history) {
        values.push_back(std::to_string(VisitKey(t)));
    }
    return values;
}

// For example, {"a", "b"} with " DESC" gives "a DESC, b DESC".
std::string Joined(const std::vector<std::string>& parts, const std::string& after = "") {
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : ", ") + part + after;
    }
    return text;
}

// The select list must keep the order that ReadPage reads by index: 0 to 13 are the test's fields,
// then the lowest form ID, the row count, the PASS count and the FAIL count.
std::string PageQuery(const StoredTestFilter& filter, StoredTestOrder order, const Source& source,
                      const StoredTest* after, int count, bool counted) {
    // Without the counts a caller that reads the rows anyway counts them itself.
    const std::string counts =
        counted ? "(SELECT MIN(s.testID) FROM " + std::string(source.results) + " s WHERE " +
                      SameTest(source, "s") + "), " + ResultsWhere(source, "") + ", " +
                      ResultsWhere(source, " AND s.PassFail = \"PASS\"") + ", " +
                      ResultsWhere(source, " AND s.PassFail = \"FAIL\"")
                : "0, 0, 0, 0";
    // The current tables select 0 and "" for Visit and ReplacedAt, so both sources return the same
    // columns. "WHERE 1 = 1" lets each filter begin with " AND ".
    std::string sql =
        "SELECT g.MeterID, g.SecondaryID, " +
        std::string(source.history ? "g.Visit, g.ReplacedAt" : "0, \"\"") +
        ", g.TestDate, g.StartTime, g.StopTime, " + Day("g") +
        ", g.OperatorID, g.TestPlanName, g.FailureCode, g.BatchNumber, m.AveAccAsLeft, "
        "m.AveAccAsFound, " +
        counts + " FROM " + source.general + " g LEFT JOIN " + source.measurements + " m ON " +
        SameTest(source, "m") + " WHERE 1 = 1" + Filters(filter, source);
    if (after != nullptr) {
        // The first column's bound alone as well: with it an index on an expression
        // is searched from the page's end rather than scanned from its start.
        const bool newest = order == StoredTestOrder::NewestFirst;
        sql += " AND " + OrderColumns(order, source)[0] + (newest ? " <= " : " >= ") +
               OrderValues(order, source, *after)[0];
        // A row-value comparison keeps only the tests strictly after the page's last one. It uses
        // "<" because NewestFirst sorts descending.
        sql += " AND (" + Joined(OrderColumns(order, source)) +
               (order == StoredTestOrder::NewestFirst ? ") < (" : ") > (") +
               Joined(OrderValues(order, source, *after)) + ")";
    }
    // The ordering uses the same columns as the cursor comparison, all descending for NewestFirst,
    // so a page and the next page's bound agree.
    return sql + " ORDER BY " +
           Joined(OrderColumns(order, source),
                  order == StoredTestOrder::NewestFirst ? " DESC" : "") +
           " LIMIT " + std::to_string(count);
}

// A NULL becomes no value rather than 0, so a missing average stays distinguishable from one of
// zero.
std::optional<double> Number(const FieldValue& value) {
    if (value.IsNull()) {
        return std::nullopt;
    }
    return value.AsDouble();
}

}  // namespace

bool QueryStoredResults(CDbConnection& db, CDbRecordset& rs, const std::string& sql,
                        std::string& error) {
    DbError dbError;
    // The database's own description is appended to a fixed prefix.
    if (db.RunQuery(rs, sql, dbError) != 0) {
        error = "The stored results could not be read: " + dbError.description;
        return false;
    }
    return true;
}

namespace {

bool ReadPage(CDbConnection& db, const std::string& sql, std::vector<StoredTest>& tests,
              std::string& error) {
    CDbRecordset rs;
    if (!QueryStoredResults(db, rs, sql, error)) {
        return false;
    }
    // The column indices follow PageQuery's select list.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const auto text = [&](int i) { return FieldText(rs.GetFieldValue(i)); };
        StoredTest t;
        t.meterId = text(0);
        t.secondaryId = text(1);
        t.visit = static_cast<int>(rs.GetFieldValue(2).AsInteger());
        t.replacedAt = text(3);
        t.testDate = text(4);
        t.startTime = text(5);
        t.stopTime = text(6);
        t.day = text(7);
        t.operatorId = text(8);
        t.plan = text(9);
        t.failureCode = text(10);
        t.batch = text(11);
        t.weightedAverage = Number(rs.GetFieldValue(12));
        t.asFoundAverage = Number(rs.GetFieldValue(13));
        // Without `counted` the query selects four zeros, so these counts stay 0.
        t.formId = static_cast<int>(rs.GetFieldValue(14).AsInteger());
        t.rows = static_cast<int>(rs.GetFieldValue(15).AsInteger());
        t.passed = static_cast<int>(rs.GetFieldValue(16).AsInteger());
        t.failed = static_cast<int>(rs.GetFieldValue(17).AsInteger());
        tests.push_back(std::move(t));
    }
    return true;
}

// The order of two tests as the database orders them (its texts without regard
// to case).
bool Before(const StoredTest& a, const StoredTest& b, StoredTestOrder order) {
    // Compares texts without regard to ASCII case.
    const auto compare = [](const std::string& x, const std::string& y) {
        return ::strcasecmp(x.c_str(), y.c_str());
    };
    if (order == StoredTestOrder::NewestFirst) {
        // Descending order: the greater text goes first. When all four texts tie, the higher
        // VisitKey goes first, so the current test precedes its visits.
        for (const auto& [x, y] : {std::pair{&a.day, &b.day},
                                   {&a.startTime, &b.startTime},
                                   {&a.meterId, &b.meterId},
                                   {&a.secondaryId, &b.secondaryId}}) {
            if (const int c = compare(*x, *y); c != 0) {
                return c > 0;
            }
        }
        return VisitKey(a) > VisitKey(b);
    }
    // Ascending order by the two IDs, then by VisitKey, so a meter's current test comes after its
    // earlier visits.
    for (const auto& [x, y] :
         {std::pair{&a.meterId, &b.meterId}, {&a.secondaryId, &b.secondaryId}}) {
        if (const int c = compare(*x, *y); c != 0) {
            return c < 0;
        }
    }
    return VisitKey(a) < VisitKey(b);
}

}  // namespace

std::string StoredTest::Verdict() const {
    // Any failed row gives FAIL. PASS needs at least one row, all of them passed. Everything else
    // is INCOMPLETE, including a test read without counts, whose counts are all 0.
    if (failed > 0) {
        return "FAIL";
    }
    return rows > 0 && passed == rows ? "PASS" : "INCOMPLETE";
}

bool ReadStoredTests(CDbConnection& db, const StoredTestFilter& filter, StoredTestOrder order,
                     StoredTestCursor& cursor, int count, std::vector<StoredTest>& tests,
                     std::string& error, bool counted) {
    tests.clear();
    // Each source read after its own last test, then the two merged: a page never
    // loses or repeats a test, whatever the texts' order.
    std::vector<StoredTest> current, history;
    // A source is read from its start until a test has been taken from it; after that it is read
    // from its last taken test.
    if (!cursor.currentDone &&
        !ReadPage(db,
                  PageQuery(filter, order, kCurrent,
                            cursor.currentStarted ? &cursor.lastCurrent : nullptr, count, counted),
                  current, error)) {
        return false;
    }
    if (filter.history && !cursor.historyDone &&
        !ReadPage(db,
                  PageQuery(filter, order, kHistory,
                            cursor.historyStarted ? &cursor.lastHistory : nullptr, count, counted),
                  history, error)) {
        return false;
    }
    // A source is done when it returned fewer than `count` tests. For example, 30 tests on a page
    // of 50 means there are no more.
    cursor.currentDone = cursor.currentDone || static_cast<int>(current.size()) < count;
    // When history is not wanted it counts as done, so AtEnd depends on the current tests alone.
    cursor.historyDone =
        !filter.history || cursor.historyDone || static_cast<int>(history.size()) < count;
    size_t c = 0, h = 0;
    // For example, with a count of 50 and 50 tests from each source, the 50 that come first are
    // taken and the rest are read again next time.
    while (static_cast<int>(tests.size()) < count && (c < current.size() || h < history.size())) {
        // Takes from the current tests when the history is used up, or when the current test comes
        // first in the order.
        const bool fromCurrent =
            h == history.size() || (c < current.size() && Before(current[c], history[h], order));
        if (fromCurrent) {
            // The cursor records only the tests actually taken, so the next query resumes right
            // after them.
            cursor.lastCurrent = current[c];
            cursor.currentStarted = true;
            tests.push_back(current[c++]);
        } else {
            cursor.lastHistory = history[h];
            cursor.historyStarted = true;
            tests.push_back(history[h++]);
        }
    }
    // What was read but not taken is read again with the next page.
    if (c < current.size()) {
        cursor.currentDone = false;
    }
    if (h < history.size()) {
        cursor.historyDone = false;
    }
    return true;
}

// Reads pages of 100 until both sources are done, with counts. The visits arrive merged, newest
// first.
bool ReadMeterVisits(CDbConnection& db, const std::string& meterId, const std::string& secondaryId,
                     std::vector<StoredTest>& visits, std::string& error) {
    StoredTestFilter filter;
    filter.meterId = meterId;
    filter.secondaryId = secondaryId;
    filter.history = true;
    visits.clear();
    StoredTestCursor cursor;
    std::vector<StoredTest> page;
    while (!cursor.AtEnd()) {
        if (!ReadStoredTests(db, filter, StoredTestOrder::NewestFirst, cursor, 100, page, error)) {
            return false;
        }
        visits.insert(visits.end(), page.begin(), page.end());
    }
    return true;
}

// The LEFT JOIN keeps rows whose subtest the plan no longer has, with empty descriptions. For the
// current tables the visit is selected as 0. Rows come ordered by meter, form, plan and subtest.
std::string StoredResultRowsQuery(bool history, const std::string& where) {
    return std::string("SELECT s.MeterID, s.SecondaryID, ") + (history ? "s.Visit" : "0") +
           ", s.testID, s.testdd, s.MeterPlanID, s.AsFound, s.AsLeft, s.RegisterAsFound, "
           "s.RegisterAsLeft, s.PassFail, d.testType, d.energyUnit, d.meterElement, d.load, "
           "d.revs FROM " +
           (history ? kHistory : kCurrent).results +
           " s LEFT JOIN testd d ON d.testid = s.testID AND d.testdd = s.testdd AND "
           "d.MeterPlanID = s.MeterPlanID WHERE " +
           where + " ORDER BY s.MeterID, s.SecondaryID, s.testID, s.MeterPlanID, s.testdd";
}

// Columns 0 to 2 (the IDs and visit) are not read here; they are left to the caller.
StoredResultRow StoredResultRowAt(const CDbRecordset& rs) {
    const auto text = [&](int i) { return Trim(FieldText(rs.GetFieldValue(i))); };
    StoredResultRow row;
    row.formId = static_cast<int>(rs.GetFieldValue(3).AsInteger());
    row.subtest = static_cast<int>(rs.GetFieldValue(4).AsInteger());
    row.planId = static_cast<int>(rs.GetFieldValue(5).AsInteger());
    row.asFound = Number(rs.GetFieldValue(6));
    row.asLeft = Number(rs.GetFieldValue(7));
    row.registerAsFound = text(8);
    row.registerAsLeft = text(9);
    row.passFail = text(10);
    row.type = text(11);
    row.energy = text(12);
    row.element = text(13);
    row.load = text(14);
    row.revs = text(15);
    return row;
}

bool ReadStoredResultRows(CDbConnection& db, const StoredTest& test,
                          std::vector<StoredResultRow>& rows, std::string& error) {
    rows.clear();
    // A nonzero visit reads the History table.
    const std::string sql = StoredResultRowsQuery(
        test.visit != 0,
        "s.MeterID = " + SqlQuoted(test.meterId) +
            " AND s.SecondaryID = " + SqlQuoted(test.secondaryId) +
            (test.visit == 0 ? std::string() : " AND s.Visit = " + std::to_string(test.visit)));
    CDbRecordset rs;
    if (!QueryStoredResults(db, rs, sql, error)) {
        return false;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        rows.push_back(StoredResultRowAt(rs));
    }
    return true;
}

void StoredTestSummary::Add(const StoredTest& test) {
    // Every test counts as tested, but an INCOMPLETE one counts as neither passed nor failed.
    ++tested;
    const auto verdict = test.Verdict();
    passed += verdict == "PASS";
    failed += verdict == "FAIL";
    if (test.weightedAverage) {
        ++averaged;
        sum += *test.weightedAverage;
        sumOfSquares += *test.weightedAverage * *test.weightedAverage;
    }
}

// For example, 97 passed of 100 gives a pass rate of "97.0 %".
std::string StoredTestSummary::Text() const {
    std::string text = std::to_string(tested) + " tested \u00b7 " + std::to_string(passed) +
                       " passed \u00b7 " + std::to_string(failed) + " failed";
    if (tested > 0) {
        text += " \u00b7 pass rate " + FormatNumber("%.1f", 100.0 * passed / tested) + " %";
    }
    if (averaged > 0) {
        const double mean = sum / averaged;
        // This is the sample variance, clamped at 0 against rounding. For example, 100.0 and 100.2
        // give a mean of 100.1 and a variance of (20040.04 − 20040.02)/1 = 0.02, so Sigma is
        // "0.141". A single value gives a Sigma of 0.
        const double variance =
            averaged > 1 ? std::max(0.0, (sumOfSquares - averaged * mean * mean) / (averaged - 1))
                         : 0.0;
        text += " \u00b7 X Bar " + FormatNumber("%.3f", mean) + " \u00b7 Sigma " +
                FormatNumber("%.3f", std::sqrt(variance));
    }
    return text;
}

// Returns an empty map when the query fails. If a form ID appears twice, its last row wins.
std::map<int, std::string> FormNumbers(CDbConnection& db) {
    std::map<int, std::string> numbers;
    CDbRecordset rs;
    DbError error;
    if (db.RunQuery(rs, "SELECT formid, formnumber FROM form", error) == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            numbers[static_cast<int>(rs.GetFieldValue(0).AsInteger())] =
                Trim(FieldText(rs.GetFieldValue(1)));
        }
    }
    return numbers;
}

}  // namespace tarvex
