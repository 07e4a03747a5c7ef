#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"

namespace tarvex::test {

// A copy of the delivered station database, the profile on it, a scripted
// operator, and a connection of the test's own to look at the tables.
class CalibrationFixture : public StationDbTest {
  protected:
    CalibrationFixture() {
        WriteFirstStartProfile(dbPath);
        db.Open(dbPath.string(), true);
    }

    void Sql(const std::string& sql) { ASSERT_EQ(db.Execute(sql), 0) << sql; }
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        return QueryRows(db, sql);
    }
    std::string Value(const std::string& sql) {
        const auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    int Count(const std::string& table, const std::string& where) {
        return std::stoi(Value("SELECT COUNT(*) FROM " + table + " WHERE " + where));
    }
    // A set of its own with a small grid: 120 V, 10 A, 0 degrees on each phase
    // for "WH", and one "VAR" row at 90 degrees on phase B.
    int MakeBenchSet(const std::string& title = "Bench") {
        Sql("INSERT INTO calh (title, ke, comport) VALUES (\"" + title + "\", 0.00002, 1)");
        const int id = std::stoi(Value("SELECT calid FROM calh WHERE title = \"" + title + "\""));
        for (const char* phase : {"CALA", "CALB", "CALC"}) {
            Sql("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, current, "
                "percentcorrect, temp) VALUES (" +
                std::to_string(id) + ", \"WH\", \"" + phase + "\", 0, 120, 10, 1, 1)");
        }
        Sql("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, current, "
            "percentcorrect, temp) VALUES (" +
            std::to_string(id) + ", \"VAR\", \"CALB\", 90, 240, 2.5, 1, 1)");
        return id;
    }

    ScriptedUi ui;
    CDbConnection db;
};

}  // namespace tarvex::test
