#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Failure Code": when a failed meter is stored, the operator names why from the
// station's error codes (ErrorCd). OK gives the chosen code; Cancel gives none.
class CFailureCodeDlg : public DialogLogic {
  public:
    const char* Kind() const override { return "Failure Code"; }

    void OnInitDialog();  // fills the list of codes
    void OnCodeChosen();  // shows the chosen code's description
    // True when the dialog closes: `chosenCode` holds the code (trimmed).
    bool OnOK();

    // Controls.
    std::vector<std::string> codes;  // the "Failure Code" list
    std::string code;                // its text
    std::string description;         // "Description:"

    std::string chosenCode;

  private:
    CDbConnection db_;
};

}  // namespace tarvex
