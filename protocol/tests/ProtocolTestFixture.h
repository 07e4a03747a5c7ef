/*
 * Test base that gives each test a private configuration home by pointing XDG_CONFIG_HOME at a
 * temporary directory. It also provides a profile and a station database path inside that
 * directory, and records every library message with its style. The constructor installs the
 * recording handler and the destructor puts back the one it replaced. UseStationDatabase has to
 * run before Change or any database lookup, because it creates the file and writes its path into
 * the profile.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Profile.h"
#include "protocol/NorvikDLL.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/StationDb.h"
#include "testsupport/TempDir.h"

namespace norvik::test {

// Gives each test its own profile and records the library's messages.
class ProtocolTest : public ::testing::Test {
  protected:
    ProtocolTest() {
        // SetMessageHandler hands back the handler it replaces. The lambda captures this, so it
        // must not outlive the fixture, and the destructor restores the old handler for that
        // reason.
        previous_ = SetMessageHandler([this](const std::string& text, MessageStyle style) {
            messages.emplace_back(text, style);
        });
    }
    ~ProtocolTest() override { SetMessageHandler(previous_); }

    // A copy of the delivered station database, named by the profile's "DBPath".
    void UseStationDatabase() {
        // copy_file with default options throws if dbPath already exists, so this runs once per
        // test.
        std::filesystem::copy_file(tarvex::test::DeliveredStationTemplate(), dbPath);
        profile.WriteProfileString("Settings", "DBPath", dbPath.string());
    }
    // Changes the station database as another program would.
    void Change(const std::string& sql) {
        tarvex::CDbConnection db;
        // A failing ASSERT here returns only from Change, not from the calling test.
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        tarvex::DbError error;
        ASSERT_EQ(db.RunStatement(sql, error), 0) << sql << ": " << error.description;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) {
            texts.push_back(m.first);
        }
        return texts;
    }

    // Reads 0 when the key has not been written.
    int MachineState() const { return profile.GetProfileInt("Settings", "MachineState", 0); }
    void SetMachineState(int state) { profile.WriteProfileInt("Settings", "MachineState", state); }

    tarvex::test::TempDir home;
    // Members are built in declaration order: home first, then this variable, then profile, which
    // is built after the variable points into home.
    tarvex::test::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path().string()};
    tarvex::Profile profile;
    std::filesystem::path dbPath = home / "qen1.mdb";
    std::vector<std::pair<std::string, MessageStyle>> messages;

  private:
    MessageHandler previous_;
};

}  // namespace norvik::test
