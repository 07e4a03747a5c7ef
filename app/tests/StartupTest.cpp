/*
 * Tests the order of CTarvexApp's start: the first-start profile keys, the version check, the
 * login, then the main screen, plus the help command. The Startup fixture builds a new app on the
 * StationDbTest home folder for each Run. It replaces versionCheck with a counter that answers
 * versionAnswer. Scripted steps pushed onto ui.dialogs before Run are used in the order the
 * dialogs open. After Run, user and level hold the app's login result.
 */
#include "app/CTarvexApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "admin/CLoginDlg.h"
#include "db/tests/OldVersions.h"
#include "platform/ProfileKeys.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/LoginSteps.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

class Startup : public test::StationDbTest {
  protected:
    std::string ProfileText() const {
        std::ifstream in(Profile().Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A new app per call models a separate program start; only the profile file and the database
    // on disk carry over between calls.
    int Run() {
        CTarvexApp app(ui, Profile(), home.Path());
        app.versionCheck = [this] {
            ++versionChecks;
            return versionAnswer;
        };
        const int result = app.Run();
        user = app.UserName();
        level = app.AccessLevel();
        return result;
    }
    void LogInAs(const std::string& name, const std::string& password) {
        ui.dialogs.push_back(test::LogInStep(name, password));
    }
    void Cancel() {
        ui.dialogs.push_back([](DialogLogic& dialog) {
            dynamic_cast<CLoginDlg&>(dialog).OnCancel();
            return false;
        });
    }

    test::ScriptedUi ui;
    bool versionAnswer = true;
    int versionChecks = 0;
    std::string user;
    // Starts at -2 so a test can tell "never set" apart from the -1 that a cancelled login leaves.
    int level = -2;
};

// A first start writes DBPath beside the home folder, then FormID, CalID and MeterPlanID, in that
// order.
TEST_F(Startup, AFirstStartWritesExactlyTheFourKeysAndASecondNothing) {
    Cancel();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ProfileText(), "[Settings]\nDBPath=" + (home / "qen1.mdb").string() +
                                 "\nFormID=76\nCalID=1\nMeterPlanID=0\n");
    // The same inode and the same nanosecond modification time after the second start show the
    // file was neither replaced nor rewritten.
    struct stat before {};
    ::stat(Profile().Path().c_str(), &before);
    Cancel();
    Run();
    struct stat after {};
    ::stat(Profile().Path().c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);  // not written again
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(Startup, AnExistingDatabasePathIsUsedUnchanged) {
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, "/elsewhere/qen1.mdb");
    Cancel();
    Run();
    // Only DBPath stays in the file: a profile that already names a database gets no other keys
    // added.
    EXPECT_EQ(ProfileText(), "[Settings]\nDBPath=/elsewhere/qen1.mdb\n");
}

TEST_F(Startup, CancellingTheLoginEndsTheProgram) {
    Cancel();
    Run();
    EXPECT_EQ(ui.opened, std::vector<std::string>{"Login"});
    // The version check runs once, before the only dialog opened, the login; a cancelled login
    // leaves level at -1.
    EXPECT_EQ(versionChecks, 1);
    EXPECT_EQ(level, -1);
}

TEST_F(Startup, ADeclinedSchemaCheckEndsBeforeTheLogin) {
    versionAnswer = false;
    Run();
    // When the version check declines, no dialog opens at all.
    EXPECT_TRUE(ui.opened.empty());
}

// The real version check, between the profile and the login.
TEST_F(Startup, AnOlderDatabaseIsOfferedItsUpgradeBeforeTheLogin) {
    // versionCheck is not replaced here, so the real check meets an old database, and answering No
    // to the upgrade offer ends the program with 0.
    test::MakeOldVersion(dbPath, test::OldVersion::V116);
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, dbPath.string());
    CTarvexApp app(ui, Profile(), home.Path());
    ui.answers = {MessageAnswer::No};
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Would you like to update to version 1.17?"});
    EXPECT_TRUE(ui.opened.empty());  // no login: the program ends
    // A current database goes straight on to the login.
    std::filesystem::remove(dbPath);
    // A copy of the current template database gives the same start no upgrade offer and goes
    // straight to the login.
    std::filesystem::copy_file(Template(), dbPath);
    ui.messages.clear();
    Cancel();
    CTarvexApp again(ui, Profile(), home.Path());
    again.Run();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.opened, std::vector<std::string>{"Login"});
}

// The step after the login receives the main screen, "Norvik", and reads its access level, which
// must be 3 for this account.
TEST_F(Startup, TheServiceAccountWorksWithoutADatabaseAndOpensTheMainScreen) {
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, (home / "none.mdb").string());
    LogInAs("orchard", "Wm3zr%");
    int mainLevel = 0;
    ui.dialogs.push_back([&mainLevel](DialogLogic& dialog) {
        mainLevel = dynamic_cast<CMeterTestDlg&>(dialog).AccessLevel();
        return true;
    });
    Run();
    EXPECT_EQ(ui.opened, (std::vector<std::string>{"Login", "Norvik"}));
    EXPECT_EQ(user, "orchard");
    EXPECT_EQ(mainLevel, 3);
}

TEST_F(Startup, AStoredOperatorLogsInWithTheTrimmedName) {
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, dbPath.string());
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    // Execute returns 0 on success; the stored operator gets access level 1.
    ASSERT_EQ(db.Execute(R"(INSERT INTO l (name,password, accesslevel) VALUES ("ann","pw", 1))"),
              0);
    // The name is given with spaces around it and must come back as "ann".
    LogInAs("  ann ", "pw");
    ui.dialogs.push_back([](DialogLogic&) { return true; });
    Run();
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(level, 1);
}

// ShowHelp in three cases: a missing guide gives a message with its expected path, a present guide
// is handed to ui.documents, and a viewer that fails to start gives a message that names the file.
TEST_F(Startup, HelpOpensTheGuideOrSaysWhereItIs) {
    CTarvexApp app(ui, Profile(), home.Path());
    const auto guide = (home / "tarvex-help.html").string();
    app.ShowHelp();
    EXPECT_TRUE(ui.documents.empty());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              "The operator's guide is missing: it belongs at " + guide + "."});
    std::ofstream(guide) << "<html></html>";
    ui.messages.clear();
    app.ShowHelp();
    EXPECT_EQ(ui.documents, std::vector<std::string>{guide});
    EXPECT_TRUE(ui.messages.empty());
    ui.viewerStarts = false;
    app.ShowHelp();
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"The operator's guide could not be opened: this desktop has "
                                       "no viewer for it.\nOpen it in a web browser: " +
                                       guide});
}

}  // namespace
}  // namespace tarvex
