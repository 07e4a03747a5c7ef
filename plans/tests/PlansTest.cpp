// "New Test Plan" and "Group Manager": plans made as copies of a form's default
// plan, plans and groups deleted by key.
#include <gtest/gtest.h>

#include "PlansFixture.h"
#include "plans/CGroupManagerDlg.h"
#include "plans/CMeterPlanDlg.h"

namespace tarvex {
namespace {

// Dialog() replaces the held dialog on every call, so a reference from an earlier call must not be
// used after the next one. Create calls it too.
class Plans : public test::PlansTest {
  protected:
    CMeterPlanDlg& Dialog() {
        dialog = std::make_unique<CMeterPlanDlg>(ui);
        dialog->OnInitDialog();
        return *dialog;
    }
    // An empty form or group skips that choice and leaves it unset for OnCreate to refuse. The
    // result is OnCreate's own.
    bool Create(const std::string& name, const std::string& form = "16S CL200 120V",
                const std::string& group = "Default") {
        auto& d = Dialog();
        d.planName = name;
        if (!form.empty()) {
            d.OnFormChosen(form);
        }
        if (!group.empty()) {
            d.OnGroupChosen(group);
        }
        return d.OnCreate();
    }
    std::unique_ptr<CMeterPlanDlg> dialog;
};

TEST_F(Plans, ACreatedPlanIsTheDefaultPlanUnderItsOwnNumberNameAndGroup) {
    // A stray flags-per-revolution row of plan 1 is skipped, not inherited.
    Sql("INSERT INTO testdisk (testid, MeterPlanID, flagsperrev) VALUES (76, 1, 9)");
    // The quotes in the group name are doubled for SQL, so the stored name is Shop "A".
    Sql("INSERT INTO Groups (GroupName) VALUES (\"Shop \"\"A\"\"\")");
    ASSERT_TRUE(Create("Shop \"check\" plan", "16S CL200 120V", "Shop \"A\""));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    const std::string columns =
        "amps, volts, mtrh, manufacturer, TypeModel, Class, Dials, rr, kr, pkh";
    const auto plan0 = Rows("SELECT " + columns +
                            " FROM MeterPlan WHERE formid = 76 AND "
                            "MeterPlanID = 0");
    // The copy is plan 2 because testdisk already holds a row under number 1. Its nameplate
    // columns must equal plan 0's.
    EXPECT_EQ(Rows("SELECT " + columns + " FROM MeterPlan WHERE formid = 76 AND MeterPlanID = 2"),
              plan0);
    EXPECT_EQ(Rows("SELECT PlanName, GroupName FROM MeterPlan, Groups WHERE formid = 76 AND "
                   "MeterPlanID = 2 AND Groups.GroupID = MeterPlan.GroupID"),
              (test::Table{{"Shop \"check\" plan", "Shop \"A\""}}));
    const std::string subtests =
        "SELECT testdd, testType, energyUnit, meterElement, load, revs, rotation, phaseRotation, "
        "phaseAVoltsAngle, phaseCAbsoluteVolts, phaseBAbsoluteAmps FROM testd WHERE testid = 76 "
        "AND MeterPlanID = ";
    // Subtests are compared in testdd order, so the copy must keep plan 0's numbering as well as
    // its values.
    EXPECT_EQ(Rows(subtests + "2 ORDER BY testdd"), Rows(subtests + "0 ORDER BY testdd"));
    EXPECT_EQ(Rows("SELECT flagsperrev FROM testdisk WHERE testid = 76 AND MeterPlanID = 2"),
              Rows("SELECT flagsperrev FROM testdisk WHERE testid = 76 AND MeterPlanID = 0"));
    EXPECT_EQ(Rows("SELECT demand, demandunits FROM testdemand WHERE testid = 76 AND "
                   "MeterPlanID = 2"),
              Rows("SELECT demand, demandunits FROM testdemand WHERE testid = 76 AND "
                   "MeterPlanID = 0"));
    // Plan 1 still counts one row, the stray one, so nothing was written under that number.
    EXPECT_EQ(PlanRows(76, 1), 1);  // only the stray row
}

TEST_F(Plans, CreateNamesWhatIsMissingAndMakesNothing) {
    struct Case {
        const char* name;
        const char* form;
        const char* group;
        const char* message;
    };
    // The duplicate check ignores case: "16s cl200 120v" clashes with the default plan, which
    // carries the form's name.
    const Case cases[] = {
        {"", "16S CL200 120V", "Default", "Please Select a Meter Plan Name"},
        {"16s cl200 120v", "16S CL200 120V", "Default", "A Meter Plan of this name Already Exists"},
        {"New", "16S CL200 120V", "", "Please Select a Group Name"},
        {"New", "", "Default", "Please Select a Form"},
        {"New", "16S CL200 120V", "No such group", "Please Select a Valid Group"},
    };
    // The total is counted before the loop and again after it, so a case that slipped a row in
    // would change it.
    const auto plans = Count("SELECT COUNT(*) FROM MeterPlan");
    for (const auto& c : cases) {
        ui.messages.clear();
        EXPECT_FALSE(Create(c.name, c.form, c.group)) << c.message;
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.message}) << c.message;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MeterPlan"), plans);
    // A form without its default plan.
    Sql("DELETE * FROM MeterPlan WHERE formid = 9");
    ui.messages.clear();
    // With no MeterPlan row left for form 9 there is no default plan to copy, and Create refuses.
    EXPECT_FALSE(Create("New", "9S CL20 120V"));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Missing Meter Plan For This Form"});
}

TEST_F(Plans, DeleteRemovesExactlyOnePlanAndNeverADefaultPlan) {
    ASSERT_TRUE(Create("Twice", "16S CL200 120V"));
    ASSERT_TRUE(Create("Other", "9S CL20 120V"));
    // Renaming form 9's plan 1 gives two plans named "Twice" on different forms.
    Sql("UPDATE MeterPlan SET PlanName = \"Twice\" WHERE formid = 9 AND MeterPlanID = 1");
    // For form 76, ten rows are one MeterPlan row plus six testd rows and one row each in
    // testdisk, testkyz and testdemand.
    ASSERT_EQ(PlanRows(76, 1), 10);
    ASSERT_EQ(PlanRows(9, 1), 10);
    auto& d = Dialog();
    d.planName = "Twice";
    d.OnDelete();
    // Twenty rows become ten: the name matched two plans, yet a single delete took only one, and
    // the name field is cleared.
    EXPECT_EQ(PlanRows(9, 1) + PlanRows(76, 1), 10);  // one of them, whole
    EXPECT_EQ(d.planName, "");

    // The default plan is refused by its name, and its ten rows stay.
    d.planName = "16S CL200 120V";
    d.OnDelete();
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"Deleting the Default Meter Plan is not allowed."});
    EXPECT_EQ(PlanRows(76, 0), 10);
}

TEST_F(Plans, GroupsAreAddedOnceAndTheFixedOnesNeverDeleted) {
    CGroupManagerDlg groups(ui);
    groups.OnInitDialog();
    struct Case {
        bool add;
        const char* name;
        const char* told;  // nullptr: nothing
    };
    // The duplicate check and the refusals both ignore case. Deleting an unknown name shows
    // nothing at all.
    const Case cases[] = {
        {true, "", "Please Enter a Group"},
        {true, "Shop \"B\"", "Group Added"},
        {true, "shop \"b\"", "Group Already Exists"},
        {false, "Default", "Deleting the Default Group is not allowed."},
        {false, "DEFAULT", "Deleting the Default Group is not allowed."},
        {false, "rud TYPE", "Deleting the RUD Type Group is not allowed."},
        {false, "No such group", nullptr},
    };
    for (const auto& c : cases) {
        groups.groupName = c.name;
        ui.messages.clear();
        c.add ? groups.OnAdd() : groups.OnDelete();
        EXPECT_EQ(ui.Texts(),
                  c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{})
            << c.name;
    }
    // The fixed groups by id, whatever they are called now.
    Sql("UPDATE Groups SET GroupName = \"Standard\" WHERE GroupID = 1");
    groups.groupName = "Standard";
    ui.messages.clear();
    groups.OnDelete();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Deleting the Default Group is not allowed."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE GroupID IN (1, 4)"), 2);

    // A group goes with every row of its plans.
    ASSERT_TRUE(Create("In B", "16S CL200 120V", "Shop \"B\""));
    ASSERT_EQ(PlanRows(76, 1), 10);
    groups.groupName = "Shop \"B\"";
    ui.messages.clear();
    groups.OnDelete();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    // Deleting the group removed the plan's ten rows and the group itself, while the default plan
    // 0 keeps all of its rows.
    EXPECT_EQ(PlanRows(76, 1), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE GroupName = \"Shop \"\"B\"\"\""), 0);
    EXPECT_EQ(PlanRows(76, 0), 10);
}

}  // namespace
}  // namespace tarvex
