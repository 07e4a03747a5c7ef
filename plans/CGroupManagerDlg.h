#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Group Manager": the groups the main screen sorts plans by. The fixed groups
// "Default" (1) and "RUD type" (4) cannot be deleted; deleting another group
// deletes its plans.
class CGroupManagerDlg : public DialogLogic {
  public:
    explicit CGroupManagerDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Group Manager"; }

    void OnInitDialog();
    void OnGroupDropDown();  // fills `groups`
    void OnAdd();
    void OnDelete();

    std::vector<std::string> groups;
    std::string groupName;

  private:
    Ui& ui_;
    CDbConnection db_;
};

}  // namespace tarvex
