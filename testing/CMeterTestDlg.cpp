#include "testing/CMeterTestDlg.h"

#include "admin/AccessLevel.h"
#include "admin/CAddUserDlg.h"
#include "admin/CLoginDlg.h"
#include "admin/COptionsDlg.h"
#include "platform/TextUtil.h"

namespace tarvex {

CMeterTestDlg::CMeterTestDlg(Ui& ui, AppCommands& app, std::string userName, int accessLevel)
    : ui_(ui), app_(app), userName_(std::move(userName)), accessLevel_(accessLevel) {}

void CMeterTestDlg::OnInitDialog() {
    ApplyAccess();
}

bool CMeterTestDlg::IsAvailable(MenuCommand command) {
    switch (command) {
        case MenuCommand::Options:
        case MenuCommand::Login:
        case MenuCommand::AddUser:
        case MenuCommand::ManageUsers:
        case MenuCommand::HelpTarvex:
        case MenuCommand::AboutTarvex:
            return true;
        default:
            return false;
    }
}

bool CMeterTestDlg::Allowed(Access access) {
    if (access == Access::LoggedIn && accessLevel_ == kNoUser) {
        ui_.Show("Please log in");
        return false;
    }
    if (access == Access::Supervisor && accessLevel_ < kSupervisor) {
        ui_.Show("Supervisor Access Needed");
        return false;
    }
    return true;
}

void CMeterTestDlg::OnMenuCommand(MenuCommand command) {
    for (const auto& item : MainMenu()) {
        if (item.command == command && !Allowed(item.access)) {
            return;
        }
    }
    switch (command) {
        case MenuCommand::Login:
            LogIn();
            break;
        case MenuCommand::AddUser: {
            CAddUserDlg dialog(ui_);
            ui_.RunDialog(dialog);
            break;
        }
        case MenuCommand::ManageUsers: {
            CManageUserDlg dialog(ui_);
            ui_.RunDialog(dialog);
            break;
        }
        case MenuCommand::Options: {
            COptionsDlg dialog(ui_);
            ui_.RunDialog(dialog);
            break;
        }
        case MenuCommand::HelpTarvex:
            app_.ShowHelp();
            break;
        case MenuCommand::AboutTarvex:
            app_.ShowAbout();
            break;
        default:
            break;  // the dialogs of the other commands come with their own parts
    }
}

void CMeterTestDlg::LogIn() {
    userName_.clear();
    CLoginDlg login(ui_);
    if (ui_.RunDialog(login)) {
        userName_ = Trim(login.loggedInName);
        accessLevel_ = login.accessLevel;
    } else {
        accessLevel_ = kNoUser;
    }
    ApplyAccess();
    if (accessLevel_ == kNoUser) {
        ui_.Show("Not a valid user.  Please log in");
    }
}

void CMeterTestDlg::ApplyAccess() {
    const bool valid = accessLevel_ != kNoUser;
    testControlsEnabled = valid;
    stopEnabled = valid;
    percentErrorEnabled = valid && accessLevel_ >= kSupervisor;
    exitEnabled = true;
}

}  // namespace tarvex
