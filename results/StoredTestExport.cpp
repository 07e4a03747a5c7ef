/*
 * Exports stored tests with their result rows as CSV or JSON, reading kPage tests at a time. For
 * each page, ExportStoredTests reads the tests through the cursor. ReadRowsOfPage then fetches
 * their rows in at most two queries and groups them by meter, secondary ID and visit. Each test's
 * form, row count and pass and fail counts are set from those rows before WriteCsv or WriteJson
 * prints it. Progress is reported, and the stream checked, after each page.
 */
#include "results/StoredTestExport.h"

#include <map>
#include <tuple>

#include "db/CDbConnection.h"
#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "results/ExportText.h"

namespace tarvex {
namespace {

// The rows map holds only the current page's rows, so memory depends on this page size and not on
// the size of the export.
constexpr int kPage = 1000;

// Fifteen test columns followed by eleven row columns; WriteCsv keeps every line at these
// twenty-six fields.
const char* const kCsvHeader =
    "MeterID,SecondaryID,Visit,ReplacedAt,TestDate,StartTime,StopTime,Operator,Plan,Form,Batch,"
    "FailureCode,WeightedAverage,AsFoundAverage,Verdict,Subtest,Type,Energy,Element,Load,Revs,"
    "AsFound,AsLeft,PassFail,RegisterAsFound,RegisterAsLeft\r\n";

using TestKey = std::tuple<std::string, std::string, int>;  // meter, secondary, visit

// A missing value becomes an empty CSV field, while JsonNumber writes null instead.
std::string Number(const std::optional<double>& value, const char* format) {
    return value ? FormatNumber(format, *value) : "";
}

std::string JsonNumber(const std::optional<double>& value, const char* format) {
    return value ? FormatNumber(format, *value) : "null";
}

// The rows of a page's tests, by test: one query for the current tests and one
// for the earlier visits.
bool ReadRowsOfPage(CDbConnection& db, const std::vector<StoredTest>& tests,
                    std::map<TestKey, std::vector<StoredResultRow>>& rows, std::string& error) {
    rows.clear();
    // Current tests (visit 0) and earlier visits come from different queries, so each pass lists
    // only the meters of its own kind and is skipped when there are none.
    for (const bool history : {false, true}) {
        // The rows of the page's meters, found by the key's first column; rows of
        // a meter's other tests are left out by the caller's lookup.
        std::string ids;
        for (const auto& t : tests) {
            if ((t.visit != 0) == history) {
                ids += std::string(ids.empty() ? "" : ", ") + SqlQuoted(t.meterId);
            }
        }
        if (ids.empty()) {
            continue;
        }
        const std::string sql = StoredResultRowsQuery(history, "s.MeterID IN (" + ids + ")");
        CDbRecordset rs;
        // A failed query ends the whole export, and the message comes back through `error`.
        if (!QueryStoredResults(db, rs, sql, error)) {
            return false;
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto row = StoredResultRowAt(rs);
            // The key as the database spells it: texts compare without regard to
            // case, so the test is found by its own spelling below.
            rows[{FieldText(rs.GetFieldValue(0)), FieldText(rs.GetFieldValue(1)),
                  static_cast<int>(rs.GetFieldValue(2).AsInteger())}]
                .push_back(std::move(row));
        }
    }
    return true;
}

void WriteCsv(std::ostream& out, const StoredTest& t, const std::string& form,
              const std::vector<StoredResultRow>& rows) {
    std::string test;
    for (const auto& field :
         {CsvField(t.meterId), CsvField(t.secondaryId), std::to_string(t.visit),
          CsvField(t.replacedAt), CsvField(t.testDate), CsvField(t.startTime), CsvField(t.stopTime),
          CsvField(t.operatorId), CsvField(t.plan), CsvField(form), CsvField(t.batch),
          CsvField(t.failureCode), Number(t.weightedAverage, "%.2f"),
          Number(t.asFoundAverage, "%.2f"), t.Verdict()}) {
        test += field + ",";
    }
    // A test without rows still gets one line: its fifteen fields plus ten more commas leave all
    // eleven row columns empty.
    if (rows.empty()) {
        out << test << ",,,,,,,,,,\r\n";
        return;
    }
    for (const auto& r : rows) {
        // The subtest number is written as is; text fields go through CsvField, and measured
        // values print with three decimals or stay empty.
        out << test << r.subtest << ',' << CsvField(r.type) << ',' << CsvField(r.energy) << ','
            << CsvField(r.element) << ',' << CsvField(r.load) << ',' << CsvField(r.revs) << ','
            << Number(r.asFound, "%.3f") << ',' << Number(r.asLeft, "%.3f") << ','
            << CsvField(r.passFail) << ',' << CsvField(r.registerAsFound) << ','
            << CsvField(r.registerAsLeft) << "\r\n";
    }
}

void WriteJson(std::ostream& out, const StoredTest& t, const std::string& form,
               const std::vector<StoredResultRow>& rows) {
    // replacedAt is null for a current test (visit 0) and a string for earlier visits.
    out << "{\"meterId\":" << JsonString(t.meterId)
        << ",\"secondaryId\":" << JsonString(t.secondaryId) << ",\"visit\":" << t.visit
        << ",\"replacedAt\":" << (t.visit == 0 ? "null" : JsonString(t.replacedAt))
        << ",\"testDate\":" << JsonString(t.testDate)
        << ",\"startTime\":" << JsonString(t.startTime)
        << ",\"stopTime\":" << JsonString(t.stopTime)
        << ",\"operator\":" << JsonString(t.operatorId) << ",\"plan\":" << JsonString(t.plan)
        << ",\"form\":" << JsonString(form) << ",\"batch\":" << JsonString(t.batch)
        << ",\"failureCode\":" << JsonString(t.failureCode)
        << ",\"weightedAverage\":" << JsonNumber(t.weightedAverage, "%.2f")
        << ",\"asFoundAverage\":" << JsonNumber(t.asFoundAverage, "%.2f")
        << ",\"verdict\":" << JsonString(t.Verdict()) << ",\"rows\":[";
    // Separates row objects with commas, with none before the first.
    bool first = true;
    for (const auto& r : rows) {
        out << (first ? "" : ",") << "{\"subtest\":" << r.subtest
            << ",\"type\":" << JsonString(r.type) << ",\"energy\":" << JsonString(r.energy)
            << ",\"element\":" << JsonString(r.element) << ",\"load\":" << JsonString(r.load)
            << ",\"revs\":" << JsonString(r.revs)
            << ",\"asFound\":" << JsonNumber(r.asFound, "%.3f")
            << ",\"asLeft\":" << JsonNumber(r.asLeft, "%.3f")
            << ",\"passFail\":" << JsonString(r.passFail)
            << ",\"registerAsFound\":" << JsonString(r.registerAsFound)
            << ",\"registerAsLeft\":" << JsonString(r.registerAsLeft) << "}";
        first = false;
    }
    out << "]}";
}

}  // namespace

bool ExportStoredTests(CDbConnection& db, const StoredTestFilter& filter, StoredTestOrder order,
                       ExportFormat format, std::ostream& out,
                       const std::function<bool(const ExportProgress&)>& proceed,
                       std::string& error) {
    // Form numbers by form ID are read once; formOf gives an empty form for any ID not in the map.
    const auto forms = FormNumbers(db);
    const auto formOf = [&](int id) {
        const auto at = forms.find(id);
        return at == forms.end() ? std::string() : at->second;
    };
    out << (format == ExportFormat::Csv ? kCsvHeader : "[");
    ExportProgress progress;
    StoredTestCursor cursor;
    std::vector<StoredTest> tests;
    std::map<TestKey, std::vector<StoredResultRow>> rows;
    // The shared empty row list used for tests that have no entry in the map.
    const std::vector<StoredResultRow> none;
    while (!cursor.AtEnd()) {
        if (!ReadStoredTests(db, filter, order, cursor, kPage, tests, error, false) ||
            !ReadRowsOfPage(db, tests, rows, error)) {
            return false;
        }
        for (auto& t : tests) {
            // The lookup uses the test's own spelling of the key. Rows of the same meter's other
            // tests are in the map but are never matched here.
            const auto at = rows.find({t.meterId, t.secondaryId, t.visit});
            const auto& its = at == rows.end() ? none : at->second;
            // The test's form and verdict from the rows just read.
            t.formId = its.empty() ? 0 : its.front().formId;
            t.rows = static_cast<int>(its.size());
            // The counts are reset and rebuilt from this test's rows, matching PASS and FAIL with
            // SameText.
            t.passed = t.failed = 0;
            for (const auto& r : its) {
                t.passed += SameText(r.passFail, "PASS");
                t.failed += SameText(r.passFail, "FAIL");
            }
            if (format == ExportFormat::Csv) {
                WriteCsv(out, t, formOf(t.formId), its);
            } else {
                // progress.tests keeps counting across pages, so every test after the very first,
                // including the first test of a later page, is preceded by a comma.
                out << (progress.tests == 0 ? "\n" : ",\n");
                WriteJson(out, t, formOf(t.formId), its);
            }
            ++progress.tests;
            progress.rows += static_cast<long>(its.size());
        }
        // The stream is checked once per page, so a write failure is caught before `proceed` is
        // asked.
        if (!out) {
            error = "The export could not be written.";
            return false;
        }
        // On a stop, the JSON array is left unclosed and the CSV ends after the last full page.
        if (proceed && !proceed(progress)) {
            error = "The export was cancelled.";
            return false;
        }
    }
    // The closing bracket is written only after the last page; an export with no tests gives "["
    // followed by "\n]\n".
    if (format == ExportFormat::Json) {
        out << "\n]\n";
    }
    // Flushing before the last check also catches errors still held in the stream's buffer.
    out.flush();
    if (!out) {
        error = "The export could not be written.";
        return false;
    }
    return true;
}

}  // namespace tarvex
