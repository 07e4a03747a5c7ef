#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"

namespace tarvex::test {

using Table = std::vector<std::vector<std::string>>;

// A copy of the delivered station database with its profile, a scripted
// operator, and reading back what the dialogs wrote.
class PlansTest : public StationDbTest {
  protected:
    PlansTest() {
        WriteFirstStartProfile(dbPath);
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
    }

    Table Rows(const std::string& sql) { return QueryRows(db, sql); }
    long long Count(const std::string& sql) {
        const auto rows = Rows(sql);
        return rows.empty() ? -1 : std::stoll(rows[0][0]);
    }
    void Sql(const std::string& sql) { ASSERT_EQ(db.Execute(sql), 0) << sql; }

    // Rows of one plan in the five plan tables.
    long long PlanRows(int formId, int planId) {
        const std::string form = std::to_string(formId), plan = std::to_string(planId);
        long long rows = Count("SELECT COUNT(*) FROM MeterPlan WHERE formid = " + form +
                               " AND MeterPlanID = " + plan);
        for (const char* table : {"testd", "testdisk", "testkyz", "testdemand"}) {
            rows += Count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE testid = " + form +
                          " AND MeterPlanID = " + plan);
        }
        return rows;
    }

    ScriptedUi ui;
    CDbConnection db;
};

}  // namespace tarvex::test
