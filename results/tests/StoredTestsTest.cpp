// Stored tests found by a shop's filters, page by page, and exported to CSV and
// JSON, on the file and on a server; texts with quotes, commas, line breaks and
// non-Latin letters come back exactly.
#include "results/StoredTests.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <sstream>

#include "results/MeterStore.h"
#include "results/ResultRow.h"
#include "results/StoredTestExport.h"
#include "testsupport/EngineDb.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

struct Meter {
    std::string id, secondary, date, start, operatorId, plan;
    std::vector<std::string> verdicts;  // one row each: "PASS", "FAIL" or "" (no result)
    // The batch text travels into both exports. Its quote, comma and CR LF test the CSV quoting.
    std::string batch;
};

// The meters of the fixture, oldest first.
const std::vector<Meter>& Meters() {
    // The IDs cover a quote and comma, a line break, non-Latin letters, and % and _, which the
    // filter must match as plain characters. Only "line\nbreak" fails, only the third meter has a
    // row without a result and a different plan, and only "line\nbreak" has a non-zero secondary
    // ID.
    static const std::vector<Meter> meters = {
        {"Q\"uote, comma",
         "0",
         "11/30/2026",
         "08:00:00",
         "ann",
         "16S CL200 120V",
         {"PASS", "PASS"},
         "B,\"1\"\r\nnext"},
        {"line\nbreak",
         "S-1",
         "12/01/2026",
         "09:00:00",
         "zup",
         "16S CL200 120V",
         {"PASS", "FAIL"},
         ""},
        {"Zähler Ω 東京", "0", "12/01/2026", "10:00:00", "zup", "Other plan", {"PASS", ""}, "ü"},
        {"100%_x", "0", "12/02/2026", "07:30:00", "ann", "16S CL200 120V", {"PASS"}, ""},
        {"plain", "0", "12/03/2026", "12:00:00", "ann", "16S CL200 120V", {"PASS", "PASS"}, ""},
    };
    return meters;
}

// `value` fills both readings of every row that has a result, and also the weighted average, so a
// visit's readings and average show which store they came from.
MeterRecord Record(CDbConnection& db, const Meter& m, const std::string& value) {
    MeterOnScreen screen;
    screen.meterId = m.id;
    screen.secondaryId = m.secondary;
    screen.operatorId = m.operatorId;
    screen.planName = m.plan;
    screen.formId = 76;
    screen.nowDate = screen.testDate = m.date;
    screen.nowTime = screen.startTime = screen.stopTime = m.start;
    screen.weightedAverage = value;
    // The second row is LL and the others FL. A row with an empty verdict gets empty readings and
    // FormatFreshRow, like a subtest that has not been run.
    for (size_t i = 0; i < m.verdicts.size(); ++i) {
        ResultColumns row;
        const bool result = !m.verdicts[i].empty();
        row.text = {std::to_string(i + 1),
                    "Disk",
                    "WH",
                    "All Element",
                    i == 1 ? "LL" : "FL",
                    "5",
                    result ? value : "",
                    "NA",
                    result ? value : "",
                    m.verdicts[i]};
        screen.rows.push_back(result ? FormatRow(row) : FormatFreshRow(row));
    }
    auto record = ReadMeterRecord(db, screen);
    record.batch = m.batch;
    return record;
}

class StoredTests : public test::EngineDbTest {
  protected:
    // Stores the five meters, then stores "plain" again at 99.900 with overwrite. That leaves six
    // tests: five current ones and plain's visit 1.
    void SetUp() override {
        test::EngineDbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(db.Open(database, true), 1);
        for (const auto& m : Meters()) {
            const auto stored = WriteMeter(db, Record(db, m, "100.100"), {});
            ASSERT_EQ(stored.outcome, StoreResult::Stored) << m.id << ": " << stored.message;
        }
        // "plain" tested again a day later: its first test becomes visit 1.
        auto again = Meters().back();
        again.date = "12/04/2026";
        StoreSettings overwrite;
        overwrite.overwrite = true;
        ASSERT_EQ(WriteMeter(db, Record(db, again, "99.900"), overwrite).outcome,
                  StoreResult::Stored);
    }

    // Follows the cursor page by page until AtEnd, capped at 50 pages. Earlier visits get a
    // "#visit" suffix, and current tests have visit 0 and no suffix.
    std::vector<std::string> Found(const StoredTestFilter& filter, StoredTestOrder order,
                                   int page = 100) {
        std::vector<std::string> found;
        StoredTestCursor cursor;
        std::vector<StoredTest> tests;
        std::string error;
        for (int pages = 0; !cursor.AtEnd() && pages < 50; ++pages) {
            EXPECT_TRUE(ReadStoredTests(db, filter, order, cursor, page, tests, error)) << error;
            for (const auto& t : tests) {
                found.push_back(t.meterId + (t.visit ? "#" + std::to_string(t.visit) : ""));
            }
        }
        return found;
    }

    CDbConnection db;
};

TEST_P(StoredTests, EachFilterFindsItsTestsInOrderPageByPage) {
    using V = StoredTestFilter::Verdict;
    struct Case {
        const char* what;
        StoredTestFilter filter;
        std::vector<std::string> newestFirst;
    };
    // Starts from a default filter and applies a single change, so each case sets only what it
    // tests.
    const auto with = [](auto change) {
        StoredTestFilter f;
        change(f);
        return f;
    };
    // Newest first by date: plain's current test comes before its visit 1. "Zähler" and
    // "line\nbreak" share a day, and the later start time comes first. The date range includes
    // both end days. Pass leaves out the Incomplete "Zähler" and the failed "line\nbreak".
    const Case cases[] = {
        {"everything", {}, {"plain", "100%_x", "Zähler Ω 東京", "line\nbreak", "Q\"uote, comma"}},
        {"and the earlier visits",
         with([](auto& f) { f.history = true; }),
         {"plain", "plain#1", "100%_x", "Zähler Ω 東京", "line\nbreak", "Q\"uote, comma"}},
        {"an ID part, whatever its case",
         with([](auto& f) { f.meterIdContains = "OMMA"; }),
         {"Q\"uote, comma"}},
        {"% and _ are letters", with([](auto& f) { f.meterIdContains = "%_"; }), {"100%_x"}},
        {"a non-Latin part", with([](auto& f) { f.meterIdContains = "東京"; }), {"Zähler Ω 東京"}},
        {"the secondary ID", with([](auto& f) { f.secondaryId = "S-1"; }), {"line\nbreak"}},
        {"a date range, both days in",
         with([](auto& f) {
             f.fromDay = "2026-12-01";
             f.toDay = "2026-12-02";
         }),
         {"100%_x", "Zähler Ω 東京", "line\nbreak"}},
        {"an operator",
         with([](auto& f) { f.operatorId = "zup"; }),
         {"Zähler Ω 東京", "line\nbreak"}},
        {"a plan", with([](auto& f) { f.plan = "Other plan"; }), {"Zähler Ω 東京"}},
        {"a form",
         with([](auto& f) { f.formId = 76; }),
         {"plain", "100%_x", "Zähler Ω 東京", "line\nbreak", "Q\"uote, comma"}},
        {"another form", with([](auto& f) { f.formId = 2; }), {}},
        {"passed",
         with([](auto& f) { f.verdict = V::Pass; }),
         {"plain", "100%_x", "Q\"uote, comma"}},
        {"failed", with([](auto& f) { f.verdict = V::Fail; }), {"line\nbreak"}},
        {"passed, with the earlier visits",
         with([](auto& f) {
             f.verdict = V::Pass;
             f.history = true;
         }),
         {"plain", "plain#1", "100%_x", "Q\"uote, comma"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Found(c.filter, StoredTestOrder::NewestFirst), c.newestFirst) << c.what;
        // Pages of two give the same tests in the same order, none twice.
        EXPECT_EQ(Found(c.filter, StoredTestOrder::NewestFirst, 2), c.newestFirst) << c.what;
        auto byId = c.newestFirst;
        // By Meter ID, whatever its case; a meter's visits before its current test.
        const auto key = [](const std::string& found) {
            const auto hash = found.find('#');
            return std::pair{found.substr(0, hash),
                             hash == std::string::npos ? 1000 : std::stoi(found.substr(hash + 1))};
        };
        std::sort(byId.begin(), byId.end(), [&](const std::string& a, const std::string& b) {
            const auto [idA, visitA] = key(a);
            const auto [idB, visitB] = key(b);
            // strcasecmp ignores ASCII case only. This gives 100%_x, line\nbreak, plain#1, plain,
            // Q"uote, Zähler: digits first, then l, p, q, z.
            const int order = ::strcasecmp(idA.c_str(), idB.c_str());
            return order != 0 ? order < 0 : visitA < visitB;
        });
        // Pages of one, the strictest way to check that the order resumes correctly.
        EXPECT_EQ(Found(c.filter, StoredTestOrder::MeterId, 1), byId) << c.what;
    }
}

TEST_P(StoredTests, ATestCarriesItsFieldsVerdictRowsAndTheSummary) {
    StoredTestFilter all;
    all.history = true;
    StoredTestCursor cursor;
    std::vector<StoredTest> tests;
    std::string error;
    // A page size of 10 holds all six tests, so a single call returns everything in newest-first
    // order.
    ASSERT_TRUE(ReadStoredTests(db, all, StoredTestOrder::NewestFirst, cursor, 10, tests, error));
    ASSERT_EQ(tests.size(), 6u);
    const auto& plain = tests[0];
    EXPECT_EQ(plain.visit, 0);
    EXPECT_EQ(plain.testDate, "12/04/2026");
    // `day` is testDate rewritten year-month-day, the form that fromDay and toDay filters use.
    EXPECT_EQ(plain.day, "2026-12-04");
    EXPECT_EQ(plain.Verdict(), "PASS");
    EXPECT_NEAR(plain.weightedAverage.value_or(0), 99.9, 1e-6);
    const auto& earlier = tests[1];
    EXPECT_EQ(earlier.visit, 1);
    // The replacing test's date combined with plain's unchanged start time.
    EXPECT_EQ(earlier.replacedAt, "2026-12-04 12:00:00");
    EXPECT_NEAR(earlier.weightedAverage.value_or(0), 100.1, 1e-6);
    // Newest first, index 3 is "Zähler", 4 is "line\nbreak" and 5 is the quoted ID.
    EXPECT_EQ(tests[3].Verdict(), "INCOMPLETE");  // a row without a result
    EXPECT_EQ(tests[4].Verdict(), "FAIL");
    EXPECT_EQ(tests[4].operatorId, "zup");
    EXPECT_EQ(tests[5].batch, "B,\"1\"\r\nnext");
    // FormNumbers maps a form ID to its number text.
    EXPECT_EQ(FormNumbers(db)[tests[5].formId], "16");

    std::vector<StoredResultRow> rows;
    ASSERT_TRUE(ReadStoredResultRows(db, earlier, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    // rows[1] is subtest 2, the LL row. Its 100.1 shows that the visit kept its first store's
    // readings.
    EXPECT_EQ(rows[1].subtest, 2);
    EXPECT_NEAR(rows[1].asLeft.value_or(0), 100.1, 1e-4);
    EXPECT_EQ(rows[1].passFail, "PASS");
    EXPECT_EQ(rows[0].element, "All Element");  // the plan's own description

    std::vector<StoredTest> visits;
    // "PLAIN" finds "plain", so this lookup ignores case. The current test comes back before visit
    // 1.
    ASSERT_TRUE(ReadMeterVisits(db, "PLAIN", "0", visits, error)) << error;
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].visit, 0);
    EXPECT_EQ(visits[1].visit, 1);

    // Only current tests count: 5 tested, 3 passed, 1 failed, pass rate 3/5. The averages are 99.9
    // once and 100.1 four times, so X Bar is 500.3/5 = 100.060. The squared deviations sum to
    // 0.0256 + 4 × 0.0016 = 0.032, and 0.032/4 = 0.008 gives Sigma ≈ 0.089, dividing by n - 1.
    StoredTestSummary summary;
    for (const auto& t : tests) {
        if (t.visit == 0) {
            summary.Add(t);
        }
    }
    EXPECT_EQ(summary.Text(),
              "5 tested \u00b7 3 passed \u00b7 1 failed \u00b7 pass rate 60.0 % \u00b7 X Bar "
              "100.060 \u00b7 Sigma 0.089");
}

// A minimal RFC 4180 reader: quoted fields, doubled quotes, CR LF records.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    // Starts with one record holding one empty field, so the first character always has a field to
    // go into.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        auto& field = records.back().back();
        if (quoted) {
            // Inside quotes, a doubled quote becomes one quote and a single quote closes the
            // field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            records.emplace_back(1);
        } else {
            field += c;
        }
    }
    // A closing CR LF leaves an empty last record, which is dropped.
    if (records.back() == std::vector<std::string>(1)) {
        records.pop_back();
    }
    return records;
}

TEST_P(StoredTests, ExportsReadBackExactlyAsCsvAndJson) {
    StoredTestFilter all;
    all.history = true;
    std::string error;
    std::ostringstream csv, json;
    // Collects the running row count from each progress call. Returning true lets the export
    // continue.
    std::vector<long> pages;
    ASSERT_TRUE(ExportStoredTests(
        db, all, StoredTestOrder::MeterId, ExportFormat::Csv, csv,
        [&](const ExportProgress& p) {
            pages.push_back(p.rows);
            return true;
        },
        error))
        << error;
    ASSERT_TRUE(ExportStoredTests(db, all, StoredTestOrder::MeterId, ExportFormat::Json, json,
                                  nullptr, error))
        << error;
    // One progress call for all 11 result rows: two for each of five tests, and one for 100%_x.
    EXPECT_EQ(pages, std::vector<long>{11});

    const auto records = ReadCsv(csv.str());
    ASSERT_EQ(records.size(), 12u);  // the header and 11 result rows
    const auto& header = records[0];
    // Every record is checked against the header width, so a field that lost its quoting would
    // show up as extra columns.
    ASSERT_EQ(header.size(), 26u);
    const auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    for (const auto& r : records) {
        ASSERT_EQ(r.size(), header.size());
    }
    // By Meter ID, a meter's visits before its current test.
    std::vector<std::string> ids;
    for (size_t i = 1; i < records.size(); ++i) {
        // There is one CSV record per result row, so a test with two rows appears twice.
        ids.push_back(records[i][column("MeterID")] + "/" + records[i][column("Visit")]);
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"100%_x/0", "line\nbreak/0", "line\nbreak/0", "plain/1",
                                        "plain/1", "plain/0", "plain/0", "Q\"uote, comma/0",
                                        "Q\"uote, comma/0", "Zähler Ω 東京/0", "Zähler Ω 東京/0"}));
    // Records 8 and 9 belong to the quoted ID. Its batch is repeated on each row and comes back
    // exactly.
    EXPECT_EQ(records[8][column("Batch")], "B,\"1\"\r\nnext");
    EXPECT_EQ(records[3][column("PassFail")], "FAIL");
    // Record 2 is the passing first row of "line\nbreak", but Verdict is the test's overall FAIL.
    EXPECT_EQ(records[2][column("Verdict")], "FAIL");
    EXPECT_EQ(records[2][column("SecondaryID")], "S-1");
    EXPECT_EQ(records[4][column("ReplacedAt")], "2026-12-04 12:00:00");
    EXPECT_EQ(records[4][column("AsLeft")], "100.100");
    EXPECT_EQ(records[6][column("AsLeft")], "99.900");
    // Record 11 is the second row of "Zähler", which has no result, so its As Left is empty.
    EXPECT_EQ(records[11][column("AsLeft")], "");  // no result
    EXPECT_EQ(records[10][column("Batch")], "ü");
    EXPECT_EQ(records[1][column("Form")], "16");

    QJsonParseError parse;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json.str()), &parse);
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << parse.errorString().toStdString();
    const auto tests = document.array();
    // JSON has one object per test with its rows nested, so the ID order below has no repeats.
    ASSERT_EQ(tests.size(), 6);
    std::vector<std::string> jsonIds;
    for (const auto& t : tests) {
        jsonIds.push_back(t.toObject()["meterId"].toString().toStdString());
    }
    EXPECT_EQ(jsonIds, (std::vector<std::string>{"100%_x", "line\nbreak", "plain", "plain",
                                                 "Q\"uote, comma", "Zähler Ω 東京"}));
    EXPECT_EQ(tests[4].toObject()["batch"].toString().toStdString(), "B,\"1\"\r\nnext");
    EXPECT_EQ(tests[2].toObject()["visit"].toInt(), 1);
    // Index 3 is plain's current test; a current test's replacedAt is null, not an empty string.
    EXPECT_EQ(tests[3].toObject()["replacedAt"].isNull(), true);
    EXPECT_EQ(tests[1].toObject()["verdict"].toString(), "FAIL");
    EXPECT_EQ(tests[5].toObject()["rows"].toArray().size(), 2);
    // A row without a result has a null asLeft rather than 0.
    EXPECT_TRUE(tests[5].toObject()["rows"].toArray()[1].toObject()["asLeft"].isNull());
    EXPECT_DOUBLE_EQ(tests[3].toObject()["rows"].toArray()[0].toObject()["asLeft"].toDouble(),
                     99.9);
}

TEST_P(StoredTests, AnExportStopsWhenCancelled) {
    std::ostringstream out;
    std::string error;
    // The callback returns false at its first call, so the export stops and reports the
    // cancellation in `error`.
    EXPECT_FALSE(ExportStoredTests(
        db, {}, StoredTestOrder::MeterId, ExportFormat::Csv, out,
        [](const ExportProgress&) { return false; }, error));
    EXPECT_EQ(error, "The export was cancelled.");
}

// Each test runs once on the file engine and once on the server engine, with names from
// EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, StoredTests,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
