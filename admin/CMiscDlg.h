#pragma once

#include <array>
#include <string>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Enter Any Required Codes or Comment": a meter's codes and comment, kept in its
// misc row; the location and seal codes are offered again for the next meter.
class CMiscDlg : public DialogLogic {
  public:
    enum Field { kBatch, kLocation, kSeal, kTestType, kTrouble, kComment };

    CMiscDlg(Ui& ui, std::string meterId, std::string secondaryId)
        : ui_(ui), meterId_(std::move(meterId)), secondaryId_(std::move(secondaryId)) {}
    const char* Kind() const override { return "Enter Any Required Codes or Comment"; }

    void OnInitDialog();
    bool OnOK();

    std::array<std::string, 6> fields;

  private:
    Ui& ui_;
    std::string meterId_, secondaryId_;
    CDbConnection db_;
    bool hasRow_ = false;
};

// "Notes To Operator": one note per form, shown when one of its plans is picked.
class COperatorNotesDlg : public DialogLogic {
  public:
    explicit COperatorNotesDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Notes To Operator"; }

    void OnInitDialog();
    bool OnOK();

    std::string notes;

  private:
    Ui& ui_;
    CDbConnection db_;
    int formId_ = 0, planId_ = 0;
};

}  // namespace tarvex
