// Stored results brought back: the B button shows a stored meter's results, and
// the next test of that same meter and plan starts from its stored values.
#include "admin/AuxiliaryDialogs.h"
#include "db/SqlText.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {
namespace {

std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

// The Secondary ID as the database keys it.
std::string StoredSecondaryId(const std::string& typed) {
    const std::string id = Trim(typed);
    return id.empty() ? "0" : id;
}

}  // namespace

std::string CMeterTestDlg::MeterKey() const {
    return Trim(controls.meterId) + '\n' + StoredSecondaryId(controls.secondaryId);
}

std::optional<CMeterTestDlg::StoredRow> CMeterTestDlg::ReadStoredRow(const RecallKeys& keys,
                                                                     int testdd) {
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT AsFound, AsLeft, RegisterAsFound, RegisterAsLeft, PassFail FROM "
                      "StoredResults WHERE MeterID = " +
                          Q(keys.meterId) + " AND SecondaryID = " + Q(keys.secondaryId) +
                          " AND testid = " + std::to_string(keys.formId) +
                          " AND testdd = " + std::to_string(testdd) + " AND MeterPlanID = " +
                          std::to_string(keys.planId) + " ORDER BY testdd") != 0 ||
        rs.IsEOF()) {
        return std::nullopt;
    }
    StoredRow row;
    // A subtest stored without a result shows none.
    const auto shown = [&rs](int field) {
        const auto value = rs.GetFieldValue(field);
        return value.IsNull() ? std::string() : Trim(FormatNumber("%10.3f", value.AsDouble()));
    };
    row.asFound = shown(0);
    row.asLeft = shown(1);
    row.registerAsFound = Trim(FieldText(rs.GetFieldValue(2)));
    row.registerAsLeft = Trim(FieldText(rs.GetFieldValue(3)));
    row.passFail = Trim(FieldText(rs.GetFieldValue(4)));
    return row;
}

void CMeterTestDlg::OnRecall() {
    const std::string meterId = Trim(controls.meterId);
    const std::string secondaryId = StoredSecondaryId(controls.secondaryId);
    // Nothing is looked up for an empty ID: it could even match a stored one.
    if (meterId.empty()) {
        Tell("Enter a Meter ID first");
        return;
    }
    const std::string key = "MeterID = " + Q(meterId) + " AND SecondaryID = " + Q(secondaryId);
    CDbRecordset rs;
    if (db_.OpenQuery(
            rs, "SELECT MeterPlanID, testID, SecondaryID FROM StoredResults WHERE " + key) != 0 ||
        rs.IsEOF()) {
        Tell("No record exists");
        return;
    }
    const auto name = ChooseStoredPlan(ui_, meterId, secondaryId);
    if (!name || name->empty()) {
        return;  // cancelled: nothing changes
    }
    if (db_.OpenQuery(rs, "SELECT MeterPlanID, testID FROM StoredResults, form WHERE " + key +
                              " AND form.Name = " + Q(*name) +
                              " AND form.formid = storedresults.testid") != 0 ||
        rs.IsEOF()) {
        Tell("No record exists");
        return;
    }
    RecallKeys keys{meterId, secondaryId, static_cast<int>(rs.GetFieldValue(1).AsInteger()),
                    static_cast<int>(rs.GetFieldValue(0).AsInteger())};
    // A plan deleted since could not take the values: the default plan would.
    if (Text("SELECT formid FROM MeterPlan WHERE formid = " + std::to_string(keys.formId) +
             " AND MeterPlanID = " + std::to_string(keys.planId))
            .empty()) {
        Tell("No record exists");
        return;
    }
    formId_ = keys.formId;
    planId_ = keys.planId;
    profile_.WriteProfileInts(keys::kSettings,
                              {{keys::kFormID, formId_}, {keys::kMeterPlanID, planId_}});
    SaveCalibrationPlan();
    ShowPlanInfo();
    LoadSubtestList(0);
    recall_ = keys;
    const int selected = SelectedRow();
    for (int n = 1; n <= RowCount(); ++n) {
        const auto stored = ReadStoredRow(keys, n);
        if (!stored) {
            Tell("No record exists");  // later rows keep their loaded content
            break;
        }
        auto row = ParseResultRow(n - 1);
        using C = ResultColumns;
        row[C::kAsFound] = stored->asFound;
        row[C::kPrevious] = "NA";
        row[C::kAsLeft] = stored->asLeft;
        row[C::kPassFail] = stored->passFail;
        controls.rows[static_cast<size_t>(n - 1)] = FormatRow(row);
        controls.registerAsFound = stored->registerAsFound;
        controls.registerAsLeft = stored->registerAsLeft;
    }
    if (db_.OpenQuery(
            rs, "SELECT StartTime,StopTime,TestDate FROM RGeneralInformation WHERE " + key) == 0 &&
        !rs.IsEOF()) {
        times_.meter = MeterKey();
        times_.start = FieldText(rs.GetFieldValue(0));
        times_.stop = FieldText(rs.GetFieldValue(1));
        times_.date = FieldText(rs.GetFieldValue(2));
    }
    controls.selected = selected;
}

void CMeterTestDlg::ApplyPendingRecall() {
    if (!recall_) {
        return;
    }
    const RecallKeys keys = *recall_;
    recall_.reset();
    // The recalled meter's date and times go with the recall, applied or dropped:
    // a new run has its own.
    times_.Clear();
    // Only the meter and plan the values belong to take them.
    if (formId_ != keys.formId || planId_ != keys.planId ||
        Trim(controls.meterId) != keys.meterId ||
        StoredSecondaryId(controls.secondaryId) != keys.secondaryId) {
        return;
    }
    for (int n = 1; n <= RowCount(); ++n) {
        const auto stored = ReadStoredRow(keys, n);
        if (!stored) {
            continue;  // a subtest added since keeps its row
        }
        auto row = ParseResultRow(n - 1);
        using C = ResultColumns;
        row[C::kAsFound] = stored->asFound;
        row[C::kPrevious] = "NA";
        row[C::kAsLeft] = stored->asLeft;
        row[C::kPassFail].clear();
        controls.rows[static_cast<size_t>(n - 1)] = FormatRow(row);
    }
    controls.registerAsFound.clear();
    controls.registerAsLeft.clear();
}

}  // namespace tarvex
