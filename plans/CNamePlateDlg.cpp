/*
 * Loads the current plan's nameplate fields from the form and MeterPlan tables, using the form,
 * plan and calibration ids from the profile. It fills each drop-down list when the list is opened
 * and writes the fields back on OK. OnInitDialog must run first: it sets the ids, connects and
 * sets planFound_, and OnOK needs all three. On a station that Options marks as multiunit, the
 * dwell time is read from and written to the multiunit row for the plan, calibration and form.
 * That row overrides the plan's own dwell.
 */
#include "plans/CNamePlateDlg.h"

#include <cstdlib>

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/NumberText.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Trims the text, escapes it with SqlText and wraps it in double quotes as an SQL string literal,
// so every nameplate text stored through it is stored trimmed.
std::string Q(const std::string& text) {
    return "\"" + SqlText(Trim(text)) + "\"";
}

// A loaded number: "%10.5f" above a millionth, else "%f".
std::string LoadedNumber(double value) {
    // For example, 120 is formatted with %10.5f, while 0, a negative value or anything at or below
    // 0.000001 uses %f.
    return FormatNumber(value > 0.000001 ? "%10.5f" : "%f", value);
}

// The pick-list queries for kManufacturer through kPkh, indexed by list - kManufacturer, so their
// order must match the List enum.
constexpr const char* kPickLists[] = {"SELECT DISTINCT(name) FROM manufacturer",
                                      "SELECT name FROM typeModel",
                                      "SELECT name FROM class",
                                      "SELECT name FROM dials",
                                      "SELECT name FROM rr",
                                      "SELECT name FROM kr",
                                      "SELECT name FROM pkh"};

}  // namespace

// True only when the query succeeds, returns a row and that row's first column reads "multiunit";
// a failed or empty query counts as not multiunit.
bool CNamePlateDlg::IsMultiunit() {
    CDbRecordset rs;
    return db_.OpenQuery(rs, "SELECT dorvancode FROM Options") == 0 && !rs.IsEOF() &&
           FieldText(rs.GetFieldValue(0)) == "multiunit";
}

void CNamePlateDlg::OnInitDialog() {
    // The ids fall back to form 1, plan 1 and calibration 0 when the profile lacks them.
    formId_ = profile_.GetProfileInt(keys::kSettings, keys::kFormID, 1);
    planId_ = profile_.GetProfileInt(keys::kSettings, keys::kMeterPlanID, 1);
    calId_ = profile_.GetProfileInt(keys::kSettings, keys::kCalID, 0);
    // Without a connection planFound_ stays false, so OnOK only reports an error.
    if (!ConnectToStation(db_)) {
        return;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT form.phases, form.stators, form.wires, MeterPlan.amps, "
                      "MeterPlan.mtrh, MeterPlan.volts, MeterPlan.manufacturer, "
                      "MeterPlan.typeModel, MeterPlan.class, MeterPlan.dials, MeterPlan.rr, "
                      "MeterPlan.kr, MeterPlan.pkh, MeterPlan.dwell, form.name FROM form, "
                      "MeterPlan WHERE form.formid = " +
                          std::to_string(formId_) +
                          " AND MeterPlan.formid = form.formid AND MeterPlan.MeterPlanID = " +
                          std::to_string(planId_)) != 0 ||
        rs.IsEOF()) {
        return;
    }
    planFound_ = true;
    const auto text = [&](int i) { return FieldText(rs.GetFieldValue(i)); };
    phases = text(0);
    stators = text(1);
    wires = text(2);
    values[kAmps] = LoadedNumber(rs.GetFieldValue(3).AsDouble());
    // Kh is kept as text: a number is shown as one, anything else as stored.
    const std::string kh = text(4);
    // Kh "7.2" parses fully and is formatted as a number; "7.2A" leaves "A" unparsed and "" parses
    // nothing, so both are kept exactly as stored.
    char* end = nullptr;
    const double khValue = std::strtod(kh.c_str(), &end);
    values[kMtrh] =
        end != kh.c_str() && Trim(end).empty() && khValue > 0.000001 ? LoadedNumber(khValue) : kh;
    values[kVolts] = LoadedNumber(rs.GetFieldValue(5).AsDouble());
    // Columns 6 to 12 go to kManufacturer through kPkh, which relies on the enum order matching
    // the SELECT order.
    for (int i = 0; i < 7; ++i) {
        values[static_cast<size_t>(kManufacturer + i)] = text(6 + i);
    }
    dwell = Trim(text(13));
    formName = text(14);
    // A matching multiunit row replaces the plan's dwell; with no row the plan's dwell stays.
    if (IsMultiunit() &&
        db_.OpenQuery(rs, "SELECT dwell FROM multiunit WHERE MeterPlanID = " +
                              std::to_string(planId_) + " AND calid = " + std::to_string(calId_) +
                              " AND formid = " + std::to_string(formId_)) == 0 &&
        !rs.IsEOF()) {
        dwell = Trim(FieldText(rs.GetFieldValue(0)));
    }
    // An unset dwell shows as "0", so OnOK's whole-number check passes without the user typing
    // one.
    if (dwell.empty()) {
        dwell = "0";
    }
}

void CNamePlateDlg::OnListDropDown(List list) {
    auto& entries = lists[static_cast<size_t>(list)];
    entries.clear();
    CDbRecordset rs;
    const std::string form = std::to_string(formId_);
    // Volts, amps and Kh lists are filtered by the current form; the other lists come from
    // kPickLists.
    const std::string sql = list == kMtrh    ? "SELECT mtrh FROM formmtrh WHERE formid = " + form
                            : list == kVolts ? "SELECT volts FROM formvolts WHERE formid = " + form
                            : list == kAmps  ? "SELECT amps FROM formamps WHERE formid = " + form
                                             : kPickLists[list - kManufacturer];
    if (db_.OpenQuery(rs, sql) != 0) {
        return;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const auto value = rs.GetFieldValue(0);
        // A value picked is stored exactly: lists show the shortest exact text.
        entries.push_back(list <= kAmps ? ShortestNumberText(value.AsDouble()) : FieldText(value));
    }
}

// Returns false only when a field holds no number; database failures are shown and the dialog
// still closes.
bool CNamePlateDlg::OnOK() {
    if (!planFound_) {
        ui_.Show("Error Updating");  // the profile names no plan: nothing to update
        return true;
    }
    // Kh is stored as quoted text, so it is not checked as a number here.
    const auto amps = SqlNumber(values[kAmps]);
    const auto volts = SqlNumber(values[kVolts]);
    // Dwell must be a whole number within the signed 32-bit range.
    const auto dwellNumber = SqlWholeNumber(dwell, -2147483648LL, 2147483647LL);
    if (!amps || !volts || !dwellNumber) {
        ui_.Show(std::string("Error Updating\n") +
                 (!amps    ? "Test Amps"
                  : !volts ? "Volts"
                           : "Dwell Time") +
                 " is not a number.");
        return false;
    }
    const std::string form = std::to_string(formId_), plan = std::to_string(planId_),
                      cal = std::to_string(calId_);
    if (db_.Execute("UPDATE MeterPlan SET amps = " + *amps + ", mtrh = " + Q(values[kMtrh]) +
                    ", volts = " + *volts + ", manufacturer = " + Q(values[kManufacturer]) +
                    ", typeModel = " + Q(values[kTypeModel]) + ", class = " + Q(values[kClass]) +
                    ", dials = " + Q(values[kDials]) + ", rr = " + Q(values[kRr]) + ", kr = " +
                    Q(values[kKr]) + ", pkh = " + Q(values[kPkh]) + ", dwell = " + *dwellNumber +
                    " WHERE formid = " + form + " AND MeterPlanID = " + plan) != 0) {
        ui_.Show("Error Updating");
        return true;
    }
    // On a multiunit station, a row with warmup 0 is inserted when none exists for plan,
    // calibration and form; otherwise the existing row's dwell is updated.
    if (IsMultiunit()) {
        CDbRecordset rs;
        if (db_.OpenQuery(rs, "SELECT * FROM multiunit WHERE MeterPlanID = " + plan +
                                  " AND calid = " + cal + " AND formid = " + form) == 0 &&
            rs.IsEOF()) {
            if (db_.Execute("INSERT INTO multiunit (MeterPlanID, calid, formid, dwell, warmup) "
                            "VALUES (" +
                            plan + ", " + cal + ", " + form + ", " + *dwellNumber + ", 0)") != 0) {
                ui_.Show("Error Inserting multiunit");
            }
        } else if (db_.Execute("UPDATE multiunit SET dwell = " + *dwellNumber + " WHERE formid = " +
                               form + " AND MeterPlanID = " + plan + " AND calID = " + cal) != 0) {
            ui_.Show("Error Updating multiunit");
        }
    }
    return true;
}

}  // namespace tarvex
