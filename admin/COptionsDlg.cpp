/*
 * Loads and stores the station's test options. OnInitDialog fills the controls from the Options
 * row. On a multiunit station it then replaces port, slewing and warm-up with the values stored
 * for the calibration set, plan and form named in the profile. OnOK first checks every number
 * field, building SQL text for each, then writes Options in one UPDATE, the multiunit rows through
 * StoreMultiunit, and the shop name and address to the profile. The connection stays open from
 * OnInitDialog until OnOK closes it.
 */
#include "admin/COptionsDlg.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// fiftyHz is read as true for any stored speed other than 86400 and is written back as one of
// these two values: 60 × 1440 or 50 × 1440.
constexpr long kSixtyHz = 86400;  // the mains frequency times 1440
constexpr long kFiftyHz = 72000;

std::string PortText(long port) {
    char text[16];
    // At least two digits: 5 gives "05" and 12 gives "12", matching the entries of ports.
    std::snprintf(text, sizeof text, port < 10 ? "0%ld" : "%ld", port);
    return text;
}

struct Selection {
    int formId;
    int planId;
    int calId;
};

// Each id defaults to 0 when the profile lacks it.
Selection CurrentSelection() {
    const Profile profile;
    return {profile.GetProfileInt(keys::kSettings, keys::kFormID, 0),
            profile.GetProfileInt(keys::kSettings, keys::kMeterPlanID, 0),
            profile.GetProfileInt(keys::kSettings, keys::kCalID, 0)};
}

}  // namespace

void COptionsDlg::OnInitDialog() {
    const Profile profile;
    shopName = profile.GetProfileString(keys::kReport, keys::kShopName);
    shopAddress = profile.GetProfileString(keys::kReport, keys::kShopAddress);
    ports.clear();
    // The port list is filled before connecting, so it is offered even when the database is not
    // reached.
    for (int port = 1; port <= 20; ++port) {
        ports.push_back(PortText(port));
    }
    if (!ConnectToStation(db_)) {
        return;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT analysisDataLog, storeAsLeft, storeAsFound, automaticSaveOption, "
                      "meterWarmup, slewValue, ignoreSocketChanges, autoStart, selectCustom, "
                      "runAllSub, enableSlewing, simpleNotification, comport, querytime, speed, "
                      "min, max, first, second, BarCodeSwap, dorvancode FROM Options") != 0 ||
        rs.IsEOF()) {
        return;
    }
    // Both lambdas capture rs by reference, so once a later query reuses rs they read that query's
    // columns: text(1) then reads calh's slewValue.
    const auto flag = [&](int i) { return rs.GetFieldValue(i).AsInteger() != 0; };
    const auto text = [&](int i) { return Trim(FieldText(rs.GetFieldValue(i))); };
    analysisDataLog = flag(0);
    storeAsLeft = flag(1);
    storeAsFound = flag(2);
    // Column indices follow the SELECT's column order; a column added to it must be read at its
    // new index.
    automaticSave = static_cast<int>(rs.GetFieldValue(3).AsInteger());
    meterWarmup = text(4);
    slewValue = text(5);
    ignoreSocketChanges = flag(6);
    autoStart = flag(7);
    selectCustom = flag(8);
    runAllSub = flag(9);
    enableSlewing = flag(10);
    simpleNotification = flag(11);
    // A stored 3 shows as "03", the form the ports list uses.
    comPort = PortText(rs.GetFieldValue(12).AsInteger());
    queryTime = text(13);
    fiftyHz = rs.GetFieldValue(14).AsInteger() != kSixtyHz;
    minimum = text(15);
    maximum = text(16);
    meterIdDigits = text(17);
    secondaryIdDigits = text(18);
    barcodeSwap = flag(19);
    dorvanCode = FieldText(rs.GetFieldValue(20));

    // Tests the dorvanCode read just above, that is, the stored code.
    if (IsMultiunit()) {
        const auto selection = CurrentSelection();
        if (db_.OpenQuery(rs, "SELECT comport, slewValue, enableSlewing FROM calh WHERE calid = " +
                                  std::to_string(selection.calId)) == 0 &&
            !rs.IsEOF()) {
            comPort = PortText(rs.GetFieldValue(0).AsInteger());
            slewValue = text(1);
            enableSlewing = flag(2);
        }
        if (db_.OpenQuery(rs, "SELECT warmup FROM multiunit WHERE MeterPlanID = " +
                                  std::to_string(selection.planId) +
                                  " AND calid = " + std::to_string(selection.calId) +
                                  " AND formid = " + std::to_string(selection.formId)) == 0 &&
            !rs.IsEOF()) {
            meterWarmup = text(0);
        }
    }
}

bool COptionsDlg::OnOK() {
    // Each number field takes what its column holds; anything else is refused
    // naming the field, and nothing is stored.
    constexpr long long kLong[2] = {-2147483648LL, 2147483647LL};
    // Bounds of a 32-bit and a 16-bit signed column.
    constexpr long long kShort[2] = {-32768, 32767};
    struct NumberField {
        const char* label;
        const std::string& typed;
        const long long* bounds;  // whole numbers; null for any number
        std::optional<std::string> sql;
    };
    // The order of this array fixes the indices read below: fields[0] is warm-up and fields[6] is
    // the secondary ID digits.
    NumberField fields[] = {
        {"Meter WarmUp", meterWarmup, kLong, {}},
        {"Slew Value", slewValue, nullptr, {}},
        {"Query Time", queryTime, kLong, {}},
        {"Minimum", minimum, kShort, {}},
        {"Maximum", maximum, kShort, {}},
        {"Meter ID digits", meterIdDigits, kLong, {}},
        {"Secondary ID digits", secondaryIdDigits, kLong, {}},
    };
    // Fields are checked in order and the first bad one stops the store. For example, "40000" for
    // Minimum shows "Minimum must be a whole number from -32768 to 32767. Nothing was stored." and
    // the dialog stays open.
    for (auto& field : fields) {
        field.sql = field.bounds != nullptr
                        ? SqlWholeNumber(field.typed, field.bounds[0], field.bounds[1])
                        : SqlNumber(field.typed);
        if (!field.sql) {
            char text[200];
            if (field.bounds != nullptr) {
                std::snprintf(text, sizeof text,
                              "%s must be a whole number from %lld to %lld. Nothing was stored.",
                              field.label, field.bounds[0], field.bounds[1]);
            } else {
                std::snprintf(text, sizeof text, "%s must be a number. Nothing was stored.",
                              field.label);
            }
            ui_.Show(text);
            return false;
        }
    }
    const auto& warmup = fields[0].sql;
    const auto& slew = fields[1].sql;
    const auto& query = fields[2].sql;
    const auto& low = fields[3].sql;
    const auto& high = fields[4].sql;
    const auto& first = fields[5].sql;
    const auto& second = fields[6].sql;
    // The port text is read back as a number: "05" becomes 5, and text with no leading digits
    // gives 0.
    const long port = std::strtol(comPort.c_str(), nullptr, 10);
    // Flags are written as 1 or 0.
    const auto b = [](bool value) { return value ? "1" : "0"; };
    // Number fields go in as the SQL text the checks built; only the dorvan code is quoted as a
    // string.
    const std::string sql =
        std::string("UPDATE Options SET analysisDataLog = ") + b(analysisDataLog) +
        ", storeAsLeft = " + b(storeAsLeft) + ", storeAsFound = " + b(storeAsFound) +
        ", automaticSaveOption = " + std::to_string(automaticSave) + ", meterWarmup = " + *warmup +
        ", slewValue = " + *slew + ", querytime = " + *query +
        ", ignoreSocketChanges = " + b(ignoreSocketChanges) + ", autoStart = " + b(autoStart) +
        ", selectCustom = " + b(selectCustom) + ", runAllSub = " + b(runAllSub) +
        ", enableSlewing = " + b(enableSlewing) +
        ", simpleNotification = " + b(simpleNotification) + ", comPort = " + std::to_string(port) +
        ", Speed = " + std::to_string(fiftyHz ? kFiftyHz : kSixtyHz) + ", min = " + *low +
        ", max = " + *high + ", first = " + *first + ", second = " + *second +
        ", BarCodeSwap = " + b(barcodeSwap) + ", dorvancode = \"" + SqlText(dorvanCode) +
        "\" WHERE key = 1";
    if (db_.Execute(sql) != 0) {
        // The store failed for a reason the operator cannot mend here (no
        // connection, a lock, the semaphore): told, and the dialog closes.
        ui_.Show("Error Updating Options");
        db_.Close();
        return true;
    }
    // Uses the dorvan code as it is now, so typing "multiunit" in this dialog stores the multiunit
    // rows at once.
    if (IsMultiunit()) {
        StoreMultiunit(*warmup, *slew);
    }
    // Each profile key is written only when its value changed.
    Profile profile;
    if (profile.GetProfileString(keys::kReport, keys::kShopName) != shopName) {
        profile.WriteProfileString(keys::kReport, keys::kShopName, shopName);
    }
    if (profile.GetProfileString(keys::kReport, keys::kShopAddress) != shopAddress) {
        profile.WriteProfileString(keys::kReport, keys::kShopAddress, shopAddress);
    }
    db_.Close();
    return true;
}

// Takes the warm-up and slew already checked by OnOK, as SQL text. It updates the calh row of the
// current calibration set, then updates the multiunit row for plan, set and form, inserting it
// with dwell 0 when none exists. Failures are reported but do not stop the next step.
void COptionsDlg::StoreMultiunit(const std::string& warmup, const std::string& slew) {
    const auto selection = CurrentSelection();
    const auto port = std::strtol(comPort.c_str(), nullptr, 10);
    if (db_.Execute("UPDATE calh SET comPort = " + std::to_string(port) +
                    ", enableSlewing = " + (enableSlewing ? "1" : "0") + ", slewValue = " + slew +
                    " WHERE calid = " + std::to_string(selection.calId)) != 0) {
        ui_.Show("Error Updating calh");
    }
    const std::string where = "MeterPlanID = " + std::to_string(selection.planId) +
                              " AND calid = " + std::to_string(selection.calId) +
                              " AND formid = " + std::to_string(selection.formId);
    CDbRecordset rs;
    // A failed query is treated as no row, so an insert is tried.
    if (db_.OpenQuery(rs, "SELECT * FROM multiunit WHERE " + where) != 0 || rs.IsEOF()) {
        if (db_.Execute(
                "INSERT INTO multiunit (MeterPlanID, calid, formid, dwell, warmup) VALUES (" +
                std::to_string(selection.planId) + ", " + std::to_string(selection.calId) + ", " +
                std::to_string(selection.formId) + ", 0, " + warmup + ")") != 0) {
            ui_.Show("Error Inserting multiunit");
        }
        return;
    }
    if (db_.Execute("UPDATE multiunit SET warmup = " + warmup +
                    " WHERE formid = " + std::to_string(selection.formId) +
                    " AND MeterPlanID = " + std::to_string(selection.planId) +
                    " AND calID = " + std::to_string(selection.calId)) != 0) {
        ui_.Show("Error Updating multiunit");
    }
}

}  // namespace tarvex
