#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "db/StationDatabase.h"
#include "platform/Profile.h"
#include "testsupport/RecordedMessages.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace tarvex::test {

// A delivered station database made once for the whole test program; tests copy it.
inline const std::filesystem::path& DeliveredStationTemplate() {
    static TempDir folder;
    static std::filesystem::path path = folder / "template.mdb";
    static std::once_flag made;
    std::call_once(made, [] {
        std::string error;
        if (!CreateStationDatabase(path, error)) {
            throw std::runtime_error(error);
        }
    });
    return path;
}

// Every row of a query, each column by the field-to-text rule.
inline std::vector<std::vector<std::string>> QueryRows(CDbConnection& db, const std::string& sql) {
    CDbRecordset rs;
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(db.OpenQuery(rs, sql), 0) << sql;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::vector<std::string> row;
        for (int i = 0; i < rs.GetFieldCount(); ++i) {
            row.push_back(FieldText(rs.GetFieldValue(i)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The profile as a station's first start leaves it, on the database at `dbPath`.
inline void WriteFirstStartProfile(const std::filesystem::path& dbPath) {
    Profile profile;
    profile.WriteProfileString("Settings", "DBPath", dbPath.string());
    profile.WriteProfileInt("Settings", "FormID", 76);
    profile.WriteProfileInt("Settings", "CalID", 1);
    profile.WriteProfileInt("Settings", "MeterPlanID", 0);
}

// A fresh delivered station database in a folder of its own, with the profile and
// the semaphores of this test kept there too, and every operator message recorded.
class StationDbTest : public ::testing::Test {
  protected:
    StationDbTest() { std::filesystem::copy_file(Template(), dbPath); }

    static const std::filesystem::path& Template() { return DeliveredStationTemplate(); }

    TempDir home;
    ScopedEnv xdgConfig{"XDG_CONFIG_HOME", home.Path().string()};
    ScopedEnv xdgRuntime{"XDG_RUNTIME_DIR", home.Path().string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", home.Path().string()};  // the logs
    std::filesystem::path dbPath = home / "qen1.mdb";
    RecordedMessages messages;
};

}  // namespace tarvex::test
