#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Enter Reference Value": a number for the test run; OK only with a number.
class CReferenceValueDlg : public DialogLogic {
  public:
    explicit CReferenceValueDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Enter Reference Value"; }

    // True when the text is a number and the dialog closes; else it says so.
    bool OnOK();

    std::string text;
    std::optional<double> value;

  private:
    Ui& ui_;
};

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
