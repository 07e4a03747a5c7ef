#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Error Codes": the failure codes a failed meter can be stored with.
class CErrorCodeDlg : public DialogLogic {
  public:
    explicit CErrorCodeDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Error Codes"; }

    void OnInitDialog();
    void OnCodeDropDown();  // fills `codes`
    void OnCodeChosen();    // shows the description of `code`
    void OnAdd();
    void OnDelete();

    std::vector<std::string> codes;
    std::string code, description;

  private:
    Ui& ui_;
    CDbConnection db_;
};

}  // namespace tarvex
