#pragma once

class QWidget;

namespace tarvex {

class CCalibrationRunDlg;
class CCalibrationSetDlg;
class CRefCorrectionDlg;

// The windows of the calibration screens. Each shows its logic modally, copies
// the fields into it before a handler and back after, and returns true when the
// window closed with OK. The run screen has its own line to the test set and its
// own gate, which its clicks, received bytes and pauses pass.
bool ExecCalibrationRun(CCalibrationRunDlg& logic, QWidget* parent);
bool ExecCalibrationSet(CCalibrationSetDlg& logic, QWidget* parent);
bool ExecRefCorrection(CRefCorrectionDlg& logic, QWidget* parent);

}  // namespace tarvex
