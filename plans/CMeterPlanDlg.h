#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "New Test Plan": a further plan of a form, made as a copy of the form's default
// plan under a new name and group; deleting a plan; and the RUD type plans
// generated from the utility's test codes.
class CMeterPlanDlg : public DialogLogic {
  public:
    explicit CMeterPlanDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "New Test Plan"; }

    void OnInitDialog();
    void OnPlanDropDown();
    void OnFormDropDown();
    void OnGroupDropDown();
    void OnFormChosen(const std::string& form);
    void OnGroupChosen(const std::string& group);
    // True when the plan was made and the dialog closes.
    bool OnCreate();
    void OnDelete();
    void OnCreateRud();

    std::vector<std::string> plans, forms, groups;
    std::string planName, formName, groupName;

    // Shown around a long generation (the window sets it).
    std::function<void(bool busy)> busy = [](bool) {};

  private:
    Ui& ui_;
    CDbConnection db_;
    int formId_ = -1;
    long long groupId_ = -1;
};

}  // namespace tarvex
