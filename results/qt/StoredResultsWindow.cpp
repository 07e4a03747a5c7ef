/*
 * A Qt dialog over CStoredResultsDlg, which holds the filter values, the tests found, the selected
 * test's rows and the actions. Search copies the filter widgets into the logic and redraws the
 * tests list from logic_.tests and the rows list from logic_.rows; paging appends only the tests
 * newly read. While the window exists it installs an export-progress callback and the PDF renderer
 * on the logic, and its destructor clears both. ExecStoredResults calls OnInitDialog first and
 * shows the window only when that succeeds; it returns true when the dialog was accepted through
 * Open.
 */
#include "results/qt/StoredResultsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/TextUtil.h"
#include "platform/qt/QtText.h"
#include "results/CStoredResultsDlg.h"
#include "results/qt/ReportPdf.h"

namespace tarvex {
namespace {

// No value gives empty text, so a missing average or result leaves its cell blank.
QString Number(const std::optional<double>& value, const char* format) {
    return value ? Q(FormatNumber(format, *value)) : QString();
}

// One test per line; the columns a click orders by are the database's.
enum TestColumn {
    kMeterId,
    kSecondary,
    kVisit,
    kDate,
    kForm,
    kPlan,
    kOperator,
    kAverage,
    kVerdict,
    kFailureCode,
    kTestColumns
};

class StoredResultsWindow : public QDialog {
  public:
    StoredResultsWindow(CStoredResultsDlg& logic, QWidget* parent)
        : QDialog(parent), logic_(logic) {
        setObjectName("StoredResults");
        setWindowTitle("Stored Results");
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(BuildFilters());
        auto* split = new QSplitter(Qt::Vertical, this);
        split->addWidget(BuildTests());
        split->addWidget(BuildRows());
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 2);
        layout->addWidget(split, 1);
        summary_ = new QLabel(this);
        summary_->setObjectName("summary");
        layout->addWidget(summary_);
        layout->addLayout(BuildButtons());
        resize(1180, 680);

        // The summary is gathered a page at a time while the window stays live.
        connect(&summaryTimer_, &QTimer::timeout, this, [this] {
            if (!logic_.ContinueSummary()) {
                summaryTimer_.stop();
            }
            summary_->setText(Q(logic_.SummaryText()));
        });
        // The callback captures this, so the destructor resets both hooks and the logic is never
        // left holding a pointer to a destroyed window.
        logic_.exportProgress = [this](const ExportProgress& p) { return ExportProgressed(p); };
        logic_.renderReport = RenderReportPdf;
        ShowTests();
    }
    ~StoredResultsWindow() override {
        logic_.exportProgress = nullptr;
        logic_.renderReport = nullptr;
    }

  private:
    QLineEdit* Field(const char* name, const std::string& text, const char* tip) {
        auto* edit = new QLineEdit(Q(text), this);
        edit->setObjectName(name);
        edit->setToolTip(tip);
        // Pressing Enter in any filter field searches, just like the Search button.
        connect(edit, &QLineEdit::returnPressed, this, [this] { Search(); });
        return edit;
    }

    QGridLayout* BuildFilters() {
        auto* grid = new QGridLayout;
        meterId_ = Field("meterId", logic_.meterId, "Tests whose Meter ID contains this text");
        secondaryId_ = Field("secondaryId", logic_.secondaryId, "Tests of this Secondary ID");
        from_ = Field("fromDate", logic_.fromDate, "The first day, MM/DD/YYYY");
        to_ = Field("toDate", logic_.toDate, "The last day, MM/DD/YYYY");
        plan_ = Field("plan", logic_.plan, "Tests made with the plan of this name");
        operator_ = Field("operator", logic_.operatorId, "Tests made by this operator");
        form_ = new QComboBox(this);
        form_->setObjectName("form");
        // "Any" carries id 0, which Search puts into formId; every other item carries its form's
        // id and shows "(form id)" when the form has no number.
        form_->addItem("Any", 0);
        for (const auto& [id, number] : logic_.forms) {
            form_->addItem(Q(number.empty() ? "(form " + std::to_string(id) + ")" : number), id);
        }
        verdict_ = new QComboBox(this);
        verdict_->setObjectName("verdict");
        // Search casts the current index straight to StoredTestFilter::Verdict, so Any, PASS and
        // FAIL become that enum's values 0, 1 and 2.
        verdict_->addItems({"Any", "PASS", "FAIL"});
        history_ = new QCheckBox("Earlier visits too", this);
        history_->setObjectName("history");
        history_->setToolTip("The tests a retest of the same meter replaced, each with its visit");
        auto* search = new QPushButton("&Search", this);
        search->setObjectName("search");
        search->setDefault(true);
        connect(search, &QPushButton::clicked, this, [this] { Search(); });

        const auto label = [&](const char* text, QWidget* field, int row, int column) {
            grid->addWidget(new QLabel(text, this), row, column);
            grid->addWidget(field, row, column + 1);
        };
        label("Meter ID", meterId_, 0, 0);
        label("Secondary ID", secondaryId_, 0, 2);
        label("From", from_, 0, 4);
        label("To", to_, 0, 6);
        label("Form", form_, 1, 0);
        label("Plan", plan_, 1, 2);
        label("Operator", operator_, 1, 4);
        label("Verdict", verdict_, 1, 6);
        grid->addWidget(history_, 0, 8);
        grid->addWidget(search, 1, 8);
        return grid;
    }

    QTreeWidget* BuildTests() {
        tests_ = new QTreeWidget(this);
        tests_->setObjectName("tests");
        tests_->setRootIsDecorated(false);
        tests_->setUniformRowHeights(true);
        tests_->setHeaderLabels({"Meter ID", "Secondary ID", "Visit", "Date", "Form", "Plan",
                                 "Operator", "Wtd Avg", "Verdict", "Failure Code"});
        tests_->header()->setSectionsClickable(true);
        tests_->header()->setToolTip(
            "Meter ID and Date order the whole search; the other columns order the tests shown");
        connect(tests_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
            // Meter ID and Date re-order through the logic and rebuild the list. The other columns
            // sort only the widget's items; sorting is switched off again at once, so items added
            // later by More are appended rather than sorted in.
            if (column == kMeterId || column == kDate) {
                logic_.OnOrder(column == kMeterId ? StoredTestOrder::MeterId
                                                  : StoredTestOrder::NewestFirst);
                ShowTests();
            } else {
                tests_->setSortingEnabled(true);
                tests_->sortByColumn(column, Qt::AscendingOrder);
                tests_->setSortingEnabled(false);
            }
        });
        connect(tests_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            // showing_ is true while ShowTests fills the list, so the current-item changes caused
            // by clear and setCurrentItem do not call OnSelect. The test index comes from UserRole
            // because a column sort can move items away from their positions.
            if (item != nullptr && !showing_) {
                logic_.OnSelect(item->data(0, Qt::UserRole).toInt());
                ShowRows();
            }
        });
        connect(tests_, &QTreeWidget::itemDoubleClicked, this, [this] { Open(); });
        // The next page comes as the list is scrolled to its end.
        connect(tests_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            // Reaching the bottom of the scroll range reads the next page, but only while the
            // logic has more to read.
            if (value == tests_->verticalScrollBar()->maximum() && logic_.MoreToRead()) {
                More();
            }
        });
        return tests_;
    }

    QTreeWidget* BuildRows() {
        rows_ = new QTreeWidget(this);
        rows_->setObjectName("rows");
        rows_->setRootIsDecorated(false);
        rows_->setHeaderLabels({"No.", "Type", "Energy", "Element", "Load", "Revs", "AsFound",
                                "AsLeft", "P-F", "Form"});
        return rows_;
    }

    QHBoxLayout* BuildButtons() {
        auto* row = new QHBoxLayout;
        more_ = new QPushButton("&More", this);
        more_->setObjectName("more");
        more_->setToolTip("The next tests of the search");
        connect(more_, &QPushButton::clicked, this, [this] { More(); });
        auto* csv = new QPushButton("Export &CSV\u2026", this);
        csv->setObjectName("exportCsv");
        csv->setToolTip("Every test of the search, one line per result row, for a spreadsheet");
        connect(csv, &QPushButton::clicked, this, [this] { Export(ExportFormat::Csv); });
        auto* json = new QPushButton("Export &JSON\u2026", this);
        json->setObjectName("exportJson");
        json->setToolTip("Every test of the search with its rows, for another system");
        connect(json, &QPushButton::clicked, this, [this] { Export(ExportFormat::Json); });
        auto* report = new QPushButton("&Report", this);
        report->setObjectName("report");
        report->setToolTip("A PDF report of the selected test, an earlier visit as well");
        connect(report, &QPushButton::clicked, this, [this] { logic_.OnReport(); });
        open_ = new QPushButton("&Open on the main screen", this);
        open_->setObjectName("open");
        open_->setToolTip("Bring the meter's stored results back on the main screen (as B does)");
        connect(open_, &QPushButton::clicked, this, [this] { Open(); });
        auto* close = new QPushButton("Close", this);
        close->setObjectName("close");
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(more_);
        row->addWidget(csv);
        row->addWidget(json);
        row->addStretch();
        row->addWidget(report);
        row->addWidget(open_);
        row->addWidget(close);
        return row;
    }

    void Search() {
        logic_.meterId = S(meterId_->text());
        logic_.secondaryId = S(secondaryId_->text());
        logic_.fromDate = S(from_->text());
        logic_.toDate = S(to_->text());
        logic_.plan = S(plan_->text());
        logic_.operatorId = S(operator_->text());
        logic_.formId = form_->currentData().toInt();
        // The combo's index becomes the enum value directly.
        logic_.verdict = static_cast<StoredTestFilter::Verdict>(verdict_->currentIndex());
        logic_.history = history_->isChecked();
        logic_.OnSearch();  // a filter it cannot read has been told
        ShowTests();
    }

    void More() {
        // When OnMore reads more, ShowTests(false) appends just the new tests and leaves the
        // running summary alone.
        if (logic_.OnMore()) {
            ShowTests(false);
        }
    }

    void ShowTests(bool restartSummary = true) {
        showing_ = true;
        // The count is taken before any clear; when appending, it marks where the new tests begin.
        // Example: with 50 shown and 100 in logic_.tests, items 50 to 99 are added.
        const int shown = tests_->topLevelItemCount();
        if (restartSummary) {
            tests_->clear();
        }
        const int from = restartSummary ? 0 : shown;
        for (int i = from; i < static_cast<int>(logic_.tests.size()); ++i) {
            const auto& t = logic_.tests[static_cast<size_t>(i)];
            auto* item = new QTreeWidgetItem(QStringList{
                Q(t.meterId), Q(t.secondaryId),
                t.visit == 0 ? QString("latest") : QString::number(t.visit),
                Q(t.testDate + " " + t.startTime), Q(logic_.FormOf(t)), Q(t.plan), Q(t.operatorId),
                Number(t.weightedAverage, "%.2f"), Q(t.Verdict()), Q(t.failureCode)});
            // Each item stores its index in logic_.tests, which OnSelect receives.
            item->setData(0, Qt::UserRole, i);
            const auto verdict = t.Verdict();
            item->setForeground(kVerdict, verdict == "PASS"   ? QColor(0, 130, 0)
                                          : verdict == "FAIL" ? QColor(200, 0, 0)
                                                              : QColor(150, 100, 0));
            if (t.visit != 0) {
                item->setToolTip(kVisit, Q("Replaced by a retest at " + t.replacedAt));
            }
            tests_->addTopLevelItem(item);
        }
        if (restartSummary && logic_.selected >= 0) {
            // After a full rebuild the items follow logic order, so the item at position selected
            // is the selected test.
            tests_->setCurrentItem(tests_->topLevelItem(logic_.selected));
        }
        showing_ = false;
        more_->setEnabled(logic_.MoreToRead());
        if (restartSummary) {
            tests_->header()->resizeSections(QHeaderView::ResizeToContents);
            summary_->setText(Q(logic_.SummaryText()));
            summaryTimer_.start(0);
        }
        ShowRows();
    }

    void ShowRows() {
        rows_->clear();
        for (const auto& r : logic_.rows) {
            auto* item = new QTreeWidgetItem(QStringList{
                QString::number(r.subtest), Q(r.type), Q(r.energy), Q(r.element), Q(r.load),
                Q(r.revs), Number(r.asFound, "%.3f"), Number(r.asLeft, "%.3f"), Q(r.passFail),
                Q(logic_.formNumbers.count(r.formId) ? logic_.formNumbers.at(r.formId) : "")});
            if (r.passFail == "FAIL") {
                // Column 8 is P-F, coloured by that row's verdict.
                item->setForeground(8, QColor(200, 0, 0));
            } else if (r.passFail == "PASS") {
                item->setForeground(8, QColor(0, 130, 0));
            }
            rows_->addTopLevelItem(item);
        }
        rows_->header()->resizeSections(QHeaderView::ResizeToContents);
        // Open is enabled only when the logic says the selection can be opened.
        open_->setEnabled(logic_.CanOpen());
    }

    void Export(ExportFormat format) {
        // The clock lets ExportProgressed wait a second before showing a dialog. progress_ is
        // created only inside callbacks made during OnExport and is deleted once OnExport returns.
        exportClock_.start();
        progress_ = nullptr;
        logic_.OnExport(format);
        delete progress_;
        progress_ = nullptr;
    }

    // A progress bar with Cancel once an export has taken a second.
    bool ExportProgressed(const ExportProgress& p) {
        // No dialog appears for exports that finish within 1000 ms; the range 0 to 0 makes the bar
        // a busy indicator.
        if (progress_ == nullptr && exportClock_.elapsed() > 1000) {
            progress_ = new QProgressDialog("Exporting\u2026", "Cancel", 0, 0, this);
            progress_->setWindowTitle("Stored Results");
            progress_->setWindowModality(Qt::WindowModal);
            progress_->setMinimumDuration(0);
            progress_->show();
        }
        if (progress_ != nullptr) {
            progress_->setLabelText(
                QString("Exporting\u2026 %1 tests, %2 result rows").arg(p.tests).arg(p.rows));
            // Processing events while the export runs lets the Cancel click be registered; the
            // callback returns false once Cancel has been pressed.
            QApplication::processEvents();
            return !progress_->wasCanceled();
        }
        return true;
    }

    void Open() {
        // The dialog is accepted only when OnOpen succeeds, so exec returns Accepted and
        // ExecStoredResults returns true.
        if (logic_.OnOpen()) {
            accept();
        }
    }

    CStoredResultsDlg& logic_;
    QLineEdit *meterId_, *secondaryId_, *from_, *to_, *plan_, *operator_;
    QComboBox *form_, *verdict_;
    QCheckBox* history_;
    QTreeWidget *tests_, *rows_;
    QLabel* summary_;
    QPushButton *more_, *open_;
    QTimer summaryTimer_;
    QElapsedTimer exportClock_;
    QProgressDialog* progress_ = nullptr;
    bool showing_ = false;
};

}  // namespace

bool ExecStoredResults(CStoredResultsDlg& logic, QWidget* parent) {
    if (!logic.OnInitDialog()) {
        return false;  // told
    }
    StoredResultsWindow window(logic, parent);
    return window.exec() == QDialog::Accepted;
}

}  // namespace tarvex
