// "Meter Test Plan": subtests added, moved and deleted with testdd always 1..n,
// their plan-level settings, and what an operator may not change.
#include <gtest/gtest.h>

#include "PlansFixture.h"
#include "plans/CMeterTestPlanDlg.h"
#include "platform/Profile.h"

namespace tarvex {
namespace {

using P = CMeterTestPlanDlg;

class Subtests : public test::PlansTest {
  protected:
    // The level defaults to 2. Level 1 gives the view that AnOperatorSeesButChangesNothing checks,
    // and the callback passed in does nothing here.
    std::unique_ptr<P> Open(int level = 2) {
        auto d = std::make_unique<P>(ui, level, [] {});
        d->OnInitDialog();
        return d;
    }
    // A creep subtest on the left element, all phases 0.
    static void NewSubtest(P& d) {
        // Choice holds test type, energy unit, element, rotation and load in that order. This sets
        // Disk, WH, Left Element, rotation 0 and load 3, which the list shows as CT.
        d.choice = {0, 0, 1, 0, 3};
        d.revs = "7";
        d.phases.fill("0");
        d.flagsPerRev = "1";
    }
    // testdd:element/load of form 76's plan 0, in order.
    std::vector<std::string> Order() {
        std::vector<std::string> order;
        for (const auto& row :
             Rows("SELECT testdd, meterElement, load FROM testd WHERE testid = 76 "
                  "AND MeterPlanID = 0 ORDER BY testdd")) {
            // A Left Element CT subtest numbered 2 appears as "2:LCT". Form 76's plan 0 starts as
            // 1:AFL, 2:ALL, 3:APF, 4:LFL, 5:CFL, 6:RFL.
            order.push_back(row[0] + ":" + row[1].substr(0, 1) + row[2]);
        }
        return order;
    }
    test::Table Everything() {
        // Every testd row of form 76 across all its plans, used as a before-and-after snapshot.
        return Rows("SELECT * FROM testd WHERE testid = 76 ORDER BY MeterPlanID, testdd");
    }
};

TEST_F(Subtests, AddAndDeleteKeepTheNumbersOneToN) {
    struct Case {
        const char* what;
        int select;  // -1: none
        enum { Up, Down, Delete } op;
        std::vector<std::string> order;
    };
    // Up inserts before the selected row and Down after it, and with no selection Down puts the
    // new subtest first. Every later row moves down one so testdd stays 1..n. Delete closes the
    // gap the same way.
    const Case cases[] = {
        {"Add Up on row 2",
         1,
         Case::Up,
         {"1:AFL", "2:LCT", "3:ALL", "4:APF", "5:LFL", "6:CFL", "7:RFL"}},
        {"Add Down on row 2",
         1,
         Case::Down,
         {"1:AFL", "2:ALL", "3:LCT", "4:APF", "5:LFL", "6:CFL", "7:RFL"}},
        {"Add Down without a selection",
         -1,
         Case::Down,
         {"1:LCT", "2:AFL", "3:ALL", "4:APF", "5:LFL", "6:CFL", "7:RFL"}},
        {"Add Down on the last row",
         5,
         Case::Down,
         {"1:AFL", "2:ALL", "3:APF", "4:LFL", "5:CFL", "6:RFL", "7:LCT"}},
        {"Delete the first row", 0, Case::Delete, {"1:ALL", "2:APF", "3:LFL", "4:CFL", "5:RFL"}},
        {"Delete a middle row", 2, Case::Delete, {"1:AFL", "2:ALL", "3:LFL", "4:CFL", "5:RFL"}},
        {"Delete the last row", 5, Case::Delete, {"1:AFL", "2:ALL", "3:APF", "4:LFL", "5:CFL"}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the template. The connection is closed first so
        // the file can be removed and replaced.
        db.Close();
        std::filesystem::remove(dbPath);
        std::filesystem::copy_file(Template(), dbPath);
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        auto d = Open();
        d->selected = c.select;
        NewSubtest(*d);
        ui.messages.clear();
        c.op == Case::Up ? d->OnAddUp() : c.op == Case::Down ? d->OnAddDown() : d->OnDelete();
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(Order(), c.order) << c.what;
        // The dialog's list must grow or shrink with the table.
        EXPECT_EQ(d->rows.size(), c.order.size()) << c.what;
    }
    // The new subtest's list row, and the selection on it.
    auto d = Open();
    d->selected = 0;
    NewSubtest(*d);
    d->OnAddDown();
    // The selection follows the new subtest to index 1. Its list row is tab separated, with its
    // testdd first and the count unit Revs last.
    EXPECT_EQ(d->selected, 1);
    EXPECT_EQ(d->rows[1], "2\tDisk\t\tWH\t\tLeft Element\t\tCT\t\t7\tRevs");

    // No selection, and a plan's only row.
    ui.messages.clear();
    // -1 means no selection, which Delete refuses with a message.
    d->selected = -1;
    d->OnDelete();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Must Select a Valid Row to Delete."});
    // Form 76 is left with only testdd 1, so the next delete removes the plan's last subtest.
    Sql("DELETE * FROM testd WHERE testid = 76 AND testdd > 1");
    d = Open();
    d->OnDelete();
    EXPECT_EQ(Order(), std::vector<std::string>{});
    EXPECT_TRUE(d->rows.empty());
}

TEST_F(Subtests, ARefusedSubtestChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(P&)> change;
        std::string told;
    };
    // With both energy unit and load missing, only the energy message appears, so a refusal
    // reports one problem. "12O" ends in a letter. Negative revs, and flags per rev of 0 or blank,
    // are refused too.
    const Case cases[] = {
        {"no test type", [](P& d) { d.choice[P::kTestType] = -1; },
         "ERROR: Missing Valid Test Type."},
        {"no energy unit and no load",
         [](P& d) {
             d.choice[P::kEnergy] = -1;
             d.choice[P::kLoad] = -1;
         },
         "ERROR: Missing Valid Energy Unit."},
        {"no element", [](P& d) { d.choice[P::kElement] = -1; },
         "ERROR: Missing Valid Meter Element."},
        {"no rotation", [](P& d) { d.choice[P::kRotation] = -1; },
         "ERROR: Missing Valid Phase Rotation."},
        {"no load", [](P& d) { d.choice[P::kLoad] = -1; }, "ERROR: Missing Valid Load."},
        {"a letter in a phase value", [](P& d) { d.phases[P::kVb] = "12O"; },
         "Error Inserting testd\nPhase B Volts is not a number."},
        {"an empty editable value", [](P& d) { d.phases[P::kIcAngle] = ""; },
         "Error Inserting testd\nPhase C Amps Angle is not a number."},
        {"letters for revs", [](P& d) { d.revs = "abc"; },
         "Error Inserting testd\nRevs is not a number."},
        {"no revs", [](P& d) { d.revs = ""; }, "Error Inserting testd\nRevs is not a number."},
        {"negative revs", [](P& d) { d.revs = "-5"; },
         "Error Inserting testd\nRevs is not a number."},
        {"flags per rev 0", [](P& d) { d.flagsPerRev = "0"; },
         "Error Inserting testdisk\nFlags per Rev is not a number."},
        {"flags per rev empty", [](P& d) { d.flagsPerRev = " "; },
         "Error Inserting testdisk\nFlags per Rev is not a number."},
    };
    const auto subtests = Everything();
    const auto disk = Rows("SELECT * FROM testdisk");
    // Every value is checked before anything is written, on Update as on Add.
    for (const bool update : {false, true}) {
        for (const auto& c : cases) {
            auto d = Open();
            // Row 1 is selected so that Update has a subtest to change.
            d->selected = 1;
            NewSubtest(*d);
            c.change(*d);
            ui.messages.clear();
            update ? d->OnUpdate() : d->OnAddUp();
            std::string told = c.told;
            // On Update the first 21 characters, "Error Inserting testd", become "Error Updating",
            // and the newline and field name stay. Testdisk messages read the same for both
            // actions.
            if (update && told.rfind("Error Inserting testd\n", 0) == 0) {
                told.replace(0, 21, "Error Updating");
            }
            EXPECT_EQ(ui.Texts(), std::vector<std::string>{told}) << c.what << update;
            // Both tables match their snapshots, so nothing was written before the failing check.
            EXPECT_EQ(Everything(), subtests) << c.what << update;
            EXPECT_EQ(Rows("SELECT * FROM testdisk"), disk) << c.what << update;
        }
    }
}

TEST_F(Subtests, PlanLevelSettingsOfTheSelectedTypeOnly) {
    // A second limit set is added so that choosing Tight can be seen in testh.
    Sql("INSERT INTO SelectLimit (limitDescription, flUpper) VALUES (\"Tight\", 100.5)");
    const auto kyz = Rows("SELECT * FROM testkyz");
    const auto demand = Rows("SELECT * FROM testdemand");
    auto d = Open();
    EXPECT_EQ(d->limitSet, "Default");
    EXPECT_EQ(d->flagsPerRev, "1");
    // Row index 3 is 4:LFL, so its choices load as Left Element at FL.
    d->OnRowSelected(3);
    EXPECT_EQ(d->choice, (std::array<int, 5>{0, 0, 1, 0, 0}));  // Disk, WH, Left, A-B-C, FL
    d->flagsPerRev = "5";
    d->limitSet = "Tight";
    // Only the Disk type's table and the form's limit set change, while testkyz and testdemand
    // keep their snapshots.
    d->OnUpdate();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(Rows("SELECT flagsPerRev FROM testdisk WHERE testid = 76 AND MeterPlanID = 0"),
              (test::Table{{"5"}}));
    EXPECT_EQ(Rows("SELECT selectlimits FROM testh WHERE formid = 76"), (test::Table{{"Tight"}}));
    EXPECT_EQ(Rows("SELECT * FROM testkyz"), kyz);
    EXPECT_EQ(Rows("SELECT * FROM testdemand"), demand);

    // A KYZ subtest's texts are stored exactly.
    d->choice[P::kTestType] = 1;
    d->pulseSource = 2;
    d->pulseTypeKy = true;
    d->OnPulseConstant(1);
    EXPECT_EQ(d->countUnit, "Pulse");
    d->pulseConstantValue = "1.5";
    d->kyzComment = "a \"b\", c";
    d->OnUpdate();
    EXPECT_EQ(Rows("SELECT pulseSource, pulseType, pulseConstant, pulseConstantValue, comment "
                   "FROM testkyz WHERE testid = 76 AND MeterPlanID = 0"),
              (test::Table{{"2", "1", "1", "1.5", "a \"b\", c"}}));
    // The count unit is saved in the rotation column of the subtest row.
    EXPECT_EQ(Rows("SELECT testType, rotation FROM testd WHERE testid = 76 AND MeterPlanID = 0 AND "
                   "testdd = 4"),
              (test::Table{{"KYZ", "Pulse"}}));
}

TEST_F(Subtests, AnOperatorSeesButChangesNothing) {
    const auto subtests = Everything();
    // Level 1 still lists the six subtests, but Editable is false.
    auto d = Open(1);
    EXPECT_EQ(d->rows.size(), 6u);
    EXPECT_FALSE(d->Editable());
    d->selected = 1;
    NewSubtest(*d);
    // Each action is ignored without a message and without a change.
    d->OnAddUp();
    d->OnAddDown();
    d->OnUpdate();
    d->OnDelete();
    EXPECT_EQ(Everything(), subtests);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});

    // A plan the profile names but that does not exist: nothing is written.
    Profile().WriteProfileInt("Settings", "MeterPlanID", 9);
    // Back at level 2, the add is refused with a message because the profile's plan 9 has no row.
    d = Open();
    NewSubtest(*d);
    d->OnAddUp();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"The selected meter plan does not exist."});
    EXPECT_EQ(Everything(), subtests);
}

TEST_F(Subtests, ChoicesFillTheFieldsTheFormAllows) {
    auto d = Open();
    d->phases.fill("");
    d->OnChoice(P::kLoad, 2);  // LL: a tenth of the form's 30 amps
    EXPECT_EQ(d->phases[P::kIa], "3.00");
    EXPECT_EQ(d->phases[P::kIc], "3.00");
    // LL fills only the amps, and the volts stay empty.
    EXPECT_EQ(d->phases[P::kVa], "");
    d->OnChoice(P::kLoad, 0);  // FL
    // FL fills volts 120 and amps 30 from the form.
    EXPECT_EQ(d->phases[P::kVa], "120");
    EXPECT_EQ(d->phases[P::kIb], "30");
    d->OnChoice(P::kLoad, 1);  // PF: the default angles, currents 60 further
    // Ib's angle is 240 + 60 = 300, and Ic's is 120 + 60 = 180.
    EXPECT_EQ(d->phases[P::kVbAngle], "240");
    EXPECT_EQ(d->phases[P::kIaAngle], "60");
    EXPECT_EQ(d->phases[P::kIbAngle], "300");
    EXPECT_EQ(d->phases[P::kIcAngle], "180");
    d->OnChoice(P::kLoad, 3);
    // After load 3, rotation 1 puts Ib's angle back to the default 240.
    d->OnChoice(P::kRotation, 1);  // a rotation: the default angles as they are
    EXPECT_EQ(d->phases[P::kIbAngle], "240");

    // The count unit follows the test type and its constant or units.
    struct Unit {
        int type, constant, units;
        const char* unit;
    };
    // Type 0 counts Revs, and type 1 counts Pulse only with constant 1. Type 2 counts by units 1
    // to 4 as Minutes, Seconds, Revs and nothing.
    const Unit units[] = {{0, 0, 0, "Revs"}, {1, 1, 0, "Pulse"},   {1, 2, 0, "Revs"},
                          {1, 3, 0, "Revs"}, {2, 0, 1, "Minutes"}, {2, 0, 2, "Seconds"},
                          {2, 0, 3, "Revs"}, {2, 0, 4, ""}};
    for (const auto& u : units) {
        // CountUnit is preset to "x" so that a value left unchanged cannot pass for the expected
        // one.
        d->countUnit = "x";
        d->pulseConstant = u.constant;
        d->demandUnits = u.units;
        d->OnChoice(P::kTestType, u.type);
        EXPECT_EQ(d->countUnit, u.unit) << u.type << " " << u.constant << " " << u.units;
    }

    // A form without volts or amps says so.
    Sql("UPDATE form SET volts = NULL, amps = 0 WHERE formid = 76");
    d->OnChoice(P::kLoad, 0);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"No Volts set for this Form",
                                                    "No Amps set for this Form"}));
}

}  // namespace
}  // namespace tarvex
