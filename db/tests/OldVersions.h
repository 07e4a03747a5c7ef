/*
 * Builds station databases shaped like earlier releases for the upgrade tests. MakeOldVersion
 * opens a fresh current database directly through sqlite3 and undoes the upgrade steps from the
 * newest back, stopping once the requested version is reached. Exec runs each statement and throws
 * on the first failure, so a half-made database never reaches a test. MakeNameplate makes a
 * nameplate database holding a few known rows for the upgrade steps to copy from.
 */
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "db/CDbConnection.h"
#include "db/StationDatabase.h"

namespace tarvex::test {

// Station databases of earlier releases, made from a fresh one of the current
// schema by undoing the upgrade steps, each from the next newer one.
enum class OldVersion {
    // Enumerators run from newest to oldest, and MakeOldVersion compares their positions. Each
    // entry gets every undo step of the entries above it, so a new entry has to go in its place in
    // this order.
    V117,
    V116,
    // Sits between V116 and V115, so it keeps the 1.16 shape and only adds the old plans.
    V116WithOldRudPlans,
    V115,
    V114,
    V112,
    // Follows V112, so it gets all of the 1.12 undo but none of the 1.09 undo.
    V112WithoutStoreReference,
    V109,
    Before109,
    Before109CounterPast1,
    EmptyOptions,  // a current database whose Options lost its row
};

// On failure, throws runtime_error holding SQLite's message (or "?" if none was given) followed by
// the SQL. The message buffer is freed before the throw.
inline void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string what = std::string(error ? error : "?") + " in: " + sql;
        sqlite3_free(error);
        throw std::runtime_error(what);
    }
}

// Turns the fresh station database at `path` into `version`.
inline void MakeOldVersion(const std::filesystem::path& path, OldVersion version) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Handled before the undo steps because it is the last enumerator, which would make every at()
    // check true.
    if (version == OldVersion::EmptyOptions) {
        Exec(db, "DELETE FROM Options");
        sqlite3_close(db);
        return;
    }
    // True when the requested version is at or past v in the enum order, that is, as old as v or
    // older. For V112 (position 5), at(V115) is true since 5 >= 3, and at(V109) is false since 5 <
    // 7.
    const auto at = [&](OldVersion v) { return static_cast<int>(version) >= static_cast<int>(v); };
    // 1.17: before the history of earlier tests.
    for (const char* table : {"StoredResultsHistory", "RGeneralInformationHistory",
                              "RNamePlateHistory", "RMeasurementsHistory", "RDemandDataHistory",
                              "RPulseInitiatorHistory", "CalibrationStored"}) {
        Exec(db, std::string("DROP TABLE ") + table);
    }
    Exec(db, "DROP INDEX RGeneralInformation_TestDay");
    Exec(db, "DROP INDEX StoredResults_Failed");
    Exec(db, "UPDATE Options SET version = 117");
    // V117 stops here, with only the history tables and the two indexes removed.
    if (!at(OldVersion::V116)) {
        sqlite3_close(db);
        return;
    }
    // 1.16: before 117's data changes.
    Exec(db, "UPDATE Options SET version = 116, automaticSaveOption = 2");
    Exec(db, "UPDATE rud SET Form = '30' WHERE TestCode IN ('Y7', 'Y8')");
    Exec(db, "UPDATE rud SET Form = '31' WHERE TestCode = 'Y9'");
    Exec(db, "UPDATE form SET c = '2' WHERE formnumber = '30'");
    if (version == OldVersion::V116WithOldRudPlans) {
        // Old RUD type plans of two codes, with subtests and plan-level rows, and an
        // operator's own plan named like a code in another group.
        Exec(db,
             "INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName) VALUES "
             "(2, 90, 4, '0J'), (76, 91, 4, '2T'), (76, 92, 1, '3Z')");
        Exec(db,
             "INSERT INTO testd (testid, MeterPlanID, testdd, testType, energyUnit, "
             "meterElement, load, revs) VALUES (2, 90, 1, 'Disk', 'WH', 'All Element', 'FL', "
             "'3'), (76, 91, 1, 'Disk', 'WH', 'All Element', 'FL', '3'), (76, 92, 1, 'Disk', "
             "'WH', 'All Element', 'FL', '7')");
        Exec(db, "INSERT INTO testdisk (testid, MeterPlanID, flagsPerRev) VALUES (2, 90, 5)");
    }
    // V116WithOldRudPlans fails this check (position 2 against 3), so it stays at 116.
    if (at(OldVersion::V115)) {
        for (const char* column :
             {"comport", "formid", "meterplanid", "slewvalue", "enableSlewing"}) {
            Exec(db, std::string("ALTER TABLE calh DROP COLUMN ") + column);
        }
        Exec(db, "DROP TABLE multiunit");
        Exec(db, "UPDATE Options SET version = 115");
    }
    // Only V114 stores 114; older versions go on to set 112 next.
    if (version == OldVersion::V114) {
        Exec(db, "UPDATE Options SET version = 114");
    }
    if (at(OldVersion::V112)) {
        Exec(db, "ALTER TABLE Options DROP COLUMN dorvancode");
        Exec(db, "DROP TABLE dorvan");
        Exec(db, "DROP TABLE StoreReference");
        // The older StoreReference has no key and holds one row, which the upgrade must not keep.
        // The Without variant leaves the table absent.
        if (version != OldVersion::V112WithoutStoreReference) {
            Exec(db, "CREATE TABLE StoreReference (first TEXT, second TEXT, measure DOUBLE)");
            Exec(db, "INSERT INTO StoreReference VALUES ('M1', '0', 1.5)");
        }
        Exec(db, "UPDATE rud SET Form = '3' WHERE TestCode IN ('Y7', 'Y8', 'Y9')");
        Exec(db, "UPDATE Options SET version = 112");
    }
    if (at(OldVersion::V109)) {
        Exec(db, "ALTER TABLE Options DROP COLUMN seal");
        Exec(db, "ALTER TABLE Options DROP COLUMN location");
        Exec(db, "ALTER TABLE cald DROP COLUMN temp");
        Exec(db, "ALTER TABLE cald ADD COLUMN temp TEXT");
        Exec(db, "UPDATE cald SET temp = '0.5'");
        // From 1.09 on, the version lives in a second Options row with key 2, and key 1's version
        // is NULL.
        Exec(db, "UPDATE Options SET version = NULL");
        Exec(db, "INSERT INTO Options (key, version) VALUES (2, 109)");
    }
    if (at(OldVersion::Before109)) {
        Exec(db, "DELETE FROM Options WHERE key = 2");
        Exec(db, "ALTER TABLE Options DROP COLUMN version");
        Exec(db, "ALTER TABLE Options DROP COLUMN BarcodeSwap");
        Exec(db, "ALTER TABLE RGeneralInformation DROP COLUMN FailureCode");
        Exec(db, "ALTER TABLE tmeasure DROP COLUMN Type");
        // The upgraded database must end with only the nameplate's volts for form 2, so this extra
        // row shows that the old rows are replaced.
        Exec(db, "INSERT INTO formvolts (formid, volts) VALUES (2, 999)");
        // Resets the Options autoincrement counter to 1, so the next inserted row gets key 2; the
        // CounterPast1 variant sets 7 instead.
        Exec(db, "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'Options'");
    }
    if (version == OldVersion::Before109CounterPast1) {
        Exec(db, "UPDATE sqlite_sequence SET seq = 7 WHERE name = 'Options'");
    }
    sqlite3_close(db);
}

// A small nameplate database beside the station's: a few NamePlate rows (one of a
// form above 45, one NULL value) and dorvan rows, one description with a quote.
inline void MakeNameplate(const std::filesystem::path& path) {
    std::string error;
    // Creation refuses an existing file, so callers remove any earlier nameplate database first.
    if (!CreateNameplateDatabase(path, error)) {
        throw std::runtime_error(error);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The delivered rows are cleared so that only these known rows remain. Form 2 yields volts 120
    // and 240, its NULL kh row has to be skipped, and form 46 lies past the forms that are copied.
    Exec(db, "DELETE FROM NamePlate");
    Exec(db, "DELETE FROM dorvan");
    Exec(db,
         "INSERT INTO NamePlate (Form, Volts, amps, kh) VALUES (2, 240, 30, 7.2), "
         "(2, 240, 200, 7.2), (2, 120, 30, NULL), (16, 120, 30, 7.2), (46, 480, 10, 1.8)");
    Exec(db,
         "INSERT INTO dorvan (primary1, primary2, description) VALUES "
         "(1.5, 'A', 'Plain'), (2, 'B', 'The \"other\" one')");
    sqlite3_close(db);
}

}  // namespace tarvex::test
