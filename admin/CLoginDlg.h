#pragma once

#include <string>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Login": the operator's name and password give the access level.
class CLoginDlg : public DialogLogic {
  public:
    explicit CLoginDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Login"; }

    void OnInitDialog();
    // True when the dialog closes with a valid user.
    bool OnOK();
    void OnCancel();

    // Controls.
    std::string userName;
    std::string password;  // shown masked

    // Result: the trimmed user name and the access level (-1: nobody).
    std::string loggedInName;
    int accessLevel = -1;

  private:
    Ui& ui_;
    CDbConnection db_;
};

}  // namespace tarvex
