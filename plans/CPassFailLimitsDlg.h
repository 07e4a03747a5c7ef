#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Pass/Fail Limits": the named limit sets the verdicts are judged by. Limits
// are stored in percent registration and shown in the unit the radio buttons
// show; "Default", the fallback set, cannot be deleted.
class CPassFailLimitsDlg : public DialogLogic {
  public:
    // The fields after the set name, in the order Store checks them.
    enum Field {
        kFlUpper,
        kFlLower,
        kFlWeight,
        kLlUpper,
        kLlLower,
        kLlWeight,
        kPfUpper,
        kPfLower,
        kPfWeight,
        kElementUpper,
        kElementLower,
        kDemandUpper,
        kDemandLower,
        kBalance,
        kFieldCount
    };

    explicit CPassFailLimitsDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Pass/Fail Limits"; }

    void OnInitDialog();
    void OnSetDropDown();                       // fills `sets`
    void OnSetChosen(const std::string& name);  // shows the set in its own unit
    void OnPercentRegistration();               // the radio buttons
    void OnPercentError();
    void OnStore();
    void OnDelete();

    std::vector<std::string> sets;
    std::string setName;  // the set box
    std::array<std::string, kFieldCount> fields;
    bool percentError = false;  // the radio: false is "Percent Registration"

    int CurrentId() const { return currentId_; }

  private:
    // Shows the first row of `where`; in `unit` when given, else in the set's own.
    void Show(const std::string& where, std::optional<bool> unitPercentError);
    void ShowIn(bool inPercentError);

    Ui& ui_;
    CDbConnection db_;
    int currentId_ = -1;
    std::string currentName_;
};

}  // namespace tarvex
