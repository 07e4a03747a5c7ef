/*
 * Builds the report document of one stored test from what was saved with it. It reads the test's
 * result rows through ReadStoredResultRows, then one record each from the general, nameplate,
 * pulse initiator and demand tables, or from their History tables when the test is an earlier
 * visit. It also reads the form number. These fill a MeterRecord, whose re-formatted screen rows
 * then drive the verdict, the subtests and the error curve. Read failures are not reported: a
 * missing record or missing rows only leaves fields empty.
 */
#include "results/StoredTestReport.h"

#include <cstdlib>

#include "db/CDbConnection.h"
#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "results/LimitSet.h"
#include "results/MeterRecord.h"
#include "results/MeterVerdict.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

// The stored record of the test in `table` (or its history table), its columns
// by name; empty texts when there is none.
class StoredRecord {
  public:
    // A nonzero visit reads the History table, with the Visit as an extra condition. Only the
    // first record found is used. A failed query or a missing row leaves values_ empty.
    StoredRecord(CDbConnection& db, const StoredTest& test, const std::string& table,
                 const std::string& columns) {
        const bool history = test.visit != 0;
        CDbRecordset rs;
        DbError error;
        if (db.RunQuery(rs,
                        "SELECT " + columns + " FROM " + table + (history ? "History" : "") +
                            " WHERE MeterID = " + SqlQuoted(test.meterId) +
                            " AND SecondaryID = " + SqlQuoted(test.secondaryId) +
                            (history ? " AND Visit = " + std::to_string(test.visit) : ""),
                        error) == 0 &&
            !rs.IsEOF()) {
            // Values are kept in the order of `columns`, so callers index them by their position
            // in that list.
            for (int i = 0; i < rs.GetFieldCount(); ++i) {
                values_.push_back(Trim(FieldText(rs.GetFieldValue(i))));
            }
        }
    }
    // An index past the end gives empty text rather than throwing, so a missing record makes every
    // field read "".
    std::string operator[](size_t i) const { return i < values_.size() ? values_[i] : ""; }

  private:
    std::vector<std::string> values_;
};

}  // namespace

ReportDocument StoredTestReport(CDbConnection& db, const StoredTest& test,
                                const std::string& title) {
    std::vector<StoredResultRow> rows;
    std::string error;
    // The read error is not used: with no rows the report gets no screen rows, and planId falls
    // back to 0.
    ReadStoredResultRows(db, test, rows, error);

    MeterRecord r;
    r.screen.meterId = r.meterId = test.meterId;
    r.screen.secondaryId = r.secondaryId = test.secondaryId;
    r.screen.operatorId = test.operatorId;
    r.screen.planName = test.plan;
    r.testDate = test.testDate;
    r.startTime = test.startTime;
    r.stopTime = test.stopTime;
    const StoredRecord general(db, test, "RGeneralInformation",
                               "BatchNumber, TestTypeCode, SealCode, TroubleCode, LocationCode");
    r.batch = general[0];
    r.testTypeCode = general[1];
    r.sealCode = general[2];
    r.troubleCode = general[3];
    r.locationCode = general[4];
    const StoredRecord plate(db, test, "RNamePlate",
                             "Dials, Kh, PKh, MeterClass, TypeModel, Comment, Voltage, "
                             "TestCurrent, Hertz, Manufacturer, Kr, Rr, Wires, Phase");
    r.dials = plate[0];
    r.kh = plate[1];
    r.pkh = plate[2];
    r.meterClass = plate[3];
    r.typeModel = plate[4];
    r.meterComment = plate[5];
    r.volts = plate[6];
    r.amps = plate[7];
    // An empty Hertz means 60. Text that is not a number gives 0 through atoi.
    r.hertz = plate[8].empty() ? 60 : std::atoi(plate[8].c_str());
    r.manufacturer = plate[9];
    r.kr = plate[10];
    r.rr = plate[11];
    r.wires = plate[12];
    r.phases = plate[13];
    const StoredRecord pulse(db, test, "RPulseInitiator",
                             "SerialNumber, TypeModel, Comment, Manufacturer");
    r.kyzSerial = pulse[0];
    r.kyzTypeModel = pulse[1];
    r.kyzComment = pulse[2];
    r.kyzManufacturer = pulse[3];
    const StoredRecord demand(db, test, "RDemandData",
                              "AsFoundMaxKW, SerialNumber, Comment, TypeModel, DemandFullScale, "
                              "Class, Manufacturer, DemandInterval, Kr");
    // demand[3], the TypeModel, fills two places in the log, the fourth and the eighth.
    // DemandInterval and Kr take the last two places.
    r.demandLog = {demand[0], demand[1], demand[2], demand[3], demand[4],
                   demand[5], demand[6], demand[3], demand[7], demand[8]};
    const auto forms = FormNumbers(db);
    const auto form = forms.find(test.formId);
    // The form number is empty when the test's formId is not in the form table.
    r.nameplateLog[0] = form == forms.end() ? "" : form->second;

    // The stored rows as the results list shows them.
    std::string registerAsFound, registerAsLeft;
    for (const auto& row : rows) {
        ResultColumns c;
        // A missing value becomes empty text; for example 99.8764 becomes "99.876".
        const auto number = [](const std::optional<double>& v) {
            return v ? FormatNumber("%3.3lf", *v) : std::string();
        };
        c.text = {std::to_string(row.subtest),
                  row.type,
                  row.energy,
                  row.element,
                  row.load,
                  row.revs,
                  number(row.asFound),
                  "NA",
                  number(row.asLeft),
                  row.passFail};
        // Rows that have an As Left value go through FormatRow; rows without one go through
        // FormatFreshRow.
        r.screen.rows.push_back(row.asLeft ? FormatRow(c) : FormatFreshRow(c));
        // Each row overwrites these, so the report shows the registers of the last row, or empty
        // text when there are no rows.
        registerAsFound = row.registerAsFound;
        registerAsLeft = row.registerAsLeft;
    }

    ReportDocument report;
    report.fields = ReportFields(r);
    report.fields.emplace_back("#RegisterAsFound", registerAsFound);
    report.fields.emplace_back("#RegisterAsLeft", registerAsLeft);
    // For example, 100.126 is shown as "100.13". The field is empty when no weighted average was
    // stored.
    report.fields.emplace_back(
        "#WeightedAverage",
        test.weightedAverage ? FormatNumber("%3.2lf", *test.weightedAverage) : "");
    // An earlier visit extends the title; for example, visit 2 gives "title · visit 2, replaced "
    // followed by its ReplacedAt text.
    report.title = title + (test.visit == 0 ? ""
                                            : " \u00b7 visit " + std::to_string(test.visit) +
                                                  ", replaced " + test.replacedAt);
    // The verdict is judged again from the formatted screen rows, not taken from a stored field.
    report.verdict = JudgeMeter(r.screen.rows).text;
    const auto limits = ReadLimitSet(db, test.formId);
    // The first row's plan ID describes the subtests.
    const int planId = rows.empty() ? 0 : rows.front().planId;
    report.subtests = ReportSubtests(db, test.formId, planId, r.screen.rows, false, limits);
    report.curve = MakeErrorCurve(r.screen.rows, false, limits);
    report.failureCode = FailureCodeText(db, test.failureCode);
    // Stored results carry no test set or calibration, so both fields get a fixed text.
    report.testSet = "not recorded with stored results";
    report.calibration = "not recorded with stored results";
    return report;
}

}  // namespace tarvex
