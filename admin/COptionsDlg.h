#pragma once

#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {

// "Test Options": the station's options, kept in the Options row with key 1;
// on a "multiunit" station the port, slewing and warm-up of the current
// calibration set and plan are kept in calh and multiunit as well.
class COptionsDlg : public DialogLogic {
  public:
    explicit COptionsDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Test Options"; }

    void OnInitDialog();
    // True when the options were stored and the dialog closes. A number field
    // that holds no number stores nothing and keeps the dialog open.
    bool OnOK();

    // Save Results Options
    bool analysisDataLog = false;
    bool storeAsLeft = false;
    bool storeAsFound = false;
    int automaticSave = 0;  // 1 Off, 2 On, 3 Ask, 0 none chosen
    // WarmUp Times, as typed
    std::string meterWarmup;
    std::string slewValue;
    std::string queryTime;
    // Test Run Options
    bool ignoreSocketChanges = false;
    bool autoStart = false;
    bool selectCustom = false;
    bool runAllSub = false;
    bool enableSlewing = false;
    bool simpleNotification = false;
    // Statistics Range, as typed
    std::string minimum;
    std::string maximum;
    // Serial Port: "01" to "20"
    std::vector<std::string> ports;
    std::string comPort;
    // Frequency
    bool fiftyHz = false;
    // Bar Code Editor, as typed
    std::string meterIdDigits;
    std::string secondaryIdDigits;
    bool barcodeSwap = false;
    // Dorvan Code
    std::string dorvanCode;
    // Report: the shop's name and address on every page (kept in the profile)
    std::string shopName, shopAddress;

  private:
    bool IsMultiunit() const { return dorvanCode == "multiunit"; }
    void StoreMultiunit(const std::string& warmup, const std::string& slew);

    Ui& ui_;
    CDbConnection db_;
};

}  // namespace tarvex
