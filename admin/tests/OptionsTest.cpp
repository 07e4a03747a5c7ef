#include "admin/COptionsDlg.h"

#include <gtest/gtest.h>

#include "AdminTestFixture.h"

namespace tarvex {
namespace {

class Options : public test::AdminTest {};

TEST_F(Options, ShowsTheDeliveredOptions) {
    COptionsDlg options(ui);
    options.OnInitDialog();
    EXPECT_EQ(options.ports.size(), 20u);
    EXPECT_EQ(options.ports.front(), "01");
    EXPECT_EQ(options.ports.back(), "20");
    EXPECT_EQ(options.comPort, "01");
    EXPECT_FALSE(options.fiftyHz);
    EXPECT_EQ(options.automaticSave, 3);
    EXPECT_EQ(options.meterWarmup, "10");
    EXPECT_EQ(options.slewValue, "1.00");
    EXPECT_EQ(options.queryTime, "100");
    EXPECT_TRUE(options.runAllSub);
    EXPECT_FALSE(options.barcodeSwap);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Options, StoresEveryFieldAsItsColumnHoldsIt) {
    COptionsDlg options(ui);
    options.OnInitDialog();
    options.fiftyHz = true;
    options.comPort = "03";
    options.meterWarmup = " 30 ";
    options.slewValue = "2.5";
    options.automaticSave = 2;
    options.barcodeSwap = true;
    options.autoStart = true;
    options.dorvanCode = "site\"7";
    EXPECT_TRUE(options.OnOK());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Text("SELECT Speed FROM Options"), "72000");
    EXPECT_EQ(Text("SELECT comPort FROM Options"), "3");
    EXPECT_EQ(Text("SELECT meterWarmup FROM Options"), "30");
    EXPECT_EQ(Text("SELECT slewValue FROM Options"), "2.50");
    EXPECT_EQ(Text("SELECT automaticSaveOption FROM Options"), "2");
    EXPECT_EQ(Text("SELECT BarcodeSwap FROM Options"), "TRUE");
    EXPECT_EQ(Text("SELECT autoStart FROM Options"), "TRUE");
    EXPECT_EQ(Text("SELECT dorvancode FROM Options"), "site\"7");

    COptionsDlg again(ui);
    again.OnInitDialog();
    EXPECT_TRUE(again.fiftyHz);
    EXPECT_EQ(again.comPort, "03");
    EXPECT_EQ(again.dorvanCode, "site\"7");
}

TEST_F(Options, ANumberFieldHoldingTextStoresNothing) {
    for (const char* typed : {"abc", "", "12x", "1, dorvancode = \"x\"", "1; DELETE * FROM l"}) {
        ui.messages.clear();
        COptionsDlg options(ui);
        options.OnInitDialog();
        options.fiftyHz = true;
        options.queryTime = typed;
        EXPECT_FALSE(options.OnOK()) << typed;
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Error Updating Options"}) << typed;
    }
    EXPECT_EQ(Text("SELECT Speed FROM Options"), "86400");
    EXPECT_EQ(Text("SELECT querytime FROM Options"), "100");
    EXPECT_EQ(Text("SELECT dorvancode FROM Options"), "");
}

TEST_F(Options, AMultiunitStationKeepsPortSlewingAndWarmupPerSetAndPlan) {
    Run(R"(UPDATE Options SET dorvancode = "multiunit")");
    Profile profile;
    profile.WriteProfileInt(keys::kSettings, keys::kFormID, 76);
    profile.WriteProfileInt(keys::kSettings, keys::kMeterPlanID, 0);
    profile.WriteProfileInt(keys::kSettings, keys::kCalID, 1);

    COptionsDlg options(ui);
    options.OnInitDialog();
    options.comPort = "04";
    options.meterWarmup = "45";
    options.enableSlewing = true;
    options.slewValue = "3";
    ASSERT_TRUE(options.OnOK());
    EXPECT_EQ(Text("SELECT comport FROM calh WHERE calid = 1"), "4");
    EXPECT_EQ(Text("SELECT enableSlewing FROM calh WHERE calid = 1"), "TRUE");
    EXPECT_EQ(Text("SELECT slewvalue FROM calh WHERE calid = 1"), "3");
    EXPECT_EQ(
        Text("SELECT warmup FROM multiunit WHERE MeterPlanID = 0 AND calid = 1 AND formid = 76"),
        "45");
    EXPECT_EQ(
        Text("SELECT dwell FROM multiunit WHERE MeterPlanID = 0 AND calid = 1 AND formid = 76"),
        "0");

    COptionsDlg again(ui);
    again.OnInitDialog();
    EXPECT_EQ(again.meterWarmup, "45");
    again.meterWarmup = "50";
    ASSERT_TRUE(again.OnOK());
    EXPECT_EQ(Text("SELECT COUNT(*) FROM multiunit"), "1");
    EXPECT_EQ(
        Text("SELECT warmup FROM multiunit WHERE MeterPlanID = 0 AND calid = 1 AND formid = 76"),
        "50");
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace tarvex
