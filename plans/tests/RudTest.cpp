// The RUD type plans: one plan per utility test code, rescaled from its form's
// default plan, with no dialog involved.
#include <gtest/gtest.h>

#include <cmath>

#include "PlansFixture.h"
#include "db/PlanRows.h"
#include "plans/CMeterPlanDlg.h"

namespace tarvex {
namespace {

class Rud : public test::PlansTest {};

// This is a plain TEST with no database. RescaleRudPhases takes three volts then three amps, and
// in every case here a phase given as 0 stays 0.
TEST(RudRescale, VoltsAndAmpsByFormClassAndLoad) {
    struct Case {
        const char* form;
        double volts, amps;
        const char* load;
        std::array<double, 6> in, out;
    };
    // 120 × √3 / 2 = 103.923…. Its hundredths, 92, are above 50, so this value rounds to 104.
    const double c120 = 120 * std::sqrt(3.0) * 0.5;  // 103.92: hundredths 92
    // Form 16 at 240 V puts 240 on each used volts phase and keeps 30 A at FL, but a tenth, 3 A,
    // at LL. Form 2 at PF and form 4 return their inputs. Form 24 halves phases A and B (120 to
    // 60) and sets C to 104.
    const Case cases[] = {
        {"16", 240, 30, "FL", {120, 120, 120, 30, 30, 30}, {240, 240, 240, 30, 30, 30}},
        {"16", 240, 30, "LL", {120, 0, 120, 30, 0, 30}, {240, 0, 240, 3, 0, 3}},
        {"2", 240, 30, "PF", {120, 0, 120, 30, 0, 30}, {120, 0, 120, 30, 0, 30}},
        {"4", 240, 2.5, "FL", {0, 0, 0, 2.5, 0, 0}, {0, 0, 0, 2.5, 0, 0}},
        {"24", 120, 2.5, "FL", {120, 120, 207.8, 2.5, 2.5, 2.5}, {60, 60, 104, 2.5, 2.5, 2.5}},
        // Hundredths at 50 or below keep the value unrounded.
        {"8",
         110,
         2.5,
         "FL",
         {1, 1, 1, 1, 1, 1},
         {55, 55, 110 * std::sqrt(3.0) * 0.5, 2.5, 2.5, 2.5}},
        {"11", 100, 2.5, "LL", {1, 1, 0, 1, 1, 0}, {50, 50, 0, 0.25, 0.25, 0}},
        {"17", 120, 2.5, "FL", {0, 0, 120, 0, 0, 0}, {0, 0, 104, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto out = RescaleRudPhases(c.form, c.volts, c.amps, c.load, c.in);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(out[i], c.out[i], 1e-9) << c.form << " " << c.load << " value " << i;
        }
    }
    // Form 15 gives phase C the same 104 as the form 24 case.
    EXPECT_NEAR(RescaleRudPhases("15", 120, 1, "FL", {0, 0, 1, 0, 0, 0})[2], 104, 1e-12);
    // This checks the premise of the 104 cases: the fraction of 103.923 is over one half.
    EXPECT_GT(c120 - std::floor(c120), 0.5);
    // 57.735 gives 49.999...: its hundredths (99) exceed 50, so it becomes 50.
    EXPECT_EQ(RescaleRudPhases("8", 57.735, 1, "FL", {0, 0, 1, 0, 0, 0})[2], 50);
    // RudFormNumber maps RUD form 22 to 24 and 45 to 67, and returns 16 as given.
    EXPECT_EQ(RudFormNumber("22"), "24");
    EXPECT_EQ(RudFormNumber("45"), "67");
    EXPECT_EQ(RudFormNumber("16"), "16");
}

TEST_F(Rud, GenerationGivesEachCodeOnePlanOnItsForm) {
    // A user plan named like a code, and a stray row above form 24's plans.
    Sql("INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName) VALUES (76, 1, 1, "
        "\"2T\")");
    Sql("INSERT INTO testdisk (testid, MeterPlanID, flagsperrev) VALUES (24, 3, 5)");
    // The snapshot lets the end of the test show that generation leaves the user's plan 2T
    // untouched.
    const auto userPlan = Rows("SELECT * FROM MeterPlan WHERE formid = 76 AND MeterPlanID = 1");

    // Only D4 lacks a form, and no code is reported without subtests.
    const auto result = GenerateRudPlans(db);
    EXPECT_EQ(result.withoutForm, std::vector<std::string>{"D4"});
    EXPECT_EQ(result.withoutSubtests, std::vector<std::string>{});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rud WHERE TestCode = \"ZZ\""), 0);

    struct Expect {
        const char* code;
        int formId;
    };
    // Eleven codes, each with its form id. Y7 and Y8 share form 30, and 2T lands on form 76 beside
    // the user plan of that name.
    const Expect expected[] = {{"0J", 2}, {"1X", 12}, {"2T", 76}, {"3Z", 9},  {"A1", 1}, {"B2", 24},
                               {"C3", 4}, {"X9", 45}, {"Y7", 30}, {"Y8", 30}, {"Y9", 31}};
    // Group 4 holds exactly these eleven plans, and each code must appear there once.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MeterPlan WHERE GroupID = 4"), 11);
    for (const auto& e : expected) {
        const auto plan = Rows(
            "SELECT formid, MeterPlanID FROM MeterPlan WHERE GroupID = 4 AND "
            "PlanName = \"" +
            std::string(e.code) + "\"");
        ASSERT_EQ(plan.size(), 1u) << e.code;
        EXPECT_EQ(plan[0][0], std::to_string(e.formId)) << e.code;
        const std::string form = plan[0][0], number = plan[0][1];
        // Numbered above the form's own plans.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM MeterPlan WHERE formid = " + form +
                        " AND GroupID <> 4 AND MeterPlanID >= " + number),
                  0)
            << e.code;
        // Subtests 1..n under the new number, every column but the rescaled as plan 0.
        const std::string same =
            "SELECT testdd, testType, energyUnit, meterElement, load, revs, rotation, "
            "phaseRotation, phaseAVoltsAngle, phaseBAmpsAngle FROM testd WHERE testid = " +
            form + " AND MeterPlanID = ";
        EXPECT_EQ(Rows(same + number + " ORDER BY testdd"), Rows(same + "0 ORDER BY testdd"))
            << e.code;
        // A generated plan has one MeterPlan row, one row each in testdisk, testkyz and testdemand
        // (the 3), and a testd row per subtest of plan 0.
        EXPECT_EQ(
            PlanRows(e.formId, std::stoi(number)),
            1 + 3 +
                Count("SELECT COUNT(*) FROM testd WHERE testid = " + form + " AND MeterPlanID = 0"))
            << e.code;
    }
    // B2 (RUD form 22) runs on form 24: phases A and B halved, C at 104 V.
    EXPECT_EQ(Rows("SELECT phaseAAbsoluteVolts, phaseBAbsoluteVolts, phaseCAbsoluteVolts, "
                   "phaseAAbsoluteAmps FROM testd, MeterPlan WHERE PlanName = \"B2\" AND "
                   "MeterPlan.GroupID = 4 AND testd.testid = MeterPlan.formid AND "
                   "testd.MeterPlanID = MeterPlan.MeterPlanID AND testdd = 1"),
              (test::Table{{"     60.00", "     60.00", "    104.00", "      2.50"}}));
    // Form 24's plan skips the stray plan-level row of number 3.
    EXPECT_EQ(Rows("SELECT MeterPlanID FROM MeterPlan WHERE PlanName = \"B2\""),
              (test::Table{{"4"}}));
    // The user's 2T at plan 1 is left exactly as it was.
    EXPECT_EQ(Rows("SELECT * FROM MeterPlan WHERE formid = 76 AND MeterPlanID = 1"), userPlan);

    // A second run gives the same plans.
    const std::string all =
        "SELECT MeterPlan.formid, MeterPlan.MeterPlanID, PlanName, COUNT(testdd) FROM MeterPlan, "
        "testd WHERE GroupID = 4 AND testd.testid = MeterPlan.formid AND testd.MeterPlanID = "
        "MeterPlan.MeterPlanID GROUP BY MeterPlan.formid, MeterPlan.MeterPlanID, PlanName ORDER "
        "BY PlanName";
    // The query counts testd rows per plan, so a second run that added plans or rows instead of
    // replacing them would differ.
    const auto first = Rows(all);
    GenerateRudPlans(db);
    EXPECT_EQ(Rows(all), first);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(Rud, TheDialogAsksThenTellsTheCodesLeftOut) {
    // With no plan-0 subtests on form 9, code 3Z has nothing to copy and must be reported.
    Sql("DELETE * FROM testd WHERE testid = 9 AND MeterPlanID = 0");  // 3Z's form
    CMeterPlanDlg dialog(ui);
    dialog.OnInitDialog();
    std::vector<bool> busy;
    // Each busy call is recorded so the order of switching on and off can be checked.
    dialog.busy = [&](bool b) { busy.push_back(b); };
    // Answering No to the confirmation creates nothing.
    ui.answers = {MessageAnswer::No};
    dialog.OnCreateRud();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MeterPlan WHERE GroupID = 4"), 0);
    ui.messages.clear();
    ui.answers = {MessageAnswer::Yes};
    dialog.OnCreateRud();
    // On Yes the messages come in this order: the question, the warning, the finish, then the
    // codes without subtests, then the codes without a form. Each list follows a blank line.
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{
                  "This will recreate the RUD type plans.  Continue?",
                  "This Process may take a few minutes Please be let it complete.",
                  "RUD Type Creation Finished", "The Following Code(s) have no Subtests\n\n3Z",
                  "The Following Code(s) have no Form Associated with them\n\nD4"}));
    // Busy goes true once before the work and false once after it.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    // The code without subtests keeps its plan row, and nothing else.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MeterPlan WHERE PlanName = \"3Z\""), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM testdisk WHERE testid = 9 AND MeterPlanID = 1"), 0);

    // One code alone, as the schema upgrade builds it.
    RudGeneration one;
    // Code Q5 is placed on form 76, the form of RUD form 16, with 277 V and 20 A stored ten wide
    // with two decimals.
    GenerateRudPlan(db, {"Q5", "16", 277, 20, 21.6}, one);
    EXPECT_TRUE(one.withoutForm.empty());
    EXPECT_EQ(Rows("SELECT formid, Volts, Amps FROM MeterPlan WHERE PlanName = \"Q5\""),
              (test::Table{{"76", "    277.00", "     20.00"}}));
}

}  // namespace
}  // namespace tarvex
