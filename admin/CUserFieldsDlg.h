#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Log File User Fields": ten values with their labels, written to the form's
// row and to the row -99 that every form's labels come from.
class CUserFieldsDlg : public DialogLogic {
  public:
    CUserFieldsDlg(Ui& ui, int formId, int accessLevel)
        : ui_(ui), formId_(formId), accessLevel_(accessLevel) {}
    const char* Kind() const override { return "Log File User Fields"; }

    void OnInitDialog();
    void OnLabelClicked(int field);  // zero-based: "Change Field Label"
    bool OnOK();

    std::array<std::string, 10> labels, values;

  private:
    bool WriteRow(int formId);

    Ui& ui_;
    int formId_;
    int accessLevel_;  // given, and of no effect
    CDbConnection db_;
};

// "ZivediZizu Userfields": a ZivediZizu site's fields of one meter, kept in the
// userfield row keyed by the Meter ID's number.
class CZivediZizuDlg : public DialogLogic {
  public:
    enum List { kTestCode, kTestMessageCode, kRepairCode };
    enum Text { kWattsCreep, kRefStdSerial, kSecuritySeal, kEmployeeNumber };

    CZivediZizuDlg(Ui& ui, long meterNumber) : ui_(ui), meter_(meterNumber) {}
    const char* Kind() const override { return "ZivediZizu Userfields"; }

    void OnInitDialog();
    bool OnOK();

    std::array<std::vector<std::string>, 3> lists;  // "%s - %s" entries
    std::array<std::string, 3> chosen;              // the entry shown in each list
    std::array<std::string, 4> texts;

  private:
    Ui& ui_;
    long meter_;
    CDbConnection db_;
};

// Whether a typed Meter ID can key a ZivediZizu row: a whole number from 0 up
// that fits a 32-bit integer.
std::optional<long> ZivediZizuMeterNumber(const std::string& meterId);

// Makes sure the userfield row of `formId` exists; false (and told) when not.
bool EnsureUserFieldRow(CDbConnection& db, Ui& ui, long formId);

}  // namespace tarvex
