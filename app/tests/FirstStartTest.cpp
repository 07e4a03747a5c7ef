/*
 * Tests the first-start rules. They cover whether the station database stays beside the program or
 * goes to the user's data folder, and how WriteFirstStartDefaults and SeedUserDatabase copy the
 * delivered databases there without touching what a user already has. They also cover the refusal
 * of a profile that names no usable database, and where the nameplate database is looked up. The
 * InstalledFirstStart fixture builds a scratch installed layout with the XDG folders redirected
 * into it. Its tests either drive CTarvexApp::Run with a scripted login that cancels, or call the
 * first-start functions directly.
 */
#include "app/FirstStart.h"

#include <gtest/gtest.h>

#include <fstream>

#include "admin/CLoginDlg.h"
#include "app/CTarvexApp.h"
#include "db/SchemaUpgrade.h"
#include "platform/ProfileKeys.h"
#include "testsupport/FileText.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// Read from the cases: a folder that holds the database keeps it beside the program, and so does a
// writable folder with no delivered copy. A delivered copy, even in a writable folder, sends the
// database to the user's folder. A folder with nothing at all sends it there too.
TEST(FirstStartRule, TheDatabaseStaysBesideAProgramRunFromItsOwnFolder) {
    struct Case {
        const char* what;
        ProgramFolderFacts facts;
        bool beside;
    };
    const Case cases[] = {
        {"build tree", {.holdsDatabase = true, .writable = true}, true},
        {"build tree, database removed", {.writable = true}, true},
        {"copied folder that may not be written", {.holdsDatabase = true}, true},
        {"installed", {.deliveredCopyExists = true}, false},
        {"installed, run as root", {.writable = true, .deliveredCopyExists = true}, false},
        {"installed, delivered copy missing", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DatabaseBesideProgram(c.facts), c.beside) << c.what;
    }
}

// An installed layout in a scratch root: <root>/usr/bin holds no database, the
// delivered copies lie in <root>/usr/share/tarvex; the user's data folder is empty.
class InstalledFirstStart : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so root, the XDG variables, places and own are
    // all set before this body makes folders.
    InstalledFirstStart() {
        fs::create_directories(places.programFolder);
        fs::create_directories(places.deliveredFolder);
        // The delivered station database comes from the test template; the nameplate database is
        // created empty beside it.
        fs::copy_file(test::DeliveredStationTemplate(), places.deliveredFolder / "qen1.mdb");
        std::string error;
        EXPECT_TRUE(CreateNameplateDatabase(places.deliveredFolder / "nameplate.mdb", error));
    }
    // Reads through a new Profile each time, so it reports what is on disk, not what some object
    // holds.
    std::string DbPath() const {
        return Profile().GetProfileString(keys::kSettings, keys::kDBPath);
    }

    test::TempDir root;
    test::ScopedEnv xdgConfig{"XDG_CONFIG_HOME", (root / "config").string()};
    test::ScopedEnv xdgRuntime{"XDG_RUNTIME_DIR", root.Path().string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (root / "data").string()};
    // OfThisProgram derives the delivered folder from the program folder: root/usr/bin gives
    // root/usr/share/tarvex, as the first test checks.
    StationPlaces places = StationPlaces::OfThisProgram(root / "usr/bin");
    // Where the user's copy is expected: Tarvex/qen1.mdb under XDG_DATA_HOME.
    fs::path own = root / "data/Tarvex/qen1.mdb";
};

TEST_F(InstalledFirstStart, TheProgramStartsOnTheUsersCopyOfTheDeliveredDatabase) {
    EXPECT_EQ(places.deliveredFolder, root / "usr/share/tarvex");
    test::ScriptedUi ui;
    // Answers the login dialog by cancelling, so Run ends after the version check.
    ui.dialogs.push_back([](DialogLogic& dialog) {
        dynamic_cast<CLoginDlg&>(dialog).OnCancel();
        return false;
    });
    CTarvexApp app(ui, Profile(), places.programFolder);
    bool checkedOnTheCopy = false;
    // Records whether the user's copy already existed when the version check ran, which shows the
    // copy is made before the check.
    app.versionCheck = [&] {
        checkedOnTheCopy = fs::exists(own);
        return true;
    };
    app.Run();
    EXPECT_TRUE(checkedOnTheCopy);
    EXPECT_EQ(DbPath(), own.string());
    EXPECT_EQ(Profile().GetProfileInt(keys::kSettings, keys::kFormID, 0), 76);
    EXPECT_TRUE(fs::exists(root / "data/Tarvex/nameplate.mdb"));
    // A clean first start shows the operator no message, and nothing is written into the program
    // folder.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(fs::exists(places.programFolder / "qen1.mdb"));
    // The copy is the user's own, writable, with the delivered plans.
    CDbConnection db;
    // Opening returns 1 and the UPDATE returns 0, showing the copy is writable. The count of 12
    // plans shows it holds the delivered MeterPlan rows.
    ASSERT_EQ(db.Open(own.string(), true), 1);
    EXPECT_EQ(db.Execute("UPDATE Options SET comPort = 3"), 0);
    EXPECT_EQ(test::QueryRows(db, "SELECT count(*) FROM MeterPlan"),
              (std::vector<std::vector<std::string>>{{"12"}}));
}

TEST_F(InstalledFirstStart, NothingTheUserHasIsReplacedOrMoved) {
    Profile profile;
    // Returns true when defaults were written; the second start below returns false because DBPath
    // is already set.
    ASSERT_TRUE(WriteFirstStartDefaults(profile, places));
    ASSERT_EQ(SeedUserDatabase(profile, places), "");
    {
        // Appends to the user's file, so any later replacement would change the text compared
        // below.
        std::ofstream mine(own, std::ios::app);
        mine << "the user's own";
    }
    const auto before = test::FileText(own);
    EXPECT_FALSE(WriteFirstStartDefaults(profile, places));  // a second start
    EXPECT_EQ(SeedUserDatabase(profile, places), "");
    EXPECT_EQ(test::FileText(own), before);

    // An existing "DBPath" stays, even on a missing file, and nothing is made for it.
    const auto elsewhere = (root / "shop/qen1.mdb").string();
    // An existing DBPath that names a missing file elsewhere: neither function creates that file
    // or the default copy.
    profile.WriteProfileString(keys::kSettings, keys::kDBPath, elsewhere);
    fs::remove(own);
    EXPECT_FALSE(WriteFirstStartDefaults(profile, places));
    EXPECT_EQ(SeedUserDatabase(profile, places), "");
    EXPECT_EQ(DbPath(), elsewhere);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(elsewhere));
}

// Only a profile without a "DBPath" is a first start: one that cannot be read, or
// whose DBPath is empty, stops the start with a message and is left as it was.
TEST_F(InstalledFirstStart, AProfileThatNamesNoUsableDatabaseIsRefusedNotRewritten) {
    const auto file = Profile().Path();
    fs::create_directories(file.parent_path());
    const std::pair<std::string, std::string> cases[] = {
        {"[Settings]\nDBPath=\nFormID=3\n", "its DBPath is empty"},
        {std::string("[Settings]\nDBPath=/shop/q\0en1.mdb\n", 33), "line 2 holds a NUL byte"},
    };
    for (const auto& [text, why] : cases) {
        // Written in binary with truncation, so the file holds exactly these bytes for the
        // byte-for-byte comparison below.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        test::ScriptedUi ui;
        CTarvexApp app(ui, Profile(), places.programFolder);
        // Fails the test if reached, since a refused profile must stop the start before the
        // version check.
        app.versionCheck = [] {
            ADD_FAILURE() << "the start went on";
            return false;
        };
        EXPECT_EQ(app.Run(), 1);
        ASSERT_EQ(ui.Texts().size(), 1u);
        // The single message must name the profile file and the reason for the refusal.
        EXPECT_NE(ui.Texts()[0].find(file.string()), std::string::npos) << ui.Texts()[0];
        EXPECT_NE(ui.Texts()[0].find(why), std::string::npos) << ui.Texts()[0];
        Profile profile;
        EXPECT_FALSE(WriteFirstStartDefaults(profile, places));
        EXPECT_EQ(test::FileText(file), text);
        EXPECT_FALSE(fs::exists(own));
    }
    // The same profile with a byte-order mark and CR LF is an ordinary start.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "\xEF\xBB\xBF[Settings]\r\nDBPath=" << own.string() << "\r\n";
    EXPECT_EQ(ProfileRefusal(Profile()), "");
    EXPECT_EQ(DbPath(), own.string());
}

TEST_F(InstalledFirstStart, AMissingDeliveredCopyIsToldAndNothingIsMade) {
    // The user's database is gone and so is the delivered copy: the start says so
    // (the database's own message follows from the version check) and makes nothing.
    fs::remove(places.deliveredFolder / "qen1.mdb");
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, own.string());
    test::ScriptedUi ui;
    ui.dialogs.push_back([](DialogLogic& dialog) {
        dynamic_cast<CLoginDlg&>(dialog).OnCancel();
        return false;
    });
    CTarvexApp app(ui, Profile(), places.programFolder);
    // The stubbed check accepts, so the one message counted is the one about the missing delivered
    // copy.
    app.versionCheck = [] { return true; };
    app.Run();
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find((places.deliveredFolder / "qen1.mdb").string()), std::string::npos)
        << ui.Texts()[0];
    EXPECT_EQ(DbPath(), own.string());
    EXPECT_FALSE(fs::exists(own));
    // Neither the station copy nor the nameplate database is created.
    EXPECT_FALSE(fs::exists(root / "data/Tarvex/nameplate.mdb"));
}

// Lookup order, traced: with neither file present the path beside the station database is
// returned. With only the delivered file present, that file is returned. Once a file exists beside
// the station database, it wins. A server location that is not a file path always gets the
// delivered file.
TEST(NameplateDatabase, BesideTheStationDatabaseElseTheDeliveredCopy) {
    test::TempDir root;
    const auto station = root / "shop/qen1.mdb";
    const auto delivered = root / "usr/share/tarvex";
    fs::create_directories(root / "shop");
    EXPECT_EQ(NameplateDatabasePath(station, delivered), root / "shop/nameplate.mdb");
    fs::create_directories(delivered);
    std::ofstream(delivered / "nameplate.mdb") << "x";
    EXPECT_EQ(NameplateDatabasePath(station, delivered), delivered / "nameplate.mdb");
    std::ofstream(root / "shop/nameplate.mdb") << "x";
    EXPECT_EQ(NameplateDatabasePath(station, delivered), root / "shop/nameplate.mdb");
    EXPECT_EQ(NameplateDatabasePath("postgresql://meters.example/qen1", delivered),
              delivered / "nameplate.mdb");
}

}  // namespace
}  // namespace tarvex
