// The run screen's set, list, controls and the dialogs it opens; the point's
// conversation with the test set is in CalibrationPointRun.cpp.
#include "calibration/CCalibrationRunDlg.h"
#include "calibration/CalibrationStamp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calibration/CCalibrationSetDlg.h"
#include "calibration/CRefCorrectionDlg.h"
#include "calibration/CalibrationTransfer.h"
#include "db/FirstValue.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Ke as the station has always shown it ("%lf"), unless that would round it: the
// field is written back when it loses focus, and must not change the constant.
std::string KeText(double value) {
    const std::string fixed = FormatNumber("%lf", value);
    return std::strtod(fixed.c_str(), nullptr) == value ? fixed : ShortestNumberText(value);
}

}  // namespace

void CCalibrationRunDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return;  // the connection has said why; the window shows an empty set
    }
    if (link_ != nullptr) {
        OpenTestSetPort(*link_, ChooseTestSetPort(db_, calId_), ui_);
    }
    queryTimeMs_ = static_cast<int>(FirstValue(db_, "SELECT querytime FROM options").AsInteger());
    const auto speed = FirstValue(db_, "SELECT speed FROM Options");
    speed_ = speed.IsNull() ? 86400 : static_cast<long>(speed.AsInteger());
    LoadSet();
}

// Ke, title and list of the screen's set.
void CCalibrationRunDlg::LoadSet() {
    const std::string id = std::to_string(calId_);
    ke = KeText(FirstValue(db_, "SELECT ke FROM calh WHERE calid = " + id).AsDouble());
    title = FirstText(db_, "SELECT title FROM calh WHERE calid = " + id);
    LoadPoints(0);
}

void CCalibrationRunDlg::LoadPoints(int selectIndex) {
    points_ = ReadCalibrationPoints(db_, calId_, energy);
    rows.clear();
    for (const auto& point : points_) {
        rows.push_back(point.RowText());
    }
    selected = points_.empty() ? -1 : std::min<int>(selectIndex, static_cast<int>(rows.size()) - 1);
}

void CCalibrationRunDlg::OnEnergy(const std::string& kind) {
    energy = kind;
    LoadPoints(0);
}

void CCalibrationRunDlg::OnRowSelected(int row) {
    if (row >= 0 && row < static_cast<int>(rows.size())) {
        selected = row;
    }
}

void CCalibrationRunDlg::OnTitleDropDown() {
    titles = ColumnTexts(db_, "SELECT title FROM calh");
}

void CCalibrationRunDlg::OnTitleSelected(const std::string& chosen) {
    const auto id =
        FirstValue(db_, "SELECT calid FROM calh WHERE title = \"" + SqlText(chosen) + "\"");
    if (id.IsNull()) {
        return;
    }
    calId_ = static_cast<int>(id.AsInteger());
    Profile().WriteProfileInt(keys::kSettings, keys::kCalID, calId_);
    // The set's own Ke and rows: Store never writes one set's factors into another.
    LoadSet();
}

void CCalibrationRunDlg::OnKeFocusLost() {
    const auto number = SqlNumber(ke);
    if (!number) {
        Tell("Error Updating\nRef. Ke is not a number.");
        return;
    }
    if (db_.Execute("UPDATE calh SET ke = " + *number +
                    " WHERE calid = " + std::to_string(calId_)) != 0) {
        Tell("Error Updating");
    }
}

void CCalibrationRunDlg::OnStore() {
    Store(false);
}

// Writes each measured factor back to its row, found by the row's own numbers.
// After the automatic finish of a "WH" list at level 3 the "VAR" list follows.
bool CCalibrationRunDlg::Store(bool automatic) {
    report_ = "The Following may contain Errors\n\n";
    const std::string id = std::to_string(calId_);
    bool stored = false;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        auto& point = points_[i];
        if (!point.measured) {
            continue;
        }
        if (point.temp == 0) {
            report_ += Trim(point.RowText()) + "\n";  // no factor undoes a temp of 0
            continue;
        }
        const std::string factor = FormatNumber("%f", *point.measured / point.temp);
        const int result = db_.Execute(
            "UPDATE cald SET percentcorrect = " + factor + " WHERE calid = " + id +
            " AND energy = \"" + SqlText(point.energy) + "\" AND phase = \"" +
            SqlText(point.phase) + "\" AND phaseangle = " + ShortestNumberText(point.angle) +
            " AND voltage = " + ShortestNumberText(point.voltage) +
            " AND current = " + ShortestNumberText(point.current));
        if (result != 0) {
            Tell("Error Updating");
        }
        if (result != 0 || db_.ChangedRows() == 0) {
            report_ += Trim(point.RowText()) + "\n";  // failed, or the row is gone
            continue;
        }
        point.percentcorrect = std::strtod(factor.c_str(), nullptr);
        point.measured.reset();
        rows[i] = point.RowText();
        stored = true;
    }
    if (stored) {
        StampCalibration(db_, calId_);
    }
    if (automatic && accessLevel_ == 3) {
        if (energy == "WH") {
            energy = "VAR";
            LoadPoints(0);
            if (!points_.empty()) {
                Pause(queryTimeMs_);
                StartPoint();
                return state_ != PointState::Idle;
            }
        }
        return false;
    }
    Tell(report_);
    Tell("Calibration Stored");
    return false;
}

void CCalibrationRunDlg::OnCreate() {
    CCalibrationSetDlg dialog(ui_);
    ui_.RunDialog(dialog);
    // The set may have been deleted or changed meanwhile.
    if (FirstValue(db_, "SELECT calid FROM calh WHERE calid = " + std::to_string(calId_))
            .IsNull()) {
        calId_ = Profile().GetProfileInt(keys::kSettings, keys::kCalID, 0);
    }
    LoadSet();
}

void CCalibrationRunDlg::OnRefCorr() {
    CRefCorrectionDlg dialog(ui_, calId_);
    ui_.RunDialog(dialog);
    LoadPoints(selected < 0 ? 0 : selected);
}

void CCalibrationRunDlg::OnImport() {
    if (ImportCalibration(ui_, calId_, title)) {
        LoadPoints(0);
    }
}

void CCalibrationRunDlg::OnExport() {
    ExportCalibration(ui_, calId_, title);
}

void CCalibrationRunDlg::OnOK() {
    closing_ = true;
    db_.Close();
    if (link_ != nullptr) {
        CloseTestSetPort(*link_);
    }
}

void CCalibrationRunDlg::Send(const std::string& command) {
    if (link_ != nullptr) {
        link_->Send(UpperCase(command));  // the library writes some digits in lower case
    }
}

void CCalibrationRunDlg::Pause(int ms) {
    if (timers_ != nullptr) {
        timers_->Pause(ms);
    }
}

void CCalibrationRunDlg::Tell(const std::string& text) {
    if (refreshView) {
        refreshView();
    }
    ui_.Show(text);
}

}  // namespace tarvex
