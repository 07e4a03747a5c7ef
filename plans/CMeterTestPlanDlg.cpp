/*
 * Edits the subtests (testd rows) of the plan that the profile selects by FormID and MeterPlanID,
 * along with that plan's disk, KYZ or demand settings and the form's limit set. OnInitDialog reads
 * the ids, loads the row list, shows the first subtest or the form's defaults, and reads which
 * choices and phase fields the form allows. Each choice is an index per group into both Choices
 * and kStored. OnChoice refills the count unit, the angles or the amplitudes from the form. Add,
 * OnUpdate and OnDelete pass through MayEdit and, for writes, CheckFields. Add and OnDelete
 * renumber testdd inside a transaction, so that the rows stay numbered 1 to n and row index r is
 * testdd r+1.
 */
#include "plans/CMeterTestPlanDlg.h"

#include <cstdlib>

#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/NumberText.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Builds a quoted SQL text literal from the escaped text.
std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

// What each choice is stored as.
const std::vector<const char*> kStored[CMeterTestPlanDlg::kGroupCount] = {
    {"Disk", "KYZ", "Dmnd", "Rfrnce"},
    {"WH", "VAH", "QH", "VARH"},
    {"All Element", "Left Element", "Center Element", "Right Element", "Left-Center",
     "Center-Right", "Left-Right"},
    {"A-B-C", "C-B-A", "S Phase"},
    {"FL", "PF", "LL", "CT"},
};
// The form's flags that allow each choice, in the same order.
const std::vector<const char*> kAllowedBy[CMeterTestPlanDlg::kGroupCount] = {
    {"diskOn", "KYZOn", "demandOn", "referenceOn"},
    {"WHOn", "VAHOn", "QHOn", "VARHOn"},
    {"allOn", "leftOn", "centerOn", "rightOn", "leftCenterOn", "centerRightOn", "leftRightOn"},
    {"ABCOn", "CBAOn", "singlePhaseOn"},
    {"flOn", "pfOn", "llOn", "ctOn"},
};
// kPhaseColumns, kPhaseFlags, kPhaseNames and the phases and phaseEditable arrays share one order,
// indexed by Phase. Add's INSERT column list and ShowFormDefaults' SELECT repeat it.
const char* const kPhaseColumns[CMeterTestPlanDlg::kPhaseCount] = {
    "phaseAVoltsAngle",    "phaseBVoltsAngle",    "phaseCVoltsAngle",   "phaseAAbsoluteVolts",
    "phaseBAbsoluteVolts", "phaseCAbsoluteVolts", "phaseAAmpsAngle",    "phaseBAmpsAngle",
    "phaseCAmpsAngle",     "phaseAAbsoluteAmps",  "phaseBAbsoluteAmps", "phaseCAbsoluteAmps"};
const char* const kPhaseFlags[CMeterTestPlanDlg::kPhaseCount] = {
    "phaseAVoltsAngleOn",    "phaseBVoltsAngleOn",    "phaseCVoltsAngleOn",
    "phaseAVoltsAbsoluteOn", "phaseBVoltsAbsoluteOn", "phaseCVoltsAbsoluteOn",
    "phaseAAmpsAngleOn",     "phaseBAmpsAngleOn",     "phaseCampsAngleOn",
    "phaseAAmpsAbsoluteOn",  "phaseBAmpsAbsoluteOn",  "phaseCAmpsAbsoluteOn"};
const char* const kPhaseNames[CMeterTestPlanDlg::kPhaseCount] = {
    "Phase A Volts Angle", "Phase B Volts Angle", "Phase C Volts Angle", "Phase A Volts",
    "Phase B Volts",       "Phase C Volts",       "Phase A Amps Angle",  "Phase B Amps Angle",
    "Phase C Amps Angle",  "Phase A Amps",        "Phase B Amps",        "Phase C Amps"};
// The form's default angles, by the angle fields they fill.
const std::pair<CMeterTestPlanDlg::Phase, const char*> kDefaultAngles[] = {
    {CMeterTestPlanDlg::kVaAngle, "VA"}, {CMeterTestPlanDlg::kVbAngle, "VB"},
    {CMeterTestPlanDlg::kVcAngle, "VC"}, {CMeterTestPlanDlg::kIaAngle, "IA"},
    {CMeterTestPlanDlg::kIbAngle, "IB"}, {CMeterTestPlanDlg::kIcAngle, "IC"}};

// Compares texts exactly and gives -1 when none matches. That leaves the choice unset, so
// CheckFields reports it as missing.
int IndexOf(const std::vector<const char*>& texts, const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (text == texts[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// NULL is shown as an empty box, any other value as its shortest number text.
std::string NumberShown(const FieldValue& value) {
    return value.IsNull() ? std::string() : ShortestNumberText(value.AsDouble());
}

}  // namespace

// Shown labels sit at the same indices as the stored texts. For example, test type 2 is shown as
// "Demand" and stored as "Dmnd".
const std::vector<const char*>& CMeterTestPlanDlg::Choices(Group group) {
    static const std::vector<const char*> kShown[kGroupCount] = {
        {"Disk", "KYZ", "Demand", "Reference"},
        {"WH", "VAH", "QH", "VARH"},
        {"All", "Left", "Center", "Right", "Left-Center", "Center-Right", "Left-Right"},
        {"A-B-C", "C-B-A", "Single Phase"},
        {"FL", "PF", "LL", "CT"},
    };
    return kShown[group];
}

// First column of the first row, or an empty string when the query fails or returns no row.
std::string CMeterTestPlanDlg::Text(const std::string& sql) {
    CDbRecordset rs;
    if (db_.OpenQuery(rs, sql) != 0 || rs.IsEOF()) {
        return {};
    }
    return FieldText(rs.GetFieldValue(0));
}

// Without profile entries, form 1 and plan 1 are used. planFound_ records whether that plan row
// exists, and MayEdit refuses every edit without it.
void CMeterTestPlanDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return;
    }
    formId_ = profile_.GetProfileInt(keys::kSettings, keys::kFormID, 1);
    planId_ = profile_.GetProfileInt(keys::kSettings, keys::kMeterPlanID, 1);
    planFound_ = !Text("SELECT formid FROM MeterPlan WHERE formid = " + std::to_string(formId_) +
                       " AND MeterPlanID = " + std::to_string(planId_))
                      .empty();
    LoadList();
    if (rows.empty()) {
        ShowFormDefaults();
    } else {
        OnRowSelected(0);
    }
    // Only the choices and source parameters the form allows.
    CDbRecordset rs;
    // All groups' allow flags in group order, then the twelve phase flags. The loops below read
    // the result by position in the same order.
    std::string columns;
    for (int g = 0; g < kGroupCount; ++g) {
        for (const char* flag : kAllowedBy[g]) {
            columns += std::string(columns.empty() ? "" : ", ") + flag;
        }
    }
    for (const char* flag : kPhaseFlags) {
        columns += std::string(", ") + flag;
    }
    // When the form row cannot be read, every choice is disallowed and no phase field is editable.
    const bool form = db_.OpenQuery(rs, "SELECT " + columns + " FROM form WHERE formid = " +
                                            std::to_string(formId_)) == 0 &&
                      !rs.IsEOF();
    int i = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        allowed[static_cast<size_t>(g)].clear();
        for (size_t c = 0; c < kAllowedBy[g].size(); ++c) {
            allowed[static_cast<size_t>(g)].push_back(form && rs.GetFieldValue(i).AsInteger() != 0);
            ++i;
        }
    }
    for (auto& editable : phaseEditable) {
        editable = form && rs.GetFieldValue(i++).AsInteger() != 0;
    }
    LoadPlanSettings();
    limitSets.clear();
    if (db_.OpenQuery(rs, "SELECT limitDescription FROM SelectLimit") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            limitSets.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
    // The limit set is read by formid only, so every plan of the form shares it.
    limitSet = Text("SELECT selectlimits FROM testh WHERE formid = " + std::to_string(formId_));
}

// Each row is tab-joined in the order testdd, test type, energy unit, element, load, revs and
// count unit, for example "1\tDisk\t\tWH\t\t...". A field that is not a short, long, text or NULL
// shows as "Unknown Type".
void CMeterTestPlanDlg::LoadList() {
    rows.clear();
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT testdd, testType, energyUnit, meterElement, load, revs, rotation "
                      "FROM testd WHERE testid = " +
                          std::to_string(formId_) + " AND MeterPlanID = " +
                          std::to_string(planId_) + " ORDER BY testdd") != 0) {
        return;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::array<std::string, 7> t;
        for (int i = 0; i < 7; ++i) {
            const auto v = rs.GetFieldValue(i);
            t[static_cast<size_t>(i)] = v.type == FieldType::Short || v.type == FieldType::Long ||
                                                v.type == FieldType::Text ||
                                                v.type == FieldType::Null
                                            ? FieldText(v)
                                            : "Unknown Type";
        }
        rows.push_back(t[0] + "\t" + t[1] + "\t\t" + t[2] + "\t\t" + t[3] + "\t\t" + t[4] + "\t\t" +
                       t[5] + "\t" + t[6]);
    }
}

// Out-of-range rows are ignored. Row r shows testdd r+1, which relies on the numbering that Add
// and OnDelete keep.
void CMeterTestPlanDlg::OnRowSelected(int row) {
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return;
    }
    selected = row;
    ShowSubtest(row + 1);
}

// Columns 0 to 4 are the five groups in group order, 5 is revs, 6 is the count unit and 7 onward
// are the phases. A failed query leaves every field as it was.
void CMeterTestPlanDlg::ShowSubtest(int testdd) {
    std::string columns = "testType, energyUnit, meterElement, phaseRotation, load, revs, rotation";
    for (const char* c : kPhaseColumns) {
        columns += std::string(", ") + c;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT " + columns +
                              " FROM testd WHERE testid = " + std::to_string(formId_) +
                              " AND MeterPlanID = " + std::to_string(planId_) +
                              " AND testdd = " + std::to_string(testdd)) != 0 ||
        rs.IsEOF()) {
        return;
    }
    for (int g = 0; g < kGroupCount; ++g) {
        // Stored text is trimmed before matching, and a text that no choice stores gives -1.
        choice[static_cast<size_t>(g)] = IndexOf(kStored[g], Trim(FieldText(rs.GetFieldValue(g))));
    }
    revs = FieldText(rs.GetFieldValue(5));
    countUnit = FieldText(rs.GetFieldValue(6));
    for (int i = 0; i < kPhaseCount; ++i) {
        phases[static_cast<size_t>(i)] = NumberShown(rs.GetFieldValue(7 + i));
    }
}

// Only positions 4 to 15 are used: the form's default angles and amplitudes, in phase order. The
// constants and the description are read but not used.
void CMeterTestPlanDlg::ShowFormDefaults() {
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT formid, 1, 1, 1, defaultVaPhase, defaultVbPhase, defaultVcPhase, "
                      "defaultVa, defaultVb, defaultVc, defaultIaPhase, defaultIbPhase, "
                      "defaultIcPhase, defaultIa, defaultIb, defaultIc, 1, 1, 1, 1, "
                      "description FROM form WHERE formid = " +
                          std::to_string(formId_)) != 0 ||
        rs.IsEOF()) {
        return;
    }
    for (int i = 0; i < kPhaseCount; ++i) {
        phases[static_cast<size_t>(i)] = Trim(FieldText(rs.GetFieldValue(4 + i)));
    }
}

// Reads the current plan's disk, KYZ and demand settings. A missing row leaves that table's fields
// with their earlier values.
void CMeterTestPlanDlg::LoadPlanSettings() {
    const std::string plan = " WHERE testid = " + std::to_string(formId_) +
                             " AND MeterPlanID = " + std::to_string(planId_);
    flagsPerRev = Text("SELECT flagsPerRev FROM testdisk" + plan);
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT pulseSource, pulseType, pulseConstant, pulseConstantValue, "
                      "manufacturer, typeModel, serial, comment FROM testkyz" +
                          plan) == 0 &&
        !rs.IsEOF()) {
        pulseSource = static_cast<int>(rs.GetFieldValue(0).AsInteger());
        // Only a trimmed stored "1" sets the KY pulse type. Store writes it back as "1" or "0".
        pulseTypeKy = Trim(FieldText(rs.GetFieldValue(1))) == "1";
        pulseConstant = static_cast<int>(rs.GetFieldValue(2).AsInteger());
        pulseConstantValue = FieldText(rs.GetFieldValue(3));
        kyzManufacturer = FieldText(rs.GetFieldValue(4));
        kyzTypeModel = FieldText(rs.GetFieldValue(5));
        kyzSerial = FieldText(rs.GetFieldValue(6));
        kyzComment = FieldText(rs.GetFieldValue(7));
    }
    if (db_.OpenQuery(rs,
                      "SELECT demandUnits, mfrType, fullScale, scale, register, demand, "
                      "regularConstant, dialReading, serial, comment FROM testdemand" +
                          plan) == 0 &&
        !rs.IsEOF()) {
        demandUnits = static_cast<int>(rs.GetFieldValue(0).AsInteger());
        // These targets follow the SELECT columns 1 to 9: register fills registerMfr, demand fills
        // demandInterval and regularConstant fills registerConstant.
        std::string* texts[] = {&mfrType,     &fullScale,      &scale,
                                &registerMfr, &demandInterval, &registerConstant,
                                &dialReading, &demandSerial,   &demandComment};
        for (int i = 0; i < 9; ++i) {
            *texts[i] = FieldText(rs.GetFieldValue(1 + i));
        }
    }
}

// Disk counts in Revs. KYZ uses Pulse for constant 1 and Revs for 2 or 3. Demand units 1 to 4 map
// in order; for example, units 2 gives kUnits[1], "Seconds". Any other case leaves the count unit
// unchanged.
void CMeterTestPlanDlg::SetCountUnit() {
    switch (choice[kTestType]) {
        case 0:
            countUnit = "Revs";
            break;
        case 1:
            if (pulseConstant == 1) {
                countUnit = "Pulse";
            } else if (pulseConstant == 2 || pulseConstant == 3) {
                countUnit = "Revs";
            }
            break;
        case 2: {
            static const char* const kUnits[] = {"Minutes", "Seconds", "Revs", ""};
            if (demandUnits >= 1 && demandUnits <= 4) {
                countUnit = kUnits[demandUnits - 1];
            }
            break;
        }
        default:
            break;
    }
}

// The enabled angle fields from the form's default angles; under "PF" the
// current angles 60 degrees further.
void CMeterTestPlanDlg::FillAngles() {
    // Load choice 1 is "PF".
    const bool pf = choice[kLoad] == 1;
    for (const auto& [phase, name] : kDefaultAngles) {
        // Angles that the form fixes are left as they are.
        if (!phaseEditable[phase]) {
            continue;
        }
        // One query per angle, with the column name built from the pair. For example, "IA" reads
        // defaultIAphase.
        const auto text = Trim(Text(std::string("SELECT default") + name +
                                    "phase FROM form WHERE "
                                    "formid = " +
                                    std::to_string(formId_)));
        // Current angles come after the volt fields in Phase order. For example, under PF a
        // default IA of "30" becomes "90", and a text that is not a number counts as 0 and becomes
        // "60".
        const bool current = phase >= kIaAngle;
        phases[phase] =
            pf && current ? ShortestNumberText(std::strtod(text.c_str(), nullptr) + 60) : text;
    }
}

// The choice is stored first. Test type, rotation and load then refill dependent fields, while
// energy and element change nothing else.
void CMeterTestPlanDlg::OnChoice(Group group, int value) {
    choice[group] = value;
    if (group == kTestType) {
        SetCountUnit();
    } else if (group == kRotation) {
        FillAngles();
    } else if (group == kLoad) {
        CDbRecordset rs;
        // The form's volts and amps are read again at each load change. A failed read leaves the
        // fields untouched.
        if (db_.OpenQuery(rs, "SELECT volts, amps FROM form WHERE formid = " +
                                  std::to_string(formId_)) != 0 ||
            rs.IsEOF()) {
            return;
        }
        const auto volts = rs.GetFieldValue(0), amps = rs.GetFieldValue(1);
        const auto fill = [&](std::initializer_list<Phase> fields, const std::string& text) {
            for (const auto f : fields) {
                if (phaseEditable[f]) {
                    phases[f] = text;
                }
            }
        };
        // Volts and amps are handled separately. A missing or zero value shows its own message,
        // and the other value is still filled into the editable fields.
        if (value == 0) {  // FL
            if (volts.IsNull() || volts.AsDouble() == 0) {
                ui_.Show("No Volts set for this Form");
            } else {
                fill({kVa, kVb, kVc}, ShortestNumberText(volts.AsDouble()));
            }
            if (amps.IsNull() || amps.AsDouble() == 0) {
                ui_.Show("No Amps set for this Form");
            } else {
                fill({kIa, kIb, kIc}, ShortestNumberText(amps.AsDouble()));
            }
        } else if (value == 2) {  // LL
            // Currents become a tenth of the form's amps with two decimals; for example, 2.5 amps
            // gives "0.25". CT (3) fills nothing.
            fill({kIa, kIb, kIc}, FormatNumber("%3.2f", amps.AsDouble() / 10));
        } else if (value == 1) {  // PF
            FillAngles();
        }
    }
}

// Stored before the count unit is recomputed, which reads it.
void CMeterTestPlanDlg::OnPulseConstant(int constant) {
    pulseConstant = constant;
    SetCountUnit();
}

void CMeterTestPlanDlg::OnDemandUnits(int units) {
    demandUnits = units;
    SetCountUnit();
}

// Every subtest edit checks here first. Without a found plan, a message explains the refusal.
bool CMeterTestPlanDlg::MayEdit() {
    if (!Editable()) {
        return false;  // whatever the window sends, an operator changes nothing
    }
    if (!planFound_) {
        ui_.Show("The selected meter plan does not exist.");
        return false;
    }
    return true;
}

// Fills numbers with SQL number text for each phase field, and stops at the first invalid field
// with its message. On failure, numbers may be only partly filled.
bool CMeterTestPlanDlg::CheckFields(const char* failure,
                                    std::array<std::string, kPhaseCount>& numbers) {
    static const char* const kMissing[kGroupCount] = {
        "ERROR: Missing Valid Test Type.", "ERROR: Missing Valid Energy Unit.",
        "ERROR: Missing Valid Meter Element.", "ERROR: Missing Valid Phase Rotation.",
        "ERROR: Missing Valid Load."};
    // Groups are checked in this order, and kMissing is indexed by group.
    for (const auto g : {kTestType, kEnergy, kElement, kRotation, kLoad}) {
        if (choice[g] < 0) {
            ui_.Show(kMissing[g]);
            return false;
        }
    }
    // The run counts revolutions by it: a number, never below zero.
    const auto count = SqlNumber(revs);
    // For example, "-1" or "x" is refused. revs is still stored as quoted text.
    if (!count || std::strtod(count->c_str(), nullptr) < 0) {
        ui_.Show(std::string(failure) + "\nRevs is not a number.");
        return false;
    }
    for (int i = 0; i < kPhaseCount; ++i) {
        const auto& text = phases[static_cast<size_t>(i)];
        // A value the form fixes and leaves empty is 0; any other must be a number.
        if (!phaseEditable[static_cast<size_t>(i)] && Trim(text).empty()) {
            // For example, a fixed, empty Phase B Volts is stored as 0, while a fixed field
            // holding "x" is still refused.
            numbers[static_cast<size_t>(i)] = "0";
            continue;
        }
        const auto number = SqlNumber(text);
        if (!number) {
            ui_.Show(std::string(failure) + "\n" + kPhaseNames[i] + " is not a number.");
            return false;
        }
        numbers[static_cast<size_t>(i)] = *number;
    }
    return CheckPlanSettings();
}

// Only the disk test type checks its setting. Flags per Rev must be a whole number from 1 to
// 2147483647, so "0" is refused. KYZ and demand fields are not checked.
bool CMeterTestPlanDlg::CheckPlanSettings() {
    if (choice[kTestType] == 0 && !SqlWholeNumber(flagsPerRev, 1, 2147483647LL)) {
        ui_.Show("Error Inserting testdisk\nFlags per Rev is not a number.");
        return false;
    }
    return true;
}

// Rewrites only the settings row of the current test type, by delete then insert. The other
// settings tables are left as they are.
void CMeterTestPlanDlg::StorePlanSettings() {
    const std::string form = std::to_string(formId_), plan = std::to_string(planId_);
    // An empty choice keeps the form's limit set.
    if (!Trim(limitSet).empty()) {
        // The insert is tried even when the delete failed.
        if (db_.Execute("DELETE * FROM testh WHERE formid = " + form) != 0) {
            ui_.Show("Error Deleting testh");
        }
        if (db_.Execute("INSERT INTO testh (formid, selectlimits) values (" + form + "," +
                        Q(limitSet) + ")") != 0) {
            ui_.Show("Error Inserting testh");
        }
    }
    const std::string where = " WHERE testid = " + form + " AND MeterPlanID = " + plan;
    switch (choice[kTestType]) {
        case 0: {
            // Add and OnUpdate call this only after CheckFields, which for the disk type has
            // already accepted this text, so flags holds a value.
            const auto flags = SqlWholeNumber(flagsPerRev, 1, 2147483647LL);
            if (db_.Execute("DELETE * FROM testdisk" + where) != 0) {
                ui_.Show("Error Deleting testdisk");
            }
            if (db_.Execute("INSERT INTO testdisk (testid, MeterPlanID, flagsPerRev) values (" +
                            form + "," + plan + "," + *flags + ")") != 0) {
                ui_.Show("Error Inserting testdisk");
            }
            break;
        }
        case 1:
            if (db_.Execute("DELETE * FROM testkyz" + where) != 0) {
                ui_.Show("Error Deleting");
            }
            if (db_.Execute("INSERT INTO testkyz (testid, MeterPlanID, pulseSource, pulseType, "
                            "pulseConstant, pulseConstantValue, manufacturer, typeModel, serial, "
                            "comment) VALUES (" +
                            form + ", " + plan + ", " + std::to_string(pulseSource) + ", " +
                            Q(pulseTypeKy ? "1" : "0") + ", " + std::to_string(pulseConstant) +
                            ", " + Q(pulseConstantValue) + ", " + Q(kyzManufacturer) + ", " +
                            Q(kyzTypeModel) + ", " + Q(kyzSerial) + ", " + Q(kyzComment) + ")") !=
                0) {
                ui_.Show("Error Inserting TestKYZ");
            }
            break;
        case 2:
            if (db_.Execute("DELETE * FROM testdemand" + where) != 0) {
                ui_.Show("Error Deleting");
            }
            if (db_.Execute(
                    "INSERT INTO testdemand (testid, MeterPlanID, demandUnits, dialReading, "
                    "serial, comment, mfrType, register, fullScale, demand, scale, "
                    "regularConstant) VALUES (" +
                    form + ", " + plan + ", " + std::to_string(demandUnits) + ", " +
                    Q(dialReading) + ", " + Q(demandSerial) + ", " + Q(demandComment) + ", " +
                    Q(mfrType) + ", " + Q(registerMfr) + ", " + Q(fullScale) + ", " +
                    Q(demandInterval) + ", " + Q(scale) + ", " + Q(registerConstant) + ")") != 0) {
                ui_.Show("Error Inserting testdemand");
            }
            break;
        default:
            break;
    }
}

// position is the 1-based testdd of the new row.
void CMeterTestPlanDlg::Add(int position) {
    if (!MayEdit()) {
        return;
    }
    std::array<std::string, kPhaseCount> numbers;
    if (!CheckFields("Error Inserting testd", numbers)) {
        return;
    }
    const std::string form = std::to_string(formId_), plan = std::to_string(planId_);
    const int count = static_cast<int>(rows.size());
    {
        // The room and the new row together, or neither.
        DbTransaction transaction(db_);
        if (!transaction.Active()) {
            ui_.Show("Error Updating");
            return;
        }
        // Rows from the last one down to position move up by one, highest first, so two rows never
        // share a number during the shift. For example, with rows 1 to 3 and position 2, row 3
        // becomes 4 and row 2 becomes 3, then the new row takes 2.
        for (int n = count; n >= position; --n) {
            if (db_.Execute("UPDATE testd SET testdd = " + std::to_string(n + 1) +
                            " WHERE testdd = " + std::to_string(n) + " AND MeterPlanID = " + plan +
                            " AND testid = " + form) != 0) {
                transaction.Rollback();
                ui_.Show("Error Updating");
                return;
            }
        }
        std::string values;
        for (const auto& n : numbers) {
            values += ", " + n;
        }
        // Values go in the column order below. The rotation column holds the count unit, and
        // phaseRotation holds the rotation choice.
        if (db_.Execute("INSERT INTO testd (testid, MeterPlanID, testdd, testType, energyUnit, "
                        "meterElement, load, revs, rotation, phaseAVoltsAngle, phaseBVoltsAngle, "
                        "phaseCVoltsAngle, phaseAAbsoluteVolts, phaseBAbsoluteVolts, "
                        "phaseCAbsoluteVolts, phaseAAmpsAngle, phaseBAmpsAngle, phaseCAmpsAngle, "
                        "phaseAAbsoluteAmps, phaseBAbsoluteAmps, phaseCAbsoluteAmps, "
                        "phaseRotation) VALUES (" +
                        form + ", " + plan + ", " + std::to_string(position) + ", " +
                        Q(kStored[kTestType][static_cast<size_t>(choice[kTestType])]) + ", " +
                        Q(kStored[kEnergy][static_cast<size_t>(choice[kEnergy])]) + ", " +
                        Q(kStored[kElement][static_cast<size_t>(choice[kElement])]) + ", " +
                        Q(kStored[kLoad][static_cast<size_t>(choice[kLoad])]) + ", " + Q(revs) +
                        ", " + Q(countUnit) + values + ", " +
                        Q(kStored[kRotation][static_cast<size_t>(choice[kRotation])]) + ")") != 0 ||
            transaction.Commit() != 0) {
            // A failed commit is rolled back as well, so the shifted numbers do not remain.
            transaction.Rollback();
            ui_.Show("Error Inserting testd");
            return;
        }
    }
    // Settings are written outside the transaction. The new row becomes the selection.
    StorePlanSettings();
    LoadList();
    selected = position - 1;
}

// Inserts at the selected row's number, pushing that row down; for example, selected 2 gives
// Add(3). With no selection, the new row is first.
void CMeterTestPlanDlg::OnAddUp() {
    Add(selected >= 0 ? selected + 1 : 1);
}

// Inserts after the selected row; for example, selected 2 gives Add(4). With no selection, the new
// row is first.
void CMeterTestPlanDlg::OnAddDown() {
    Add(selected >= 0 ? selected + 2 : 1);
}

// Rewrites the selected row in place, with no renumbering. Settings are stored and reloaded even
// when the row update failed.
void CMeterTestPlanDlg::OnUpdate() {
    if (!MayEdit() || selected < 0) {
        return;
    }
    std::array<std::string, kPhaseCount> numbers;
    if (!CheckFields("Error Updating", numbers)) {
        return;
    }
    std::string sql =
        "UPDATE testd SET testType = " +
        Q(kStored[kTestType][static_cast<size_t>(choice[kTestType])]) +
        ", energyUnit = " + Q(kStored[kEnergy][static_cast<size_t>(choice[kEnergy])]) +
        ", meterElement = " + Q(kStored[kElement][static_cast<size_t>(choice[kElement])]) +
        ", load = " + Q(kStored[kLoad][static_cast<size_t>(choice[kLoad])]) +
        ", revs = " + Q(revs) + ", rotation = " + Q(countUnit);
    for (int i = 0; i < kPhaseCount; ++i) {
        sql += std::string(", ") + kPhaseColumns[i] + " = " + numbers[static_cast<size_t>(i)];
    }
    sql += ", phaseRotation = " + Q(kStored[kRotation][static_cast<size_t>(choice[kRotation])]) +
           " WHERE testid = " + std::to_string(formId_) +
           " AND MeterPlanID = " + std::to_string(planId_) +
           " AND testdd = " + std::to_string(selected + 1);
    if (db_.Execute(sql) != 0) {
        ui_.Show("Error Updating");
    }
    StorePlanSettings();
    LoadPlanSettings();
    LoadList();
}

void CMeterTestPlanDlg::OnDelete() {
    if (!MayEdit()) {
        return;
    }
    if (selected < 0 || selected >= static_cast<int>(rows.size())) {
        ui_.Show("Must Select a Valid Row to Delete.");
        return;
    }
    const std::string form = std::to_string(formId_), plan = std::to_string(planId_);
    const int count = static_cast<int>(rows.size());
    const int position = selected + 1;
    {
        // The delete and the closing of its gap together, or neither.
        DbTransaction transaction(db_);
        if (!transaction.Active() ||
            db_.Execute("DELETE * FROM testd WHERE testdd = " + std::to_string(position) +
                        " AND MeterPlanID = " + plan + " AND testid = " + form) != 0) {
            transaction.Rollback();
            ui_.Show("Error DELETING FROM testd");
            return;
        }
        // Rows above the gap move down by one, in ascending order. For example, deleting position
        // 2 of 4 moves 3 to 2, then 4 to 3.
        for (int n = position; n < count; ++n) {
            if (db_.Execute("UPDATE testd SET testdd = " + std::to_string(n) +
                            " WHERE testdd = " + std::to_string(n + 1) +
                            " AND MeterPlanID = " + plan + " AND testid = " + form) != 0) {
                transaction.Rollback();
                ui_.Show("Error Updating testd");
                return;
            }
        }
        if (transaction.Commit() != 0) {
            ui_.Show("Error DELETING FROM testd");
            return;
        }
    }
    LoadList();
    // The selection keeps its index, clamped to the last row; for example, deleting the last of 3
    // rows moves it from 2 to 1. An empty list selects nothing.
    selected = rows.empty() ? -1 : std::min(selected, static_cast<int>(rows.size()) - 1);
}

}  // namespace tarvex
