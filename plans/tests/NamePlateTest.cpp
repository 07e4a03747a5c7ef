// "Meter Name Plate Information": the plan's nameplate and dwell.
#include <gtest/gtest.h>

#include "PlansFixture.h"
#include "plans/CNamePlateDlg.h"
#include "platform/Profile.h"

namespace tarvex {
namespace {

using N = CNamePlateDlg;

// Each test builds its dialog through Open. All dialogs a test opens share the fixture's database
// and scripted ui.
class NamePlate : public test::PlansTest {
  protected:
    std::unique_ptr<CNamePlateDlg> Open() {
        // OnInitDialog runs before the dialog is handed back, so formName, dwell and values
        // already hold the stored plan when a test reads them.
        auto d = std::make_unique<CNamePlateDlg>(ui, 2);
        d->OnInitDialog();
        return d;
    }
};

TEST_F(NamePlate, OpensWithThePlansValuesAndStoresEveryFieldAsTyped) {
    // A NULL dwell comes back as "0", and mtrh "1.8" comes back as "   1.80000": numbers are shown
    // ten wide with five decimals.
    Sql("UPDATE MeterPlan SET dwell = NULL, mtrh = \"1.8\" WHERE formid = 76 AND MeterPlanID = 0");
    auto d = Open();
    EXPECT_EQ(d->formName, "16S CL200 120V");
    EXPECT_EQ(d->dwell, "0");
    EXPECT_EQ(d->values[N::kMtrh], "   1.80000");
    EXPECT_EQ(d->values[N::kAmps], "  30.00000");
    EXPECT_EQ(d->values[N::kVolts], " 120.00000");
    EXPECT_EQ(d->values[N::kManufacturer], "Alder Metering");
    // Each list is checked after its own OnListDropDown call, for one numeric field and one text
    // field.
    d->OnListDropDown(N::kAmps);
    EXPECT_FALSE(d->lists[N::kAmps].empty());
    d->OnListDropDown(N::kManufacturer);
    EXPECT_FALSE(d->lists[N::kManufacturer].empty());

    // Amps "2.126" is stored as "      2.13" (ten wide, two decimals) and the untouched volts as "
    // 120.00". Mtrh " 21.6 " is only trimmed to "21.6", and the quoted manufacturer is kept
    // exactly.
    d->values[N::kAmps] = "2.126";
    d->values[N::kMtrh] = " 21.6 ";
    d->values[N::kManufacturer] = "Maker \"B\"";
    d->values[N::kClass] = "CL20";
    d->dwell = "15";
    EXPECT_TRUE(d->OnOK());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(Rows("SELECT amps, mtrh, volts, manufacturer, class, dwell FROM MeterPlan WHERE "
                   "formid = 76 AND MeterPlanID = 0"),
              (test::Table{{"      2.13", "21.6", "    120.00", "Maker \"B\"", "CL20", "15"}}));
}

TEST_F(NamePlate, RefusedValuesChangeNothing) {
    const std::string plan = "SELECT * FROM MeterPlan WHERE formid = 76 AND MeterPlanID = 0";
    const auto before = Rows(plan);
    struct Case {
        N::List list;  // kListCount: the dwell
        const char* typed;
        const char* told;
    };
    // Text that is not a number, an empty dwell and a trailing semicolon are each refused, and the
    // message names the field.
    const Case cases[] = {
        {N::kListCount, "1 OR 1=1", "Error Updating\nDwell Time is not a number."},
        {N::kListCount, "", "Error Updating\nDwell Time is not a number."},
        {N::kAmps, "thirty", "Error Updating\nTest Amps is not a number."},
        {N::kVolts, "120;", "Error Updating\nVolts is not a number."},
    };
    for (const auto& c : cases) {
        auto d = Open();
        (c.list == N::kListCount ? d->dwell : d->values[c.list]) = c.typed;
        // Clearing first leaves only this OnOK's messages to compare.
        ui.messages.clear();
        EXPECT_FALSE(d->OnOK()) << c.typed;  // the dialog stays open
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.told});
        // The whole row is compared with the snapshot taken before any case, so a partial write by
        // a refused case would show.
        EXPECT_EQ(Rows(plan), before);
    }
    // A profile naming no plan: told, nothing written.
    Profile().WriteProfileInt("Settings", "MeterPlanID", 9);
    auto d = Open();
    ui.messages.clear();
    // Unlike a refused value, this case closes the dialog: OnOK returns true with only "Error
    // Updating" shown.
    EXPECT_TRUE(d->OnOK());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Error Updating"});
}

TEST_F(NamePlate, AMultiUnitStationKeepsTheDwellPerCalibrationSet) {
    // With dorvancode "multiunit" the dwell goes to the multiunit table under calid 1, with warmup
    // 0.
    Sql("UPDATE Options SET dorvancode = \"multiunit\"");
    auto d = Open();
    d->dwell = "7";
    EXPECT_TRUE(d->OnOK());
    EXPECT_EQ(Rows("SELECT dwell, warmup FROM multiunit WHERE formid = 76 AND MeterPlanID = 0 AND "
                   "calid = 1"),
              (test::Table{{"7", "0"}}));
    // Warmup is set by hand so the second save can show it is left alone. The single row in the
    // result shows that the save updated its row rather than adding one.
    Sql("UPDATE multiunit SET warmup = 30");
    d = Open();
    EXPECT_EQ(d->dwell, "7");
    d->dwell = "9";
    EXPECT_TRUE(d->OnOK());
    EXPECT_EQ(Rows("SELECT dwell, warmup FROM multiunit"), (test::Table{{"9", "30"}}));
}

}  // namespace
}  // namespace tarvex
