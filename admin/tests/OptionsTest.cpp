/*
 * Tests the options dialog logic. It checks the delivered values and how each field is written to
 * the Options table and read back. It checks that number fields which do not fit their column are
 * rejected, and how a store that fails for another reason is handled. It checks per-set storage on
 * a station whose code is multiunit. Setting fiftyHz stores Speed 72000 instead of the delivered
 * 86400, so Speed shows whether a save reached the table.
 */
#include "admin/COptionsDlg.h"

#include <gtest/gtest.h>

#include "AdminTestFixture.h"

namespace tarvex {
namespace {

class Options : public test::AdminTest {};

TEST_F(Options, ShowsTheDeliveredOptions) {
    COptionsDlg options(ui);
    options.OnInitDialog();
    // Ports are listed "01" through "20". The delivered row gives the values below and shows no
    // message.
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
    options.shopName = "Alder Meter Shop";
    options.shopAddress = "1 Grid Road, Volt City";
    EXPECT_TRUE(options.OnOK());
    EXPECT_TRUE(ui.messages.empty());
    // Values are normalised on the way in. Speed 72000 is the stored form of fiftyHz. "03" is
    // stored as 3 and shown again as "03". " 30 " is trimmed, "2.5" gets two decimals, and the
    // booleans are stored as TRUE.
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
    // The shop, for the reports, in the profile.
    EXPECT_EQ(again.shopName, "Alder Meter Shop");
    EXPECT_EQ(again.shopAddress, "1 Grid Road, Volt City");
    // The shop name is also written to the profile, under section "Report" and key "ShopName".
    EXPECT_EQ(Profile().GetProfileString("Report", "ShopName"), "Alder Meter Shop");
}

TEST_F(Options, ANumberFieldTakesOnlyWhatItsColumnHolds) {
    struct Case {
        // A pointer to the string member that each case types into.
        std::string COptionsDlg::*field;
        const char* typed;
        const char* message;  // empty when stored
    };
    const char* query =
        "Query Time must be a whole number from -2147483648 to 2147483647. "
        "Nothing was stored.";
    // Query Time takes only a whole number in the 32-bit range, so letters, empty text, fractions,
    // exponents, trailing text and 2147483648 all fail. Minimum has the 16-bit range, so 70000
    // fails. Slew Value fails only when the number overflows.
    const Case cases[] = {
        {&COptionsDlg::queryTime, "abc", query},
        {&COptionsDlg::queryTime, "", query},
        {&COptionsDlg::queryTime, "12x", query},
        {&COptionsDlg::queryTime, "1, dorvancode = \"x\"", query},
        {&COptionsDlg::queryTime, "1; DELETE * FROM l", query},
        {&COptionsDlg::queryTime, "1e999", query},
        {&COptionsDlg::queryTime, "1e100", query},
        {&COptionsDlg::queryTime, "2147483648", query},
        {&COptionsDlg::queryTime, "1.5", query},
        {&COptionsDlg::minimum, "70000",
         "Minimum must be a whole number from -32768 to 32767. Nothing was stored."},
        {&COptionsDlg::slewValue, "1e999", "Slew Value must be a number. Nothing was stored."},
        {&COptionsDlg::slewValue, "2.75", ""},
        {&COptionsDlg::queryTime, "-2147483648", ""},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        COptionsDlg options(ui);
        options.OnInitDialog();
        options.fiftyHz = true;
        options.*c.field = c.typed;
        // A case is expected to store exactly when its message is empty.
        const bool stored = *c.message == '\0';
        EXPECT_EQ(options.OnOK(), stored) << c.typed;
        EXPECT_EQ(ui.Texts(),
                  stored ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.typed;
        EXPECT_EQ(Text("SELECT Speed FROM Options"), stored ? "72000" : "86400") << c.typed;
        // Resets Speed to 86400 so that the next case can again tell whether it stored.
        Run("UPDATE Options SET Speed = 86400");
    }
    // Only the accepted extremes remain, and none of the rejected texts reached dorvancode.
    EXPECT_EQ(Text("SELECT querytime FROM Options"), "-2147483648");
    EXPECT_EQ(Text("SELECT slewValue FROM Options"), "2.75");
    EXPECT_EQ(Text("SELECT dorvancode FROM Options"), "");
}

TEST_F(Options, AStoreThatFailsForAnotherReasonIsToldAndCloses) {
    COptionsDlg options(ui);
    options.OnInitDialog();
    // fiftyHz is set so that a save reaching the table would show 72000.
    options.fiftyHz = true;
    // The semaphores' folder cannot be made: a plain file stands in its way.
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dbPath.string());
    // OnOK still returns true: the semaphore message comes first and "Error Updating Options"
    // last. Speed stays 86400, so nothing was stored.
    EXPECT_TRUE(options.OnOK());
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts()[0].rfind("CreateSemaphore error: ", 0), 0u);
    EXPECT_EQ(ui.Texts().back(), "Error Updating Options");
    EXPECT_EQ(Text("SELECT Speed FROM Options"), "86400");
}

TEST_F(Options, AMultiunitStationKeepsPortSlewingAndWarmupPerSetAndPlan) {
    // The code "multiunit" sends port, slewing and warmup to tables keyed by the profile's
    // calibration, plan and form.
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
    // comPort "04" is stored as 4 in the calh row of calid 1. Warmup goes to the multiunit row for
    // plan 0, cal 1 and form 76, with dwell 0.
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
    // Saving again rewrites the same multiunit row rather than adding a second one.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM multiunit"), "1");
    EXPECT_EQ(
        Text("SELECT warmup FROM multiunit WHERE MeterPlanID = 0 AND calid = 1 AND formid = 76"),
        "50");
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace tarvex
