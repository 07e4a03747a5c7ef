#pragma once

#include <array>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace tarvex {

// "Meter Name Plate Information": the current plan's test volts, amps and Kh
// (from the form's lists), its nameplate details and its dwell time. Every list
// is editable. Mode 1 (an operator in the group "RUD") shows and stores the same.
class CNamePlateDlg : public DialogLogic {
  public:
    enum List {
        kMtrh,
        kVolts,
        kAmps,
        kManufacturer,
        kTypeModel,
        kClass,
        kDials,
        kRr,
        kKr,
        kPkh,
        kListCount
    };

    CNamePlateDlg(Ui& ui, int mode) : ui_(ui), mode_(mode) {}
    const char* Kind() const override { return "Meter Name Plate Information"; }

    void OnInitDialog();
    void OnListDropDown(List list);
    // True when the dialog closes; a field that holds no number keeps it open.
    bool OnOK();

    std::string formName, phases, wires, stators;  // shown only
    std::array<std::string, kListCount> values;    // the fields with lists
    std::array<std::vector<std::string>, kListCount> lists;
    std::string dwell;

    int Mode() const { return mode_; }

  private:
    bool IsMultiunit();

    Ui& ui_;
    int mode_;
    CDbConnection db_;
    Profile profile_;
    int formId_ = 0, planId_ = 0, calId_ = 0;
    bool planFound_ = false;
};

}  // namespace tarvex
