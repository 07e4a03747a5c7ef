/*
 * Writes one tested meter into the station database as a single transaction. CheckNumbers first
 * turns every value that is written unquoted into a checked number, or into a refusal, before
 * anything is written. WriteMeter then prepares any pending logs and opens the transaction. When
 * overwriting, it keeps the replaced test in history. StoreStatements then rewrites the result
 * tables and the measurement rows, and the reference readings when the last row is a reference
 * row. The statements are chained, so the first failure stops the rest and names the store's
 * failure; the commit follows only after every step and the log record succeed.
 */
#include "results/MeterStore.h"

#include <optional>

#include "db/CDbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "results/MeterHistory.h"
#include "results/ResultRow.h"
#include "results/Statistics.h"

namespace tarvex {
namespace {

// A text between double quotes.
std::string Q(const std::string& text) {
    // Wraps SqlText of the text in double quotes; every quoted value in these statements goes
    // through it.
    return "\"" + SqlText(text) + "\"";
}

std::string OrZero(const std::string& text) {
    const auto trimmed = Trim(text);
    return trimmed.empty() ? "0" : trimmed;
}

// A row as it is stored: AsFound and AsLeft numbers, the verdict PASS, FAIL or "".
struct StoredRow {
    ResultColumns columns;
    std::string asFound, asLeft, passFail;
};

// The numbers a store writes without quotes, checked before anything is written.
struct CheckedNumbers {
    std::vector<StoredRow> rows;
    std::string registerAsFound, registerAsLeft, weightedAverage;
    std::string failure;  // the refusal, when a value is not a number
};

std::optional<std::string> Number(const std::string& text) {
    return SqlNumber(text);
}

CheckedNumbers CheckNumbers(const MeterRecord& record, const StoreSettings& settings) {
    CheckedNumbers checked;
    // Records the refusal; each caller returns at once, so `checked` is left partly filled and
    // WriteMeter must test `failure` before using it.
    const auto refuse = [&](const std::string& what, const std::string& value) {
        checked.failure =
            "The " + what + " \"" + value + "\" is not a number: the meter was not stored.";
    };
    const std::string weightedAverage = OrZero(record.screen.weightedAverage);
    // Each entry binds a screen text to the member of `checked` it fills, so the loop writes the
    // checked numbers straight into the result. A blank weighted average counts as "0".
    const struct {
        const char* name;
        const std::string& text;
        std::string& out;
    } fields[] = {
        {"Register As Found", record.registerAsFound, checked.registerAsFound},
        {"Register As Left", record.registerAsLeft, checked.registerAsLeft},
        {"weighted average", weightedAverage, checked.weightedAverage},
    };
    for (const auto& field : fields) {
        const auto number = Number(field.text);
        if (!number) {
            refuse(field.name, field.text);
            return checked;
        }
        field.out = *number;
    }
    int n = 0;
    for (const auto& text : record.screen.rows) {
        ++n;
        StoredRow row;
        row.columns = ParseRow(text);
        // A subtest that has no result keeps its columns empty: never a made-up 0.
        row.asFound = settings.storeAsFound ? Trim(row.columns[ResultColumns::kAsFound]) : "0";
        row.asLeft = settings.storeAsLeft ? Trim(row.columns[ResultColumns::kAsLeft]) : "0";
        for (auto* value : {&row.asFound, &row.asLeft}) {
            if (value->empty()) {
                *value = "NULL";
                continue;
            }
            const auto number = Number(*value);
            if (!number) {
                // Rows are numbered from 1 in list order, matching the testdd numbers written
                // later.
                refuse(std::string(value == &row.asFound ? "As Found" : "As Left") +
                           " value of row " + std::to_string(n),
                       *value);
                return checked;
            }
            *value = *number;
        }
        // A reference reading is stored as it is shown, unquoted: it must be a number.
        const auto& shownAsLeft = row.columns[ResultColumns::kAsLeft];
        // The untrimmed shown As Left is checked even when As Left is not stored, because
        // InsertReference writes it for any row where it is not empty.
        if (!shownAsLeft.empty() && !Number(shownAsLeft)) {
            refuse("As Left value of row " + std::to_string(n), shownAsLeft);
            return checked;
        }
        const auto& verdict = row.columns[ResultColumns::kPassFail];
        // Only exactly "PASS" or "FAIL" is kept; any other text is stored as "".
        row.passFail = verdict == "PASS" || verdict == "FAIL" ? verdict : "";
        checked.rows.push_back(std::move(row));
    }
    return checked;
}

// Runs the statements of one store inside its transaction; the first failure
// names itself.
class StoreStatements {
  public:
    // Holds references, so the record and numbers must outlive the object, as WriteMeter's locals
    // do.
    StoreStatements(CDbConnection& db, const MeterRecord& r, const CheckedNumbers& numbers)
        : db_(db), r_(r), numbers_(numbers) {}

    // Because callers chain Run with &&, the first failing statement stops the rest and its
    // message is the one kept.
    bool Run(const std::string& sql, const char* failure) {
        if (db_.Execute(sql) != 0) {
            failure_ = failure;
            return false;
        }
        return true;
    }
    const std::string& Failure() const { return failure_; }

    std::string Key() const { return Q(r_.meterId) + ", " + Q(r_.secondaryId); }
    std::string Where() const {
        return " WHERE MeterID = " + Q(r_.meterId) + " AND SecondaryID = " + Q(r_.secondaryId);
    }

    // Removes the meter's rows from five result tables; StoredResults is cleared separately, per
    // form, in InsertMeasurements.
    bool DeleteStoredRecord() {
        return Run("DELETE * FROM RGeneralInformation" + Where(),
                   "Error Deleting RGeneralInformation") &&
               Run("DELETE * FROM RPulseInitiator" + Where(), "Error Deleting RPulseInitiator") &&
               Run("DELETE * FROM RNamePlate" + Where(), "Error Deleting RNamePlate") &&
               Run("DELETE * FROM RDemandData" + Where(), "Error Deleting RDemandData") &&
               Run("DELETE * FROM RMeasurements" + Where(), "Error Deleting RMeasurements");
    }

    bool InsertRecords() {
        const auto& s = r_.screen;
        // Hertz is written as quoted text, "60" or "50". MeterForm, like TestPlanName, takes the
        // Form box text, so an RUD plan stores its code.
        return Run("INSERT INTO RGeneralInformation (MeterID, SecondaryID, TestTypeCode, "
                   "TroubleCode, OperatorID, TestPlanName, BatchNumber, SealCode, LocationCode, "
                   "TestDate, StartTime, StopTime, FailureCode) VALUES (" +
                       Key() + ", " + Q(r_.testTypeCode) + ", " + Q(r_.troubleCode) + ", " +
                       Q(s.operatorId) + ", " + Q(s.planName) + ", " + Q(r_.batch) + ", " +
                       Q(r_.sealCode) + ", " + Q(r_.locationCode) + ", " + Q(r_.testDate) + ", " +
                       Q(r_.startTime) + ", " + Q(r_.stopTime) + ", " + Q(s.failureCode) + ")",
                   "Error Inserting RGeneralInformation") &&
               Run("INSERT INTO RPulseInitiator (MeterID, SecondaryID, SerialNumber, TypeModel, "
                   "Comment, Manufacturer) VALUES (" +
                       Key() + ", " + Q(r_.kyzSerial) + ", " + Q(r_.kyzTypeModel) + ", " +
                       Q(r_.kyzComment) + ", " + Q(r_.kyzManufacturer) + ")",
                   "Error Inserting RPulseInitiator") &&
               Run("INSERT INTO RNamePlate (MeterID, SecondaryID, Dials, MeterForm, Kh, PKh, "
                   "MeterClass, TypeModel, Comment, Voltage, TestCurrent, Hertz, Manufacturer, "
                   "Kr, Rr, Wires, Phase) VALUES (" +
                       Key() + ", " + Q(r_.dials) + ", " + Q(s.planName) + ", " + Q(r_.kh) + ", " +
                       Q(r_.pkh) + ", " + Q(r_.meterClass) + ", " + Q(r_.typeModel) + ", " +
                       Q(r_.meterComment) + ", " + Q(r_.volts) + ", " + Q(r_.amps) + ", \"" +
                       std::to_string(r_.hertz) + "\", " + Q(r_.manufacturer) + ", " + Q(r_.kr) +
                       ", " + Q(r_.rr) + ", " + Q(r_.wires) + ", " + Q(r_.phases) + ")",
                   "Error Inserting RNamePlate") &&
               Run("INSERT INTO RDemandData (MeterID, SecondaryID, Class, DemandInterval, Kr, "
                   "TypeModel, Comment, SerialNumber, DemandFullScale, Manufacturer, "
                   "AsFoundMaxKW) VALUES (" +
                       Key() + ", " + Q(r_.demandClass) + ", " + Q(r_.demandInterval) + ", " +
                       Q(r_.demandConstant) + ", " + Q(r_.demandType) + ", " + Q(r_.demandComment) +
                       ", " + Q(r_.demandSerial) + ", " + Q(r_.demandFullScale) + ", " +
                       Q(r_.demandRegister) + ", " + Q(r_.dialReading) + ")",
                   "Error Inserting RDemandData");
    }

    bool InsertMeasurements(const std::string& asFoundAverage) {
        const auto& s = r_.screen;
        // tmeasure is emptied for every store, so it holds only this meter's rows when the
        // averages are computed below.
        if (!Run("DELETE * FROM tmeasure", "Error DELETING tmeasure") ||
            !Run("DELETE * FROM StoredResults" + Where() +
                     " AND testID = " + std::to_string(s.formId),
                 "Error DELETING tmeasure")) {
            return false;
        }
        int n = 0;
        for (const auto& row : numbers_.rows) {
            ++n;
            const auto& c = row.columns;
            // asLeft and asFound are already checked numbers or NULL and go in unquoted; the texts
            // are quoted.
            if (!Run("INSERT INTO tmeasure (load, element, asleft, asfound,type) VALUES (" +
                         Q(c[ResultColumns::kLoad]) + ", " + Q(c[ResultColumns::kElement]) + ", " +
                         row.asLeft + ", " + row.asFound + ", " + Q(c[ResultColumns::kType]) + ")",
                     "Error INSERTING tmeasure") ||
                !Run("INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, "
                     "MeterPlanID, AsFound, AsLeft, RegisterAsFound, PassFail, RegisterAsLeft) "
                     "VALUES (" +
                         Key() + ", " + std::to_string(s.formId) + ", " + std::to_string(n) + ", " +
                         std::to_string(s.planId) + ", " + row.asFound + ", " + row.asLeft + ", " +
                         Q(r_.registerAsFound) + ", " + Q(row.passFail) + ", " +
                         Q(r_.registerAsLeft) + ")",
                     "Error INSERTING tmeasure")) {
                return false;
            }
        }
        std::string averages;
        // Must yield twenty values, one for each column from AsFoundFL to AsLeftFLDmd. Each value
        // is followed by ", ", so the register texts continue the list directly.
        for (const double average : ComputeMeasurementAverages(db_)) {
            averages += FormatNumber("%lf", average) + ", ";
        }
        return Run(
            "INSERT INTO RMeasurements (MeterID, SecondaryID, AsFoundFL, AsFoundPF, "
            "AsFoundLL, AsFoundFLLeft, AsFoundPFLeft, AsFoundFLCtr, AsFoundPFCtr, "
            "AsFoundFLRight, AsFoundPFRight, AsLeftFL, AsLeftPF, AsLeftLL, AsLeftFLLeft, "
            "AsLeftPFLeft, AsLeftFLCtr, AsLeftPFCtr, AsLeftFLRight, AsLeftPFRight, "
            "AsFoundDmd, AsLeftFLDmd, KwhAsLeft, KwHAsFound, AveAccAsLeft, "
            "AveAccAsFound) VALUES (" +
                Key() + ", " + averages + numbers_.registerAsLeft + ", " +
                numbers_.registerAsFound + ", " + numbers_.weightedAverage + ", " + asFoundAverage +
                ")",
            "Error INSERTING RMeasurements");
    }

    // The reference readings of every row that holds a result; a plan without its
    // set-up rows still stores the measurement, with empty readings.
    bool InsertReference() {
        const auto& s = r_.screen;
        int n = 0;
        for (const auto& row : numbers_.rows) {
            ++n;
            // n counts every row, including skipped ones, so testdd matches the row's position in
            // the list.
            const auto& asLeft = row.columns[ResultColumns::kAsLeft];
            if (asLeft.empty()) {
                continue;
            }
            std::array<std::string, 13> texts;
            CDbRecordset rs;
            // When this query fails or finds no row, the thirteen texts stay empty and the row is
            // still stored with them.
            if (db_.OpenQuery(
                    rs,
                    "SELECT form.formnumber, testd.phaseAAbsoluteVolts, testd.phaseBAbsoluteVolts, "
                    "testd.phaseCAbsoluteVolts, testd.phaseAAbsoluteAmps, "
                    "testd.phaseBAbsoluteAmps, testd.phaseCAbsoluteAmps, testd.phaseAVoltsAngle, "
                    "testd.phaseBVoltsAngle, testd.phaseCVoltsAngle, testd.phaseAAmpsAngle, "
                    "testd.phaseBAmpsAngle, testd.phaseCAmpsAngle FROM testd, form WHERE "
                    "testd.testid = form.formid AND testd.testid = " +
                        std::to_string(s.formId) +
                        " AND testd.MeterPlanID = " + std::to_string(s.planId) +
                        " AND testd.testdd = " + std::to_string(n)) == 0 &&
                !rs.IsEOF()) {
                for (int i = 0; i < 13; ++i) {
                    texts[static_cast<size_t>(i)] = FieldText(rs.GetFieldValue(i));
                }
            }
            std::string values = Key();
            for (const auto& text : texts) {
                values += ", " + Q(text);
            }
            if (!Run("INSERT INTO StoreReference (first, second, form, volta, voltb, voltc, ampa, "
                     "ampb, ampc, voltphasea, voltphaseb, voltphasec, ampphasea, ampphaseb, "
                     "ampphasec, tempdate, temptime, measure) VALUES (" +
                         values + ", " + Q(s.nowDate) + ", " + Q(s.nowTime) + ", " +
                         *SqlNumber(asLeft) + ")",
                     "Error Inserting temp")) {
                return false;
            }
        }
        return true;
    }

  private:
    CDbConnection& db_;
    const MeterRecord& r_;
    const CheckedNumbers& numbers_;
    std::string failure_;
};

}  // namespace

bool MeterStored(CDbConnection& db, const std::string& meterId, const std::string& secondaryId) {
    CDbRecordset rs;
    // A failed query reads as not stored, the same as no row.
    return db.OpenQuery(rs, "SELECT * FROM RGeneralInformation WHERE MeterID = " + Q(meterId) +
                                " AND SecondaryID = " + Q(secondaryId)) == 0 &&
           !rs.IsEOF();
}

StoreResult WriteMeter(CDbConnection& db, const MeterRecord& record,
                       const StoreSettings& settings) {
    StoreResult result;
    if (record.meterId.empty()) {
        result.message = "Meter ID Required";
        return result;
    }
    const auto numbers = CheckNumbers(record, settings);
    if (!numbers.failure.empty()) {
        result.message = numbers.failure;
        return result;
    }
    const auto asFound = WeightedAverage(db, record.screen.formId, record.screen.rows, true);
    // Falls back to "00.00" when no weighted average is returned or it is blank, for example with
    // no usable As Found results.
    result.asFoundAverage = asFound && !Trim(*asFound).empty() ? Trim(*asFound) : "00.00";

    // Set only after the cheap checks, so every later return reports Failed until the commit
    // succeeds.
    result.outcome = StoreResult::Failed;
    const bool logs = settings.pendingLogs != nullptr && !settings.logBlocks.empty();
    // Prepared before the transaction opens, so a failure here leaves the database untouched.
    if (logs && !settings.pendingLogs->Prepare()) {
        result.message = "The station database could not keep the meter's logs: it was not stored.";
        return result;
    }
    DbTransaction transaction(db);
    if (!transaction.Active()) {
        result.message = "The station database could not be locked: the meter was not stored.";
        return result;
    }
    StoreStatements store(db, record, numbers);
    const auto& rows = record.screen.rows;
    // A plan's reference readings are stored only when its last row's Type column is "Rfrnce".
    const bool reference = !rows.empty() && ParseRow(rows.back())[ResultColumns::kType] == "Rfrnce";
    // The test it replaces is kept whole, as the meter's latest earlier visit.
    if (settings.overwrite) {
        const auto& s = record.screen;
        const auto kept = KeepEarlierTest(db, record.meterId, record.secondaryId,
                                          SortableDateText(s.nowDate) + " " + s.nowTime);
        if (!kept.empty()) {
            result.message = kept;
            return result;
        }
    }
    if ((settings.overwrite && !store.DeleteStoredRecord()) || !store.InsertRecords() ||
        !store.InsertMeasurements(result.asFoundAverage) ||
        (reference && !store.InsertReference())) {
        result.message = store.Failure();
        return result;  // the transaction rolls back as it ends
    }
    // The logs are recorded inside the same transaction, so a failure here rolls back the stored
    // meter too.
    if (logs && !settings.pendingLogs->Record(settings.logBlocks)) {
        result.message = "Error Inserting PendingLog";
        return result;
    }
    if (transaction.Commit() != 0) {
        result.message =
            "The meter could not be written to the station database: it was not "
            "stored.";
        return result;
    }
    result.outcome = StoreResult::Stored;
    return result;
}

}  // namespace tarvex
