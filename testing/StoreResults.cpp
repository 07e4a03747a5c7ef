// Storing the tested meter: the Store Results button, the end of a run and a bar
// code all come here, through the same checks and the same store. Questions are
// asked before the store opens its transaction, so no box is ever open while this
// station holds the database's write lock.
#include <filesystem>

#include "admin/AccessLevel.h"
#include "admin/AuxiliaryDialogs.h"
#include "admin/CUserFieldsDlg.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "platform/LogFile.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"
#include "results/DataLog.h"
#include "results/LimitSet.h"
#include "results/MeterStore.h"
#include "results/MeterVerdict.h"
#include "results/ReportFields.h"
#include "results/ResultLogs.h"
#include "testing/CMeterTestDlg.h"

namespace tarvex {

void CMeterTestDlg::OnStoreresults() {
    WriteTrace("Entering OnStoreresults");
    StoreResults();
    WriteTrace("Exiting OnStoreresults");
}

// Returns true only when StoreMeter reports Stored; every refusal or failure has already been told
// to the operator by StoreMeter, so callers such as OnTestFinished only add a message on success.
bool CMeterTestDlg::StoreResults() {
    WriteTrace("Entering StoreResults");
    const auto outcome = StoreMeter();
    if (outcome != StoreResult::Stored) {
        // A bar code read while this meter waited to be stored is dropped whenever the store does
        // not happen, so it never starts a run over an unstored meter.
        pendingBarCode_.clear();  // a code waiting for this store goes with it
        return false;
    }
    // The screen is made ready for the next meter: the list first, then a
    // waiting bar code, whose new run keeps its own date and times.
    controls.meterId.clear();
    controls.secondaryId.clear();
    controls.furtherId.clear();
    controls.registerAsFound.clear();
    controls.registerAsLeft.clear();
    controls.verdict.clear();  // the stored meter's; the screen waits for the next
    // resultsStored_ is set only after a Stored outcome.
    resultsStored_ = true;
    ShowPlanInfo();
    LoadSubtestList(0);
    times_.Clear();
    if (!pendingBarCode_.empty()) {
        // The clear after the move leaves the member certainly empty, whatever the move left in
        // it.
        const std::string code = std::move(pendingBarCode_);
        pendingBarCode_.clear();
        // The plan is selected and the run auto-started only when the bar code was applied; with
        // autoStart off the operator presses Start.
        if (ApplyBarCode(code)) {
            SelectPlanByName(controls.plan);
            if (OptionFlag("autoStart")) {
                OnStart();
            }
        }
    }
    WriteTrace("Exiting StoreResults");
    return true;
}

StoreResult::Outcome CMeterTestDlg::StoreMeter() {
    // The checks run cheapest first and all come before any question, so a refused meter never
    // leads to a dialog about results.
    if (RunInProgress()) {
        Tell("Please stop your current test first");
        return StoreResult::Refused;
    }
    if (Trim(controls.meterId).empty()) {
        Tell("Meter ID Required");
        return StoreResult::Refused;
    }
    // Both IDs are measured after trimming, so surrounding spaces do not count toward
    // kTextColumnLength.
    for (const auto& [name, id] : {std::pair{"Meter ID", &controls.meterId},
                                   std::pair{"Secondary ID", &controls.secondaryId}}) {
        if (Trim(*id).size() > kTextColumnLength) {
            Tell(std::string("The ") + name + " holds at most " +
                 std::to_string(kTextColumnLength) + " characters: the meter was not stored.");
            return StoreResult::Refused;
        }
    }
    if (IsZivediZizu() && !UserDataEntered()) {
        Tell("Please Enter the user data before storing results");
        return StoreResult::Refused;
    }
    // A row counts as untested when its trimmed As-Left column is empty: with 6 rows and 2 empty,
    // the question reads "2 of 6 subtests have no result".
    int untested = 0;
    for (int i = 0; i < RowCount(); ++i) {
        untested += Trim(ParseResultRow(i)[ResultColumns::kAsLeft]).empty() ? 1 : 0;
    }
    if (untested > 0 && !Ask(std::to_string(untested) + " of " + std::to_string(RowCount()) +
                             " subtests have no result. Store the results anyway?")) {
        return StoreResult::Refused;
    }
    std::string failureCode;
    // Only the first FAIL row leads to questions; the break means one question and one failure
    // code however many rows failed, and failureCode stays empty when none failed.
    for (int i = 0; i < RowCount(); ++i) {
        if (ParseResultRow(i)[ResultColumns::kPassFail] == "FAIL") {
            if (!Ask("A test has Failed\nDo you still want to store results?")) {
                return StoreResult::Refused;
            }
            // Cancel in the code's dialog cancels the store.
            const auto chosen = ChooseFailureCode(ui_);
            if (!chosen) {
                return StoreResult::Refused;
            }
            failureCode = *chosen;
            break;
        }
    }
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    // The screen is read only after every question has been answered, so the record holds the
    // failure code chosen above.
    auto screen = ScreenMeter();
    screen.failureCode = failureCode;
    const MeterRecord record = ReadMeterRecord(db_, screen);

    // pendingLogs is a local that settings points to; it must outlive WriteMeter, and its contents
    // are written only by WriteLogs after a Stored outcome.
    PendingLogs pendingLogs(db_);
    StoreSettings settings;
    settings.storeAsFound = OptionFlag("storeAsFound");
    settings.storeAsLeft = OptionFlag("storeAsLeft");
    settings.pendingLogs = &pendingLogs;
    settings.logBlocks = ResultLogBlocks(record);
    // The overwrite flag is set only after a Yes; without it WriteMeter is given a meter already
    // stored.
    if (MeterStored(db_, record.meterId, record.secondaryId)) {
        if (!Ask("This Record Already Exists.\nDo you wish to Overwrite?")) {
            return StoreResult::Refused;
        }
        settings.overwrite = true;
    }
    const auto result = WriteMeter(db_, record, settings);
    // StopOnFailure runs only for Failed; any other outcome that is not Stored is shown with its
    // message alone.
    if (result.outcome == StoreResult::Failed) {
        StopOnFailure();
    }
    if (result.outcome != StoreResult::Stored) {
        Tell(result.message);
        return result.outcome;
    }
    // The check looks only at the last row, whose Type column must read exactly "Rfrnce".
    if (RowCount() > 0 && ParseResultRow(RowCount() - 1)[ResultColumns::kType] == "Rfrnce") {
        WriteTrace("Entering StoreReference");  // stored with the meter, in its transaction
        WriteTrace("Exiting StoreReference");
    }
    WriteLogs(pendingLogs);
    return StoreResult::Stored;
}

// The meter as the screen shows it, for a store or a report.
MeterOnScreen CMeterTestDlg::ScreenMeter() {
    MeterOnScreen screen;
    screen.meterId = controls.meterId;
    screen.secondaryId = controls.secondaryId;
    screen.registerAsFound = controls.registerAsFound;
    screen.registerAsLeft = controls.registerAsLeft;
    screen.weightedAverage = controls.weightedAvgs;
    const MeterTimes times = times_.For(MeterKey());
    screen.testDate = times.date;
    screen.startTime = times.start;
    screen.stopTime = times.stop;
    screen.operatorId = userName_;
    screen.planName = controls.plan;
    screen.group = controls.group;
    screen.formId = formId_;
    screen.planId = planId_;
    screen.speed = speed_;
    screen.rows = controls.rows;
    screen.nowDate = clock_->DateText();
    screen.nowTime = clock_->TimeText();
    screen.percentError = controls.percentError;
    return screen;
}

ReportDocument CMeterTestDlg::ScreenReport() {
    // The record is read from the screen as it is now, so the report's date and time are those of
    // the moment it is made.
    const auto record = ReadMeterRecord(db_, ScreenMeter());
    ReportDocument report;
    report.fields = ReportFields(record);
    // Shown with the fields, not among them.
    report.fields.emplace_back("#RegisterAsFound", controls.registerAsFound);
    report.fields.emplace_back("#RegisterAsLeft", controls.registerAsLeft);
    report.fields.emplace_back("#WeightedAverage", controls.weightedAvgs);
    report.title = "Report of " + record.screen.nowDate + " " + record.screen.nowTime;
    report.verdict = JudgeMeter(controls.rows).text;
    const auto limits = ReadLimitSet(db_, formId_);
    report.subtests =
        ReportSubtests(db_, formId_, planId_, controls.rows, controls.percentError, limits);
    report.curve = MakeErrorCurve(controls.rows, controls.percentError, limits);
    // The revision is appended only when present: a description "Set A" with revision "2" gives
    // "Set A, revision 2", and with no revision just "Set A".
    report.testSet =
        testSetDescription_ + (testSetRevision_.empty() ? "" : ", revision " + testSetRevision_);
    report.calibration = CalibrationText(db_, calId_);
    // The failure code the meter was stored with, once it is stored.
    report.failureCode =
        FailureCodeText(db_, Text("SELECT FailureCode FROM RGeneralInformation WHERE MeterID = " +
                                  SqlQuoted(record.meterId) +
                                  " AND SecondaryID = " + SqlQuoted(record.secondaryId)));
    // Shop name and address come from the profile's report section and may be empty.
    report.shopName = profile_.GetProfileString(keys::kReport, keys::kShopName);
    report.shopAddress = profile_.GetProfileString(keys::kReport, keys::kShopAddress);
    return report;
}

void CMeterTestDlg::OnReport() {
    if (IsMultiunit()) {
        LoadMultiunitSettings();
    }
    const auto folder = LogFolder(profile_) / "reports";
    std::error_code error;
    // The error_code overload reports a failure in error instead of throwing, and an existing
    // folder is no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        Tell("The report could not be made: the folder " + folder.string() + " could not be made.");
        return;
    }
    // renderReport is an optional callable; without it no file is made.
    if (!renderReport) {
        Tell("The report could not be made: this program has no report writer.");
        return;
    }
    const auto report = ScreenReport();
    auto name = ReportFileName(controls.meterId, clock_->DateText(), clock_->TimeText());
    auto path = folder / name;
    // The name loses its last four characters, the extension, and takes a number: if "M1.pdf"
    // exists the loop tries "M1-2.pdf", then "M1-3.pdf", until one is free, so no earlier report
    // is overwritten.
    for (int n = 2; std::filesystem::exists(path); ++n) {
        path = folder / (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".pdf");
    }
    // An empty string from the writer means the file was written; any other text is the reason it
    // was not.
    const auto failure = renderReport(report, path.string());
    if (!failure.empty()) {
        Tell("The report could not be made: " + failure);
        return;
    }
    // When no viewer opens, the operator is told where the file is, so a made report is never
    // lost.
    if (!ui_.OpenDocument(path.string())) {
        Tell("The report is in " + path.string() + "\nOpen it with a PDF viewer.");
    }
}

// The zivedizizu user data of the meter: the Meter ID is the form number of its
// user-field row, so an ID that is no whole number has none.
bool CMeterTestDlg::UserDataEntered() {
    // The ID is trimmed before it is read as a number; an empty optional means no user-field row
    // can match.
    const auto number = ZivediZizuMeterNumber(Trim(controls.meterId));
    if (!number) {
        return false;
    }
    CDbRecordset rs;
    // True only when the query succeeds, returning 0, and yields at least one row.
    return db_.OpenQuery(rs, "SELECT * FROM userfield WHERE formid = " + std::to_string(*number)) ==
               0 &&
           !rs.IsEOF();
}

// The text logs of a stored meter. The rows stand whatever happens here; a log
// that cannot be written is told.
std::vector<LogBlock> CMeterTestDlg::ResultLogBlocks(const MeterRecord& record) {
    std::vector<LogBlock> blocks;
    // With analysisDataLog off the store writes no text logs at all.
    if (!OptionFlag("analysisDataLog")) {
        return blocks;
    }
    const auto folder = LogFolder(profile_);
    if (IsZivediZizu()) {
        blocks.push_back({folder / "razariz.log", "", RazarizLine(record)});
    } else {
        blocks.push_back({folder / "data.log", DataLogComments(), DataLogBlock(record)});
    }
    blocks.push_back({folder / "meter.log", "", MeterLogLine(record)});
    // The extra log is added only when the Options value matches that word exactly.
    if (Text("SELECT dorvancode FROM Options") == "vevudozu") {
        blocks.push_back({folder / "vevudozu.log", "", VevudozuLine(record)});
    }
    return blocks;
}

void CMeterTestDlg::WriteLogs(PendingLogs& pending) {
    WriteTrace("Entering WriteLogs");
    // failedLogs_ is emptied first, so it names only the logs that failed in this call.
    failedLogs_.clear();
    const auto failures = pending.WriteOut();
    if (!failures.empty()) {
        std::string told;
        for (const auto& failure : failures) {
            told += failure.message + "\n";
            failedLogs_.push_back(failure.path.string());
        }
        Tell(told +
             "The meter's results are stored in the station database; the log is written at "
             "the next store or start.");
    }
    WriteTrace("Exiting WriteLogs");
}

void CMeterTestDlg::WriteTrace(const std::string& text) {
    // With tracing off nothing is written; each line ends in CR LF.
    if (!traceOn_) {
        return;
    }
    AppendToLog(LogFolder(profile_) / "debug.log", "", text + "\r\n");
}

void CMeterTestDlg::OnTestFinished() {
    // The run has been stopped by the caller: one end command is all the test
    // set needs.
    if (runFinished) {
        runFinished();
    }
    // failed becomes true if any row's P-F column reads FAIL, and stays true once set.
    bool failed = false;
    for (int i = 0; i < RowCount(); ++i) {
        failed = failed || ParseResultRow(i)[ResultColumns::kPassFail] == "FAIL";
    }
    if (OptionFlag("simpleNotification")) {
        if (failed) {
            ui_.Message(OperatorMessage{"FAIL\n\nThe meter failed a test.", "", MessageButtons::Ok,
                                        MessageIcon::Stop});
        } else {
            controls.passPicture = true;
        }
    }
    // An automaticSave value set on the screen takes the place of the Options query; when the
    // query fails or finds no row, nothing is stored and no message is shown.
    long long option = 0;
    if (automaticSave) {
        option = *automaticSave;
    } else {
        CDbRecordset rs;
        if (db_.OpenQuery(rs, "SELECT automaticSaveOption FROM Options") != 0 || rs.IsEOF()) {
            return;
        }
        option = rs.GetFieldValue(0).AsInteger();
    }
    switch (option) {
        case 2:
            // Only an empty ID is caught here; an ID of spaces reaches StoreMeter, which refuses
            // it with "Meter ID Required".
            if (controls.meterId.empty()) {
                Tell("Please Enter Meter ID");
            } else {
                StoreResults();
            }
            break;
        case 3:
            if (!Ask("Would you like to Store Results?")) {
                break;
            }
            if (controls.meterId.empty()) {
                Tell("Please Enter Meter ID");
            } else if (StoreResults()) {
                Tell("Results Stored");
            }
            break;
        default:
            break;  // 1 and anything else: nothing is stored
    }
}

void CMeterTestDlg::OnAsLeft() {
    // SelectedRow may be negative when nothing is selected; the range check keeps the row index
    // within controls.rows.
    const int index = SelectedRow();
    if (index < 0 || index >= RowCount()) {
        return;
    }
    auto row = ParseResultRow(index);
    using C = ResultColumns;
    // verdict refers into row, so its text is copied into As-Left before the P-F column is
    // cleared; reversed, As-Left would receive an empty text.
    const auto& verdict = row[C::kPassFail];
    // Only a number moves: an empty P-F leaves the results as they are.
    if (verdict != "PASS" && verdict != "FAIL" && SqlNumber(verdict)) {
        row[C::kAsLeft] = verdict;
        row[C::kPassFail].clear();
    }
    // As-Found always receives As-Left, whether or not the P-F text moved.
    row[C::kAsFound] = row[C::kAsLeft];
    // The edited row is formatted back into its place and the selection restored to it.
    controls.rows[static_cast<size_t>(index)] = FormatRow(row);
    controls.selected = index;
}

void CMeterTestDlg::OnCleanStoredResults() {
    // Access levels below kSupervisor cannot delete stored results.
    if (accessLevel_ < kSupervisor) {
        Tell("Supervisor Access Needed");
        return;
    }
    // What goes, and how much of it, is named; Enter keeps everything.
    const std::string meters = Text("SELECT COUNT(*) FROM RGeneralInformation");
    // The view is refreshed before the question, while the count is already read.
    if (refreshView) {
        refreshView();
    }
    if (!ui_.AskYesNo("Delete the stored results of all " + (meters.empty() ? "0" : meters) +
                          " stored meters, with their registers, nameplate, demand and pulse "
                          "records, and the statistics' results?\nThis cannot be undone.",
                      true)) {
        return;
    }
    static const char* const kTables[][2] = {
        {"temp", "Error Deleting temp"},
        {"tempcal", "Error Deleting tempcal"},
        {"RGeneralInformation", "Error Deleting RGeneralInformation"},
        {"RDemandData", "Error Deleting RDemandData"},
        {"RMeasurements", "Error Deleting RMeasurements"},
        {"RNameplate", "Error Deleting RNameplate"},
        {"RPulseInitiator", "Error Deleting RPulseInitiator"},
        {"StoredResults", "Error Deleting StoredResults"},
    };
    // All tables or none.
    DbTransaction transaction(db_);
    // A transaction that cannot begin is handled like a failed first delete, with the temp table's
    // message.
    if (!transaction.Active()) {
        StopOnFailure();
        Tell("Error Deleting temp");
        return;
    }
    for (const auto& table : kTables) {
        // The first table whose delete fails rolls back every earlier delete and names that table.
        if (db_.Execute(std::string("DELETE * FROM ") + table[0]) != 0) {
            transaction.Rollback();  // the lock is given up before the message
            StopOnFailure();
            Tell(table[1]);
            return;
        }
    }
    // A failed commit leaves all tables as they were, and the message says so.
    if (transaction.Commit() != 0) {
        StopOnFailure();
        Tell("The stored results could not be deleted: nothing was deleted.");
    }
}

}  // namespace tarvex
