// The main screen at start-up, its selections, its access rules and its commands.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ScreenFixture.h"
#include "admin/CMiscDlg.h"
#include "calibration/CCalibrationRunDlg.h"
#include "plans/CMeterTestPlanDlg.h"
#include "plans/CNamePlateDlg.h"
#include "testsupport/LoginSteps.h"

namespace tarvex {
namespace {

using test::ScreenLog;

// Adds two helpers to the screen fixture: one reads a query's first column straight from the test
// database, the other queues the answer to a login dialog.
class MainScreen : public test::ScreenTest {
  protected:
    // Collects the first field of every row as text, so a check can compare it with a plain vector
    // of strings.
    std::vector<std::string> Column(const std::string& sql) {
        CDbConnection db;
        // Open reports success as 1; a failed open is recorded as a test failure, but the query is
        // still tried.
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        CDbRecordset rs;
        std::vector<std::string> texts;
        // A non-zero result skips the loop, so a failed query comes back empty and the caller's
        // comparison fails instead of the test crashing.
        if (db.OpenQuery(rs, sql) == 0) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                texts.push_back(FieldText(rs.GetFieldValue(0)));
            }
        }
        return texts;
    }
    // The login step must be queued before the Login command runs, because the command takes its
    // answer from ui.dialogs.
    void LogInWith(const std::string& name, const std::string& password) {
        ui.dialogs.push_back(test::LogInStep(name, password));
    }
};

// The six subtest rows of form 76 as the list shows them, tab-separated in the order subtest
// number, test type, energy unit, element, load and revs.
const std::vector<std::string> kFormSeventySix = {
    "1\tDisk\tWH\tAll Element\tFL\t10",   "2\tDisk\tWH\tAll Element\tLL\t2",
    "3\tDisk\tWH\tAll Element\tPF\t5",    "4\tDisk\tWH\tLeft Element\tFL\t5",
    "5\tDisk\tWH\tCenter Element\tFL\t5", "6\tDisk\tWH\tRight Element\tFL\t5"};

TEST_F(MainScreen, StartUpShowsTheSelectedPlanAndGreetsTheTestSetTwice) {
    // With no level given, Open starts the screen at the fixture's default access level.
    auto& s = Open();
    EXPECT_EQ(s.controls.rows, kFormSeventySix);
    EXPECT_EQ(s.controls.selected, 0);
    EXPECT_EQ(s.controls.plan, "16S CL200 120V");
    EXPECT_EQ(s.controls.group, "Default");
    EXPECT_EQ(s.controls.volts, "120.00");
    EXPECT_EQ(s.controls.amps, "30.00");
    EXPECT_EQ(s.controls.kh, "7.20000");
    EXPECT_EQ(s.controls.calibration, "Default");
    EXPECT_EQ(s.controls.grid[0], (std::array<std::string, 4>{"120.00", "0.00", "30.00", "0.00"}));
    EXPECT_EQ(s.controls.grid[1],
              (std::array<std::string, 4>{"120.00", "240.00", "30.00", "240.00"}));
    EXPECT_EQ(s.controls.phaseSeq, "A-B-C");
    // Model 99 goes together with the "No Testset Detected" caption, because nothing answered the
    // greeting.
    EXPECT_EQ(s.TestSetModel(), 99);
    EXPECT_EQ(s.controls.caption, "Norvik - No Testset Detected - Default");
    EXPECT_TRUE(s.ResultsStored());
    // No sample has been taken yet, so the factor of subtest 0 is still -1.
    EXPECT_EQ(s.SampleFactor(0), -1.0);
    // The port opens on 1 and the greeting pair is sent twice, in this order; the log is compared
    // as a sequence.
    EXPECT_EQ(Sent(), (ScreenLog{"open 1", "0038;", "0014;", "0038;", "0014;"}));
    EXPECT_TRUE(ui.messages.empty());
}

// Each case starts the screen from a profile and database that make the stored selection wrong,
// and checks where it lands and what the profile holds afterwards.
TEST_F(MainScreen, StartUpFallsBackWhereTheSelectionCannotStand) {
    struct Case {
        const char* what;
        int formId, planId, level;
        std::string setup;
        int expectedForm, expectedPlan;
        int profileForm;  // what the next start finds
    };
    // A missing form falls back to form 76, plan 0, and rewrites the profile. An operator is kept
    // out of the RUD type group but a supervisor keeps form 1. On a multi-unit station the
    // calibration set's form 2 wins, but the profile keeps 76.
    const Case cases[] = {
        {"a plan that is not there", 999, 3, 2, "", 76, 0, 76},
        {"an operator in the RUD type group", 1, 0, 1,
         "UPDATE MeterPlan SET GroupID = 4 WHERE formid = 1", 76, 0, 76},
        {"a supervisor in the RUD type group", 1, 0, 2,
         "UPDATE MeterPlan SET GroupID = 4 WHERE formid = 1", 1, 0, 1},
        {"a multi-unit station: the calibration set decides", 76, 0, 2,
         "UPDATE Options SET dorvancode = \"multiunit\"; UPDATE calh SET formid = 2, meterplanid = "
         "0",
         2, 0, 76},
    };
    // Every case starts from a fresh copy of the template, so one case's UPDATEs never reach the
    // next.
    for (const auto& c : cases) {
        std::filesystem::remove(dbPath);
        std::filesystem::copy_file(Template(), dbPath);
        // Splits the setup at "; " and runs the parts one at a time. For the multi-unit case that
        // means two UPDATEs; when no separator is left, the whole remainder runs and the string
        // empties. An empty setup runs nothing.
        std::string setup = c.setup;
        for (std::size_t at; !setup.empty();) {
            at = setup.find("; ");
            Sql(setup.substr(0, at));
            setup = at == std::string::npos ? "" : setup.substr(at + 2);
        }
        // The profile is written before Open because start-up reads the stored form and plan from
        // it.
        Profile().WriteProfileInt(keys::kSettings, keys::kFormID, c.formId);
        Profile().WriteProfileInt(keys::kSettings, keys::kMeterPlanID, c.planId);
        auto& s = Open(c.level);
        EXPECT_EQ(s.FormId(), c.expectedForm) << c.what;
        EXPECT_EQ(s.PlanId(), c.expectedPlan) << c.what;
        // Whatever the fallback, the chosen plan has rows and the first one is selected.
        EXPECT_FALSE(s.controls.rows.empty()) << c.what;
        EXPECT_EQ(s.controls.selected, 0) << c.what;
        EXPECT_EQ(Profile().GetProfileInt(keys::kSettings, keys::kFormID, 0), c.profileForm)
            << c.what;
    }
}

TEST_F(MainScreen, APlanWithoutSubtestsShowsNoRowAndNoDetails) {
    Sql("DELETE * FROM testd WHERE testid = 76");
    auto& s = Open();
    EXPECT_TRUE(s.controls.rows.empty());
    // -1 means no row is selected.
    EXPECT_EQ(s.controls.selected, -1);
    EXPECT_EQ(s.controls.grid[0][0], "");
    // Asking for row 3 of an empty list leaves the selection at -1.
    Click([&] { s.OnRowSelected(3); });
    EXPECT_EQ(s.controls.selected, -1);
    // Parsing the row at -1 gives default, empty columns rather than failing.
    EXPECT_EQ(s.ParseResultRow(s.controls.selected).text, ResultColumns{}.text);
    Click([&] { s.UpdateResultRow(100); });  // nothing to hold it
    // Neither call reaches the user, so no message appears.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainScreen, PickingAnotherPlanLoadsItsSubtestsAndEmptiesTheMeter) {
    // A note for form 2, plan 0 makes selecting that plan open the operator notes dialog.
    Sql("INSERT INTO opnotes (formid, MeterPlanID, notes) VALUES (2, 0, \"Check the seal\")");
    auto& s = Open();
    s.controls.meterId = "M1";
    s.controls.registerAsFound = "12";
    std::string note;
    // The handler casts the opened dialog to the notes dialog; a reference dynamic_cast throws if
    // another dialog opened. It loads the note, keeps it, then cancels.
    ui.dialogs = {[&](DialogLogic& d) {
        auto& notes = dynamic_cast<COperatorNotesDlg&>(d);
        notes.OnInitDialog();
        note = notes.notes;
        return false;
    }};
    // Dropping the list down fills it with the 12 plan names in the template.
    Click([&] { s.OnFormDropDown(); });
    EXPECT_EQ(s.controls.plans.size(), 12u);
    Click([&] { s.OnFormSelected("2S CL200 240V"); });
    EXPECT_EQ(s.FormId(), 2);
    EXPECT_EQ(s.controls.rows.size(), 3u);
    EXPECT_EQ(s.controls.rows[0], "1\tDisk\tWH\tAll Element\tFL\t10");
    // Switching plans empties the meter fields, so values typed for one plan are not stored under
    // another.
    EXPECT_EQ(s.controls.meterId, "");
    EXPECT_EQ(s.controls.registerAsFound, "");
    // The choice persists in two places: the profile and calibration set 1's formid.
    EXPECT_EQ(Profile().GetProfileInt(keys::kSettings, keys::kFormID, 0), 2);
    EXPECT_EQ(Column("SELECT formid FROM calh WHERE calid = 1"), std::vector<std::string>{"2"});
    EXPECT_EQ(note, "Check the seal");
    // A name without a plan changes nothing.
    Click([&] { s.OnFormSelected("no such plan"); });
    EXPECT_EQ(s.FormId(), 2);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainScreen, PickingAGroupBringsUpItsFirstPlan) {
    // The new group is expected to take GroupID 5, which is the value the next UPDATE files form 2
    // under.
    Sql("INSERT INTO Groups (GroupName) VALUES (\"Lab\")");
    Sql("UPDATE MeterPlan SET GroupID = 5 WHERE formid = 2");
    auto& s = Open();
    // Selecting a group that does not hold the shown plan loads the group's first plan, here form
    // 2.
    Click([&] { s.OnGroupSelected("Lab"); });
    EXPECT_EQ(s.FormId(), 2);
    EXPECT_EQ(s.controls.plan, "2S CL200 240V");
    EXPECT_EQ(s.controls.rows.size(), 3u);
    // The chosen group is remembered in Options.combogroup.
    EXPECT_EQ(Column("SELECT combogroup FROM Options"), std::vector<std::string>{"Lab"});
    // A group that holds the plan shown keeps it.
    Click([&] { s.OnFormSelected("16S CL200 120V"); });
    Click([&] { s.OnGroupSelected("Default"); });
    EXPECT_EQ(s.FormId(), 76);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainScreen, RudCodesAreLookedUpOnEnterAndIgnoredWhenEmpty) {
    // Plan 7 of form 2, filed under group 4 with the name "Y7", is what a RUD code lookup should
    // find.
    Sql("INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName) VALUES (2, 7, 4, \"Y7\")");
    auto& s = Open();
    Click([&] { s.OnGroupSelected("RUD type"); });
    // Blank input is ignored without a message.
    Click([&] { s.OnFormEnter("  "); });
    EXPECT_TRUE(ui.messages.empty());
    // An unknown code is reported once.
    Click([&] { s.OnFormEnter("ZZ"); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Request Form does not Exist in Database"});
    Click([&] { s.OnFormFocusLost("Y7"); });  // only the group "RUD" looks up on focus loss
    EXPECT_EQ(s.FormId(), 76);
    // Enter looks the code up and selects both the form and the plan id.
    Click([&] { s.OnFormEnter("Y7"); });
    EXPECT_EQ(s.FormId(), 2);
    EXPECT_EQ(s.PlanId(), 7);
}

TEST_F(MainScreen, ACalibrationSetChangeReopensThePortAndGreets) {
    // The new set is expected to get calid 2 and has its own port, 4.
    Sql("INSERT INTO calh (title, comport, formid, meterplanid) VALUES (\"Bench B\", 4, 76, 0)");
    auto& s = Open();
    // Clears the log of start-up traffic, so the next comparison sees only what the change sends.
    Sent();
    Click([&] { s.OnCalibrationSelected("Bench B"); });
    EXPECT_EQ(s.CalId(), 2);
    EXPECT_EQ(Profile().GetProfileInt(keys::kSettings, keys::kCalID, 0), 2);
    // Off a multi-unit station the station's port 1 is reopened, not the set's port 4, and the
    // greeting follows.
    EXPECT_EQ(Sent(), (ScreenLog{"open 1", "0038;", "0014;"}));
    // A multi-unit station opens the set's own port.
    Sql("UPDATE Options SET dorvancode = \"multiunit\"");
    Click([&] { s.OnCalibrationSelected("Bench B"); });
    EXPECT_EQ(Sent(), (ScreenLog{"open 4", "0038;", "0014;"}));
}

TEST_F(MainScreen, AMissingPortIsToldAndNothingIsSent) {
    // With opening made to fail, start-up reports the port as taken.
    link.opens = false;
    Open();
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"The requested port is taken.  Please select a new one"});
    // Only the open attempt is logged; no greeting goes out on a port that did not open.
    EXPECT_EQ(Sent(), (ScreenLog{"open 1"}));
}

TEST_F(MainScreen, EachCommandChecksItsAccessRuleFirst) {
    struct Level {
        int level;
        const char* supervisorAnswer;  // nullptr: allowed
        const char* loggedInAnswer;
    };
    // -1 is nobody logged in, 1 an operator, and 2 and 3 supervisor levels. A nullptr answer means
    // the command goes ahead.
    const Level levels[] = {
        {-1, "Supervisor Access Needed", "Please log in"},
        {1, "Supervisor Access Needed", nullptr},
        {2, nullptr, nullptr},
        {3, nullptr, nullptr},
    };
    for (const auto& expectation : levels) {
        // Each level gets a freshly opened screen with the user "ann".
        auto& s = Open(expectation.level, "ann");
        for (const auto& item : MainMenu()) {
            if (item.command == MenuCommand::Login) {
                continue;  // Login replaces the user (below)
            }
            // Clears messages, opened dialogs, queued answers and sent traffic before each item,
            // so its checks see only that command.
            ui.messages.clear();
            ui.opened.clear();
            // One cancelling handler, so a command that opens a dialog has it closed at once.
            ui.dialogs.push_back([](DialogLogic&) { return false; });
            ui.answers = {MessageAnswer::No};  // the one question: Clean Stored Results
            Sent();
            Click([&] { s.OnMenuCommand(item.command); });
            // The refusal follows the item's access rule: Supervisor items use the supervisor
            // answer and LoggedIn items the logged-in one; other items are never refused. For
            // level 1 and a Supervisor item this gives "Supervisor Access Needed".
            const char* refusal = item.access == Access::Supervisor ? expectation.supervisorAnswer
                                  : item.access == Access::LoggedIn ? expectation.loggedInAnswer
                                                                    : nullptr;
            if (refusal) {
                EXPECT_EQ(ui.Texts(), std::vector<std::string>{refusal}) << item.item;
                EXPECT_TRUE(ui.opened.empty()) << item.item;
            } else if (item.command == MenuCommand::Options && expectation.level == -1) {
                EXPECT_TRUE(ui.messages.empty());  // nobody logged in: nothing happens
                EXPECT_TRUE(ui.opened.empty());
            } else {
                // These commands are expected to open exactly one dialog when allowed; every other
                // allowed command opens none.
                const bool opensDialog = item.command == MenuCommand::Options ||
                                         item.command == MenuCommand::EditForm ||
                                         item.command == MenuCommand::NewTestPlan ||
                                         item.command == MenuCommand::NewTestPlanGroup ||
                                         item.command == MenuCommand::MeterNamePlate ||
                                         item.command == MenuCommand::TestLimits ||
                                         item.command == MenuCommand::MeterTestPlan ||
                                         item.command == MenuCommand::AddErrorCode ||
                                         item.command == MenuCommand::UserFields ||
                                         item.command == MenuCommand::NotesToOperator ||
                                         item.command == MenuCommand::AddUser ||
                                         item.command == MenuCommand::ManageUsers ||
                                         item.command == MenuCommand::ErrorCurve ||
                                         item.command == MenuCommand::StoredResults;
                EXPECT_EQ(ui.opened.size(), opensDialog ? 1u : 0u) << item.item;
            }
            // Drops an unused handler so it cannot answer the next item's dialog.
            ui.dialogs.clear();
        }
        // The buttons that need someone logged in.
        for (const Button b :
             {Button::Nameplate, Button::Misc, Button::MeterPlan, Button::User, Button::Clear}) {
            ui.messages.clear();
            ui.dialogs = {[](DialogLogic&) { return false; }};  // the nameplate's, the plan's
            Click([&] { s.OnButton(b); });
            ui.dialogs.clear();
            if (expectation.level == -1) {
                EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Please log in"});
            }
        }
    }
    // Help and About reach the application once per level whatever the access, so four levels give
    // four pairs.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"help", "about", "help", "about", "help",
                                                   "about", "help", "about"}));
}

// A plan dialog opened over results not stored: asked first, and the results
// stay unless the plan under them changed.
TEST_F(MainScreen, PlanDialogsKeepResultsNotStoredUnlessThePlanChanged) {
    auto& s = Open();
    // A result of 100.2 on row 0 leaves results on the screen that are not stored.
    Click([&] {
        s.controls.selected = 0;
        s.UpdateResultRow(100.2);
    });
    const auto rows = s.controls.rows;
    const std::string question = "The results on the screen are not stored. Discard them?";
    struct Case {
        const char* what;
        bool open;  // Meter Test Plan from the button, else MeterPlan from the menu
        MessageAnswer answer;
        bool changes;  // the dialog changes a subtest of the plan shown
        bool kept;
    };
    // Answering No keeps the results and no dialog opens. Yes opens the dialog, and the rows are
    // reloaded only when a subtest of the plan shown changed while it was open.
    const Case cases[] = {
        {"No keeps them, the dialog stays shut", true, MessageAnswer::No, false, true},
        {"only looked at", true, MessageAnswer::Yes, false, true},
        {"MeterPlan, only looked at", false, MessageAnswer::Yes, false, true},
        {"a subtest changed", true, MessageAnswer::Yes, true, false},
    };
    for (const auto& c : cases) {
        // Every case starts from the same unstored rows.
        s.controls.rows = rows;
        ui.messages.clear();
        ui.opened.clear();
        ui.answers = {c.answer};
        // While the dialog is open it sets subtest 2's revs to 12 for the changing case, so the
        // screen has a reason to reload.
        ui.dialogs.push_back([&](DialogLogic&) {
            if (c.changes) {
                Sql("UPDATE testd SET revs = \"12\" WHERE testid = 76 AND MeterPlanID = 0 AND "
                    "testdd = 2");
            }
            return false;
        });
        Click([&] {
            c.open ? s.OnButton(Button::MeterPlan) : s.OnMenuCommand(MenuCommand::NewTestPlan);
        });
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{question}) << c.what;
        // The dialog opens only after Yes.
        EXPECT_EQ(ui.opened.size(), c.answer == MessageAnswer::Yes ? 1u : 0u) << c.what;
        // The rows stay identical exactly when the case expects them kept.
        EXPECT_EQ(s.controls.rows == rows, c.kept) << c.what;
        ui.dialogs.clear();
    }
    // The last case reloaded the plan, so row 2 now shows the revs of 12.
    EXPECT_EQ(s.controls.rows[1], "2\tDisk\tWH\tAll Element\tLL\t12");
}

TEST_F(MainScreen, TestControlsGoTogetherAndFocusFollows) {
    auto& s = Open();
    // False puts the screen in its running state: the start and setup controls go off, while Stop
    // and the meter data buttons stay usable.
    Click([&] { s.EnableTestControls(false); });
    for (const Button b :
         {Button::ResultsList, Button::StoreResults, Button::Loop, Button::Start, Button::FormBox,
          Button::CalibrationBox, Button::VoltsOnOff, Button::MeterPlan, Button::Reset,
          Button::Cycle, Button::Exit, Button::Calibration, Button::GroupBox, Button::AsLeft,
          Button::B, Button::Report}) {
        EXPECT_FALSE(s.controls.Enabled(b));
    }
    for (const Button b : {Button::Stop, Button::Nameplate, Button::Misc, Button::User,
                           Button::ViStats, Button::Clear}) {
        EXPECT_TRUE(s.controls.Enabled(b));
    }
    EXPECT_FALSE(s.MenuEnabled(MenuCommand::ResetTestset));
    EXPECT_FALSE(s.MenuEnabled(MenuCommand::Options));
    EXPECT_TRUE(s.MenuEnabled(MenuCommand::Login));
    // Focus moves to Stop while running and back to Start afterwards.
    EXPECT_EQ(s.controls.focus, Button::Stop);
    Click([&] { s.EnableTestControls(true); });
    EXPECT_TRUE(s.MenuEnabled(MenuCommand::ResetTestset));
    EXPECT_TRUE(s.ButtonEnabled(Button::Reset));
    EXPECT_TRUE(s.ButtonEnabled(Button::StoreResults));
    EXPECT_TRUE(s.ButtonEnabled(Button::Calibration));
    EXPECT_EQ(s.controls.focus, Button::Start);
}

TEST_F(MainScreen, ResetTestsetSendsOnlySeventeen) {
    auto& s = Open();
    Sent();
    Click([&] { s.OnMenuCommand(MenuCommand::ResetTestset); });
    // Only "17;" is sent, with no greeting after it.
    EXPECT_EQ(Sent(), (ScreenLog{"17;"}));
}

TEST_F(MainScreen, ClearEmptiesTheStatisticsOrStopsWhenTempCannotBeEmptied) {
    auto& s = Open();
    // Fills a statistics cell so Clear has something to empty.
    s.controls.stats[0] = {"100.01", "0.02"};
    Sent();
    Click([&] { s.OnButton(Button::Clear); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Results Cleared"});
    EXPECT_EQ(s.controls.stats[0][0], "");
    // A successful clear sends nothing to the test set.
    EXPECT_TRUE(Sent().empty());

    // Opens the file directly with SQLite to add a trigger that aborts any DELETE on temp, so the
    // next Clear cannot empty it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER keep BEFORE DELETE ON temp BEGIN SELECT "
                           "RAISE(ABORT, 'temp is kept'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // A row in temp gives the blocked delete something to fail on.
    Sql("INSERT INTO temp (load) VALUES (\"FL\")");
    ui.messages.clear();
    Click([&] { s.OnButton(Button::Clear); });
    // ASSERT stops the test here, so back() is never called on an empty list.
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.Texts().back(), "Error DELETING temp");
    // A failed delete stops the run: a pause of 100 and then "0028,0000;" are sent, and the state
    // word becomes STOP.
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;"}));
    EXPECT_EQ(s.StateWord(), "STOP");
}

TEST_F(MainScreen, ViStatsTogglesTheStatisticsBox) {
    // With form 76's c set to "2", the volts and amps labels are expected to read A-B, B and C-B.
    Sql("UPDATE form SET c = \"2\" WHERE formid = 76");
    auto& s = Open();
    s.controls.stats[1] = {"99.90", "0.10"};
    // The first press shows volts and amps statistics and relabels its button "Stats"; the second
    // restores the load labels and empties the figures.
    Click([&] { s.OnButton(Button::ViStats); });
    EXPECT_EQ(s.controls.viStatsText, "Stats");
    EXPECT_EQ(s.controls.statHeadings, (std::array<std::string, 2>{"Amps", "Volts"}));
    EXPECT_EQ(s.controls.statLabels, (std::array<std::string, 3>{"A-B", "B", "C-B"}));
    Click([&] { s.OnButton(Button::ViStats); });
    EXPECT_EQ(s.controls.viStatsText, "VI");
    EXPECT_EQ(s.controls.statLabels, (std::array<std::string, 3>{"FL", "LL", "PF"}));
    EXPECT_EQ(s.controls.stats[1][0], "");
}

TEST_F(MainScreen, PercentErrorIsRememberedWithTheGroup) {
    auto& s = Open();
    Click([&] { s.OnPercentErrorChanged(true); });
    // The flag is stored as "TRUE", and the current group is saved with it.
    EXPECT_EQ(Column("SELECT percenterror FROM Options"), std::vector<std::string>{"TRUE"});
    EXPECT_EQ(Column("SELECT combogroup FROM Options"), std::vector<std::string>{"Default"});
    // A fresh Open reads the flag back from Options.
    auto& again = Open();
    EXPECT_TRUE(again.controls.percentError);
}

TEST_F(MainScreen, DialogCommandsCheckAndPassWhatTheirDialogsNeed) {
    // A second calibration set, "Bench B", on port 1 serves the calibration run check at the end.
    Sql("INSERT INTO calh (title, comport, formid, meterplanid) VALUES (\"Bench B\", 1, 76, 0)");
    auto& s = Open(1);
    const auto cancel = [](DialogLogic&) { return false; };
    // Misc refuses to open without a Meter ID.
    Click([&] { s.OnButton(Button::Misc); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Meter ID Required"});
    s.controls.meterId = "M42";
    // The handler loads the dialog, sets the batch to "B1" and confirms with OK.
    ui.dialogs = {[](DialogLogic& d) {
        auto& misc = dynamic_cast<CMiscDlg&>(d);
        misc.OnInitDialog();
        misc.fields[CMiscDlg::kBatch] = "B1";
        return misc.OnOK();
    }};
    Click([&] { s.OnButton(Button::Misc); });
    // With no Secondary ID typed, the row is keyed by secondaryid "0".
    EXPECT_EQ(Column("SELECT batch FROM misc WHERE meterid = \"M42\" AND secondaryid = \"0\""),
              std::vector<std::string>{"B1"});

    ui.dialogs = {cancel, cancel};
    Click([&] { s.OnMenuCommand(MenuCommand::NotesToOperator); });
    Click([&] { s.OnButton(Button::MeterPlan); });
    // ui.opened was not cleared, so the Misc dialog's title comes first, then the two opened here
    // in order.
    EXPECT_EQ(ui.opened, (std::vector<std::string>{"Enter Any Required Codes or Comment",
                                                   "Notes To Operator", "Meter Test Plan"}));

    std::vector<int> modes;
    // Records each nameplate dialog's mode and cancels.
    const auto nameplateMode = [&](DialogLogic& d) {
        modes.push_back(dynamic_cast<CNamePlateDlg&>(d).Mode());
        return false;
    };
    ui.dialogs = {nameplateMode, nameplateMode};
    Click([&] { s.OnButton(Button::Nameplate); });
    Click([&] { s.OnGroupSelected("RUD"); });
    Click([&] { s.OnButton(Button::Nameplate); });
    EXPECT_EQ(modes, (std::vector<int>{2, 1}));  // 1: an operator in the RUD group

    // User: the log-file fields, or on a ZivediZizu site the meter's own, keyed by
    // the Meter ID's number.
    ui.dialogs = {cancel};
    ui.opened.clear();
    Click([&] { s.OnButton(Button::User); });
    EXPECT_EQ(ui.opened, std::vector<std::string>{"Log File User Fields"});
    Sql("UPDATE Options SET dorvancode = \"zivedizizu\"");
    // Each of these is refused: blank, trailing text after the number, a negative number, and
    // 4294967296, one past the largest 32-bit unsigned value.
    for (const char* id : {"  ", "12 OR 1=1", "-4", "4294967296"}) {
        s.controls.meterId = id;
        ui.messages.clear();
        Click([&] { s.OnButton(Button::User); });
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Meter ID Required"}) << id;
    }
    // Surrounding spaces and leading zeros are accepted, so this ID reads as the number 42.
    s.controls.meterId = " 0042 ";
    ui.dialogs = {cancel};
    Click([&] { s.OnButton(Button::User); });
    EXPECT_EQ(ui.opened.back(), "ZivediZizu Userfields");

    // The dialogs' help commands open the guide as the Help menu does.
    app.calls.clear();
    ui.dialogs = {[](DialogLogic& d) {
        dynamic_cast<CMeterTestPlanDlg&>(d).OnHelp();
        return false;
    }};
    Click([&] { s.OnButton(Button::MeterPlan); });
    EXPECT_EQ(app.calls, std::vector<std::string>{"help"});

    // The calibration run is for supervisors; it owns the port while it is open.
    ui.messages.clear();
    // An operator at level 1 is refused the calibration run.
    Click([&] { s.OnButton(Button::Calibration); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Supervisor Access Needed"});
    // Bench B's calid is read from the database rather than assumed.
    const int bench = std::stoi(Column("SELECT calid FROM calh WHERE title = \"Bench B\"")[0]);
    auto& supervisor = Open(2);
    Sent();
    int runSet = 0;
    // The handler records the set handed to the run, writes Bench B into the profile as if chosen
    // in the dialog, and confirms.
    ui.dialogs = {[&](DialogLogic& d) {
        auto& run = dynamic_cast<CCalibrationRunDlg&>(d);
        runSet = run.CalId();
        Profile().WriteProfileInt("Settings", "CalID", bench);  // another set chosen there
        return true;
    }};
    Click([&] { supervisor.OnButton(Button::Calibration); });
    // The port is closed while the run is open, then reopened on port 1 with the greeting once it
    // ends.
    EXPECT_EQ(Sent(), (ScreenLog{"close", "open 1", "0038;", "0014;"}));
    EXPECT_EQ(runSet, 1);
    // After the run the screen takes its set from the profile, so both the id and the shown title
    // change.
    EXPECT_EQ(supervisor.CalId(), bench);
    EXPECT_EQ(supervisor.controls.calibration, "Bench B");
}

TEST_F(MainScreen, LoggingInAgainReplacesTheUserAndTheControlsFollow) {
    // An operator can start a test but cannot change the percent error setting.
    auto& s = Open(1, "ann");
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
    EXPECT_FALSE(s.controls.Enabled(Button::PercentError));

    LogInWith(" zup ", "tqbnxe");
    Click([&] { s.OnMenuCommand(MenuCommand::Login); });
    EXPECT_EQ(s.AccessLevel(), -1);  // the built-in names are exact: " zup " is not one
    EXPECT_EQ(ui.Texts().back(), "Not a valid user.  Please log in");
    // A failed login leaves nobody logged in: test controls go off, but Exit stays available.
    EXPECT_FALSE(s.controls.Enabled(Button::Start));
    EXPECT_FALSE(s.controls.Enabled(Button::Stop));
    EXPECT_FALSE(s.controls.Enabled(Button::PercentError));
    EXPECT_TRUE(s.controls.Enabled(Button::Exit));

    LogInWith("zup", "tqbnxe");
    Click([&] { s.OnMenuCommand(MenuCommand::Login); });
    EXPECT_EQ(s.UserName(), "zup");
    // "zup" spelt exactly logs in at level 2, which enables percent error and shows Supervisor in
    // the operator text.
    EXPECT_EQ(s.AccessLevel(), 2);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
    EXPECT_TRUE(s.controls.Enabled(Button::Stop));
    EXPECT_TRUE(s.controls.Enabled(Button::PercentError));
    EXPECT_EQ(s.controls.operatorText, "Operator: zup (Supervisor)");
}

TEST_F(MainScreen, ExitStopsTheTimersAndReleasesThePort) {
    auto& s = Open();
    // Arms timer 5 for 2000 ms so the test can check that Exit disarms it.
    timers.SetTimer(5, 2000);
    Sent();
    Click([&] { s.OnExit(); });
    EXPECT_FALSE(timers.Armed(5));
    // With the outputs off, Exit only closes the port.
    EXPECT_EQ(Sent(), (ScreenLog{"close"}));
}

// With the outputs on, Exit switches them off and waits for the test set to say so
// before the port is released; a test set that never says so is told of.
TEST_F(MainScreen, ExitWithTheOutputsOnEndsThemFirst) {
    // Runs the exit once with the test set answering and once with it silent.
    for (const bool acknowledged : {true, false}) {
        SCOPED_TRACE(acknowledged);
        auto& s = Open();
        // Feeds a reply from the test set before the exit starts.
        Receive("0014,0001,0002,0003,64,0005;");
        ui.messages.clear();
        int finished = 0;
        // Counts the completion callback, which must run once on either path.
        s.exitFinished = [&] { ++finished; };
        // Marking the outputs as on makes Exit end them first.
        s.marks.voltsOn = true;
        Sent();
        bool closed = true;
        Click([&] { closed = s.OnExit(); });
        // OnExit returns false because closing waits for the test set.
        EXPECT_FALSE(closed);
        // Only the end command is sent at first; the port stays open.
        EXPECT_EQ(Sent(), (ScreenLog{"0028,0002;"}));
        if (acknowledged) {
            // The "0028;" reply completes the exit without a message.
            Receive("0028;");
            EXPECT_TRUE(ui.Texts().empty());
        } else {
            // Advancing the timers by kAnswerMs lets the wait run out; rfind at position 0 checks
            // that the message starts with the given text.
            timers.Advance(CMeterTestDlg::kAnswerMs);
            ASSERT_EQ(ui.Texts().size(), 1u);
            EXPECT_EQ(ui.Texts()[0].rfind("The test set did not acknowledge the end command", 0),
                      0u);
        }
        // Either way the port is closed last, after the answer or the timeout.
        EXPECT_EQ(Sent(), (ScreenLog{"close"}));
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(s.marks.voltsOn);
    }
}

}  // namespace
}  // namespace tarvex
