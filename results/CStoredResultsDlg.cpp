/*
 * Runs the Stored Results dialog over the station database: OnInitDialog connects db_ and loads
 * the form numbers, so it must come first. OnSearch turns the typed fields into filter_ and resets
 * both cursors. After that, OnMore pages the list in steps of kPage, and ContinueSummary pages the
 * same filter on its own cursor into the summary, so neither disturbs the other. The selected
 * index drives the rows shown, the PDF report and opening on the main screen. Exports write the
 * whole filter to a file through a partial file beside it.
 */
#include "results/CStoredResultsDlg.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "db/StationConnection.h"
#include "platform/Clock.h"
#include "platform/LogFile.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/TextUtil.h"
#include "results/StoredTestReport.h"

namespace tarvex {
namespace {

// A typed date as YYYY-MM-DD: the station's own MM/DD/YYYY or YYYY-MM-DD; "" for
// none, nothing when it is no date.
std::optional<std::string> TypedDay(const std::string& typed) {
    // Empty or blank text yields "", which the filter takes as no bound on that side.
    const auto text = Trim(typed);
    if (text.empty()) {
        return std::string();
    }
    const auto day = SortableDateText(text);
    const auto digits = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(day[i]))) {
                return false;
            }
        }
        return true;
    };
    // The && order checks the length before digits reads any index, so short text is rejected
    // before a character past its end could be read.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
        !digits(8, 2)) {
        return std::nullopt;
    }
    const int month = std::stoi(day.substr(5, 2));
    const int dayOfMonth = std::stoi(day.substr(8, 2));
    // Only the ranges 1–12 and 1–31 are checked; the day is not matched against its month's
    // length.
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) {
        return std::nullopt;
    }
    // Returned as YYYY-MM-DD, which sorts as text in date order.
    return day;
}

}  // namespace

bool CStoredResultsDlg::OnInitDialog() {
    // Without a connection nothing else can be read, so the dialog reports failure.
    if (!ConnectToStation(db_)) {
        return false;
    }
    formNumbers = FormNumbers(db_);
    forms.clear();
    // The map iterates by ascending ID, so the Form box lists forms in ID order.
    for (const auto& [id, number] : formNumbers) {
        forms.emplace_back(id, number);
    }
    // Shows the first page under the filters as they stand at start.
    return OnSearch();
}

bool CStoredResultsDlg::ReadFilter(StoredTestFilter& filter) {
    // Resets every field first, so no value from an earlier search survives.
    filter = {};
    filter.meterIdContains = Trim(meterId);
    filter.secondaryId = Trim(secondaryId);
    const auto from = TypedDay(fromDate);
    const auto to = TypedDay(toDate);
    if (!from || !to) {
        // When from parses, to must be the bad one; otherwise fromDate is named, also when both
        // fail.
        ui_.Show("A date is a day as MM/DD/YYYY (or YYYY-MM-DD): \"" + (from ? toDate : fromDate) +
                 "\" is not one.");
        return false;
    }
    // Text comparison is enough here: "2024-03-01" > "2024-02-28" holds both as strings and as
    // days. An empty side leaves that end open.
    if (!from->empty() && !to->empty() && *from > *to) {
        ui_.Show("The first day (" + fromDate + ") is after the last (" + toDate + ").");
        return false;
    }
    filter.fromDay = *from;
    filter.toDay = *to;
    filter.formId = formId;
    filter.plan = Trim(plan);
    filter.operatorId = Trim(operatorId);
    filter.verdict = verdict;
    filter.history = history;
    return true;
}

bool CStoredResultsDlg::OnSearch() {
    StoredTestFilter filter;
    if (!ReadFilter(filter)) {
        return false;
    }
    // filter_ changes only after every field reads, so a bad field keeps the previous list and
    // filter.
    filter_ = filter;
    // Both cursors and the summary restart, so OnMore and ContinueSummary begin again at the first
    // test of the new filter.
    cursor_ = {};
    summaryCursor_ = {};
    summary = {};
    summaryDone = false;
    tests.clear();
    selected = -1;
    rows.clear();
    // The result is the first page's: false when nothing matches.
    return OnMore();
}

bool CStoredResultsDlg::OnMore() {
    if (cursor_.AtEnd()) {
        return false;
    }
    std::vector<StoredTest> page;
    std::string error;
    // Reads up to kPage tests after cursor_ and advances it.
    if (!ReadStoredTests(db_, filter_, order, cursor_, kPage, page, error)) {
        ui_.Show(error);
        // After a failed read, both of the cursor's done flags are set once the message has been
        // shown.
        cursor_.currentDone = cursor_.historyDone = true;
        return false;
    }
    tests.insert(tests.end(), page.begin(), page.end());
    // Only the first page picks a test, its first, which also loads that test's rows; later pages
    // leave the selection alone.
    if (selected < 0 && !tests.empty()) {
        OnSelect(0);
    }
    return !page.empty();
}

void CStoredResultsDlg::OnOrder(StoredTestOrder newOrder) {
    order = newOrder;
    // A new order changes the paging, so the list and the summary are rebuilt from the start.
    OnSearch();
}

void CStoredResultsDlg::OnSelect(int index) {
    rows.clear();
    // Any index outside tests, such as -1, clears the selection; rows were already cleared above.
    selected = index >= 0 && index < static_cast<int>(tests.size()) ? index : -1;
    if (selected < 0) {
        return;
    }
    std::string error;
    if (!ReadStoredResultRows(db_, tests[static_cast<size_t>(selected)], rows, error)) {
        ui_.Show(error);
    }
}

std::string CStoredResultsDlg::FormOf(const StoredTest& test) const {
    const auto at = formNumbers.find(test.formId);
    // Gives "" for a form ID that is not among those read at start.
    return at == formNumbers.end() ? std::string() : at->second;
}

bool CStoredResultsDlg::ContinueSummary() {
    if (summaryDone) {
        return false;
    }
    std::vector<StoredTest> page;
    std::string error;
    // A cursor of its own and larger pages of 2000 keep the summary apart from the list's paging.
    if (!ReadStoredTests(db_, filter_, order, summaryCursor_, 2000, page, error)) {
        summaryDone = true;  // the list has told the failure already, or will
        return false;
    }
    for (const auto& test : page) {
        summary.Add(test);
    }
    // Returns true while pages remain, so the window can call it again between events.
    summaryDone = summaryCursor_.AtEnd();
    return !summaryDone;
}

std::string CStoredResultsDlg::SummaryText() const {
    // While counting goes on, the text carries a trailing " · counting…".
    return summary.Text() + (summaryDone ? "" : " \u00b7 counting\u2026");
}

bool CStoredResultsDlg::OnExport(ExportFormat format) {
    const bool csv = format == ExportFormat::Csv;
    const auto chosen = ui_.ChooseFile(csv ? "Export to CSV" : "Export to JSON",
                                       csv ? "CSV files (*.csv)" : "JSON files (*.json)", true);
    if (!chosen || chosen->empty()) {
        return false;
    }
    std::filesystem::path path = *chosen;
    // Only a name with no extension gets one, so "run.txt" stays as typed.
    if (path.extension().empty()) {
        path += csv ? ".csv" : ".json";
    }
    // Written beside the file and put in its place whole: a cancelled or failed
    // export leaves an earlier file as it was.
    const auto partial = std::filesystem::path(path.string() + ".partial");
    std::string error;
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "The file " + path.string() + " cannot be written.";
        } else {
            written = ExportStoredTests(db_, filter_, order, format, out, exportProgress, error);
            // Closing flushes the stream; checking it after close catches a write that failed only
            // at the flush.
            out.close();
            if (written && !out) {
                written = false;
                error = "The file " + path.string() + " cannot be written.";
            }
        }
    }
    std::error_code ignored;
    if (written) {
        // The rename replaces the chosen file only once the export has been written whole.
        std::filesystem::rename(partial, path, ignored);
        if (ignored) {
            written = false;
            error = "The file " + path.string() + " cannot be written: " + ignored.message();
        }
    }
    if (!written) {
        // The partial file is removed on every failure path before the error is shown.
        std::filesystem::remove(partial, ignored);
        ui_.Show(error);
        return false;
    }
    exported = path.string();
    return true;
}

bool CStoredResultsDlg::OnReport() {
    if (selected < 0) {
        ui_.Show("Select a stored test first.");
        return false;
    }
    const Profile profile;
    const auto folder = LogFolder(profile) / "reports";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // renderReport is set by the window; without it no report is made.
    if (error || !renderReport) {
        ui_.Show("The report could not be made: the folder " + folder.string() +
                 " could not be made.");
        return false;
    }
    const auto& test = tests[static_cast<size_t>(selected)];
    const SystemClock clock;
    // The title names both the moment the report is made and the test's own date and start time.
    auto report = StoredTestReport(db_, test,
                                   "Report of " + clock.DateText() + " " + clock.TimeText() +
                                       " of the test of " + test.testDate + " " + test.startTime);
    report.shopName = profile.GetProfileString(keys::kReport, keys::kShopName);
    report.shopAddress = profile.GetProfileString(keys::kReport, keys::kShopAddress);
    const auto name = ReportFileName(test.meterId, clock.DateText(), clock.TimeText());
    auto path = folder / name;
    // Each clash replaces the name's last four characters with "-n.pdf", counting from 2: if
    // "X.pdf" is taken, this gives "X-2.pdf", then "X-3.pdf".
    for (int n = 2; std::filesystem::exists(path); ++n) {
        path = folder / (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".pdf");
    }
    if (const auto failure = renderReport(report, path.string()); !failure.empty()) {
        ui_.Show("The report could not be made: " + failure);
        return false;
    }
    reported = path.string();
    // If no viewer opens, this still counts as success; the message gives the file's path.
    if (!ui_.OpenDocument(reported)) {
        ui_.Show("The report is in " + reported + "\nOpen it with a PDF viewer.");
    }
    return true;
}

bool CStoredResultsDlg::CanOpen() const {
    // visit 0 marks a meter's latest test; any other visit is an earlier one.
    return selected >= 0 && tests[static_cast<size_t>(selected)].visit == 0;
}

bool CStoredResultsDlg::OnOpen() {
    if (!CanOpen()) {
        ui_.Show(
            "Only a meter's latest test opens on the main screen: its earlier visits are "
            "kept here.");
        return false;
    }
    const auto& test = tests[static_cast<size_t>(selected)];
    // The main screen reads these after the dialog closes.
    openMeterId = test.meterId;
    openSecondaryId = test.secondaryId;
    return true;
}

}  // namespace tarvex
