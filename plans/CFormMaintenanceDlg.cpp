/*
 * Keeps one row of the form table in step with the dialog's fields, together with the default plan
 * (MeterPlanID 0) and the per-form lists of amps, K(h) and volts. A name that is typed and left,
 * or picked from the list, goes through LoadOrCreate: Load fills every field from the row of that
 * name, and Create inserts a new form and its default plan rows when there is no such row. Both
 * end in RememberForm, which sets formId_ and loadedName_ and points the profile's selection at
 * the form's default plan. OnAdd, OnRemove, OnStore and OnDelete all act on formId_, which is -1
 * until a form is shown and again after Clear. OnStore also records storedName_, and OnExit uses
 * it to decide whether to warn.
 */
#include "plans/CFormMaintenanceDlg.h"

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/NumberText.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Builds a quoted SQL text literal from the escaped text; every text value this dialog puts into
// SQL goes through it.
std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

// Where one of the three lists is kept. kLists is indexed by the List value, so its order (Amps,
// Mtrh, Volts) must match the order of the values and lists arrays.
struct ListTable {
    const char* table;
    const char* column;
    const char* field;  // as a message names it
};
constexpr ListTable kLists[3] = {
    {"formamps", "amps", "Amps"}, {"formmtrh", "mtrh", "K(h)"}, {"formvolts", "volts", "Volts"}};

// Load reads the result by position: 0 is formid, 1 to 8 are texts, 9 to 11 are amps, mtrh and
// volts, then the flag columns from 12 and then the default columns. Any new column must keep both
// loops in the same order as the flags and defaults arrays.
std::string ColumnList() {
    std::string columns =
        "formid, name, description, formnumber, c, kh, phases, stators, wires, amps, mtrh, volts";
    for (const char* flag : kFormFlagColumns) {
        columns += std::string(", ") + flag;
    }
    for (const char* value : kFormDefaultColumns) {
        columns += std::string(", ") + value;
    }
    return columns;
}

}  // namespace

void CFormMaintenanceDlg::OnInitDialog() {
    ConnectToStation(db_);  // a failure is told by the connection itself
}

// The old entries are dropped first, so a failed query leaves the list empty rather than stale.
void CFormMaintenanceDlg::OnNameDropDown() {
    names.clear();
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT name FROM form") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            names.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
}

// The picked text becomes the name before the lookup, so Load searches for exactly what was
// chosen.
void CFormMaintenanceDlg::OnNameChosen(const std::string& chosen) {
    name = chosen;
    LoadOrCreate();
}

void CFormMaintenanceDlg::OnNameFocusLost() {
    LoadOrCreate();
}

// loadedName_ lets OnStore tell when the name has been edited since this form was shown. The
// profile is always pointed at plan 0, which Create inserts with the form.
void CFormMaintenanceDlg::RememberForm(int formId) {
    formId_ = formId;
    loadedName_ = name;
    // The pair always names a plan that exists: the form's default plan.
    profile_.WriteProfileInts(keys::kSettings, {{keys::kFormID, formId}, {keys::kMeterPlanID, 0}});
}

// The name is cut to kNameLimit (35) characters before anything else, so lookups and inserts use
// the cut name. A blank or whitespace-only name does nothing and leaves the shown form as it was.
void CFormMaintenanceDlg::LoadOrCreate() {
    if (name.size() > kNameLimit) {
        name.resize(kNameLimit);
    }
    if (Trim(name).empty()) {
        return;
    }
    // Create runs both when no row has the name and when the query itself fails.
    if (!Load()) {
        Create();
    }
}

// Returns false on a failed query or when no row matches. On success it overwrites every field,
// including name, with the stored values.
bool CFormMaintenanceDlg::Load() {
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT " + ColumnList() + " FROM form WHERE name = " + Q(name)) != 0 ||
        rs.IsEOF()) {
        return false;
    }
    const auto text = [&](int i) { return FieldText(rs.GetFieldValue(i)); };
    // Amps and volts (positions 9 and 11) are shown as the shortest number text, and NULL as an
    // empty box. mtrh (position 10) stays the stored text.
    const auto number = [&](int i) {
        const auto v = rs.GetFieldValue(i);
        return v.IsNull() ? std::string() : ShortestNumberText(v.AsDouble());
    };
    name = text(1);
    description = text(2);
    formNumber = text(3);
    c = text(4);
    kh = text(5);
    phases = text(6);
    stators = text(7);
    wires = text(8);
    values = {number(9), text(10), number(11)};
    // Flags start right after the twelve fixed columns, and any nonzero stored value counts as
    // set.
    int i = 12;
    for (auto& flag : flags) {
        flag = rs.GetFieldValue(i++).AsInteger() != 0;
    }
    for (auto& value : defaults) {
        value = text(i++);
    }
    // The lists are emptied so that entries of the form shown before do not remain; the next
    // drop-down refills them for the new formId_.
    RememberForm(static_cast<int>(rs.GetFieldValue(0).AsInteger()));
    for (auto& list : lists) {
        list.clear();
    }
    return true;
}

// A new form is refused when a plan already has the name. Otherwise the form row is inserted and
// its formid is read back by name. Then the default plan's rows are written: testdisk with one
// flag per revolution, testdemand and testkyz with zeros, and a MeterPlan row in group 1 that has
// the form's name as its plan name.
void CFormMaintenanceDlg::Create() {
    CDbRecordset rs;
    // The main screen selects plans by name: a form may not take a plan's name.
    if (db_.OpenQuery(rs, "SELECT * FROM MeterPlan WHERE PlanName = " + Q(name)) == 0 &&
        !rs.IsEOF()) {
        ui_.Show("A Meter Plan of this name Already Exists");
        return;
    }
    if (db_.Execute("INSERT INTO form (name) VALUES (" + Q(name) + ")") != 0 ||
        db_.OpenQuery(rs, "SELECT formid FROM form WHERE name = " + Q(name)) != 0 || rs.IsEOF()) {
        ui_.Show("Error Inserting");
        return;
    }
    const std::string id = std::to_string(rs.GetFieldValue(0).AsInteger());
    const std::string statements[] = {
        "INSERT INTO testdisk (testid,MeterPlanID, flagsperrev) VALUES (" + id + ",0, 1)",
        "INSERT INTO testdemand (testid, MeterPlanID, demand, demandunits) VALUES (" + id +
            ", 0, 0, \"0\")",
        "INSERT INTO testkyz (testid, MeterPlanID, pulseconstant, pulseconstantvalue, "
        "pulseSource) VALUES (" +
            id + ", 0, 0, \"0\",0)",
        "INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName)  VALUES (" + id + ", 0,1," +
            Q(name) + ")",
    };
    // Each statement runs even when an earlier one failed, and each failure shows its own message.
    // The form is remembered in any case, because its row exists.
    for (const auto& sql : statements) {
        if (db_.Execute(sql) != 0) {
            ui_.Show("Error Inserting");
        }
    }
    // The new form keeps what was typed for it, name last or not: Store writes it.
    RememberForm(std::stoi(id));
    for (auto& list : lists) {
        list.clear();
    }
}

// Fills one list from its table for the shown form. Each value is read as a number and shown as
// its shortest text.
void CFormMaintenanceDlg::OnListDropDown(List list) {
    auto& entries = lists[static_cast<size_t>(list)];
    entries.clear();
    const auto& t = kLists[static_cast<size_t>(list)];
    CDbRecordset rs;
    if (db_.OpenQuery(rs, std::string("SELECT ") + t.column + " FROM " + t.table +
                              " WHERE formid = " + std::to_string(formId_)) == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            entries.push_back(ShortestNumberText(rs.GetFieldValue(0).AsDouble()));
        }
    }
}

// The number typed into a list's box: nothing for an empty box, and nothing,
// with the statement's failure and the field line, for a text that is no number.
std::optional<std::string> CFormMaintenanceDlg::ListNumber(List list, const char* failure) {
    // Only leading spaces are removed before the number check. Both an empty box and a bad number
    // give nullopt, and only the bad number shows a message.
    const auto typed = TrimLeft(Value(list));
    if (typed.empty()) {
        return std::nullopt;
    }
    auto number = SqlNumber(typed);
    if (!number) {
        ui_.Show(std::string(failure) + "\n" + kLists[static_cast<size_t>(list)].field +
                 " is not a number.");
    }
    return number;
}

// Needs a nonblank name and a shown form, so a value is always inserted under an existing formid.
// A box that is empty or holds no number inserts nothing.
void CFormMaintenanceDlg::OnAdd(List list) {
    // A value belongs to a form that exists.
    if (Trim(name).empty() || formId_ < 0) {
        ui_.Show("Need to Specify a Valid Form Name.");
        return;
    }
    const auto number = ListNumber(list, "Error Inserting");
    if (!number) {
        return;
    }
    const auto& t = kLists[static_cast<size_t>(list)];
    if (db_.Execute(std::string("INSERT INTO ") + t.table + " (formid, " + t.column + ") VALUES (" +
                    std::to_string(formId_) + ", " + *number + ")") != 0) {
        ui_.Show("Error Inserting");
    }
}

// Deletes the rows whose value equals the typed number for the shown form. The box is emptied
// whether or not the delete succeeded.
void CFormMaintenanceDlg::OnRemove(List list) {
    const auto number = ListNumber(list, "Error Deleting");
    if (!number) {
        return;
    }
    const auto& t = kLists[static_cast<size_t>(list)];
    if (db_.Execute(std::string("DELETE * FROM ") + t.table + " WHERE formid = " +
                    std::to_string(formId_) + " AND " + t.column + " = " + *number) != 0) {
        ui_.Show("Error Deleting");
    }
    Value(list).clear();
}

// Stores the form row and its default plan row. Only the first empty required field is reported,
// in the order of the table below: Wires first and Form Number last.
void CFormMaintenanceDlg::OnStore() {
    // A name typed and never left is loaded (or created) first.
    if (!Trim(name).empty() && (formId_ < 0 || name != loadedName_)) {
        LoadOrCreate();
    }
    const std::pair<const std::string*, const char*> required[] = {
        {&wires, "Need to Specify Wires."},
        {&stators, "Need to Specify Stators."},
        {&phases, "Need to Specify Phases."},
        {&kh, "Need to Specify KH."},
        {&description, "Need to Specify Description."},
        {&c, "Need to Specify 'C'."},
        {&values[2], "Need to Specify Volts."},
        {&name, "Need to Specify Name."},
        {&values[1], "Need to Specify MTRH."},
        {&values[0], "Need to Specify Amps."},
        {&formNumber, "Need to Specify Form Number."},
    };
    for (const auto& [field, message] : required) {
        if (Trim(*field).empty()) {
            ui_.Show(message);
            return;
        }
    }
    if (formId_ < 0) {
        return;  // the form could not be made; its message has been shown
    }
    // Amps and volts go into SQL as numbers and mtrh as quoted text. For example, amps "abc" with
    // volts "120" shows "Error Updating\nAmps is not a number."; when both are bad, Amps is the
    // one named.
    const auto amps = SqlNumber(values[0]);
    const auto volts = SqlNumber(values[2]);
    if (!amps || !volts) {
        ui_.Show(std::string("Error Updating\n") + (amps ? "Volts" : "Amps") + " is not a number.");
        return;
    }
    const std::string id = std::to_string(formId_);
    // Both updates run even if the first fails. A failure of either one shows "Error Updating" and
    // skips the stored message and the reload.
    const bool planStored =
        db_.Execute("UPDATE MeterPlan SET amps = " + *amps + ", mtrh = " + Q(values[1]) +
                    ", volts = " + *volts + " WHERE formid = " + id + " AND MeterPlanID = 0") == 0;
    const auto flag = [&](size_t i) { return std::string(flags[i] ? "1" : "0"); };
    std::string sql = "UPDATE form SET description = " + Q(description) + ", c = " + Q(c) +
                      ", kh = " + Q(kh) + ", phases = " + Q(phases) + ", stators = " + Q(stators) +
                      ", wires = " + Q(wires);
    // Flags are written as 1 or 0 and default values as quoted texts, in the column arrays' order,
    // which is the order the flags and defaults arrays use.
    for (size_t i = 0; i < kFormFlagColumns.size(); ++i) {
        sql += std::string(", ") + kFormFlagColumns[i] + " = " + flag(i);
    }
    for (size_t i = 0; i < kFormDefaultColumns.size(); ++i) {
        sql += std::string(", ") + kFormDefaultColumns[i] + " = " + Q(defaults[i]);
    }
    sql += ", amps = " + *amps + ", mtrh = " + Q(values[1]) + ", volts = " + *volts +
           ", formnumber = " + Q(formNumber) + " WHERE formid = " + id;
    const bool formStored = db_.Execute(sql) == 0;
    if (!planStored || !formStored) {
        ui_.Show("Error Updating");
        return;
    }
    // storedName_ clears the exit warning for this name. Load then shows the values as stored and
    // calls RememberForm again.
    ui_.Show(name + " has been Stored.");
    storedName_ = name;
    Load();
}

// Nothing happens without a shown form and a name, or when the user answers no.
void CFormMaintenanceDlg::OnDelete() {
    if (formId_ < 0 || Trim(name).empty()) {
        return;
    }
    if (!ui_.AskYesNo("Are you sure you want to delete Form " + name)) {
        return;
    }
    const std::string id = std::to_string(formId_);
    // When the profile selects this form, the selection moves to the lowest (formid, MeterPlanID)
    // of any other form. When no other plan exists, the selection is left unchanged.
    if (profile_.GetProfileInt(keys::kSettings, keys::kFormID, -1) == formId_) {
        // The current selection moves to another form's plan, never this one's.
        CDbRecordset rs;
        if (db_.OpenQuery(rs, "SELECT formid, MeterPlanID FROM MeterPlan WHERE formid <> " + id +
                                  " ORDER BY formid, MeterPlanID") == 0 &&
            !rs.IsEOF()) {
            profile_.WriteProfileInt(keys::kSettings, keys::kFormID,
                                     static_cast<int>(rs.GetFieldValue(0).AsInteger()));
            profile_.WriteProfileInt(keys::kSettings, keys::kMeterPlanID,
                                     static_cast<int>(rs.GetFieldValue(1).AsInteger()));
        }
    }
    // The form and every table keyed by its formid (as testid in the test tables) are deleted.
    // Each statement is tried even when an earlier one fails, and each failure shows its own
    // message.
    const std::pair<std::string, const char*> deletes[] = {
        {"DELETE * FROM form WHERE formid = " + id, "Error Deleting FORM"},
        {"DELETE * FROM formamps WHERE formid = " + id, "Error Deleting formamps"},
        {"DELETE * FROM formmtrh WHERE formid = " + id, "Error Deleting formmtrh"},
        {"DELETE * FROM formvolts WHERE formid = " + id, "Error Deleting From formvolts"},
        {"DELETE * FROM testd WHERE testid = " + id, "Error Deleting From Testd"},
        {"DELETE * FROM MeterPlan WHERE formid = " + id, "Error Deleting From MeterPlan"},
        {"DELETE * FROM testkyz WHERE testid = " + id, "Error Deleting From testkyz"},
        {"DELETE * FROM testdisk WHERE testid = " + id, "Error Deleting From testdisk"},
        {"DELETE * FROM testdemand WHERE testid = " + id, "Error Deleting From testdemand"},
    };
    for (const auto& [sql, failure] : deletes) {
        if (db_.Execute(sql) != 0) {
            ui_.Show(failure);
        }
    }
    Clear();
}

// Empties every field. formId_ becomes -1 so that OnAdd refuses, and loadedName_ is cleared so
// that the next Store loads or creates first. storedName_ is kept.
void CFormMaintenanceDlg::Clear() {
    name.clear();
    description.clear();
    formNumber.clear();
    c.clear();
    kh.clear();
    phases.clear();
    stators.clear();
    wires.clear();
    flags.fill(false);
    for (auto& value : defaults) {
        value.clear();
    }
    for (auto& value : values) {
        value.clear();
    }
    for (auto& list : lists) {
        list.clear();
    }
    formId_ = -1;  // a deleted form takes no more values
    loadedName_.clear();
}

// Asks only when a nonempty name differs from the name last stored successfully. A name that was
// never stored always asks.
bool CFormMaintenanceDlg::OnExit() {
    if (!name.empty() && name != storedName_) {
        return ui_.AskYesNo("Are you sure you want to Exit without Storing " + name + "?");
    }
    return true;
}

}  // namespace tarvex
