// The results list's rows: how a result enters its row, and how a row splits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ScreenFixture.h"
#include "results/CErrorCurveDlg.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

class ResultsList : public test::ScreenTest {};

TEST(ResultRows, ParseTakesDoubleTabsAsOneSeparator) {
    const std::pair<std::string, std::array<std::string, 10>> cases[] = {
        {"1\tDisk\tWH\tAll Element\tFL\t10",
         {"1", "Disk", "WH", "All Element", "FL", "10", "", "", "", ""}},
        {"1\tDisk\tWH\tAll Element\tFL\t10\t100.000\t\tNA\t\t100.000\t\tPASS",
         {"1", "Disk", "WH", "All Element", "FL", "10", "100.000", "NA", "100.000", "PASS"}},
        // Empty fields shift the columns: the row's repairs put them right later.
        {"1\tDisk\tWH\tAll Element\tFL\t\t100.000\t\tNA\t\t100.000\t\t",
         {"1", "Disk", "WH", "All Element", "FL", "100.000", "NA", "100.000", "", ""}},
        {" 2 \t Rfrnce ", {"2", "Rfrnce", "", "", "", "", "", "", "", ""}},
        {"", {"", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& [row, columns] : cases) {
        EXPECT_EQ(ParseRow(row).text, columns) << row;
    }
    ResultColumns ten;
    ten.text = {"1", "Disk", "WH", "All Element", "FL", "10", "100.000", "NA", "100.000", "PASS"};
    EXPECT_EQ(FormatRow(ten), "1\tDisk\tWH\tAll Element\tFL\t10\t100.000\t\tNA\t\t100.000\t\tPASS");
    EXPECT_EQ(ParseRow(FormatRow(ten)).text, ten.text);
    EXPECT_EQ(FormatFreshRow(ten), "1\tDisk\tWH\tAll Element\tFL\t10");
}

TEST_F(ResultsList, EachResultEntersItsRowWithItsVerdict) {
    struct Case {
        const char* what;
        int row;                      // zero-based
        std::vector<double> results;  // in turn
        bool percentError;
        std::string expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Limits of the delivered set: FL, LL, PF and elements 98 to 102.
    const Case cases[] = {
        {"a first result",
         0,
         {100.0},
         false,
         "1\tDisk\tWH\tAll Element\tFL\t10\t100.000\t\tNA\t\t100.000\t\tPASS"},
        {"a second result",
         0,
         {100.0, 99.5},
         false,
         "1\tDisk\tWH\tAll Element\tFL\t10\t100.000\t\t100.000\t\t99.500\t\tPASS"},
        {"negative",
         1,
         {-3},
         false,
         "2\tDisk\tWH\tAll Element\tLL\t2\t3.000\t\tNA\t\t3.000\t\tFAIL"},
        {"over the cap",
         1,
         {1500},
         false,
         "2\tDisk\tWH\tAll Element\tLL\t2\t999.990\t\tNA\t\t999.990\t\tFAIL"},
        {"not a number",
         2,
         {nan},
         false,
         "3\tDisk\tWH\tAll Element\tPF\t5\t999.990\t\tNA\t\t999.990\t\tFAIL"},
        {"infinite",
         2,
         {-inf},
         false,
         "3\tDisk\tWH\tAll Element\tPF\t5\t999.990\t\tNA\t\t999.990\t\tFAIL"},
        {"percent error: the verdict on the registration",
         0,
         {100.25},
         true,
         "1\tDisk\tWH\tAll Element\tFL\t10\t0.250\t\tNA\t\t0.250\t\tPASS"},
        {"percent error of a failing meter",
         0,
         {103},
         true,
         "1\tDisk\tWH\tAll Element\tFL\t10\t3.000\t\tNA\t\t3.000\t\tFAIL"},
        {"on the upper limit",
         0,
         {102},
         false,
         "1\tDisk\tWH\tAll Element\tFL\t10\t102.000\t\tNA\t\t102.000\t\tPASS"},
        {"on the lower limit",
         0,
         {98},
         false,
         "1\tDisk\tWH\tAll Element\tFL\t10\t98.000\t\tNA\t\t98.000\t\tPASS"},
        {"just over",
         0,
         {102.001},
         false,
         "1\tDisk\tWH\tAll Element\tFL\t10\t102.001\t\tNA\t\t102.001\t\tFAIL"},
    };
    for (const auto& c : cases) {
        auto& s = Open();
        s.controls.percentError = c.percentError;
        Click([&] { s.OnRowSelected(c.row); });
        for (const double v : c.results) {
            Click([&] { s.UpdateResultRow(v); });
        }
        EXPECT_EQ(s.controls.rows[static_cast<size_t>(c.row)], c.expected) << c.what;
        EXPECT_EQ(s.controls.selected, c.row) << c.what;
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ResultsList, CreepDemandAndMissingLimitsAreJudgedAsTheyShould) {
    // The element limits are narrower than full load's, the demand ones wider.
    Sql("UPDATE SelectLimit SET elementUpper = 100.5, demandUpper = 105");
    Sql("UPDATE testd SET load = \"CT\" WHERE testid = 76 AND testdd = 2");
    Sql("UPDATE testd SET testType = \"Dmnd\", meterElement = \"Left Element\" WHERE testid = 76 "
        "AND testdd = 3");
    auto& s = Open();
    const std::pair<int, const char*> verdicts[] = {
        {1, "PASS"},  // "CT" judged as full load: 101 is within 98 to 102
        {2, "PASS"},  // demand before element: 101 is within 98 to 105
        {3, "FAIL"},  // element: over 100.5
    };
    for (const auto& [row, verdict] : verdicts) {
        Click([&] { s.OnRowSelected(row); });
        Click([&] { s.UpdateResultRow(101); });
        EXPECT_EQ(s.ParseResultRow(row)[ResultColumns::kPassFail], verdict) << row;
    }
    EXPECT_EQ(s.ParseResultRow(1)[ResultColumns::kLoad], "CT");  // restored

    // A form without a limit set: told, and the verdict is empty, never a stray byte.
    Sql("DELETE * FROM testh WHERE formid = 76");
    Click([&] { s.OnRowSelected(0); });
    Click([&] { s.UpdateResultRow(100); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              "Please Select a Select Limit on the Meter Test Plan screen"});
    EXPECT_EQ(s.controls.rows[0], "1\tDisk\tWH\tAll Element\tFL\t10\t100.000\t\tNA\t\t100.000\t\t");
}

TEST_F(ResultsList, ATypedLimitIsMetExactly) {
    // 101.7 is no exact single-precision number: widened bit for bit it would be
    // 101.69999695, and a result of 101.7 would fail.
    Sql("UPDATE SelectLimit SET flUpper = 101.7");
    auto& s = Open();
    Click([&] { s.UpdateResultRow(101.7); });
    EXPECT_EQ(s.ParseResultRow(0)[ResultColumns::kPassFail], "PASS");
}

// The Percent Error box changes only how results are shown: every row and the
// weighted average change unit together, and back again exactly.
TEST_F(ResultsList, PercentErrorShowsEveryRowInOneUnit) {
    auto& s = Open();
    Click([&] { s.OnPercentErrorChanged(true); });
    for (const auto& [row, value] : std::vector<std::pair<int, double>>{{0, 100.2}, {1, 99.5}}) {
        Click([&] {
            s.controls.selected = row;
            s.UpdateResultRow(value);
        });
    }
    Click([&] {
        s.controls.selected = 0;
        s.UpdateResultRow(100.4);
    });
    const auto percent = s.controls.rows;
    ASSERT_EQ(s.controls.rows[0],
              "1\tDisk\tWH\tAll Element\tFL\t10\t0.200\t\t0.200\t\t0.400\t\tPASS");
    const auto percentAverage = s.controls.weightedAvgs;

    Click([&] { s.OnPercentErrorChanged(false); });
    EXPECT_EQ(s.controls.rows[0],
              "1\tDisk\tWH\tAll Element\tFL\t10\t100.200\t\t100.200\t\t100.400\t\tPASS");
    EXPECT_EQ(s.controls.rows[1],
              "2\tDisk\tWH\tAll Element\tLL\t2\t99.500\t\tNA\t\t99.500\t\tPASS");
    EXPECT_EQ(s.controls.rows[2], "3\tDisk\tWH\tAll Element\tPF\t5");  // never run
    EXPECT_NEAR(std::atof(s.controls.weightedAvgs.c_str()) - 100, std::atof(percentAverage.c_str()),
                0.006);
    // A result after the change is in the same unit as the rest.
    Click([&] {
        s.controls.selected = 1;
        s.UpdateResultRow(99.7);
    });
    EXPECT_EQ(s.ParseResultRow(1)[ResultColumns::kPrevious], "99.500");

    Click([&] { s.OnPercentErrorChanged(true); });
    EXPECT_EQ(s.controls.rows[0], percent[0]);
    EXPECT_EQ(s.ParseResultRow(1)[ResultColumns::kAsLeft], "-0.300");
    Click([&] { s.OnPercentErrorChanged(true); });  // no change: nothing moves
    EXPECT_EQ(s.controls.rows[0], percent[0]);
}

// The error curve opens on the list as it stands and follows it while open: a
// result that comes in, the Percent Error box.
TEST_F(ResultsList, TheErrorCurveFollowsTheListAgainstTheFormsLimits) {
    Sql("UPDATE SelectLimit SET flUpper = 101.5");
    auto& s = Open();
    Click([&] { s.UpdateResultRow(100.2); });
    bool shown = false;
    ui.dialogs.push_back([&](DialogLogic& dialog) -> bool {
        auto& view = dynamic_cast<CErrorCurveDlg&>(dialog);
        const auto& curve = view.curve;
        EXPECT_EQ(curve.loadPoints, (std::vector<std::string>{"FL", "LL", "PF"}));
        // FL holds the whole meter and its three elements.
        EXPECT_EQ(curve.series.size(), 2u);  // All Element, As Found and As Left
        const auto& found = curve.series.at(0);
        EXPECT_EQ(found.Name(), "All Element As Found");
        EXPECT_DOUBLE_EQ(found.points.at(0).x, -0.225);
        EXPECT_DOUBLE_EQ(found.points.at(0).y, 100.2);
        EXPECT_EQ(curve.band.at(0).upper, 101.5);

        EXPECT_FALSE(view.Refresh());
        s.controls.selected = 1;
        s.UpdateResultRow(99.5);  // the run goes on underneath
        EXPECT_TRUE(view.Refresh());
        EXPECT_EQ(view.curve.series.at(0).points.size(), 2u);
        EXPECT_DOUBLE_EQ(view.curve.series.at(0).points.at(1).x, 1.0);
        EXPECT_DOUBLE_EQ(view.curve.series.at(0).points.at(1).y, 99.5);

        s.OnPercentErrorChanged(true);
        EXPECT_TRUE(view.Refresh());
        EXPECT_NEAR(view.curve.series.at(0).points[0].y, 0.2, 1e-9);
        EXPECT_NEAR(view.curve.band.at(0).upper, 1.5, 1e-9);
        shown = true;
        return true;
    });
    Click([&] { s.OnButton(Button::ErrorCurve); });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ResultsList, RowsShiftedByEmptyFieldsAreRepaired) {
    auto& s = Open();
    const std::pair<std::string, std::string> cases[] = {
        // A subtest without revolutions: the result's columns slid into Revs.
        {"1\tDisk\tWH\tAll Element\tFL\t",
         "1\tDisk\tWH\tAll Element\tFL\t99.000\t99.000\t\tNA\t\t99.000\t\tPASS"},
        // A row cut after AsFound: Previous comes back empty and becomes "NA".
        {"1\tDisk\tWH\tAll Element\tFL\t10\t100.000",
         "1\tDisk\tWH\tAll Element\tFL\t10\t100.000\t\tNA\t\t99.000\t\tPASS"},
    };
    for (const auto& [before, after] : cases) {
        s.controls.rows[0] = before;
        s.controls.selected = 0;
        Click([&] { s.UpdateResultRow(99); });
        EXPECT_EQ(s.controls.rows[0], after) << before;
    }
}

}  // namespace
}  // namespace tarvex
