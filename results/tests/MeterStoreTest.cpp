// The store of a meter seen from outside the screen: a station killed in the
// middle of storing leaves every meter whole or absent.
#include "results/MeterStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "db/FirstValue.h"
#include "results/ResultRow.h"
#include "testsupport/EngineDb.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

// A meter on the screen after a run of six rows; the sixth a reference reading when given.
MeterOnScreen Tested(const std::string& id, const std::string& reference = "") {
    MeterOnScreen screen;
    screen.meterId = id;
    screen.operatorId = "zup";
    screen.planName = "16S CL200 120V";
    screen.formId = 76;
    // A plan ID of 0, as used by the stores below.
    screen.planId = 0;
    screen.nowDate = "12/05/2026";
    screen.nowTime = "08:03:09";
    for (int i = 1; i <= 6; ++i) {
        ResultColumns row;
        // With a reference given, row 6 becomes an Rfrnce row whose As Left holds the reference
        // reading. All other rows read 100.100.
        row.text = {std::to_string(i),
                    i == 6 && !reference.empty() ? "Rfrnce" : "Disk",
                    "WH",
                    "All Element",
                    "FL",
                    "5",
                    "100.100",
                    "NA",
                    i == 6 && !reference.empty() ? reference : "100.100",
                    "PASS"};
        screen.rows.push_back(FormatRow(row));
    }
    return screen;
}

class MeterStore : public test::StationDbTest {
  protected:
    // Returns -1 when the query yields no row. In the polling loop below, -1 is below 15, so
    // polling simply continues.
    long Count(CDbConnection& db, const std::string& sql) {
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs, sql), 0) << sql;
        return rs.IsEOF() ? -1 : static_cast<long>(rs.GetFieldValue(0).AsInteger());
    }
};

TEST_F(MeterStore, AStationKilledWhileStoringLeavesEachMeterWholeOrAbsent) {
    // The child stores meters without end. The parent kills it partway through a store and then
    // checks what is on disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stores K0, K1 and so on through its own connection. It exits with 1 if the open
    // fails and 2 if a store fails, so a self-ended child is told apart from a killed one.
    if (child == 0) {
        CDbConnection db;
        if (db.Open(dbPath.string(), true) != 1) {
            ::_exit(1);
        }
        for (int meter = 0;; ++meter) {
            const auto record = ReadMeterRecord(db, Tested("K" + std::to_string(meter)));
            if (WriteMeter(db, record, {}).outcome != StoreResult::Stored) {
                ::_exit(2);
            }
        }
    }
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    // Killed at some moment of a store, after a few whole ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until at least 15 whole meters are stored, or until 20 s have passed.
    while (Count(db, "SELECT COUNT(*) FROM RGeneralInformation") < 15 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A short extra delay, so the kill most likely lands while a later store is in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the storing station stopped by itself";
    // Closing and reopening makes the parent read the file as the killed child left it.
    db.Close();

    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    sqlite3_stmt* check = nullptr;
    // integrity_check returns a single row reading "ok" when the file is sound.
    ASSERT_EQ(sqlite3_prepare_v2(db.SqliteHandle(), "PRAGMA integrity_check", -1, &check, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);

    const long meters = Count(db, "SELECT COUNT(*) FROM RGeneralInformation");
    EXPECT_GE(meters, 15);
    // Each stored meter has one row in each of these tables and six in StoredResults. A
    // half-written meter would break one of these counts.
    for (const char* table : {"RPulseInitiator", "RNamePlate", "RDemandData", "RMeasurements"}) {
        EXPECT_EQ(Count(db, std::string("SELECT COUNT(*) FROM ") + table), meters) << table;
    }
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM StoredResults"), meters * 6);
    // No results may belong to a meter without a general-information row.
    EXPECT_EQ(Count(db,
                    "SELECT COUNT(*) FROM StoredResults WHERE MeterID NOT IN (SELECT MeterID "
                    "FROM RGeneralInformation)"),
              0);
}

TEST_F(MeterStore, AReferenceMeterKeepsItsReadingsEvenWithoutItsSetUpRows) {
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    // R-1 has a reference reading of 99.875 on row 6 and 100.100 on the other five rows.
    auto record = ReadMeterRecord(db, Tested("R-1", "99.875"));
    ASSERT_EQ(WriteMeter(db, record, {}).outcome, StoreResult::Stored);
    CDbRecordset rs;
    ASSERT_EQ(db.OpenQuery(rs,
                           "SELECT first, second, form, volta, ampc, voltphaseb, tempdate, "
                           "temptime, measure FROM StoreReference"),
              0);
    // Every row with a result is a reference reading of its subtest.
    long rows = 0;
    // Counts rows while checking that each one carries the meter, the secondary ID, the form
    // number, the voltage text and the date.
    for (; !rs.IsEOF(); rs.MoveNext(), ++rows) {
        EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "R-1");
        EXPECT_EQ(FieldText(rs.GetFieldValue(1)), "0");
        EXPECT_EQ(FieldText(rs.GetFieldValue(2)), "16");
        EXPECT_EQ(FieldText(rs.GetFieldValue(3)), "    120.00");  // the field-to-text rule
        EXPECT_EQ(FieldText(rs.GetFieldValue(6)), "12/05/2026");
    }
    EXPECT_EQ(rows, 6);
    // A plan whose set-up rows are gone: the readings are empty, the measure stored.
    ASSERT_EQ(db.Execute("DELETE * FROM testd WHERE testid = 76"), 0);
    ASSERT_EQ(db.Execute("DELETE * FROM StoreReference"), 0);
    record = ReadMeterRecord(db, Tested("R-2", "99.875"));
    ASSERT_EQ(WriteMeter(db, record, {}).outcome, StoreResult::Stored);
    // measure < 99.9 selects the 99.875 reference row and none of the 100.100 rows.
    ASSERT_EQ(db.OpenQuery(rs,
                           "SELECT form, volta, measure FROM StoreReference WHERE first = "
                           "\"R-2\" AND measure < 99.9"),
              0);
    ASSERT_FALSE(rs.IsEOF());
    // With no set-up rows, the form is empty but the measure is still stored.
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "");
    EXPECT_NEAR(rs.GetFieldValue(2).AsDouble(), 99.875, 1e-4);
}

// Stations storing at once, on a file shared by all and on a server alike.
class MeterStores : public test::EngineDbTest {};

TEST_P(MeterStores, EightStationsStoringAtOnceLoseNothingAndNoOneSeesHalfAMeter) {
    // Eight processes store twenty meters each: 160 meters and 960 result rows in all.
    constexpr int kStations = 8, kMeters = 20;
    std::vector<pid_t> stations;
    for (int station = 0; station < kStations; ++station) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CDbConnection db;
            // Each station counts a failed open and every failed store. Its exit status is 0 only
            // when there were none.
            int failures = db.Open(database, true) == 1 ? 0 : 1;
            for (int meter = 0; meter < kMeters; ++meter) {
                const auto id = "S" + std::to_string(station) + "-" + std::to_string(meter);
                failures += WriteMeter(db, ReadMeterRecord(db, Tested(id)), {}).outcome !=
                            StoreResult::Stored;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        stations.push_back(child);
    }
    // Meanwhile every look shows each meter whole or not at all.
    CDbConnection db;
    ASSERT_EQ(db.Open(database, true), 1);
    // Builds the text "a/b". a counts meters whose result or measurement rows do not number 6 and
    // 1; b counts results without a meter. "0/0" means every visible meter is whole.
    const auto halves = [&] {
        return FirstText(db,
                         "SELECT COUNT(*) FROM RGeneralInformation g WHERE (SELECT COUNT(*) FROM "
                         "StoredResults s WHERE s.MeterID = g.MeterID) <> 6 OR (SELECT COUNT(*) "
                         "FROM RMeasurements m WHERE m.MeterID = g.MeterID) <> 1") +
               "/" +
               FirstText(db,
                         "SELECT COUNT(*) FROM StoredResults WHERE MeterID NOT IN (SELECT "
                         "MeterID FROM RGeneralInformation)");
    };
    int looks = 0;
    // Looks again on each pass while any station is still running. waitpid with WNOHANG returns 0
    // for a child that has not yet ended.
    for (bool running = true; running; ++looks) {
        EXPECT_EQ(halves(), "0/0") << "look " << looks;
        running = false;
        for (const pid_t pid : stations) {
            running = running || ::waitpid(pid, nullptr, WNOHANG) == 0;
        }
    }
    // Reaps every child before counting. A child already reaped during the loop just makes waitpid
    // return at once.
    for (const pid_t pid : stations) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    EXPECT_EQ(FirstText(db, "SELECT COUNT(*) FROM RGeneralInformation"),
              std::to_string(kStations * kMeters));
    EXPECT_EQ(FirstText(db, "SELECT COUNT(*) FROM StoredResults"),
              std::to_string(kStations * kMeters * 6));
    EXPECT_EQ(halves(), "0/0");
    // At least two looks, so checks happened while stations were storing and not only after.
    EXPECT_GT(looks, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, MeterStores,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
