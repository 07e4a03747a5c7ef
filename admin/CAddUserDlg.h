#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// Adds an operator or supervisor account.
class CAddUserDlg : public DialogLogic {
  public:
    explicit CAddUserDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Add User"; }

    void OnInitDialog();
    // "C&reate": the dialog stays open either way.
    void OnCreate();

    std::string userName;
    std::string password;
    bool supervisor = false;  // "Access Level": Operator or Supervisor

  private:
    Ui& ui_;
    CDbConnection db_;
};

// Changes an account's password or deletes the account.
class CManageUserDlg : public DialogLogic {
  public:
    explicit CManageUserDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Manage User"; }

    void OnInitDialog();
    void OnUpdate();
    void OnDelete();

    std::vector<std::string> userNames;  // the list of accounts
    std::string userName;
    std::string password;

  private:
    bool UserExists(const std::string& name);
    void FillNames();

    Ui& ui_;
    CDbConnection db_;
};

}  // namespace tarvex
