// A store that replaces a stored meter keeps the earlier test, whole, in the
// history tables, inside the store's own all-or-nothing transaction.
#include "results/MeterHistory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include "results/MeterStore.h"
#include "results/ResultRow.h"
#include "testsupport/EngineDb.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

// The meter "H \"1\", x" after a run of three rows at `value`, on the day given.
MeterRecord Tested(CDbConnection& db, const std::string& value, const std::string& date,
                   const std::string& time) {
    MeterOnScreen screen;
    // The quote and comma make every query below quote the ID with doubled quotes. The line break
    // in the secondary ID tests that history keeps it intact.
    screen.meterId = "H \"1\", x";
    screen.secondaryId = "S\n2";
    screen.operatorId = "zup";
    screen.planName = "16S CL200 120V";
    screen.formId = 76;
    screen.registerAsFound = "1234";
    // Only the 103.000 run carries a failure code and FAIL verdicts, so two tests in sequence
    // differ in more than their readings.
    screen.failureCode = value == "103.000" ? "03" : "";
    screen.nowDate = date;
    screen.nowTime = time;
    screen.testDate = date;
    screen.startTime = time;
    screen.stopTime = time;
    // Three rows, the second at LL, so StoredResults holds three rows per test.
    for (int i = 1; i <= 3; ++i) {
        ResultColumns row;
        row.text = {std::to_string(i),
                    "Disk",
                    "WH",
                    "All Element",
                    i == 2 ? "LL" : "FL",
                    "5",
                    value,
                    "NA",
                    value,
                    value == "103.000" ? "FAIL" : "PASS"};
        screen.rows.push_back(FormatRow(row));
    }
    auto record = ReadMeterRecord(db, screen);
    // Every table's texts, so each column shows whether it was carried.
    record.batch = "B,\"7\"";
    // Each of these texts includes `value`, so a history row shows which test it was copied from.
    record.sealCode = "seal " + value;
    record.kyzSerial = "K-" + value;
    // A CR LF inside a stored text must also survive the move to history.
    record.kyzComment = "pulse\r\nline two";
    record.demandSerial = "D-" + value;
    record.dialReading = value;
    record.meterComment = "Zählerkommentar " + value;
    return record;
}

// On the file and on a server alike.
class MeterHistory : public test::EngineDbTest {
  protected:
    // The base class may skip an engine, for example when no server is available. The database is
    // opened only when the engine is not skipped.
    void SetUp() override {
        test::EngineDbTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(db.Open(database, true), 1);
        }
    }

    // Each result table's rows of the meter, every column, in a fixed order.
    std::map<std::string, std::vector<std::vector<std::string>>> Stored(const char* suffix = "",
                                                                        int visit = 0) {
        std::map<std::string, std::vector<std::vector<std::string>>> tables;
        for (const auto& t : HistoryTables()) {
            const std::string table = std::string(t.table) + suffix;
            // The literal is H "1", x with each inner quote doubled inside a double-quoted SQL
            // string. StoredResults is ordered by testdd and the other tables by their first
            // column, so two snapshots compare row for row.
            auto rows = test::QueryRows(
                db, "SELECT * FROM " + table + " WHERE MeterID = \"H \"\"1\"\", x\"" +
                        (visit > 0 ? " AND Visit = " + std::to_string(visit) : std::string()) +
                        " ORDER BY " + (t.table == std::string("StoredResults") ? "testdd" : "1"));
            // History rows carry two extra columns at positions 2 and 3. Removing them makes a
            // history snapshot directly comparable with a Stored() taken of the live tables.
            if (visit > 0) {
                for (auto& row : rows) {  // the visit and when it was replaced
                    row.erase(row.begin() + 2, row.begin() + 4);
                }
            }
            tables[t.table] = rows;
        }
        return tables;
    }
    // Returns the first column of the first row; .at throws when the query returns nothing.
    std::string Value(const std::string& sql) { return test::QueryRows(db, sql).at(0).at(0); }
    // Goes straight to the SQLite handle. It is used only in the test that skips the server
    // engine.
    void Sqlite(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db.SqliteHandle(), sql.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sql;
    }
    void Sql(const std::string& sql) { ASSERT_EQ(db.Execute(sql), 0) << sql; }

    CDbConnection db;
};

TEST_P(MeterHistory, EachOverwriteKeepsTheTestItReplacesWholeAsTheNextVisit) {
    StoreSettings overwrite;
    overwrite.overwrite = true;
    // The first store uses default settings; no earlier test exists, so no history is written.
    ASSERT_EQ(WriteMeter(db, Tested(db, "100.100", "12/05/2026", "08:03:09"), {}).outcome,
              StoreResult::Stored);
    const auto first = Stored();
    // Every table must hold rows, or the whole-snapshot comparisons below would pass on empty
    // maps.
    for (const auto& [table, rows] : first) {
        ASSERT_FALSE(rows.empty()) << table;
    }
    ASSERT_EQ(WriteMeter(db, Tested(db, "103.000", "12/06/2026", "09:10:11"), overwrite).outcome,
              StoreResult::Stored);
    const auto second = Stored();
    EXPECT_NE(second, first);
    EXPECT_EQ(Stored("History", 1), first);  // every column of every table
    // ReplacedAt comes from the replacing test's own date and time, written year-month-day.
    EXPECT_EQ(Value("SELECT DISTINCT ReplacedAt FROM StoredResultsHistory"), "2026-12-06 09:10:11");

    ASSERT_EQ(WriteMeter(db, Tested(db, "99.500", "12/07/2026", "10:00:00"), overwrite).outcome,
              StoreResult::Stored);
    // A later overwrite leaves visit 1 untouched. The test it replaces becomes visit 2, and
    // EarlierVisits lists both in ascending order.
    EXPECT_EQ(Stored("History", 1), first);
    EXPECT_EQ(Stored("History", 2), second);
    EXPECT_EQ(EarlierVisits(db, "H \"1\", x", "S\n2"), (std::vector<int>{1, 2}));
    // The result tables keep one record per meter: the latest test.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RGeneralInformation"), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM StoredResults"), "3");
    EXPECT_EQ(Value("SELECT TestDate FROM RGeneralInformation"), "12/07/2026");
}

TEST_P(MeterHistory, AFailureAnywhereLeavesTheResultsAndTheHistoryAsTheyWere) {
    if (GetParam() == test::Engine::Server) {
        GTEST_SKIP() << "the failures are made by the file's triggers";
    }
    StoreSettings overwrite;
    overwrite.overwrite = true;
    ASSERT_EQ(WriteMeter(db, Tested(db, "100.100", "12/05/2026", "08:03:09"), {}).outcome,
              StoreResult::Stored);
    ASSERT_EQ(WriteMeter(db, Tested(db, "100.200", "12/06/2026", "08:03:09"), overwrite).outcome,
              StoreResult::Stored);
    const auto results = Stored();
    const auto history = Stored("History", 1);
    // Two points of failure: while copying the old test into history, and after that copy while
    // writing the new test.
    const struct {
        const char* where;
        const char* trigger;
    } failures[] = {
        {"moving the earlier test", "BEFORE INSERT ON RNamePlateHistory"},
        {"after the move, storing the new test", "BEFORE INSERT ON RMeasurements"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.where);
        // The trigger aborts the insert. Since the store is all-or-nothing, any history already
        // copied must roll back as well.
        Sqlite(std::string("CREATE TRIGGER refuse ") + failure.trigger +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const auto stored =
            WriteMeter(db, Tested(db, "99.000", "12/07/2026", "08:03:09"), overwrite);
        EXPECT_EQ(stored.outcome, StoreResult::Failed);
        EXPECT_EQ(Stored(), results);
        EXPECT_EQ(Stored("History", 1), history);
        // Still exactly one history record, the one left by the earlier successful overwrite.
        EXPECT_EQ(Value("SELECT COUNT(*) FROM RGeneralInformationHistory"), "1");
        // Dropping the trigger lets the next case and later stores run normally.
        Sqlite("DROP TRIGGER refuse");
    }
}

TEST_P(MeterHistory, WithoutHistoryTablesAnOverwriteIsRefusedAndNothingChanges) {
    ASSERT_EQ(WriteMeter(db, Tested(db, "100.100", "12/05/2026", "08:03:09"), {}).outcome,
              StoreResult::Stored);
    const auto results = Stored();
    // With a history table gone, the overwrite is refused before any change. The message points
    // the user to starting the program, which updates the database.
    Sql("DROP TABLE RGeneralInformationHistory");
    StoreSettings overwrite;
    overwrite.overwrite = true;
    const auto stored = WriteMeter(db, Tested(db, "99.000", "12/07/2026", "08:03:09"), overwrite);
    EXPECT_EQ(stored.outcome, StoreResult::Failed);
    EXPECT_NE(stored.message.find("start Tarvex once to bring it up to date"), std::string::npos)
        << stored.message;
    EXPECT_EQ(Stored(), results);
}

// Each test runs once on the file engine and once on the server engine, with names from
// EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, MeterHistory,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
