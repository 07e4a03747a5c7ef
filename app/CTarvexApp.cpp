/*
 * Runs the program's start-up sequence and serves the help and about requests. Run exits with 1 on
 * a profile refusal. Otherwise it writes first-start defaults and seeds the user database, showing
 * any seeding error and carrying on. It then runs the version check and the login dialog. The main
 * screen opens only for a non-empty trimmed user name, and every other path returns 0.
 */
#include "app/CTarvexApp.h"

#include <filesystem>

#include "admin/CLoginDlg.h"
#include "app/CAboutDlg.h"
#include "app/FirstStart.h"
#include "db/SchemaUpgrade.h"
#include "platform/ProgramFolder.h"
#include "platform/TextUtil.h"

namespace tarvex {

CTarvexApp::CTarvexApp(Ui& ui, Profile profile, std::filesystem::path programFolder)
    : ui_(ui), profile_(std::move(profile)), programFolder_(std::move(programFolder)) {
    // versionCheck is a function object member, so it can be replaced. By default it checks
    // against this object's ui_.
    versionCheck = [this] { return VersionCheck(ui_); };
}

int CTarvexApp::Run() {
    if (const auto refusal = ProfileRefusal(profile_); !refusal.empty()) {
        ui_.Show(refusal);
        return 1;
    }
    const auto places = StationPlaces::OfThisProgram(programFolder_);
    WriteFirstStartDefaults(profile_, places);
    if (const auto error = SeedUserDatabase(profile_, places); !error.empty()) {
        ui_.Show(error);
    }
    if (!versionCheck()) {
        return 0;
    }
    CLoginDlg login(ui_);
    if (!ui_.RunDialog(login)) {
        // A dismissed login is told it was cancelled, so a name typed before Cancel does not
        // count.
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
    const auto guide = ProgramFile(programFolder_, "tarvex-help.html").string();
    std::error_code ec;
    // The error_code overload does not throw, and a folder or an unreachable path counts as
    // missing.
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
