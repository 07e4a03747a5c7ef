// Every dialog with a connection of its own, on a station database that cannot
// be opened: the operator reads why once, and the dialog stays usable.
#include <gtest/gtest.h>

#include <functional>

#include "admin/CErrorCodeDlg.h"
#include "admin/CLoginDlg.h"
#include "admin/CMiscDlg.h"
#include "admin/CReturningDlgs.h"
#include "admin/CUserFieldsDlg.h"
#include "calibration/CCalibrationRunDlg.h"
#include "plans/CFormMaintenanceDlg.h"
#include "plans/CGroupManagerDlg.h"
#include "plans/CMeterPlanDlg.h"
#include "plans/CMeterTestPlanDlg.h"
#include "plans/CPassFailLimitsDlg.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

// Points the profile's DBPath at a file that does not exist in a scratch home, then runs
// OnInitDialog of every dialog that opens its own connection, through one ScriptedUi.
TEST(Dialogs, ADatabaseThatCannotBeOpenedIsToldOnce) {
    test::TempDir home;
    // Both variables point at the scratch folder, so the profile written below is not the
    // account's real one.
    test::ScopedEnv config("XDG_CONFIG_HOME", home.Path().string());
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", home.Path().string());
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, (home / "gone.mdb").string());
    test::ScriptedUi ui;
    // Each entry pairs the name shown on failure with a lambda that builds the dialog as a
    // temporary and initialises it. The dialog is destroyed when the lambda returns.
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"Login", [&] { CLoginDlg(ui).OnInitDialog(); }},
        {"Meter Test Plan", [&] { CMeterTestPlanDlg(ui, 2, [] {}).OnInitDialog(); }},
        {"Pass/Fail Limits", [&] { CPassFailLimitsDlg(ui).OnInitDialog(); }},
        {"Group Manager", [&] { CGroupManagerDlg(ui).OnInitDialog(); }},
        {"MeterPlan", [&] { CMeterPlanDlg(ui).OnInitDialog(); }},
        {"Form Maintenance", [&] { CFormMaintenanceDlg(ui, [] {}).OnInitDialog(); }},
        {"Error Codes", [&] { CErrorCodeDlg(ui).OnInitDialog(); }},
        {"Select your test plan", [&] { CSelectTestPlanDlg(ui, "M", "0").OnInitDialog(); }},
        {"User Fields", [&] { CUserFieldsDlg(ui, 76, 2).OnInitDialog(); }},
        {"ZivediZizu", [&] { CZivediZizuDlg(ui, 1).OnInitDialog(); }},
        {"Misc", [&] { CMiscDlg(ui, "M", "0").OnInitDialog(); }},
        {"Notes", [&] { COperatorNotesDlg(ui).OnInitDialog(); }},
        {"Calibration Run", [&] { CCalibrationRunDlg(ui, 1, 2).OnInitDialog(); }},
    };
    for (const auto& [name, open] : dialogs) {
        // Cleared before each dialog, so the count below covers that dialog's messages only.
        ui.messages.clear();
        open();
        const auto texts = ui.Texts();
        // An ASSERT ends the whole test at the first dialog that reports no message or several, so
        // the dialogs after it go unchecked.
        ASSERT_EQ(texts.size(), 1u) << name << ": " << ::testing::PrintToString(texts);
        // rfind from position 0 returns 0 only when the text starts with the prefix, so this is a
        // starts-with test.
        EXPECT_EQ(texts[0].rfind("Couldn't open database--Exception: ", 0), 0u)
            << name << ": " << texts[0];
    }
}

}  // namespace
}  // namespace tarvex
