// The results list: one row per subtest of the plan, its text the truth that the
// logs and the stored results read back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "results/PassFail.h"
#include "results/Statistics.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {
namespace {

// A subtest's column as the list shows it: whole numbers "%d", text as it is.
std::string ListText(const FieldValue& value) {
    switch (value.type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::Text:
        case FieldType::Null:
            return FieldText(value);
        default:
            return "Unknown Type";
    }
}

}  // namespace

void CMeterTestDlg::LoadSubtestList(int selectIndex) {
    recall_.reset();  // a recall belongs to the list it was shown in
    controls.rows.clear();
    controls.selected = -1;
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT testdd, testType, energyUnit, meterElement, load, revs, rotation "
                      "FROM testd WHERE testid = " +
                          std::to_string(formId_) + " AND MeterPlanID = " +
                          std::to_string(planId_) + " ORDER BY testdd") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            ResultColumns row;
            for (int i = 0; i < 6; ++i) {
                row.text[static_cast<size_t>(i)] = ListText(rs.GetFieldValue(i));
            }
            controls.rows.push_back(FormatFreshRow(row));
        }
    }
    // The first six columns are all a fresh list knows: its weighted average is gone.
    weightedAverageAsLeft_.clear();
    controls.weightedAvgs.clear();
    // A plan without subtests has no row to select and shows no details.
    if (!controls.rows.empty()) {
        controls.selected = std::clamp(selectIndex, 0, RowCount() - 1);
    }
    ShowSubtestDetails(controls.selected + 1);
}

ResultColumns CMeterTestDlg::ParseResultRow(int index) const {
    if (index < 0 || index >= RowCount()) {
        return {};  // no row: ten empty columns
    }
    return ParseRow(controls.rows[static_cast<size_t>(index)]);
}

void CMeterTestDlg::UpdateResultRow(double value) {
    const int index = SelectedRow();
    if (index < 0 || index >= RowCount()) {
        return;  // no row to hold the result
    }
    auto row = ParseResultRow(index);
    using C = ResultColumns;

    // Registration made positive and capped; a value that is no number (0 / 0)
    // counts as infinite, so it shows 999.990 and fails instead of passing as "nan".
    double v = std::isfinite(value) ? std::fabs(value) : std::numeric_limits<double>::infinity();
    if (v > 999.99) {
        v = 999.99;
    }
    const std::string registration = FormatNumber("%3.3lf", v);
    const std::string result =
        controls.percentError ? FormatNumber("%3.3lf", v - 100) : registration;

    // The verdict is taken on the registration, a creep test judged as full load.
    VerdictInput verdict;
    verdict.formId = formId_;
    verdict.type = row[C::kType];
    verdict.element = row[C::kElement];
    verdict.load = row[C::kLoad] == "CT" ? "FL" : row[C::kLoad];
    verdict.value = v;
    row[C::kPassFail] = EvaluatePassFail(db_, ui_, verdict);

    if (row[C::kAsFound].empty()) {
        row[C::kAsFound] = result;
        row[C::kPrevious] = "NA";
        row[C::kAsLeft] = result;
    } else {
        row[C::kPrevious] = row[C::kAsLeft];
        row[C::kAsLeft] = result;
    }
    // Rows whose columns were shifted by empty fields are put right.
    if (row[C::kRevs].empty()) {
        row[C::kRevs] = row[C::kAsFound];
        row[C::kPrevious] = "NA";
        row[C::kAsFound] = row[C::kAsLeft];
    }
    if (row[C::kRevs] == row[C::kAsFound]) {
        row[C::kAsFound] = row[C::kAsLeft];
        row[C::kPrevious] = "NA";
    }
    if (row[C::kPrevious] != "NA" && Trim(row[C::kPrevious]).empty()) {
        row[C::kPrevious] = "NA";
    }

    controls.rows[static_cast<size_t>(index)] = FormatRow(row);
    InsertTempRow(row);
    UpdateElementStatistics(registration, row[C::kLoad], row[C::kElement]);
    ComputeWeightedAverage();
    controls.selected = index;
    ShowSubtestDetails(index + 1);
}

void CMeterTestDlg::ShowResultsIn(bool percentError) {
    controls.percentError = percentError;
    const double offset = percentError ? -100 : 100;
    for (auto& text : controls.rows) {
        auto row = ParseRow(text);
        using C = ResultColumns;
        bool changed = false;
        for (const auto column : {C::kAsFound, C::kPrevious, C::kAsLeft}) {
            if (const auto number = SqlNumber(row[column])) {
                const CNumericScope c;
                row[column] =
                    FormatNumber("%3.3lf", std::strtod(number->c_str(), nullptr) + offset);
                changed = true;
            }
        }
        if (changed) {
            text = FormatRow(row);
        }
    }
    ComputeWeightedAverage();
}

void CMeterTestDlg::ShowSubtestDetails(int index) {
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    for (auto& phase : controls.grid) {
        phase.fill("");
    }
    controls.phaseSeq.clear();
    if (index < 1 || index > RowCount()) {
        return;
    }
    CDbRecordset rs;
    if (db_.OpenQuery(rs,
                      "SELECT phaseAAbsoluteVolts, phaseAVoltsAngle, phaseAAbsoluteAmps, "
                      "phaseAAmpsAngle, phaseBAbsoluteVolts, phaseBVoltsAngle, "
                      "phaseBAbsoluteAmps, phaseBAmpsAngle, phaseCAbsoluteVolts, "
                      "phaseCVoltsAngle, phaseCAbsoluteAmps, phaseCAmpsAngle, phaseRotation FROM "
                      "testd "
                      "WHERE testid = " +
                          std::to_string(formId_) +
                          " AND MeterPlanID = " + std::to_string(planId_) +
                          " AND testdd = " + std::to_string(index)) != 0 ||
        rs.IsEOF()) {
        return;
    }
    for (int phase = 0; phase < 3; ++phase) {
        for (int column = 0; column < 4; ++column) {
            controls.grid[static_cast<size_t>(phase)][static_cast<size_t>(column)] =
                Trim(FieldText(rs.GetFieldValue(phase * 4 + column)));
        }
    }
    controls.phaseSeq = Trim(FieldText(rs.GetFieldValue(12)));
    controls.phaseLabels = formWiring_ == "2" ? std::array<std::string, 3>{"A-B", "B", "C-B"}
                                              : std::array<std::string, 3>{"A", "B", "C"};
}

void CMeterTestDlg::OnRowSelected(int row) {
    marks.voltsOnly = false;
    if (controls.rows.empty()) {
        controls.selected = -1;
        ShowSubtestDetails(0);
        return;
    }
    controls.selected = std::clamp(row, 0, RowCount() - 1);
    ShowSubtestDetails(controls.selected + 1);
}

// ---- Element balances, X Bar / Sigma and the weighted average

void CMeterTestDlg::UpdateElementStatistics(const std::string& valueText, const std::string& load,
                                            const std::string& element) {
    const double x = std::atof(valueText.c_str());
    const int which = element == "Left Element"     ? 0
                      : element == "Center Element" ? 1
                      : element == "Right Element"  ? 2
                                                    : -1;
    const auto balance = [&](int first, std::string& field) {
        if (which >= 0) {
            elementResults_[static_cast<size_t>(first + which)] = x;
        }
        const std::array<double, 3> values = {elementResults_[static_cast<size_t>(first)],
                                              elementResults_[static_cast<size_t>(first + 1)],
                                              elementResults_[static_cast<size_t>(first + 2)]};
        if (const auto text = ElementBalance(values)) {
            field = *text;
        }
    };
    if (load == "FL") {
        balance(0, controls.flBalance);
    } else if (load == "PF") {
        balance(3, controls.pfBalance);
    }
    // While the box shows volts and amps, its values are the readings'.
    if (Trim(controls.statHeadings[0]) == "Amps") {
        return;
    }
    const char* loads[3] = {"FL", "LL", "PF"};
    for (int i = 0; i < 3; ++i) {
        controls.stats[static_cast<size_t>(i)][0] = ComputeXBar(db_, loads[i]);
        controls.stats[static_cast<size_t>(i)][1] = ComputeSigma(db_, loads[i]);
    }
}

void CMeterTestDlg::ComputeWeightedAverage() {
    if (const auto average = WeightedAverage(db_, formId_, controls.rows, false)) {
        weightedAverageAsLeft_ = *average;
        controls.weightedAvgs = *average;
    }
}

}  // namespace tarvex
