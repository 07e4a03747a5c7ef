#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Failure Code": when a failed meter is stored, the operator names why from the
// station's error codes (ErrorCd), each listed with its description. OK needs a
// code of the list; Cancel gives none (and the store is not made).
class CFailureCodeDlg : public DialogLogic {
  public:
    explicit CFailureCodeDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Failure Code"; }

    void OnInitDialog();  // fills the list of codes
    void OnCodeChosen();  // shows the chosen code's description
    // True when the dialog closes: `chosenCode` holds the code (trimmed).
    bool OnOK();
    std::string CodeOf(const std::string& text) const;

    // Controls.
    std::vector<std::string> codes;   // the "Failure Code" list
    std::vector<std::string> labels;  // its entries as shown: "03 - Registers slow"
    std::string code;                 // its text
    std::string description;          // "Description:"

    std::string chosenCode;

  private:
    Ui& ui_;
    CDbConnection db_;
    std::vector<std::string> descriptions_;
};

}  // namespace tarvex
