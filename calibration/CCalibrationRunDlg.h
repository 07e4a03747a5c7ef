#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calibration/CalibrationPoint.h"
#include "db/CDbConnection.h"
#include "platform/Ui.h"
#include "serial/ReplyAssembler.h"
#include "serial/TestSetLink.h"

namespace tarvex {

// "Run Calibration Test": measures a calibration set's correction factors point
// by point against a reference meter of constant Ke, on the screen's own line to
// the test set, and stores them where the energy calculation applies them.
// Everything enters through the screen's gate: received bytes, clicks and the
// pauses' nested loops are handled one at a time.
class CCalibrationRunDlg : public DialogLogic {
  public:
    // The set to show and the operator's access level (3 runs "WH", then "VAR",
    // and stores by itself).
    CCalibrationRunDlg(Ui& ui, int calId, int accessLevel)
        : ui_(ui), calId_(calId), accessLevel_(accessLevel) {}
    const char* Kind() const override { return "Run Calibration Test"; }

    // The outside world; set before OnInitDialog.
    void Attach(TestSetLink& link, ScreenTimers& timers) {
        link_ = &link;
        timers_ = &timers;
    }

    // ---- Handlers: each entry of the gate
    void OnInitDialog();
    void OnCommChar(unsigned char character);
    void OnStart();
    void OnStop();
    void OnStore();
    void OnCreate();   // "Calibration Maintenance", then the set again
    void OnRefCorr();  // "Reference Correction", then the list again
    void OnImport();
    void OnExport();
    void OnOK();  // the line and the database are given up; the screen may close
    void OnEnergy(const std::string& kind);  // "WH" or "VAR"
    void OnTitleDropDown();
    void OnTitleSelected(const std::string& chosen);
    void OnKeFocusLost();
    void OnRowSelected(int row);

    // ---- The controls, as plain data
    std::string ke;       // "Ref. Ke"
    std::string seconds;  // "Seconds:"
    std::string title;    // "Test Name:"
    std::vector<std::string> titles;
    std::string energy = "WH";
    std::vector<std::string> rows;
    int selected = -1;
    unsigned progress = 0;        // the count of the latest flags, 0 up to progressEnd
    unsigned progressEnd = 29;    // the count sent with the point
    std::string timeLeft;         // "Time Left:"
    bool controlsEnabled = true;  // every control but Stop

    // ---- What tests and the view read
    enum class PointState {
        Idle,
        AwaitingAcknowledgement,
        Measuring,
        Ended,
        ReadingReal,
        ReadingReactive
    };
    PointState State() const { return state_; }
    int CalId() const { return calId_; }
    int TestSetModel() const { return model_; }
    const std::vector<CalibrationPoint>& Points() const { return points_; }
    // Shows the state before a box or a pause (the view sets it).
    std::function<void()> refreshView;

  private:
    void LoadSet();
    void LoadPoints(int selectIndex);
    void StartPoint();
    void FinishPoint();
    void EndRun(const char* message);
    // True when it went on to measure the "VAR" list.
    bool Store(bool automatic);
    void Dispatch(const std::string& reply);
    void OnFlags(const std::string& reply);
    double MeasuredEnergy(const std::string& reply);
    void Send(const std::string& command);
    void Pause(int ms);
    void Tell(const std::string& text);

    // The operator and the world.
    Ui& ui_;
    TestSetLink* link_ = nullptr;
    ScreenTimers* timers_ = nullptr;
    CDbConnection db_;  // the screen's own connection, for its whole life

    // Selections.
    int calId_;
    int accessLevel_;

    // The test set.
    int model_ = 99;  // 99 until a revision reply: no test set detected
    int queryTimeMs_ = 0;
    long speed_ = 86400;
    ReplyAssembler replies_;
    bool closing_ = false;  // bytes after closing began are dropped

    // The points of the list, beside their rows.
    std::vector<CalibrationPoint> points_;

    // The point being measured.
    PointState state_ = PointState::Idle;
    double referenceEnergy_ = 0;  // E_ref of the point's energy kind
    double countA_ = 0;           // values[0] of the latest flags: time-base counts
    double countC_ = 0;           // values[2] of the latest flags
    double measuredReal_ = 0;
    double measuredReactive_ = 0;
    std::string report_;  // the rows Store could not keep
};

}  // namespace tarvex
