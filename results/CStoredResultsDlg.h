#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Ui.h"
#include "results/ReportDocument.h"
#include "results/StoredTestExport.h"
#include "results/StoredTests.h"

namespace tarvex {

// "Stored Results": the station's stored tests found by a shop's filters, a page
// at a time, with the rows of the one selected, a summary over the whole filter
// and exports. It deletes nothing.
class CStoredResultsDlg : public DialogLogic {
  public:
    explicit CStoredResultsDlg(Ui& ui) : ui_(ui) {}
    const char* Kind() const override { return "Stored Results"; }

    static constexpr int kPage = 100;  // a few screens of the list

    // Opens the database and shows the newest tests. False when it cannot be opened.
    bool OnInitDialog();

    // ---- The filters, as typed
    std::string meterId, secondaryId, fromDate, toDate;  // dates as MM/DD/YYYY or YYYY-MM-DD
    std::vector<std::pair<int, std::string>> forms;      // the Form box's list: ID, number
    int formId = 0;                                      // 0: any
    std::string plan, operatorId;
    StoredTestFilter::Verdict verdict = StoredTestFilter::Verdict::Any;
    bool history = false;
    StoredTestOrder order = StoredTestOrder::NewestFirst;

    // Runs the filter from its first test; false (after telling why) when a filter
    // field cannot be read.
    bool OnSearch();
    // The next page of the same filter; false when there is none.
    bool OnMore();
    bool MoreToRead() const { return !cursor_.AtEnd(); }
    // Orders by Meter ID or newest first (the Date column) and runs the filter again.
    void OnOrder(StoredTestOrder newOrder);

    // ---- What it found
    std::vector<StoredTest> tests;
    std::map<int, std::string> formNumbers;
    int selected = -1;
    std::vector<StoredResultRow> rows;  // the selected test's
    void OnSelect(int index);
    std::string FormOf(const StoredTest& test) const;

    // The summary over the whole filter, gathered a page at a time so that the
    // window stays live: Continue reads one more page (false once done).
    StoredTestSummary summary;
    bool summaryDone = false;
    bool ContinueSummary();
    std::string SummaryText() const;

    // ---- Exports of the whole filter. `exportProgress` (set by the window) hears
    // each page and may cancel. True when the file was written.
    std::function<bool(const ExportProgress&)> exportProgress;
    bool OnExport(ExportFormat format);
    std::string exported;  // the file last written

    // ---- The selected test's report, its latest or an earlier visit, written to
    // reports/ in the log folder and opened. `renderReport` (set by the window)
    // writes the PDF: "" or what went wrong.
    std::function<std::string(const ReportDocument&, const std::string&)> renderReport;
    bool OnReport();
    std::string reported;  // the file last written

    // ---- "Open on the main screen": the selected meter's latest test, recalled
    // there. Set when the dialog closes for it.
    bool CanOpen() const;
    bool OnOpen();
    std::string openMeterId, openSecondaryId;

  private:
    bool ReadFilter(StoredTestFilter& filter);

    Ui& ui_;
    CDbConnection db_;
    StoredTestFilter filter_;
    StoredTestCursor cursor_, summaryCursor_;
};

}  // namespace tarvex
