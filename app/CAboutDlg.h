#pragma once

#include "platform/Ui.h"

namespace tarvex {

// "About Tarvex": the program's icon and version.
class CAboutDlg : public DialogLogic {
  public:
    const char* Kind() const override { return "About Tarvex"; }
    static constexpr const char* kText = "Tarvex 1.18";
};

}  // namespace tarvex
