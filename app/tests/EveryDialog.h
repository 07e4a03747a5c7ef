/*
 * Builds one instance of every dialog logic class, for tests that walk all of them, such as the
 * guide test reading each Kind(). NoApp fills AppCommands with do-nothing help and about commands,
 * so the main screen can be built without an application. The constructor arguments are fixed
 * values the constructors need: form 76, ids 1 and 2, "M" and "0", and operator "zup". Each call
 * returns a fresh list that the caller owns, with the main screen as its last entry.
 */
#pragma once

#include <memory>
#include <vector>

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
#include "results/CErrorCurveDlg.h"
#include "results/CStoredResultsDlg.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex::test {

// Receives the main screen's Help and About commands and ignores them.
struct NoApp : AppCommands {
    void ShowHelp() override {}
    void ShowAbout() override {}
};

// Every dialog the program can open, on its logic, the main screen last.
inline std::vector<std::unique_ptr<DialogLogic>> EveryDialog(Ui& ui, AppCommands& app) {
    std::vector<std::unique_ptr<DialogLogic>> dialogs;
    dialogs.push_back(std::make_unique<CLoginDlg>(ui));
    dialogs.push_back(std::make_unique<CAddUserDlg>(ui));
    dialogs.push_back(std::make_unique<CManageUserDlg>(ui));
    dialogs.push_back(std::make_unique<COptionsDlg>(ui));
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
    dialogs.push_back(std::make_unique<CStoredResultsDlg>(ui));
    // The error curve dialog takes a factory. This one makes a curve from one tab-separated result
    // row ending in PASS, with all five limit pairs at 99 to 101.
    dialogs.push_back(std::make_unique<CErrorCurveDlg>([] {
        return MakeErrorCurve(
            {"1\tDisk\tWH\tAll Element\tFL\t10\t100.100\t\tNA\t\t100.100\t\tPASS"}, false,
            LimitSet{{99, 101}, {99, 101}, {99, 101}, {99, 101}, {99, 101}});
    }));
    dialogs.push_back(std::make_unique<CCalibrationRunDlg>(ui, 1, 2));
    dialogs.push_back(std::make_unique<CCalibrationSetDlg>(ui));
    dialogs.push_back(std::make_unique<CRefCorrectionDlg>(ui, 1));
    // The main screen gets the caller's AppCommands, so in tests built with NoApp its help and
    // about do nothing.
    dialogs.push_back(std::make_unique<CMeterTestDlg>(ui, app, "zup", 2));
    return dialogs;
}

}  // namespace tarvex::test
