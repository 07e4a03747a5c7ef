#include "app/CTarvexApp.h"

#include <filesystem>

#include "admin/CLoginDlg.h"
#include "app/CAboutDlg.h"
#include "db/SchemaUpgrade.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {

CTarvexApp::CTarvexApp(Ui& ui, Profile profile, std::filesystem::path programFolder)
    : ui_(ui), profile_(std::move(profile)), programFolder_(std::move(programFolder)) {
    versionCheck = [this] { return VersionCheck(ui_); };
}

void CTarvexApp::WriteFirstStartDefaults() {
    // An existing path is used as it is, even when its file is missing.
    if (!profile_.GetProfileString(keys::kSettings, keys::kDBPath).empty()) {
        return;
    }
    profile_.WriteProfileString(keys::kSettings, keys::kDBPath,
                                (programFolder_ / "qen1.mdb").string());
    profile_.WriteProfileInt(keys::kSettings, keys::kFormID, 76);
    profile_.WriteProfileInt(keys::kSettings, keys::kCalID, 1);
    profile_.WriteProfileInt(keys::kSettings, keys::kMeterPlanID, 0);
}

int CTarvexApp::Run() {
    WriteFirstStartDefaults();
    if (!versionCheck()) {
        return 0;
    }
    CLoginDlg login(ui_);
    if (!ui_.RunDialog(login)) {
        login.OnCancel();
    }
    userName_ = Trim(login.loggedInName);
    accessLevel_ = login.accessLevel;
    if (userName_.empty()) {
        return 0;
    }
    CMeterTestDlg mainScreen(ui_, *this, userName_, accessLevel_);
    ui_.RunDialog(mainScreen);
    return 0;
}

void CTarvexApp::ShowHelp() {
    const auto guide = (programFolder_ / "tarvex-help.html").string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(guide, ec)) {
        ui_.Show("The operator's guide is missing: it belongs at " + guide + ".");
        return;
    }
    // Without a viewer nothing would happen at all: the operator is told where it is.
    if (!ui_.OpenDocument(guide)) {
        ui_.Show(
            "The operator's guide could not be opened: this desktop has no viewer for it.\n"
            "Open it in a web browser: " +
            guide);
    }
}

void CTarvexApp::ShowAbout() {
    CAboutDlg about;
    ui_.RunDialog(about);
}

}  // namespace tarvex
