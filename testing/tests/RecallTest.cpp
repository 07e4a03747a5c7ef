// The B button: a stored meter back on the screen, its values applied once, only
// to the meter and plan they belong to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ScreenFixture.h"
#include "admin/CMiscDlg.h"
#include "admin/CReturningDlgs.h"
#include "results/CStoredResultsDlg.h"
#include "testsupport/FileText.h"

namespace tarvex {
namespace {

class Recall : public test::ScreenTest {
  protected:
    Recall() { Profile().WriteProfileString("Settings", "LogPath", (home / "logs").string()); }

    // Meter "M-7" (secondary "S") stored on form 76 with six results.
    CMeterTestDlg& StoredMeter() {
        auto& s = Open();
        const double results[] = {100.12, 99.5, 100.0, 100.3, 99.9, 101.0};
        for (int i = 0; i < 6; ++i) {
            Click([&] {
                s.controls.selected = i;
                s.UpdateResultRow(results[i]);
            });
        }
        s.controls.meterId = "M-7";
        s.controls.secondaryId = "S";
        s.controls.registerAsFound = "1234";
        s.controls.registerAsLeft = "1240";
        clock.time = "09:15:00";
        Click([&] { s.OnButton(Button::StoreResults); });
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
        return s;
    }
    // The plan dialog's answer: the first form listed, or Cancel.
    void Choose(bool ok = true) {
        ui.dialogs.push_back([ok](DialogLogic& d) {
            auto& plans = dynamic_cast<CSelectTestPlanDlg&>(d);
            plans.chosen = ok ? plans.names.front() : "";
            return ok && plans.OnOK();
        });
    }
    void B(CMeterTestDlg& s) {
        Click([&] { s.OnButton(Button::B); });
    }
};

// The browser finds the stored meter, exports it and opens it on the main screen,
// where it comes back as B brings it.
TEST_F(Recall, TheStoredResultsBrowserFindsExportsAndOpensAMeter) {
    auto& s = StoredMeter();
    s.controls.meterId = "";
    s.controls.secondaryId = "";
    const auto exported = home / "m7.csv";
    ui.files.push_back(exported.string());
    ui.dialogs.push_back([&](DialogLogic& d) -> bool {
        auto& browser = dynamic_cast<CStoredResultsDlg&>(d);
        EXPECT_TRUE(browser.OnInitDialog());
        EXPECT_EQ(browser.tests.size(), 1u);
        browser.meterId = "m-";  // any part, whatever its case
        browser.verdict = StoredTestFilter::Verdict::Fail;
        EXPECT_TRUE(browser.OnSearch() || browser.tests.empty());
        EXPECT_TRUE(browser.tests.empty());  // it passed
        browser.verdict = StoredTestFilter::Verdict::Pass;
        browser.fromDate = "13/45/2026";
        EXPECT_FALSE(browser.OnSearch());  // told, nothing run
        browser.fromDate = "";
        EXPECT_TRUE(browser.OnSearch());
        EXPECT_EQ(browser.tests.at(0).meterId, "M-7");
        EXPECT_EQ(browser.selected, 0);
        EXPECT_EQ(browser.rows.size(), 6u);
        while (browser.ContinueSummary()) {
        }
        EXPECT_EQ(
            browser.SummaryText().rfind("1 tested \u00b7 1 passed \u00b7 0 failed \u00b7 pass "
                                        "rate 100.0 %",
                                        0),
            0u)
            << browser.SummaryText();
        EXPECT_TRUE(browser.OnExport(ExportFormat::Csv));
        EXPECT_EQ(browser.exported, exported.string());
        return browser.OnOpen();
    });
    Choose();
    Click([&] { s.OnMenuCommand(MenuCommand::StoredResults); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              "A date is a day as MM/DD/YYYY (or YYYY-MM-DD): \"13/45/2026\" is "
                              "not one."});
    const auto csv = test::FileText(exported);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);  // the header and six rows
    EXPECT_FALSE(std::filesystem::exists(exported.string() + ".partial"));
    // On the main screen as B shows it.
    EXPECT_EQ(s.controls.meterId, "M-7");
    EXPECT_EQ(s.controls.secondaryId, "S");
    EXPECT_TRUE(s.RecallPending());
    EXPECT_EQ(s.controls.rows[0],
              "1\tDisk\tWH\tAll Element\tFL\t10\t100.120\t\tNA\t\t100.120\t\tPASS");
}

TEST_F(Recall, BShowsTheStoredMeterAndStartAppliesItOnce) {
    auto& s = StoredMeter();
    s.controls.meterId = " M-7 ";
    s.controls.secondaryId = "S";
    const auto profileFile = [] {
        struct stat info {};
        ::stat(Profile().Path().c_str(), &info);
        return std::make_pair(info.st_ino, info.st_mtim.tv_nsec);
    };
    const auto profileBefore = profileFile();
    Choose();
    B(s);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(profileFile(), profileBefore);  // the plan shown already: no profile write
    EXPECT_EQ(s.controls.rows[0],
              "1\tDisk\tWH\tAll Element\tFL\t10\t100.120\t\tNA\t\t100.120\t\tPASS");
    EXPECT_EQ(s.controls.registerAsFound, "1234");
    EXPECT_EQ(s.controls.registerAsLeft, "1240");
    EXPECT_TRUE(s.RecallPending());

    // Start applies it: verdicts gone, registers and times emptied.
    Click([&] { s.ApplyPendingRecall(); });
    EXPECT_FALSE(s.RecallPending());
    EXPECT_EQ(s.controls.rows[0], "1\tDisk\tWH\tAll Element\tFL\t10\t100.120\t\tNA\t\t100.120\t\t");
    EXPECT_EQ(s.controls.registerAsFound, "");
    // A new result keeps the stored As Found and shows the stored As Left as Previous.
    Click([&] {
        s.controls.selected = 0;
        s.UpdateResultRow(100.05);
    });
    EXPECT_EQ(s.controls.rows[0],
              "1\tDisk\tWH\tAll Element\tFL\t10\t100.120\t\t100.120\t\t100.050\t\tPASS");
}

TEST_F(Recall, WhatBRefusesAndWhatDropsARecall) {
    auto& s = StoredMeter();
    const auto fresh = s.controls.rows;
    struct Case {
        const char* what;
        std::string meterId, secondaryId;
        bool dialog;  // the plan dialog is reached
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"no Meter ID", "  ", "S", false, {"Enter a Meter ID first"}},
        {"an unknown meter", "M-8", "S", false, {"No record exists"}},
        {"another secondary", "M-7", "", false, {"No record exists"}},
        {"a quote in the ID", "M-7\" OR \"1\"=\"1", "S", false, {"No record exists"}},
        {"cancelled", "M-7", "S", true, {}},
    };
    for (const auto& c : cases) {
        s.controls.meterId = c.meterId;
        s.controls.secondaryId = c.secondaryId;
        ui.messages.clear();
        if (c.dialog) {
            Choose(false);
        }
        B(s);
        EXPECT_EQ(ui.Texts(), c.told) << c.what;
        EXPECT_EQ(s.controls.rows, fresh) << c.what;
        EXPECT_FALSE(s.RecallPending()) << c.what;
    }

    // A Meter ID changed after B: the values stay with their meter.
    s.controls.meterId = "M-7";
    s.controls.secondaryId = "S";
    Choose();
    B(s);
    ASSERT_TRUE(s.RecallPending());
    s.controls.meterId = "M-9";
    Click([&] { s.ApplyPendingRecall(); });
    EXPECT_FALSE(s.RecallPending());
    EXPECT_EQ(s.ParseResultRow(0)[ResultColumns::kPassFail], "PASS");  // not applied
    // A Reset drops it too.
    s.controls.meterId = "M-7";
    Choose();
    B(s);
    Click([&] { s.OnButton(Button::Reset); });
    EXPECT_FALSE(s.RecallPending());
    EXPECT_EQ(s.controls.rows, fresh);
}

TEST_F(Recall, APlanChangedSinceTheMeterWasStored) {
    auto& s = StoredMeter();
    // A subtest added since: B says so once, the new row stays as loaded, and
    // applying still takes the stored rows and ends the recall.
    Sql("INSERT INTO testd SELECT testid, MeterPlanID, 7, testType, energyUnit, meterElement, "
        "load, "
        "revs, rotation, phaseRotation, phaseAVoltsAngle, phaseBVoltsAngle, phaseCVoltsAngle, "
        "phaseAAbsoluteVolts, phaseBAbsoluteVolts, phaseCAbsoluteVolts, phaseAAmpsAngle, "
        "phaseBAmpsAngle, phaseCAmpsAngle, phaseAAbsoluteAmps, phaseBAbsoluteAmps, "
        "phaseCAbsoluteAmps FROM testd WHERE testid = 76 AND MeterPlanID = 0 AND testdd = 1");
    s.controls.meterId = "M-7";
    s.controls.secondaryId = "S";
    Choose();
    B(s);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"No record exists"});
    ASSERT_EQ(s.controls.rows.size(), 7u);
    EXPECT_EQ(s.controls.rows[6], "7\tDisk\tWH\tAll Element\tFL\t10");
    ui.messages.clear();
    Click([&] { s.OnButton(Button::Start); });
    EXPECT_FALSE(s.RecallPending());
    EXPECT_EQ(s.ParseResultRow(5)[ResultColumns::kAsFound], "101.000");
    EXPECT_EQ(s.controls.rows[6], "7\tDisk\tWH\tAll Element\tFL\t10");

    // A plan deleted since: nothing changes.
    auto& again = Open();
    Sql("DELETE * FROM MeterPlan WHERE formid = 76 AND MeterPlanID = 0");
    again.controls.meterId = "M-7";
    again.controls.secondaryId = "S";
    const auto rows = again.controls.rows;
    ui.messages.clear();
    Choose();
    B(again);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"No record exists"});
    EXPECT_EQ(again.controls.rows, rows);
    EXPECT_FALSE(again.RecallPending());
}

// Store, recall, switch meter, store again: the second meter carries nothing of
// the first, neither its times nor its codes, and a run never stored leaves no
// start behind.
TEST_F(Recall, NothingOfOneMeterReachesAnother) {
    using Table = std::vector<std::vector<std::string>>;
    const auto rows = [&](const std::string& sql) {
        CDbConnection db;
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        return test::QueryRows(db, sql);
    };
    const auto run = [&](CMeterTestDlg& s, const std::string& at) {
        clock.time = at;
        Click([&] { s.OnButton(Button::Start); });
        Click([&] { s.OnButton(Button::Stop); });
        for (int i = 0; i < 6; ++i) {
            Click([&] {
                s.controls.selected = i;
                s.UpdateResultRow(100.0 + i / 10.0);
            });
        }
    };
    auto& s = StoredMeter();  // M-7 stored at 09:15:00
    clock.date = "12/06/2026";

    // B for M-7, then another meter typed over it and run.
    s.controls.meterId = "M-7";
    s.controls.secondaryId = "S";
    Choose();
    B(s);
    s.controls.meterId = "M-8";
    s.controls.secondaryId = "";
    run(s, "10:00:00");
    // The run's meter is replaced before the store: its start stays with it.
    s.controls.meterId = "M-9 ";
    clock.time = "10:05:00";
    ui.dialogs.push_back([](DialogLogic& d) {  // the codes of "M-9", however it was typed
        auto& misc = dynamic_cast<CMiscDlg&>(d);
        misc.OnInitDialog();
        misc.fields[CMiscDlg::kBatch] = "B-12";
        return misc.OnOK();
    });
    Click([&] { s.OnButton(Button::Misc); });
    ui.messages.clear();
    Click([&] { s.OnButton(Button::StoreResults); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});

    EXPECT_EQ(rows("SELECT * FROM RGeneralInformation WHERE MeterID = \"M-9\""),
              (Table{{"M-9", "0", "", "", "zup", "16S CL200 120V", "B-12", "", "", "12/06/2026",
                      "10:05:00", "10:05:00", ""}}));
    // M-8 again, run and stored: its own start, after a run of another that was
    // never stored.
    s.controls.meterId = "M-8";
    run(s, "10:20:00");
    clock.time = "10:30:00";
    Click([&] { s.OnButton(Button::StoreResults); });
    EXPECT_EQ(rows("SELECT TestDate, StartTime, StopTime FROM RGeneralInformation WHERE "
                   "MeterID = \"M-8\""),
              (Table{{"12/06/2026", "10:20:00", "10:30:00"}}));
    // The first meter is untouched.
    EXPECT_EQ(rows("SELECT TestDate, StartTime, StopTime FROM RGeneralInformation WHERE "
                   "MeterID = \"M-7\""),
              (Table{{"12/05/2026", "09:15:00", "09:15:00"}}));

    // A Reset, or another plan, starts a new meter even under the same ID.
    for (const bool reset : {true, false}) {
        s.controls.meterId = "M-10";
        run(s, "11:00:00");
        if (reset) {
            Click([&] { s.OnButton(Button::Reset); });
        } else {
            Click([&] { s.OnFormSelected("16S CL200 120V"); });
        }
        s.controls.meterId = "M-10";
        clock.time = reset ? "11:10:00" : "11:20:00";
        ui.answers = {MessageAnswer::Yes, MessageAnswer::Yes};  // no results; overwrite
        Click([&] { s.OnButton(Button::StoreResults); });
        EXPECT_EQ(rows("SELECT StartTime FROM RGeneralInformation WHERE MeterID = \"M-10\""),
                  (Table{{clock.time}}))
            << (reset ? "Reset" : "plan load");
    }
}

}  // namespace
}  // namespace tarvex
