#pragma once

#include "db/CDbConnection.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"

namespace tarvex::test {

// A station database named by the profile, a scripted operator, and a second
// connection to look at what the dialogs stored.
class AdminTest : public StationDbTest {
  protected:
    AdminTest() {
        Profile().WriteProfileString(keys::kSettings, keys::kDBPath, dbPath.string());
        db.Open(dbPath.string(), true);
    }

    std::string Text(const std::string& sql) {
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs, sql), 0) << sql;
        return rs.IsEOF() ? "<no row>" : Trim(FieldText(rs.GetFieldValue(0)));
    }
    static std::string Trim(const std::string& s) {
        const auto first = s.find_first_not_of(' ');
        return first == std::string::npos ? "" : s.substr(first);
    }
    void Run(const std::string& sql) { ASSERT_EQ(db.Execute(sql), 0) << sql; }

    ScriptedUi ui;
    CDbConnection db;
};

}  // namespace tarvex::test
