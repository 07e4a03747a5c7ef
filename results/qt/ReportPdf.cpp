/*
 * Renders a ReportDocument as an A4 PDF through QPdfWriter and QPainter. Layout keeps a vertical
 * cursor and the page number, starts a new page whenever Room finds too little space, and draws
 * the shop header and page number on each page through Frame. Render writes the title, verdict,
 * label-value sections, the results table with a note under each row, the error curve and a
 * signature line, and returns the page count. RenderReportPdf runs Render twice: first into memory
 * with a total of 0, so that footers read "Page n", then into the file with the counted total, so
 * that they read "Page n of m".
 */
#include "results/qt/ReportPdf.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <functional>
#include <map>

#include "platform/qt/QtText.h"
#include "results/qt/ErrorCurveChart.h"

namespace tarvex {
namespace {

// The report's pages: the shop's name and address at the top of each and its
// number under it; the text between.
class Layout {
  public:
    // Line() measures the painter's current font, so the painter must have begun on the writer and
    // have its font set before construction; the first page's frame is drawn here.
    Layout(QPdfWriter& writer, QPainter& painter, const ReportDocument& report, int pages)
        : writer_(writer), painter_(painter), report_(report), pages_(pages) {
        width_ = painter_.viewport().width();
        // height_ is the lowest point text may reach; the two lines below it hold the page number,
        // which Frame draws at height_ + Line().
        height_ = painter_.viewport().height() - 2 * Line();  // the footer's room
        Frame();
    }
    // This is the line height in device pixels for whatever font is set at the moment of the call,
    // so a call made inside a save/restore that sets another font gets that font's height.
    int Line() const { return QFontMetrics(painter_.font(), &writer_).height(); }
    // Room for `lines` more lines, else a new page.
    bool Room(int lines) {
        // Returns false when the lines fit and true after a page break, so callers can redraw
        // headings only on a break. Example: with Line() 40 and height_ 3300, y_ 3240 fits one
        // line (3280) but not two (3320).
        if (y_ + lines * Line() <= height_) {
            return false;
        }
        writer_.newPage();
        ++page_;
        // The cursor returns to the top before Frame, which moves it below the header when there
        // is one.
        y_ = 0;
        Frame();
        return true;
    }
    int Pages() const { return page_; }
    // The baseline sits 4/5 of a line below y_, so the text fills the current line band; y_ does
    // not move until Next.
    void Text(int x, const QString& text) { painter_.drawText(x, y_ + Line() * 4 / 5, text); }
    void Next(int lines = 1) { y_ += lines * Line(); }
    void Heading(const QString& text) {
        // Three lines cover the blank line, the heading and at least one line under it, so a
        // heading is never left alone at a page's foot.
        Room(3);
        Next();
        QFont bold = painter_.font();
        bold.setBold(true);
        painter_.save();
        painter_.setFont(bold);
        Text(0, text);
        painter_.restore();
        Next();
    }
    // Two label-value pairs a line; a value's own line breaks start lines of its
    // own, so every value reads as it was typed.
    void Pairs(const std::vector<std::pair<QString, QString>>& pairs) {
        // The left pair starts at 0 and the right pair at half the width. Example: "A: x" and "B:
        // y\nz" give tallest 2; the first line prints both, the second prints only "z" in the
        // right column.
        const int half = width_ / 2;
        for (size_t i = 0; i < pairs.size(); i += 2) {
            std::vector<QStringList> lines;
            qsizetype tallest = 1;
            for (size_t j = 0; j < 2 && i + j < pairs.size(); ++j) {
                QString value = pairs[i + j].second;
                // CRLF is replaced before lone CR so that a Windows line end becomes one break,
                // not two.
                value.replace("\r\n", "\n").replace('\r', '\n');
                lines.push_back((pairs[i + j].first + ": " + value).split('\n'));
                tallest = std::max(tallest, lines.back().size());
            }
            for (qsizetype line = 0; line < tallest; ++line) {
                // Room is checked for each printed line, so a long multi-line value can carry on
                // over a page break.
                Room(1);
                for (size_t j = 0; j < lines.size(); ++j) {
                    if (line < lines[j].size()) {
                        Text(static_cast<int>(j) * half, lines[j][line]);
                    }
                }
                Next();
            }
        }
    }
    int Width() const { return width_; }
    QPainter& Painter() { return painter_; }
    int Y() const { return y_; }

    // A smaller grey line, under a row of the results table.
    void Note(int x, const QString& text) {
        painter_.save();
        QFont small = painter_.font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        painter_.setFont(small);
        painter_.setPen(QColor(90, 90, 90));
        painter_.drawText(x, y_ + Line() * 3 / 4, text);
        painter_.restore();
        // The cursor advances less than a full line because the note's type is 0.8 of the normal
        // size.
        y_ += Line() * 9 / 10;
    }
    void Space(int height) { y_ += height; }

  private:
    // The shop at the top of the page, its number at the bottom.
    void Frame() {
        painter_.save();
        QFont bold = painter_.font();
        bold.setBold(true);
        QString address = Q(report_.shopAddress);
        // Line breaks in the address become middle dots, so the whole address fits on the one
        // right-aligned header line.
        address.replace("\r\n", " \u00b7 ").replace('\n', " \u00b7 ").replace('\r', " \u00b7 ");
        // The header and its rule appear only when there is a name or an address; otherwise y_
        // stays at 0 and text starts at the top of the page.
        if (!report_.shopName.empty() || !address.isEmpty()) {
            painter_.setFont(bold);
            painter_.drawText(0, Line() * 4 / 5, Q(report_.shopName));
            painter_.setFont(QFont(painter_.font().family(), 8));
            painter_.drawText(QRect(0, 0, width_, Line()), Qt::AlignRight | Qt::AlignVCenter,
                              address);
            painter_.setPen(QPen(QColor(150, 150, 150), 2));
            painter_.drawLine(0, Line() * 6 / 5, width_, Line() * 6 / 5);
            // Content starts two lines down, below the rule drawn at 6/5 of a line.
            y_ = Line() * 2;
        }
        painter_.restore();
        painter_.save();
        // pages_ is 0 in the counting pass, which prints just "Page n".
        const QString number = pages_ > 0 ? QString("Page %1 of %2").arg(page_).arg(pages_)
                                          : QString("Page %1").arg(page_);
        painter_.drawText(QRect(0, height_ + Line(), width_, Line()), Qt::AlignCenter, number);
        painter_.restore();
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    const ReportDocument& report_;
    int pages_ = 0;
    int page_ = 1;
    int width_ = 0, height_ = 0, y_ = 0;
};

// Lays the report out on `device`; the number of pages it took, or 0 when the
// device could not be written. `pages` is the total the page numbers name.
int Render(const ReportDocument& report, QIODevice& device, int pages) {
    // When a name repeats, the later text wins. Reading a name that is absent through operator[]
    // inserts and returns empty text, so missing fields print blank.
    std::map<std::string, std::string> value;
    for (const auto& [name, text] : report.fields) {
        value[name] = text;
    }
    const auto v = [&](const char* name) { return Q(value[name]); };
    QPdfWriter writer(&device);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 300 dpi, every coordinate below is in device pixels at that resolution.
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle("Tarvex test report");
    writer.setCreator("Tarvex");
    QPainter painter;
    // A device that cannot be painted yields 0, which RenderReportPdf treats as failure.
    if (!painter.begin(&writer)) {
        return 0;
    }
    painter.setFont(QFont("DejaVu Sans", 9));
    Layout page(writer, painter, report, pages);

    QFont big("DejaVu Sans", 14);
    big.setBold(true);
    painter.save();
    painter.setFont(big);
    page.Text(0, "Tarvex - Watt Hour test report");
    painter.restore();
    page.Next(2);
    page.Text(0, Q(report.title));
    page.Next();
    if (!report.verdict.empty()) {
        // The meter's overall verdict, in its colour.
        page.Next();
        painter.save();
        QFont verdictFont("DejaVu Sans", 12);
        verdictFont.setBold(true);
        painter.setFont(verdictFont);
        // rfind(prefix, 0) == 0 is a starts-with test: green for a verdict beginning PASS, red for
        // FAIL, amber for anything else.
        painter.setPen(report.verdict.rfind("PASS", 0) == 0   ? QColor(20, 130, 40)
                       : report.verdict.rfind("FAIL", 0) == 0 ? QColor(190, 0, 0)
                                                              : QColor(160, 100, 0));
        page.Text(0, "Verdict: " + Q(report.verdict));
        painter.restore();
        page.Next();
    }

    page.Heading("Meter");
    page.Pairs({{"Meter ID", v("MeterID")},
                {"Secondary ID", v("SecondaryID")},
                {"Date", v("Date")},
                {"Operator", v("Operator")},
                {"Start time", v("StartTime")},
                {"End time", v("EndTime")},
                {"Test plan", v("TestPlanName")},
                {"Form", v("Form")}});
    page.Pairs({{"Test set", Q(report.testSet)},
                {"Calibration", Q(report.calibration)},
                {"Failure code", Q(report.failureCode.empty() ? "none" : report.failureCode)}});
    page.Heading("Nameplate");
    page.Pairs({{"Manufacturer", v("Manufacturer")},
                {"Type or model", v("TypeOrModel")},
                {"Class", v("MeterClass")},
                {"Kh", v("Kh")},
                {"PKh", v("PKh")},
                {"Voltage", v("Voltage")},
                {"Test current", v("TestCurrent")},
                {"Hertz", v("Hertz")},
                {"Phases", v("Phases")},
                {"Wires", v("Wires")},
                {"Dials", v("Dials")},
                {"Kr", v("Kr")},
                {"Rr", v("Rr")},
                {"Comment", v("Comment")}});

    // The results table, its headings on every page it covers.
    static const char* const kColumns[10] = {"No",  "Type",    "Energy", "Element", "Load",
                                             "Rev", "AsFound", "Prev",   "AsLeft",  "PF"};
    // The widths sum to 91, so the ten columns span the full page width.
    static const int kWidths[10] = {5, 8, 8, 15, 6, 6, 11, 11, 11, 10};  // in 1/91 of the width
    // Row k reads the fields named column_k, e.g. "AsFound_3"; row 1 holds the headings.
    const auto row = [&](int k) {
        int x = 0;
        for (int c = 0; c < 10; ++c) {
            page.Text(x, Q(value[std::string(kColumns[c]) + "_" + std::to_string(k)]));
            x += page.Width() * kWidths[c] / 91;
        }
        page.Next();
    };
    // Under each row, in small type, its limits and the set-up it was tested at.
    const auto note = [&](int k) {
        // Row 2 is the first subtest (index 0) because row 1 is the heading row; rows without a
        // subtest get no note.
        const auto index = static_cast<size_t>(k - 2);
        if (index >= report.subtests.size()) {
            return;
        }
        const auto& subtest = report.subtests[index];
        QString text = Q(subtest.limits);
        if (!subtest.conditions.empty()) {
            text += (text.isEmpty() ? "" : "  \u00b7  ") + Q(subtest.conditions);
        }
        if (!text.isEmpty()) {
            // The note is indented by the "No" column's 5/91, so it starts under Type.
            page.Note(page.Width() * 5 / 91, text);
        }
    };
    page.Heading("Results");
    row(1);
    // Rows continue while "No_k" exists and stop at the first missing number.
    for (int k = 2; value.count("No_" + std::to_string(k)) != 0; ++k) {
        // Two lines keep a row with its note; after a break the heading row is drawn again at the
        // top of the new page.
        if (page.Room(2)) {
            row(1);
        }
        row(k);
        note(k);
    }
    const auto& curve = report.curve;
    if (!curve.series.empty()) {
        const QSizeF size(900, 420);
        // The height keeps the 900:420 shape at page width. Example: width 2000 gives height 933;
        // with Line() 40, lines is 23 + 2 = 25, covering the blank line above the chart, the chart
        // itself and rounding.
        const int height = static_cast<int>(page.Width() * size.height() / size.width());
        const int lines = height / page.Line() + 2;
        page.Room(lines);
        page.Next();
        DrawErrorCurve(painter, QRectF(0, page.Y(), page.Width(), height), curve, size);
        // One line was already used by Next() above, so the cursor ends lines below its starting
        // point.
        page.Next(lines - 1);
        if (const auto said = curve.Note(); !said.empty()) {
            page.Text(0, Q(said));
            page.Next();
        }
    }
    page.Heading("Registers and average");
    // These three field names begin with "#" in report.fields.
    page.Pairs({{"Register As Found", Q(value["#RegisterAsFound"])},
                {"Register As Left", Q(value["#RegisterAsLeft"])},
                {"Weighted average", Q(value["#WeightedAverage"])}});
    page.Heading("Demand register");
    page.Pairs({{"Manufacturer", v("DemandManufacturer")},
                {"Type or model", v("DemandTypeOrModel")},
                {"Class", v("DemandClass")},
                {"Interval", v("DemandInterval")},
                {"Kr", v("DemandKr")},
                {"Full scale", v("DemandFSValue")},
                {"Serial", v("DemandSerialNo")},
                {"As found", v("DemandAsFound")},
                {"Comment", v("DemandComment")}});
    page.Heading("Pulse initiator");
    page.Pairs({{"Manufacturer", v("KYZManufacturer")},
                {"Type or model", v("KYZTypeOrModel")},
                {"Serial", v("KYZSerialNo")},
                {"Ke", v("KYZKe")},
                {"Mp", v("KYZMp")},
                {"Comment", v("KYZComment")}});
    page.Heading("Codes");
    page.Pairs({{"Batch", v("BatchNumber")},
                {"Location", v("LocationCode")},
                {"Seal", v("SealCode")},
                {"Test type", v("TestTypeCode")},
                {"Trouble", v("TroubleCode")}});
    page.Heading("User fields");
    std::vector<std::pair<QString, QString>> user;
    // There are ten user fields; an empty label falls back to "User i".
    for (int i = 1; i <= 10; ++i) {
        const auto label = v(("Label" + std::to_string(i)).c_str());
        user.emplace_back(label.isEmpty() ? QString("User %1").arg(i) : label,
                          v(("Field" + std::to_string(i)).c_str()));
    }
    page.Pairs(user);
    // Four lines keep the two blank lines and the signature line together on one page.
    page.Room(4);
    page.Next(3);
    page.Text(0, "Tested by: ______________________________    Date: ______________");
    // end() finishes the PDF; if it fails, the page count is reported as 0.
    return painter.end() ? page.Pages() : 0;
}

}  // namespace

std::string RenderReportPdf(const ReportDocument& report, const std::string& path) {
    // Laid out once to count the pages, then again with "Page n of m".
    QBuffer counting;
    // The counting pass only supplies the page total; its output in memory is thrown away.
    counting.open(QIODevice::WriteOnly);
    const int pages = Render(report, counting, 0);
    QFile file(Q(path));
    // Each failure gives the same message: zero pages from the count, a file that will not open, a
    // second pass that fails, or a flush that fails. Truncate replaces any existing file.
    if (pages == 0 || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        Render(report, file, pages) == 0 || !file.flush()) {
        return "The report could not be written to " + path + ".";
    }
    // close() returns nothing, so the file's error state is checked afterwards.
    file.close();
    return file.error() == QFileDevice::NoError
               ? std::string()
               : "The report could not be written to " + path + ".";
}

}  // namespace tarvex
