/*
 * Edits named limit sets in the SelectLimit table. It shows one set, switches the shown limits
 * between percent registration and percent error, stores the set as an update or a new row, and
 * deletes it. Show is the single loader: it fills the fields and setName, and records currentName_
 * and currentId_, which Store and Delete compare the box against. In percent error, limits are
 * shown 100 lower than stored and have 100 added back on storing. kFields follows the order of the
 * fields array and of the columns after reportResults in kSetColumns.
 */
#include "plans/CPassFailLimitsDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Quotes the text exactly as typed, without trimming.
std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

// A weight must be a whole number when stored; only a limit is shifted between units; balance is
// neither.
struct FieldInfo {
    const char* column;
    const char* label;  // as the messages name it
    bool weight;
    bool limit;
};
constexpr FieldInfo kFields[CPassFailLimitsDlg::kFieldCount] = {
    {"flUpper", "Full Load Upper Limit", false, true},
    {"flLower", "Full Load Lower Limit", false, true},
    {"flWeight", "Full Load Weight", true, false},
    {"llUpper", "Light Load Upper Limit", false, true},
    {"llLower", "Light Load Lower Limit", false, true},
    {"llWeight", "Light Load Weight", true, false},
    {"pfUpper", "Power Factor Upper Limit", false, true},
    {"pfLower", "Power Factor Lower Limit", false, true},
    {"pfWeight", "Power Factor Weight", true, false},
    {"elementUpper", "Element Upper Limit", false, true},
    {"elementLower", "Element Lower Limit", false, true},
    {"demandUpper", "Demand Upper Limit", false, true},
    {"demandLower", "Demand Lower Limit", false, true},
    {"balance", "Balance", false, false},
};

// Column 0 is the description, 1 is reportResults, 2 to 15 are the fields in kFields order and 16
// is limitid; each caller appends its own WHERE condition.
const char* const kSetColumns =
    "SELECT limitDescription, reportResults, flUpper, flLower, flWeight, llUpper, llLower, "
    "llWeight, pfUpper, pfLower, pfWeight, elementUpper, elementLower, demandUpper, demandLower, "
    "balance, limitid FROM SelectLimit WHERE ";

}  // namespace

void CPassFailLimitsDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return;
    }
    // Passing false shows the Default set in percent registration, whatever its stored
    // reportResults.
    Show("limitDescription = \"Default\"", false);
}

void CPassFailLimitsDlg::Show(const std::string& where, std::optional<bool> unitPercentError) {
    CDbRecordset rs;
    // When no set matches, the fields, name and current id all stay as they were.
    if (db_.OpenQuery(rs, kSetColumns + where) != 0 || rs.IsEOF()) {
        return;
    }
    // The limits are shown in the unit the radio shows once this ends.
    percentError = unitPercentError.value_or(FieldText(rs.GetFieldValue(1)) != "TRUE");
    for (int i = 0; i < kFieldCount; ++i) {
        const auto value = rs.GetFieldValue(2 + i);
        // For example, a Single value 100.5 shows as 0.50 in percent error and as 100.50
        // otherwise; other field types are shown as their text.
        if (value.type == FieldType::Single) {
            fields[static_cast<size_t>(i)] =
                FormatNumber("%10.2f", percentError ? value.real - 100 : value.real);
        } else {
            fields[static_cast<size_t>(i)] = FieldText(value);
        }
    }
    setName = FieldText(rs.GetFieldValue(0));
    currentName_ = setName;
    currentId_ = static_cast<int>(rs.GetFieldValue(16).AsInteger());
}

// Names come sorted; a failed query leaves the list empty.
void CPassFailLimitsDlg::OnSetDropDown() {
    sets.clear();
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT limitDescription FROM SelectLimit ORDER BY limitDescription") ==
        0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            sets.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
}

void CPassFailLimitsDlg::OnSetChosen(const std::string& name) {
    // When several sets share the name, Show takes the first row returned.
    Show("limitDescription = " + Q(name), std::nullopt);
}

void CPassFailLimitsDlg::OnPercentRegistration() {
    ShowIn(false);
}

void CPassFailLimitsDlg::OnPercentError() {
    ShowIn(true);
}

// The limits on the screen, typed or shown, in the other unit: whatever the box
// names, a click never mixes the units of one set.
void CPassFailLimitsDlg::ShowIn(bool inPercentError) {
    // Returning when the unit is unchanged keeps repeated clicks from shifting the values by 100
    // again.
    if (inPercentError == percentError) {
        return;
    }
    const double offset = inPercentError ? -100 : 100;
    for (int i = 0; i < kFieldCount; ++i) {
        auto& text = fields[static_cast<size_t>(i)];
        const auto number = SqlNumber(text);
        // Weights, balance and fields that hold no number are left as typed.
        if (!kFields[i].limit || !number) {
            continue;
        }
        // Shown as a set is shown, keeping the decimals typed beyond two.
        const auto point = number->find('.');
        const size_t decimals =
            point == std::string::npos || number->find_first_of("eE") != std::string::npos
                ? 2
                : std::max<size_t>(2, number->size() - point - 1);
        const double value = std::strtod(number->c_str(), nullptr) + offset;
        text = decimals == 2 ? FormatNumber("%10.2f", value)
                             : FormatNumber(("%." + std::to_string(decimals) + "f").c_str(), value);
    }
    percentError = inPercentError;
}

void CPassFailLimitsDlg::OnStore() {
    // A name made only of spaces counts as empty.
    if (TrimLeft(setName).empty()) {
        ui_.Show("Requires a Valid Limits Set Description.");
        return;
    }
    for (int i = 0; i < kFieldCount; ++i) {
        if (TrimLeft(fields[static_cast<size_t>(i)]).empty()) {
            ui_.Show(std::string("Requires a Valid ") + kFields[i].label + ".");
            return;
        }
    }
    CDbRecordset rs;
    // The set is updated only when the current id still carries the name in the box; a retyped
    // name inserts a new set and leaves the shown one as it is.
    const bool update =
        db_.OpenQuery(rs, "SELECT limitDescription FROM SelectLimit WHERE limitid = " +
                              std::to_string(currentId_) +
                              " AND limitDescription = " + Q(setName)) == 0 &&
        !rs.IsEOF();
    const char* failure = update ? "Error Updating" : "Error Inserting";
    // Every value is a number before anything runs: a limit that is no number
    // would otherwise be stored as 100 in percent error.
    std::array<std::string, kFieldCount> numbers;
    for (int i = 0; i < kFieldCount; ++i) {
        const auto& text = fields[static_cast<size_t>(i)];
        // Weights must be whole numbers from -32768 to 32767.
        const auto number =
            kFields[i].weight ? SqlWholeNumber(text, -32768, 32767) : SqlNumber(text);
        if (!number) {
            ui_.Show(std::string(failure) + "\n" + kFields[i].label + " is not a number.");
            return;
        }
        // For example, 0.5 typed in percent error is stored as 100.5; in registration the checked
        // text is stored as it is.
        numbers[static_cast<size_t>(i)] =
            kFields[i].limit && percentError
                ? FormatNumber("%f", std::strtod(number->c_str(), nullptr) + 100)
                : *number;
    }
    // The stored flag is 0 for percent error and 1 for percent registration.
    const std::string report = percentError ? "0" : "1";
    if (update) {
        std::string sql = "UPDATE SelectLimit SET limitDescription = " + Q(setName) +
                          ", reportResults = " + report;
        for (int i = 0; i < kFieldCount; ++i) {
            sql += std::string(", ") + kFields[i].column + " = " + numbers[static_cast<size_t>(i)];
        }
        if (db_.Execute(sql + " WHERE limitid = " + std::to_string(currentId_)) != 0) {
            ui_.Show("Error Updating");
            return;
        }
        // Reloading with nullopt shows the stored values in the unit of the stored flag.
        Show("limitid = " + std::to_string(currentId_), std::nullopt);
        return;
    }
    std::string columns = "limitDescription, reportResults", values = Q(setName) + ", " + report;
    for (int i = 0; i < kFieldCount; ++i) {
        columns += std::string(", ") + kFields[i].column;
        values += ", " + numbers[static_cast<size_t>(i)];
    }
    if (db_.Execute("INSERT INTO SelectLimit (" + columns + ") VALUES (" + values + ")") != 0) {
        ui_.Show("Error Inserting");
        return;
    }
    // The new set becomes the current one: a second Store updates it.
    if (db_.OpenQuery(rs, "SELECT MAX(limitid) FROM SelectLimit WHERE limitDescription = " +
                              Q(setName)) == 0 &&
        !rs.IsEOF()) {
        currentId_ = static_cast<int>(rs.GetFieldValue(0).AsInteger());
        currentName_ = setName;
    }
}

void CPassFailLimitsDlg::OnDelete() {
    // The fallback set stays, however the box was retyped over it.
    if (SameText(Trim(setName), "Default") || SameText(Trim(currentName_), "Default")) {
        ui_.Show("ERROR. Cannot Delete 'Default' Record.");
        return;
    }
    // An edited name or a negative id means the box does not name the set that is shown.
    if (setName != currentName_ || currentId_ < 0) {
        return;  // the box names no set shown: nothing to delete
    }
    if (!ui_.AskYesNo("Are you sure?")) {
        return;
    }
    if (db_.Execute("DELETE * FROM SelectLimit WHERE limitid = " + std::to_string(currentId_)) !=
        0) {
        ui_.Show("Error Deleting Record");
        return;
    }
    // After deleting, the Default set is shown in the unit of its stored flag.
    Show("limitDescription = \"Default\"", std::nullopt);
}

}  // namespace tarvex
