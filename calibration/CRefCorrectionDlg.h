#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Reference Correction": the reference standard's own correction (`cald.temp`)
// for the rows of one calibration set that match the choices made.
class CRefCorrectionDlg : public DialogLogic {
  public:
    CRefCorrectionDlg(Ui& ui, int calId) : ui_(ui), calId_(calId) {}
    const char* Kind() const override { return "Reference Correction"; }

    void OnInitDialog();  // fills the lists from the set's rows
    // "Update": true when the rows were changed.
    bool OnUpdate();

    // The choices: "" is no selection (Energy must be chosen).
    std::string energy, phase, voltage, amps, angle;
    std::string correction;  // "Ref. Correction"
    std::vector<std::string> energies{"WH", "VAR"};
    std::vector<std::string> phases{"CALA", "CALB", "CALC"};
    std::vector<std::string> voltages, currents, angles;

  private:
    std::vector<std::string> Distinct(const char* column);

    Ui& ui_;
    CDbConnection db_;
    int calId_;
};

}  // namespace tarvex
