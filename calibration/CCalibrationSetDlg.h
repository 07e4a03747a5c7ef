#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Calibration Maintenance": calibration sets, their lists of phase angles,
// voltages and currents per energy kind, and the grid of neutral correction rows
// made from those lists.
class CCalibrationSetDlg : public DialogLogic {
  public:
    explicit CCalibrationSetDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Calibration Maintenance"; }

    enum class List { Angle, Voltage, Current };

    void OnInitDialog();
    void OnTitleDropDown();  // fills `titles`
    void OnTitleSelected(const std::string& chosen);
    void OnAddSet();     // "+" under Test Name
    void OnDeleteSet();  // "-" under Test Name
    void OnValuesDropDown(List list);
    void OnAddValue(List list);
    void OnRemoveValue(List list);
    void OnEnergy(const std::string& kind);  // "WH" or "VAR"
    // "C&reate": true when the grid was made and the dialog closes.
    bool OnCreate();

    // The controls.
    std::string title;  // Test Name, as typed or chosen
    std::vector<std::string> titles;
    std::string angle, voltage, current;  // the typed values
    std::vector<std::string> angles, voltages, currents;
    std::string energy = "WH";

    // The set shown; 0 when there is none.
    int CalId() const { return calId_; }

  private:
    struct ListInfo;
    static const ListInfo& Info(List list);
    std::string& Typed(List list);
    std::vector<std::string>& Entries(List list);
    bool RequireSet();
    std::string StoredTitle();
    std::vector<double> Values(const char* column);

    Ui& ui_;
    CDbConnection db_;
    int calId_ = 0;
};

}  // namespace tarvex
