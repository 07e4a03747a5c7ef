/*
 * Edits calibration sets: the set rows in calh, each set's per-energy lists of phase angles,
 * voltages and currents in calphase, calvolt and calamp, and the grid of correction rows in cald.
 * The three value lists share one code path chosen by List, where Info, Typed and Entries map a
 * list to its table, its typed text and its dropdown entries. calId_ is the current set: it is
 * read from the profile in OnInitDialog and changed by selecting, adding or deleting a title.
 * RequireSet guards the steps that add values or build a grid, and OnCreate rebuilds the grid for
 * the chosen energy inside one transaction.
 */
#include "calibration/CCalibrationSetDlg.h"
#include "calibration/CalibrationStamp.h"

#include <algorithm>

#include "db/DbTransaction.h"
#include "db/FirstValue.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/NumberText.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {

// Per-list texts and table names; Info indexes kLists by List's integer value, so the rows must
// stay in that enum's order (angle, voltage, current, as Typed and Entries also map them).
struct CCalibrationSetDlg::ListInfo {
    const char* table;  // the table and its value column share the name
    const char* field;  // as the messages name it
    // Shown when the add box is empty; deleteFailure is shown when a delete fails and also heads
    // the not-a-number message in OnRemoveValue.
    const char* empty;
    const char* deleteFailure;
};

const CCalibrationSetDlg::ListInfo& CCalibrationSetDlg::Info(List list) {
    static const ListInfo kLists[] = {
        {"calphase", "Phase Angle", "Need to Specify a Valid Calibration Phase Angle.",
         "Error Deleting"},
        {"calvolt", "Voltage", "Need to Specify a Valid Calibration Voltage.", "Error Deleting"},
        {"calamp", "Current", "Need to Specify a Valid Calibration Current.",
         "Error DELETING calamp"},
    };
    return kLists[static_cast<int>(list)];
}

std::string& CCalibrationSetDlg::Typed(List list) {
    // Any List other than Angle or Voltage maps to the current box.
    return list == List::Angle ? angle : list == List::Voltage ? voltage : current;
}

std::vector<std::string>& CCalibrationSetDlg::Entries(List list) {
    return list == List::Angle ? angles : list == List::Voltage ? voltages : currents;
}

void CCalibrationSetDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return;
    }
    // A profile without the key gives 0, which RequireSet treats as no set.
    calId_ = Profile().GetProfileInt(keys::kSettings, keys::kCalID, 0);
    const auto stored =
        FirstValue(db_, "SELECT title FROM calh WHERE calid = " + std::to_string(calId_));
    if (stored.IsNull()) {
        calId_ = 0;  // the profile names no set that exists: none is current
    }
    title = FieldText(stored);
}

void CCalibrationSetDlg::OnTitleDropDown() {
    titles = ColumnTexts(db_, "SELECT title FROM calh");
}

void CCalibrationSetDlg::OnTitleSelected(const std::string& chosen) {
    title = chosen;
    const auto id =
        FirstValue(db_, "SELECT calid FROM calh WHERE title = \"" + SqlText(chosen) + "\"");
    // A typed title with no matching row leaves calId_ on the previous set while title shows the
    // new text.
    if (!id.IsNull()) {
        calId_ = static_cast<int>(id.AsInteger());
    }
}

std::string CCalibrationSetDlg::StoredTitle() {
    return FirstText(db_, "SELECT title FROM calh WHERE calid = " + std::to_string(calId_));
}

// Values and grids belong to a set that exists.
bool CCalibrationSetDlg::RequireSet() {
    // Clearing calId_ here means later value or grid steps also stop until a set is chosen again.
    if (calId_ == 0 ||
        FirstValue(db_, "SELECT calid FROM calh WHERE calid = " + std::to_string(calId_))
            .IsNull()) {
        calId_ = 0;
        ui_.Show("Need to Specify a Valid Calibration Name.");
        return false;
    }
    return true;
}

void CCalibrationSetDlg::OnAddSet() {
    const std::string name = TrimLeft(title);
    // The name joins the dropdown before the database is touched; the check is exact, so a name
    // differing only in case is listed again.
    if (!name.empty() && std::find(titles.begin(), titles.end(), name) == titles.end()) {
        titles.push_back(name);
    }
    if (name.empty()) {
        ui_.Show("Need to Specify a Valid Calibration Name.");
        return;
    }
    const std::string lookup = "SELECT calid FROM calh WHERE title = \"" + SqlText(name) + "\"";
    // A title that exists, in any case, is that set: no second one is made.
    auto id = FirstValue(db_, lookup);
    if (id.IsNull()) {
        // A new set starts with Ke 0.00002; the lookup is repeated to read the calid the database
        // gave it.
        if (db_.Execute("INSERT INTO calh (title, ke) VALUES (\"" + SqlText(name) +
                        "\",0.00002)") != 0) {
            ui_.Show("Error Inserting");
            return;
        }
        id = FirstValue(db_, lookup);
    }
    if (!id.IsNull()) {
        calId_ = static_cast<int>(id.AsInteger());
    }
}

void CCalibrationSetDlg::OnDeleteSet() {
    const std::string typed = Trim(title);
    // Default is protected both by the typed name and by the stored title of the current set, so
    // retyping a different name over Default does not get past this check.
    if (SameText(typed, "Default") || (calId_ != 0 && SameText(StoredTitle(), "Default"))) {
        ui_.Show("You can not delete the Default Plan");
        return;
    }
    if (typed.empty()) {
        return;
    }
    // Only the set shown is deleted, and only when its name is the one typed.
    if (calId_ == 0 || !SameText(typed, StoredTitle())) {
        ui_.Show("Need to Specify a Valid Calibration Name.");
        return;
    }
    const std::string id = std::to_string(calId_);
    // Each table loses the set's rows and its matching box is cleared; cald has no box. A failed
    // delete is told but the remaining tables are still tried.
    const std::pair<const char*, std::string*> steps[] = {
        {"calvolt", &voltage}, {"calphase", &angle}, {"calamp", &current},
        {"calh", &title},      {"cald", nullptr},
    };
    for (const auto& [table, box] : steps) {
        if (db_.Execute(std::string("DELETE * FROM ") + table + " WHERE calid = " + id) != 0) {
            ui_.Show("Error Deleting");
        }
        if (box != nullptr) {
            box->clear();
        }
    }
    // The typed name is dropped from the dropdown in any case, matching SameText as the earlier
    // check did.
    titles.erase(std::remove_if(titles.begin(), titles.end(),
                                [&](const std::string& t) { return SameText(t, typed); }),
                 titles.end());
    Profile profile;
    // Only when the station's profile named the deleted set is it pointed at the Default set's
    // calid.
    if (profile.GetProfileInt(keys::kSettings, keys::kCalID, 0) == calId_) {
        // The stations's set is gone: it falls back to the Default set.
        const auto fallback = FirstValue(db_, "SELECT calid FROM calh WHERE title = \"Default\"");
        profile.WriteProfileInt(keys::kSettings, keys::kCalID,
                                static_cast<int>(fallback.AsInteger()));
    }
    // No set is current afterwards, so value and grid steps need a new selection first.
    calId_ = 0;
}

void CCalibrationSetDlg::OnValuesDropDown(List list) {
    auto& entries = Entries(list);
    entries.clear();
    // Info's table name is also its value column, so Values serves all three lists.
    for (const double value : Values(Info(list).table)) {
        entries.push_back(ShortestNumberText(value));
    }
}

// Returns the list's numbers for the current set and energy; a failed query gives an empty vector.
std::vector<double> CCalibrationSetDlg::Values(const char* column) {
    std::vector<double> values;
    CDbRecordset rs;
    if (db_.OpenQuery(rs, std::string("SELECT ") + column + " FROM " + column +
                              " WHERE calid = " + std::to_string(calId_) + " AND energy = \"" +
                              SqlText(energy) + "\"") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            values.push_back(rs.GetFieldValue(0).AsDouble());
        }
    }
    return values;
}

void CCalibrationSetDlg::OnAddValue(List list) {
    const auto& info = Info(list);
    const std::string typed = TrimLeft(Typed(list));
    auto& entries = Entries(list);
    // Same dropdown rule as OnAddSet: appended before validation, exact match only.
    if (!typed.empty() && std::find(entries.begin(), entries.end(), typed) == entries.end()) {
        entries.push_back(typed);
    }
    if (typed.empty()) {
        ui_.Show(info.empty);
        return;
    }
    if (!RequireSet()) {
        return;
    }
    const auto number = SqlNumber(typed);
    if (!number) {
        ui_.Show(std::string("Error Inserting\n") + info.field + " is not a number.");
        return;
    }
    // The number is inserted without looking for one already stored for this set and energy.
    if (db_.Execute(std::string("INSERT INTO ") + info.table + " (calid, energy, " + info.table +
                    ") VALUES (" + std::to_string(calId_) + ", \"" + SqlText(energy) + "\"," +
                    *number + ")") != 0) {
        ui_.Show("Error Inserting");
    }
}

void CCalibrationSetDlg::OnRemoveValue(List list) {
    const auto& info = Info(list);
    const std::string typed = TrimLeft(Typed(list));
    if (typed.empty()) {
        return;
    }
    const auto number = SqlNumber(typed);
    if (!number) {
        ui_.Show(std::string(info.deleteFailure) + "\n" + info.field + " is not a number.");
        return;
    }
    if (db_.Execute(std::string("DELETE * FROM ") + info.table +
                    " WHERE calid = " + std::to_string(calId_) + " AND " + info.table + " = " +
                    *number + " AND energy = \"" + SqlText(energy) + "\"") != 0) {
        ui_.Show(info.deleteFailure);
    }
    // The box is emptied even when the delete failed.
    Typed(list).clear();
}

void CCalibrationSetDlg::OnEnergy(const std::string& kind) {
    energy = kind;
}

bool CCalibrationSetDlg::OnCreate() {
    if (!RequireSet()) {
        return false;
    }
    const std::string id = std::to_string(calId_);
    const std::string kind = SqlText(energy);
    // Existing rows for this set and energy are counted so the operator is asked only when factors
    // would be lost.
    const auto held = FirstValue(
        db_, "SELECT COUNT(*) FROM cald WHERE calid = " + id + " AND energy = \"" + kind + "\"");
    if (held.AsInteger() > 0 &&
        !ui_.AskYesNo("This set already has " + energy +
                      " correction factors.  Replace them with neutral ones?")) {
        return false;
    }
    const auto angleValues = Values("calphase");
    const auto currentValues = Values("calamp");
    const auto voltageValues = Values("calvolt");
    // The old grid and the new one change together: other stations never see a
    // half-made grid. Failures are told once the write lock is given up.
    bool deleteFailed = false;
    bool insertFailed = false;
    int committed = -1;
    {
        DbTransaction change(db_);
        if (!change.Active()) {
            return false;
        }
        deleteFailed = db_.Execute("DELETE * FROM cald WHERE calid = " + id + " AND energy = \"" +
                                   kind + "\"") != 0;
        // One row per phase, angle, current and voltage: for example 2 angles, 3 currents and 2
        // voltages give 3 × 2 × 3 × 2 = 36 rows, each with neutral factor and temp. An empty list
        // gives no rows at all after the delete.
        for (const char* phase : {"CALA", "CALB", "CALC"}) {
            for (const double a : angleValues) {
                for (const double i : currentValues) {
                    for (const double v : voltageValues) {
                        insertFailed |=
                            db_.Execute(
                                "INSERT INTO cald (calid, energy, phase, phaseangle, "
                                "voltage, current, percentcorrect, temp) VALUES (" +
                                id + ", \"" + kind + "\", \"" + phase + "\", " +
                                ShortestNumberText(a) + ", " + ShortestNumberText(v) + ", " +
                                ShortestNumberText(i) + ", 1.0000, 1.000000)") != 0;
                    }
                }
            }
        }
        // A failed stamp is reported as an insert failure.
        insertFailed |= !StampCalibration(db_, std::stoi(id));
        committed = change.Commit();
    }
    if (deleteFailed) {
        ui_.Show("Error Deleting cald");
    }
    if (insertFailed) {
        ui_.Show("Error Inserting");
    }
    // True only when Commit returned 0; a failed delete or insert still returns true if the commit
    // itself succeeded.
    return committed == 0;
}

}  // namespace tarvex
