#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Select your test plan": the forms a meter has stored results under.
class CSelectTestPlanDlg : public DialogLogic {
  public:
    CSelectTestPlanDlg(Ui& ui, std::string meterId, std::string secondaryId)
        : ui_(ui), meterId_(std::move(meterId)), secondaryId_(std::move(secondaryId)) {}
    const char* Kind() const override { return "Select your test plan"; }

    // False (after its message) when there is nothing to choose from.
    bool OnInitDialog();
    bool OnOK();  // true when a name is chosen

    std::vector<std::string> names;
    std::string chosen;

  private:
    Ui& ui_;
    std::string meterId_, secondaryId_;
    CDbConnection db_;
};

}  // namespace tarvex
