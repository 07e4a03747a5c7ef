// The operator's guide has a section under the title of every dialog the
// program can open.
#include <gtest/gtest.h>

#include <memory>

#include "admin/CAddUserDlg.h"
#include "admin/CErrorCodeDlg.h"
#include "admin/CFailureCodeDlg.h"
#include "admin/CLoginDlg.h"
#include "admin/CMiscDlg.h"
#include "admin/COptionsDlg.h"
#include "admin/CReturningDlgs.h"
#include "admin/CUserFieldsDlg.h"
#include "app/CAboutDlg.h"
#include "calibration/CCalibrationRunDlg.h"
#include "calibration/CCalibrationSetDlg.h"
#include "calibration/CRefCorrectionDlg.h"
#include "plans/CFormMaintenanceDlg.h"
#include "plans/CGroupManagerDlg.h"
#include "plans/CMeterPlanDlg.h"
#include "plans/CMeterTestPlanDlg.h"
#include "plans/CNamePlateDlg.h"
#include "plans/CPassFailLimitsDlg.h"
#include "results/ResultLogs.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/FileText.h"
#include "testsupport/ScriptedUi.h"

namespace tarvex {
namespace {

struct NoApp : AppCommands {
    void ShowHelp() override {}
    void ShowAbout() override {}
};

TEST(Guide, HasASectionForEveryDialog) {
    test::ScriptedUi ui;
    NoApp app;
    std::vector<std::unique_ptr<DialogLogic>> dialogs;
    dialogs.push_back(std::make_unique<CLoginDlg>(ui));
    dialogs.push_back(std::make_unique<CAddUserDlg>(ui));
    dialogs.push_back(std::make_unique<CManageUserDlg>(ui));
    dialogs.push_back(std::make_unique<COptionsDlg>(ui));
    dialogs.push_back(std::make_unique<CMeterTestDlg>(ui, app, "zup", 2));
    dialogs.push_back(std::make_unique<CFailureCodeDlg>(ui));
    dialogs.push_back(std::make_unique<CErrorCodeDlg>(ui));
    dialogs.push_back(std::make_unique<CUserFieldsDlg>(ui, 76, 2));
    dialogs.push_back(std::make_unique<CZivediZizuDlg>(ui, 1));
    dialogs.push_back(std::make_unique<CMiscDlg>(ui, "M", "0"));
    dialogs.push_back(std::make_unique<COperatorNotesDlg>(ui));
    dialogs.push_back(std::make_unique<CSelectTestPlanDlg>(ui, "M", "0"));
    dialogs.push_back(std::make_unique<CFormMaintenanceDlg>(ui, [] {}));
    dialogs.push_back(std::make_unique<CGroupManagerDlg>(ui));
    dialogs.push_back(std::make_unique<CMeterPlanDlg>(ui));
    dialogs.push_back(std::make_unique<CMeterTestPlanDlg>(ui, 2, [] {}));
    dialogs.push_back(std::make_unique<CNamePlateDlg>(ui, 2));
    dialogs.push_back(std::make_unique<CPassFailLimitsDlg>(ui));
    dialogs.push_back(std::make_unique<CAboutDlg>());
    dialogs.push_back(std::make_unique<CCalibrationRunDlg>(ui, 1, 2));
    dialogs.push_back(std::make_unique<CCalibrationSetDlg>(ui));
    dialogs.push_back(std::make_unique<CRefCorrectionDlg>(ui, 1));
    std::vector<std::string> titles;
    for (const auto& dialog : dialogs) {
        titles.push_back(dialog->Kind());
    }
    titles.push_back("Change Field Label");  // asked through the operator interface
    const auto guide = test::FileText(TARVEX_GUIDE);
    ASSERT_FALSE(guide.empty());
    for (const auto& title : titles) {
        EXPECT_NE(guide.find("<h3>" + title + "</h3>"), std::string::npos) << title;
    }
}

// The published tables of the customers' logs are the ones the writers use.
TEST(Guide, PublishesTheLogTablesTheWritersUse) {
    const auto guide = test::FileText(TARVEX_GUIDE);
    const auto inOrder = [&](const std::string& heading, const std::vector<std::string>& cells) {
        auto at = guide.find("<h3>" + heading + "</h3>");
        ASSERT_NE(at, std::string::npos) << heading;
        for (size_t i = 0; i < cells.size(); ++i) {
            at = guide.find("<tr><td>" + std::to_string(i + 1) + "</td>", at);
            ASSERT_NE(at, std::string::npos) << heading << " " << i + 1;
            const auto end = guide.find("</tr>", at);
            EXPECT_NE(guide.substr(at, end - at).find(cells[i]), std::string::npos)
                << heading << " field " << i + 1 << ": " << cells[i];
        }
    };
    std::vector<std::string> meter;
    for (const char* name : MeterLogFields()) {
        meter.push_back(*name ? name : "(empty)");
    }
    inOrder("meter.log", meter);
    for (const auto& [heading, fields] : {std::pair{"razariz.log", &RazarizFields()},
                                          std::pair{"vevudozu.log", &VevudozuFields()}}) {
        std::vector<std::string> cells;
        for (const auto& f : *fields) {
            cells.push_back(f.content);
        }
        inOrder(heading, cells);
    }
}

}  // namespace
}  // namespace tarvex
