// The version check and the upgrade steps, on databases of every older release.
#include "db/SchemaUpgrade.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "db/PlanByName.h"
#include "db/tests/OldVersions.h"
#include "platform/Profile.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

using test::OldVersion;

// Reads the whole file as bytes, so a test can check that a start left the database exactly as it
// was.
std::string Bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Characters go through unsigned char because passing a negative char to tolower is undefined.
std::string Lower(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Tables with their columns (name, declared kind, not null, default) and their
// uniqueness and indexes (unique flag and columns), whatever the order or names.
struct Schema {
    std::map<std::string, std::set<std::string>> columns;
    std::map<std::string, std::set<std::string>> indexes;
    bool operator==(const Schema&) const = default;
};

// Opens the file read-only and reduces each table to sets of text entries. Table and column names
// are lowered, declared types are kept as written, and SQLite's own tables are left out.
Schema SchemaOf(const std::filesystem::path& path) {
    Schema schema;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Runs a query and returns every row with each column as text. An SQL NULL becomes the word
    // NULL, so a missing default still compares.
    const auto rows = [&](const std::string& sql) {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    };
    for (const auto& table : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                  "NOT LIKE 'sqlite_%'")) {
        const std::string name = Lower(table[0]);
        for (const auto& c : rows("PRAGMA table_info(\"" + table[0] + "\")")) {
            // table_info fields 1 to 4 are the name, declared type, not-null flag and default; the
            // primary key position is not recorded.
            schema.columns[name].insert(Lower(c[1]) + " " + c[2] + " " + c[3] + " " + c[4]);
        }
        for (const auto& index : rows("PRAGMA index_list(\"" + table[0] + "\")")) {
            // index_list field 2 is the unique flag and field 1 the index name. The name is used
            // only to look up the columns, so indexes compare by columns and uniqueness alone, and
            // two equal indexes collapse into one set entry.
            std::string columns = index[2] == "1" ? "unique" : "index";
            for (const auto& c : rows("PRAGMA index_info(\"" + index[1] + "\")")) {
                columns += " " + Lower(c[2]);
            }
            schema.indexes[name].insert(columns);
        }
    }
    sqlite3_close(db);
    return schema;
}

class SchemaUpgrade : public test::StationDbTest {
  protected:
    // Points the profile's DBPath, which the version check reads, at this test's station database,
    // and puts a nameplate database in the same home folder.
    SchemaUpgrade() {
        Profile().WriteProfileString("Settings", "DBPath", dbPath.string());
        test::MakeNameplate(home / "nameplate.mdb");
    }

    // One start's check, answering `answer` to its question.
    bool Start(MessageAnswer answer = MessageAnswer::Yes) {
        // Messages from an earlier start are cleared so Texts shows only this one's. The single
        // scripted answer is cleared afterwards so it cannot carry over. Returns whether the start
        // goes on to the login.
        ui.messages.clear();
        ui.answers = {answer};
        const bool goOn = VersionCheck(ui);
        ui.answers.clear();
        return goOn;
    }
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        // Opens a separate connection to dbPath for each query.
        CDbConnection db;
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        return test::QueryRows(db, sql);
    }
    std::string Value(const std::string& sql) {
        const auto rows = Rows(sql);
        // Returns "(none)" when no row comes back.
        return rows.empty() ? "(none)" : rows[0][0];
    }

    test::ScriptedUi ui;
};

TEST_F(SchemaUpgrade, EachOldVersionIsOfferedItsNextStepAndNoChangesNothing) {
    struct Case {
        const char* name;
        std::optional<OldVersion> version;
        std::string question;  // "" when none is asked
        bool goOn;             // after No (or without a question)
    };
    // 1.14 and 1.12 are both offered 1.15, since 1.14 moves to 1.15 by its number alone. Only the
    // current database asks nothing and goes on.
    const Case cases[] = {
        {"1.18", std::nullopt, "", true},
        {"1.17", OldVersion::V117, "Would you like to update to version 1.18?", false},
        {"1.16", OldVersion::V116, "Would you like to update to version 1.17?", false},
        {"1.15", OldVersion::V115, "Would you like to update to version 1.16?", false},
        {"1.14", OldVersion::V114, "Would you like to update to version 1.15?", false},
        {"1.12", OldVersion::V112, "Would you like to update to version 1.15?", false},
        {"1.09", OldVersion::V109, "Would you like to update to version 1.12?", false},
        {"before 1.09", OldVersion::Before109, "Would you like to update to version 1.09?", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the template, so one case's changes cannot reach
        // the next.
        std::filesystem::remove(dbPath);
        std::filesystem::copy_file(Template(), dbPath);
        if (c.version) {
            test::MakeOldVersion(dbPath, *c.version);
        }
        const auto before = Bytes(dbPath);
        EXPECT_EQ(Start(MessageAnswer::No), c.goOn);
        EXPECT_EQ(ui.Texts(), c.question.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.question});
        // Answering No must leave every byte of the file unchanged.
        EXPECT_TRUE(Bytes(dbPath) == before);
    }
}

TEST_F(SchemaUpgrade, AnEmptyOptionsTableEndsEveryStartWithoutABox) {
    test::MakeOldVersion(dbPath, OldVersion::EmptyOptions);
    // Run twice: each time the empty Options table is reported on stderr with no message box, and
    // the second start meets the same state and also returns false.
    for (int start = 0; start < 2; ++start) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Start());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Options table"), std::string::npos) << said;
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(SchemaUpgrade, FromBefore109ToTheCurrentSchemaOverSevenStarts) {
    test::MakeOldVersion(dbPath, OldVersion::Before109);
    struct Expected {
        std::vector<std::string> first;  // the question and what follows
        bool goOn;
    };
    // Each entry is one start answering Yes. The 1.09 step goes on to the login, the middle steps
    // end the start, and 1.18 ends with Update Complete and goes on. The check after the loop is
    // the seventh start.
    const Expected starts[] = {
        {{"Would you like to update to version 1.09?",
          "The following update may take a few minutes.  Please let it complete."},
         true},
        {{"Would you like to update to version 1.12?"}, false},
        {{"Would you like to update to version 1.15?"}, false},
        {{"Would you like to update to version 1.16?"}, false},
        {{"Would you like to update to version 1.17?"}, false},
        {{"Would you like to update to version 1.18?", "Update Complete"}, true},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.first[0]);
        EXPECT_EQ(Start(), start.goOn);
        const auto told = ui.Texts();
        ASSERT_GE(told.size(), start.first.size());
        EXPECT_EQ(std::vector<std::string>(told.begin(), told.begin() + start.first.size()),
                  start.first);
        // Only the 1.17 step adds a restart notice after its listed messages; every other start
        // says exactly what is listed.
        if (start.first[0].find("1.17") != std::string::npos) {
            EXPECT_EQ(told.back(), "Update Complete.  Please Restart the software.");
        } else {
            EXPECT_EQ(told.size(), start.first.size()) << told.back();
        }
    }
    EXPECT_TRUE(Start());  // current: straight on to the login
    EXPECT_TRUE(ui.messages.empty());

    // Tables, columns and kinds, uniqueness and indexes as a fresh database's.
    const auto upgraded = SchemaOf(dbPath);
    const auto fresh = SchemaOf(Template());
    // A table missing from the upgraded database compares as an empty set, so the failure names
    // that table. The size check then catches any extra table.
    for (const auto& [table, columns] : fresh.columns) {
        EXPECT_EQ(
            upgraded.columns.count(table) ? upgraded.columns.at(table) : std::set<std::string>{},
            columns)
            << table;
    }
    EXPECT_EQ(upgraded.columns.size(), fresh.columns.size());
    EXPECT_EQ(upgraded.indexes, fresh.indexes);

    // Each step's data.
    EXPECT_EQ(Rows("SELECT key, version FROM Options"),
              (std::vector<std::vector<std::string>>{{"1", "118"}}));
    // Form 2's volts come from the nameplate rows (120 and 240), and the 999 row added for before
    // 1.09 is gone. Values read back as padded text.
    EXPECT_EQ(Rows("SELECT volts FROM formvolts WHERE formid = 2 ORDER BY volts"),
              (std::vector<std::vector<std::string>>{{"    120.00"}, {"    240.00"}}));
    EXPECT_EQ(Rows("SELECT mtrh FROM formmtrh WHERE formid = 2"),
              (std::vector<std::vector<std::string>>{{"      7.20"}}));  // NULL skipped
    // Form 46 lies beyond the forms the step copies, so it gets no formvolts rows.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM formvolts WHERE formid = 46"), "0");
    // Every cald temp, including the '0.5' text of the older shape, ends as 1.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM cald WHERE temp <> 1"), "0");
    EXPECT_EQ(Rows("SELECT TestCode, Form FROM rud WHERE TestCode LIKE 'Y%' ORDER BY TestCode"),
              (std::vector<std::vector<std::string>>{{"Y7", "35"}, {"Y8", "35"}, {"Y9", "36"}}));
    EXPECT_EQ(Rows("SELECT description FROM dorvan ORDER BY primary1"),
              (std::vector<std::vector<std::string>>{{"Plain"}, {"The \"other\" one"}}));
    // StoreReference exists but is empty, without the row that the 1.12 shape held.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM StoreReference"), "0");
    EXPECT_EQ(Value("SELECT automaticSaveOption FROM Options"), "1");
    EXPECT_EQ(Value("SELECT c FROM form WHERE formnumber = \"30\""), "1");
    // The codes' plans are in group 4 with subtests, and found by their names.
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    // Each code's plan is found by name, has testd rows, and sits in group 4.
    for (const char* code : {"0J", "1X", "2T"}) {
        const auto plan = FindPlanByName(db, code);
        ASSERT_TRUE(plan) << code;
        EXPECT_NE(
            test::QueryRows(
                db, "SELECT COUNT(*) FROM testd WHERE testid = " + std::to_string(plan->formId) +
                        " AND MeterPlanID = " + std::to_string(plan->planId))[0][0],
            "0")
            << code;
        EXPECT_EQ(
            test::QueryRows(
                db, "SELECT GroupID FROM MeterPlan WHERE formid = " + std::to_string(plan->formId) +
                        " AND MeterPlanID = " + std::to_string(plan->planId))[0][0],
            "4");
    }
}

TEST_F(SchemaUpgrade, Step117RebuildsOnlyTheRudTypePlansOfCodesWithARow) {
    test::MakeOldVersion(dbPath, OldVersion::V116WithOldRudPlans);
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // Removing 2T's rud row before the start means the step must leave that code's plan as it
        // was.
        ASSERT_EQ(db.Execute("DELETE * FROM rud WHERE TestCode = \"2T\""), 0);
    }
    // Answering Yes runs only the 1.17 step, and the start ends asking for a restart.
    EXPECT_FALSE(Start());
    EXPECT_EQ(ui.Texts().back(), "Update Complete.  Please Restart the software.");
    // 0J: the old plan emptied, its row kept; a new one found by the name.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM testd WHERE testid = 2 AND MeterPlanID = 90"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM testdisk WHERE testid = 2 AND MeterPlanID = 90"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM MeterPlan WHERE formid = 2 AND MeterPlanID = 90"), "1");
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    const auto plan = FindPlanByName(db, "0J");
    ASSERT_TRUE(plan);
    // The plan found by the code's name is a new one, not plan 90.
    EXPECT_NE(plan->planId, 90);
    // 2T has no rud row: its plan stands. The operator's "3Z" in group 1 too.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM testd WHERE testid = 76 AND MeterPlanID = 91"), "1");
    EXPECT_EQ(Value("SELECT revs FROM testd WHERE testid = 76 AND MeterPlanID = 92"), "7");
}

TEST_F(SchemaUpgrade, AFailingStatementLeavesTheWholeStepUndone) {
    test::MakeOldVersion(dbPath, OldVersion::V116);
    sqlite3* raw = nullptr;
    sqlite3_open(dbPath.c_str(), &raw);
    // The trigger aborts any UPDATE of form, which this step performs, so one of its statements
    // fails partway through.
    test::Exec(raw,
               "CREATE TRIGGER refuse BEFORE UPDATE ON form BEGIN SELECT RAISE(ABORT, "
               "'refused'); END");
    sqlite3_close(raw);
    EXPECT_FALSE(Start());
    const auto told = ui.Texts();
    EXPECT_NE(std::find(told.begin(), told.end(), "Error Updating rud"), told.end());
    EXPECT_EQ(std::find(told.begin(), told.end(), "Update Complete.  Please Restart the software."),
              told.end());
    // Version, automaticSaveOption and the rud form all hold their pre-step values, so every
    // statement the step ran was rolled back together.
    EXPECT_EQ(Value("SELECT version FROM Options"), "116");
    EXPECT_EQ(Value("SELECT automaticSaveOption FROM Options"), "2");
    EXPECT_EQ(Value("SELECT Form FROM rud WHERE TestCode = \"Y9\""), "31");
    // The next start offers the same step again.
    EXPECT_FALSE(Start(MessageAnswer::No));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Would you like to update to version 1.17?"});
}

TEST_F(SchemaUpgrade, WithoutItsNameplateDatabaseAStepChangesNothing) {
    // In both versions the next step reads the nameplate database. With that file removed, the
    // start reports an open error and the station database keeps every byte.
    for (const auto version : {OldVersion::Before109, OldVersion::V112}) {
        std::filesystem::remove(dbPath);
        std::filesystem::copy_file(Template(), dbPath);
        test::MakeOldVersion(dbPath, version);
        std::filesystem::remove(home / "nameplate.mdb");
        const auto before = Bytes(dbPath);
        EXPECT_FALSE(Start());
        const auto told = ui.Texts();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().rfind("Couldn't open database--Exception: ", 0), 0u) << told.back();
        EXPECT_TRUE(Bytes(dbPath) == before);
        // The round removed the nameplate database, and MakeNameplate refuses an existing file, so
        // it is remade here for what follows.
        test::MakeNameplate(home / "nameplate.mdb");
    }
}

TEST_F(SchemaUpgrade, TheNameplateDatabaseIsFoundBesideAStationDatabaseOfAnyName) {
    const auto folder = home / "bench 2";
    // A folder name with a space and a station file with another extension. The nameplate in home
    // is removed, so only the one beside the station can be used.
    std::filesystem::create_directory(folder);
    const auto station = folder / "station.sqlite";
    std::filesystem::copy_file(Template(), station);
    test::MakeOldVersion(station, OldVersion::Before109);
    test::MakeNameplate(folder / "nameplate.mdb");
    std::filesystem::remove(home / "nameplate.mdb");
    Profile().WriteProfileString("Settings", "DBPath", station.string());
    EXPECT_TRUE(Start());
    CDbConnection db;
    ASSERT_EQ(db.Open(station.string(), true), 1);
    // Two volts rows for form 2 show that the 1.09 step read this folder's nameplate database.
    EXPECT_EQ(test::QueryRows(db, "SELECT COUNT(*) FROM formvolts WHERE formid = 2")[0][0], "2");
}

TEST_F(SchemaUpgrade, SmallerPathsAndOldShapes) {
    // 1.14 becomes 1.15 by its number alone; the next start offers 1.16.
    test::MakeOldVersion(dbPath, OldVersion::V114);
    EXPECT_FALSE(Start());
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Would you like to update to version 1.15?",
                                                    "Update Complete"}));
    EXPECT_EQ(Value("SELECT version FROM Options"), "115");
    EXPECT_FALSE(Start(MessageAnswer::No));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Would you like to update to version 1.16?"});

    // A 1.12 database without StoreReference is told and gets one.
    std::filesystem::remove(dbPath);
    std::filesystem::copy_file(Template(), dbPath);
    test::MakeOldVersion(dbPath, OldVersion::V112WithoutStoreReference);
    // Without StoreReference, the step tells the operator, creates an empty table and still
    // reaches 115.
    EXPECT_FALSE(Start());
    const auto told = ui.Texts();
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "StoreReference Table does not exist.  Creating StoreReference.\nIf you "
                        "are using StoreReference please note the new primary key is \"First\" "
                        "and \"Second\"."),
              told.end());
    EXPECT_EQ(Value("SELECT version FROM Options"), "115");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM StoreReference"), "0");

    // Before 1.09 with the Options counter past 1: the step's row still has key 2.
    std::filesystem::remove(dbPath);
    std::filesystem::copy_file(Template(), dbPath);
    test::MakeOldVersion(dbPath, OldVersion::Before109CounterPast1);
    // The first start answers Yes, takes the 1.09 step and goes on. The No at the second start
    // then shows 1.12 is next, so the version was written and read back.
    EXPECT_TRUE(Start());
    EXPECT_FALSE(Start(MessageAnswer::No));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Would you like to update to version 1.12?"});
}

// Two stations starting together on one file: the step runs once.
TEST_F(SchemaUpgrade, TwoStationsAnsweringYesAtOnceUpgradeOnce) {
    test::MakeOldVersion(dbPath, OldVersion::V116);
    // single.mdb is a copy of the same 1.16 database; one start alone upgrades it later, to
    // compare against.
    const auto single = home / "single.mdb";
    std::filesystem::copy_file(dbPath, single);
    pid_t children[2];
    for (auto& child : children) {
        // Both children run the check at once on dbPath with one Yes each. _exit ends a child
        // without running exit handlers or the test framework's end-of-run work.
        child = ::fork();
        if (child == 0) {
            test::ScriptedUi quiet;
            quiet.answers = {MessageAnswer::Yes};
            VersionCheck(quiet);
            _exit(0);
        }
    }
    for (const auto child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
    }
    // The parent then upgrades the copy once by itself, answering Yes.
    Profile().WriteProfileString("Settings", "DBPath", single.string());
    EXPECT_FALSE(Start());
    const std::string plans = "SELECT COUNT(*) FROM MeterPlan WHERE GroupID = 4";
    CDbConnection once;
    ASSERT_EQ(once.Open(single.string(), true), 1);
    // The group 4 plan count matches the single upgrade, so the rebuild was not applied twice, and
    // the version is 117.
    EXPECT_EQ(Value(plans), test::QueryRows(once, plans)[0][0]);
    EXPECT_EQ(Value("SELECT version FROM Options"), "117");
}

// A station killed in the middle of a step leaves its database whole, at one
// version or the other.
TEST_F(SchemaUpgrade, AStationKilledDuringAStepLeavesTheDatabaseAtOneVersion) {
    // The child is killed at several delays after the fork, landing at different points of the
    // step.
    for (const int afterMs : {0, 5, 20, 60}) {
        SCOPED_TRACE(afterMs);
        std::filesystem::remove(dbPath);
        std::filesystem::copy_file(Template(), dbPath);
        test::MakeOldVersion(dbPath, OldVersion::V116WithOldRudPlans);
        const pid_t child = ::fork();
        if (child == 0) {
            test::ScriptedUi quiet;
            // Runs the 1.17 step directly, without the version check's question.
            Upgrade(117, quiet);
            _exit(0);
        }
        ::usleep(static_cast<useconds_t>(afterMs) * 1000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Whatever the moment of the kill, the file passes integrity_check and its data matches
        // exactly one version: 116 with the old plan rows, or 117 with them emptied.
        EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
        const auto version = Value("SELECT version FROM Options");
        ASSERT_TRUE(version == "116" || version == "117") << version;
        EXPECT_EQ(Value("SELECT automaticSaveOption FROM Options"), version == "116" ? "2" : "1");
        EXPECT_EQ(Value("SELECT COUNT(*) FROM testd WHERE testid = 2 AND MeterPlanID = 90"),
                  version == "116" ? "1" : "0");
    }
}

TEST_F(SchemaUpgrade, ADatabaseThatCannotBeReadIsToldAndTheLoginFollows) {
    std::filesystem::remove(dbPath);
    // With no file at dbPath, the start shows exactly one open error and still goes on to the
    // login.
    EXPECT_TRUE(Start());
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0].rfind("Couldn't open database--Exception: ", 0), 0u);
    std::filesystem::copy_file(Template(), dbPath);
    sqlite3* raw = nullptr;
    sqlite3_open(dbPath.c_str(), &raw);
    test::Exec(raw, "DROP TABLE Options");
    sqlite3_close(raw);
    // Without the Options table, the start also goes on after its message.
    EXPECT_TRUE(Start());
    EXPECT_FALSE(ui.Texts().empty());  // the query's message
}

}  // namespace
}  // namespace tarvex
