// A station database file copied into a PostgreSQL database holds the same rows.
#include "db/ServerCopy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/CDbConnection.h"
#include "db/FirstValue.h"
#include "db/SchemaUpgrade.h"
#include "db/tests/OldVersions.h"
#include "testsupport/EngineDb.h"
#include "testsupport/ScriptedUi.h"

namespace tarvex {
namespace {

// Fixture for copying between a station file and the server. It makes a fresh, uniquely named
// server database and reads a table's rows sorted, so two engines can be compared row for row
// whatever order each returns them in.
class ServerCopy : public test::EngineDbTest {
  protected:
    // An empty database on the server, dropped with the test's server.
    std::string EmptyServerDatabase() {
        // The counter, together with the process id, keeps names apart within a run and across
        // test processes running at once: pid 4242's second call makes tarvex_copy_4242_2.
        static int count = 0;
        const std::string name =
            "tarvex_copy_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
        test::ServerCommand("CREATE DATABASE " + name);
        return test::ServerUri(name);
    }
    // Every row of a table, each field by the field-to-text rule, in a fixed order.
    static std::vector<std::vector<std::string>> Rows(const std::string& database,
                                                      const std::string& table) {
        // Opened with the same flag as everywhere else, so a file path or a server URI both work
        // here.
        CDbConnection db;
        EXPECT_EQ(db.Open(database, true), 1);
        auto rows = test::QueryRows(db, "SELECT * FROM " + table);
        // Sorting is what lets rows from the file and from the server compare equal.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_P(ServerCopy, TheDeliveredFileArrivesWithEveryRowAndAgainNever) {
    const auto file = home / "station.mdb";
    std::filesystem::copy_file(test::DeliveredStationTemplate(), file);
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(file.string(), true), 1);
        // A name with an embedded double quote and a password holding a semicolon, so quoting and
        // a statement separator inside values both go through the copy.
        ASSERT_EQ(
            db.Execute(
                R"(INSERT INTO l (name, password, accesslevel) VALUES ("O""Neil", "a;b", 2))"),
            0);
    }
    const auto uri = EmptyServerDatabase();
    CopiedRows copied;
    std::string error;
    // CopiedRows pairs each copied table's name with its row count, in copy order; error carries
    // the reason on failure.
    ASSERT_TRUE(CopyFileToServer(file, uri, copied, error)) << error;
    ASSERT_FALSE(copied.empty());
    for (const auto& [table, rows] : copied) {
        SCOPED_TRACE(table);
        const auto fromFile = Rows(file.string(), table);
        // The count reported for each table must match the rows actually in the file.
        EXPECT_EQ(static_cast<long long>(fromFile.size()), rows);
        EXPECT_EQ(Rows(uri, table), fromFile);
    }
    {
        // The station's indexes on an expression and of some rows come along too.
        CDbConnection server;
        ASSERT_EQ(server.Open(uri, true), 1);
        EXPECT_EQ(FirstText(server,
                            "SELECT COUNT(*) FROM pg_indexes WHERE indexname IN "
                            "('rgeneralinformation_testday', 'storedresults_failed')"),
                  "2");
    }

    // And back into a file: the same rows, under the delivered spellings.
    const auto back = home / "back.mdb";
    CopiedRows returned;
    // The reverse copy must report the same tables in the same order with the same counts,
    // compared index by index.
    ASSERT_TRUE(CopyServerToFile(uri, back, returned, error)) << error;
    ASSERT_EQ(returned.size(), copied.size());
    for (size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(returned[i].first, copied[i].first);
        EXPECT_EQ(returned[i].second, copied[i].second) << copied[i].first;
        EXPECT_EQ(Rows(back.string(), copied[i].first), Rows(file.string(), copied[i].first))
            << copied[i].first;
    }
    // Table names as the file engine stores them, so the returned file must carry the original
    // spellings, not the server's.
    const std::string tables = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name";
    {
        CDbConnection original, returnedFile;
        ASSERT_EQ(original.Open(file.string(), true), 1);
        ASSERT_EQ(returnedFile.Open(back.string(), true), 1);
        EXPECT_EQ(ColumnTexts(returnedFile, tables), ColumnTexts(original, tables));
    }
    // A second copy onto the now existing file is refused, and the error says why.
    EXPECT_FALSE(CopyServerToFile(uri, back, returned, error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    // Nothing was logged through either copy.
    EXPECT_TRUE(messages.All().empty());
    // The copy is a working station database: keys, counters, kinds.
    CDbConnection db;
    ASSERT_EQ(db.Open(uri, true), 1);
    EXPECT_EQ(db.Execute(R"(INSERT INTO Groups (GroupName) VALUES ("Bench"))"), 0);
    // Inserted as "Bench" and found as "bench": the server copy compares text regardless of case,
    // and the key counter goes on past the copied ids instead of restarting.
    EXPECT_EQ(FirstText(db, R"(SELECT GroupID FROM Groups WHERE GroupName = "bench")"), "5");
    // Differs from the copied O"Neil only in case, so the unique name is refused with 3022, the
    // duplicate-value number.
    EXPECT_EQ(
        db.Execute(R"(INSERT INTO l (name, password, accesslevel) VALUES ("o""neil", "", 1))"),
        3022);
    // Booleans read back as the same text the file engine gives.
    EXPECT_EQ(FirstText(db, "SELECT BarcodeSwap FROM Options"), "FALSE");
    messages.Clear();

    // A database that holds a station is never written to.
    EXPECT_FALSE(CopyFileToServer(file, uri, copied, error));
    EXPECT_NE(error.find("already holds a station"), std::string::npos) << error;
    // Groups still has 3 rows, so the refused copy wrote nothing.
    EXPECT_EQ(Rows(uri, "Groups").size(), 3u);
}

TEST_P(ServerCopy, AnOlderSchemaIsCopiedAsItIs) {
    const auto file = home / "old.mdb";
    std::filesystem::copy_file(test::DeliveredStationTemplate(), file);
    test::MakeOldVersion(file, test::OldVersion::V112);
    const auto uri = EmptyServerDatabase();
    CopiedRows copied;
    std::string error;
    ASSERT_TRUE(CopyFileToServer(file, uri, copied, error)) << error;
    CDbConnection db;
    ASSERT_EQ(db.Open(uri, true), 1);
    // The copy keeps version 112: copying never upgrades.
    EXPECT_EQ(FirstText(db, "SELECT version FROM Options WHERE key = 1"), "112");
    // A column the old schema lacks is missing on the server too: the upgrade adds it.
    CDbRecordset rs;
    // The query fails with 3061 because the column is absent on the server as well.
    EXPECT_EQ(db.OpenQuery(rs, "SELECT dorvancode FROM Options"), 3061);
    EXPECT_EQ(Rows(uri, "StoreReference"), Rows(file.string(), "StoreReference"));

    // Back into a file only once the server's station is of this program's schema.
    const auto back = home / "back.mdb";
    // Refused while the server's station is at version 112, and the error names it; neither the
    // target nor its .copying work file is left behind.
    EXPECT_FALSE(CopyServerToFile(uri, back, copied, error));
    EXPECT_NE(error.find("version 112"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(back));
    EXPECT_FALSE(std::filesystem::exists(home / "back.mdb.copying"));
}

TEST_P(ServerCopy, AStationOfAnEarlierReleaseIsUpgradedOnTheServer) {
    const auto file = home / "old.mdb";
    std::filesystem::copy_file(test::DeliveredStationTemplate(), file);
    test::MakeOldVersion(file, test::OldVersion::Before109);
    const auto uri = EmptyServerDatabase();
    CopiedRows copied;
    std::string error;
    ASSERT_TRUE(CopyFileToServer(file, uri, copied, error)) << error;
    // Points the profile's database at the server, so VersionCheck works on the copy.
    Profile().WriteProfileString("Settings", "DBPath", uri);
    // Start after start, each step answered Yes; the nameplate database is the
    // program's own.
    test::ScriptedUi ui;
    std::vector<std::string> questions;
    // Seven starts for six upgrade questions: each start answers one Yes, and only the first
    // message of a start is kept, so the last start must ask nothing once 1.18 is reached.
    for (int start = 0; start < 7; ++start) {
        ui.messages.clear();
        ui.answers = {MessageAnswer::Yes};
        VersionCheck(ui);
        if (!ui.messages.empty()) {
            questions.push_back(ui.messages.front().text);
        }
        for (const auto& told : ui.messages) {
            // No message of any start may mention an error.
            EXPECT_EQ(told.text.find("error"), std::string::npos) << told.text;
        }
    }
    EXPECT_EQ(questions, (std::vector<std::string>{"Would you like to update to version 1.09?",
                                                   "Would you like to update to version 1.12?",
                                                   "Would you like to update to version 1.15?",
                                                   "Would you like to update to version 1.16?",
                                                   "Would you like to update to version 1.17?",
                                                   "Would you like to update to version 1.18?"}));
    CDbConnection db;
    ASSERT_EQ(db.Open(uri, true), 1);
    EXPECT_EQ(FirstText(db, "SELECT version FROM Options WHERE key = 1"), "118");
    EXPECT_EQ(FirstText(db, "SELECT COUNT(*) FROM Options"), "1");
    EXPECT_EQ(FirstText(db, "SELECT COUNT(*) FROM cald WHERE temp <> 1"), "0");
    EXPECT_NE(FirstText(db, "SELECT COUNT(*) FROM MeterPlan WHERE GroupID = 4"), "0");
    EXPECT_EQ(FirstText(db, "SELECT BarcodeSwap FROM Options"), "FALSE");
    for (const char* table :
         {"StoredResultsHistory", "RGeneralInformationHistory", "RNamePlateHistory",
          "RMeasurementsHistory", "RDemandDataHistory", "RPulseInitiatorHistory"}) {
        EXPECT_EQ(FirstText(db, std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    }
}

// Runs on the server engine only.
INSTANTIATE_TEST_SUITE_P(Engines, ServerCopy, ::testing::Values(test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
