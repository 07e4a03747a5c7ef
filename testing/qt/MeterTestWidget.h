#pragma once

class QWidget;

namespace tarvex {

class CMeterTestDlg;

// The main test screen's window, "Norvik", with its menu. Returns when closed.
bool ExecMeterTest(CMeterTestDlg& logic, QWidget* parent);

}  // namespace tarvex
