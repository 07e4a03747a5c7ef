#pragma once

#include <string>

#include "platform/Ui.h"
#include "testing/MainMenu.h"

namespace tarvex {

// What the program itself does for the main screen's menu.
class AppCommands {
  public:
    virtual ~AppCommands() = default;
    virtual void ShowHelp() = 0;
    virtual void ShowAbout() = 0;
};

// The main test screen, "Norvik": the program's main window. It holds the
// logged-in operator and carries the menu from which every other dialog opens.
class CMeterTestDlg : public DialogLogic {
  public:
    CMeterTestDlg(Ui& ui, AppCommands& app, std::string userName, int accessLevel);
    const char* Kind() const override { return "Norvik"; }

    void OnInitDialog();
    // Checks the command's access rule before anything else, then runs it.
    void OnMenuCommand(MenuCommand command);
    // Whether the command's dialog is part of the program yet.
    static bool IsAvailable(MenuCommand command);

    const std::string& UserName() const { return userName_; }
    int AccessLevel() const { return accessLevel_; }

    // Controls that follow the operator's access.
    bool testControlsEnabled = false;
    bool stopEnabled = false;
    bool percentErrorEnabled = false;
    bool exitEnabled = true;

  private:
    bool Allowed(Access access);
    void LogIn();
    void ApplyAccess();

    Ui& ui_;
    AppCommands& app_;
    std::string userName_;
    int accessLevel_;
};

}  // namespace tarvex
