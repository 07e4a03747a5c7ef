// The Report button: the report's named fields, and the PDF that holds them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "ScreenFixture.h"
#include "platform/TextUtil.h"
#include "results/CStoredResultsDlg.h"
#include "results/ReportFields.h"
#include "results/qt/ReportPdf.h"
#include "testsupport/FileText.h"
#include "testsupport/OffscreenGui.h"

namespace tarvex {
namespace {

class Report : public test::ScreenTest {
  protected:
    // Laying out a PDF takes fonts: a GUI application, without a screen.
    static void SetUpTestSuite() { test::UseOffscreenGui(); }

    Report() { Profile().WriteProfileString("Settings", "LogPath", (home / "logs").string()); }

    // The report's fields as the screen collects them.
    std::vector<ReportField> Fields(CMeterTestDlg& s) {
        std::vector<ReportField> fields;
        s.renderReport = [&](const ReportDocument& report, const std::string&) {
            fields = report.fields;
            return std::string();
        };
        Click([&] { s.OnButton(Button::Report); });
        return fields;
    }
    static std::string Value(const std::vector<ReportField>& fields, const std::string& name) {
        for (const auto& [n, v] : fields) {
            if (n == name) {
                return v;
            }
        }
        return "<none>";
    }
    std::string PdfText(const std::string& path) {
        const auto text = (home / "report.txt").string();
        const std::string command = "pdftotext -layout '" + path + "' '" + text + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return test::FileText(text);
    }
};

TEST_F(Report, TheFieldsOfTheMeterOnTheScreen) {
    auto& s = Open();
    s.controls.rows.clear();
    s.controls.meterId = "M-1";
    auto fields = Fields(s);
    // An empty list: the headings of row 1, then the meter fields.
    ASSERT_GE(fields.size(), 10u);
    EXPECT_EQ(fields[0], (ReportField{"No_1", "No."}));
    EXPECT_EQ(fields[9], (ReportField{"PF_1", "Pass/Fail"}));
    EXPECT_EQ(fields[10].first, "Date");
    EXPECT_EQ(Value(fields, "MeterID"), "M-1");
    EXPECT_EQ(Value(fields, "Voltage"), "120.00");
    EXPECT_EQ(Value(fields, "Hertz"), "60");
    EXPECT_EQ(Value(fields, "Form"), "16");
    EXPECT_EQ(Value(fields, "KYZKe"), "");
    EXPECT_EQ(Value(fields, "Label1"), "");
    EXPECT_EQ(fields[fields.size() - 4].first, "KYZManufacturer");  // then the shown extras

    // Twelve rows: report rows up to 13.
    auto& again = Open();
    while (again.controls.rows.size() < 12) {
        again.controls.rows.push_back(again.controls.rows[0]);
    }
    fields = Fields(again);
    EXPECT_EQ(Value(fields, "No_13"), "1");
    EXPECT_EQ(Value(fields, "Element_2"), "All Element");
    EXPECT_EQ(Value(fields, "No_14"), "<none>");
    EXPECT_EQ(Value(fields, "Date"), "12/05/2026");
}

// Whatever the Meter ID, the report gets a name the file system takes, never a
// hidden one, and the program goes on.
TEST_F(Report, AnyMeterIdGivesAVisibleFileNameThatFits) {
    auto& s = Open();
    std::string written;
    s.renderReport = [&](const ReportDocument&, const std::string& path) {
        written = path;
        return std::string();
    };
    const std::pair<std::string, std::string> cases[] = {
        {std::string(300, '7'), std::string(200, '7') + "_12-05-2026-08.03.09.pdf"},
        {".hidden", "hidden_12-05-2026-08.03.09.pdf"},
        {"..", "no-meter-id_12-05-2026-08.03.09.pdf"},
        {"../M/1", "_M_1_12-05-2026-08.03.09.pdf"},
    };
    for (const auto& [meterId, name] : cases) {
        s.controls.meterId = meterId;
        ui.messages.clear();
        Click([&] { s.OnButton(Button::Report); });
        EXPECT_EQ(std::filesystem::path(written).filename(), name) << meterId;
        EXPECT_TRUE(ui.messages.empty()) << meterId;  // made and opened
    }
}

TEST_F(Report, APdfWithEveryValueWhereTheOperatorIsToldToLook) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        GTEST_SKIP() << "another test of this process made a console application first";
    }
    auto& s = Open();
    const auto rows = [&] {
        std::vector<std::string> r;
        for (int i = 0; i < 70; ++i) {
            r.push_back(std::to_string(i + 1) + "\tDisk\tWH\tAll Element\tFL\t10\t100.1" +
                        std::to_string(i % 10) + "0\t\tNA\t\t100.2" + std::to_string(i % 10) +
                        "0\t\tPASS");
        }
        return r;
    }();
    s.controls.rows = rows;
    s.controls.meterId = "../../M \"7\"";
    s.controls.registerAsFound = "4321";
    Sql("INSERT INTO misc VALUES (\"../../M \"\"7\"\"\", \"0\", \"\", \"\", \"\", \"\", \"\", "
        "\"cover cracked\r\nseal ok\")");
    s.renderReport = RenderReportPdf;
    ui.viewerStarts = false;
    Click([&] { s.OnButton(Button::Report); });
    ASSERT_EQ(ui.messages.size(), 1u);
    const auto told = ui.Texts()[0];
    const auto reports = home / "logs" / "reports";
    ASSERT_EQ(told.rfind("The report is in " + reports.string() + "/", 0), 0u) << told;
    const auto path = told.substr(17, told.find('\n') - 17);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), reports);  // the ID cannot leave it
    EXPECT_EQ(ui.documents, std::vector<std::string>{path});
    EXPECT_EQ(s.controls.rows, rows);  // the screen is as it was

    const auto text = PdfText(path);
    EXPECT_NE(text.find("Watt Hour"), std::string::npos);
    EXPECT_NE(text.find("../../M \"7\""), std::string::npos);
    EXPECT_NE(text.find("Alder Metering"), std::string::npos);
    EXPECT_NE(text.find("4321"), std::string::npos);
    // A line break typed in a value stays one: the words are not joined.
    const auto comment = text.find("Comment: cover cracked\n");
    ASSERT_NE(comment, std::string::npos) << text;
    const auto nextLine = text.substr(comment, text.find('\n', comment + 23) - comment);
    EXPECT_EQ(Trim(nextLine.substr(nextLine.find('\n') + 1)), "seal ok") << nextLine;
    // Every row, in order, over more than one page, the headings on each.
    size_t at = 0;
    for (int i = 1; i <= 70; ++i) {
        at = text.find("100.2" + std::to_string((i - 1) % 10) + "0", at);
        ASSERT_NE(at, std::string::npos) << "row " << i;
    }
    EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 2);
    size_t headings = 0;
    for (size_t p = text.find("AsFound"); p != std::string::npos; p = text.find("AsFound", p + 1)) {
        ++headings;
    }
    EXPECT_GE(headings, 2u);
    // The error curve stands under the table, before the registers.
    const auto chart = text.find("Error curve", at);
    ASSERT_NE(chart, std::string::npos) << text;
    EXPECT_NE(text.find("Percent registration", chart), std::string::npos);
    EXPECT_LT(chart, text.find("Registers and average"));

    // Its first page, as an image: A4 upright, ink at the header and the table.
    const auto image = (home / "page").string();
    ASSERT_EQ(
        std::system(
            ("pdftoppm -r 20 -gray -f 1 -l 1 -singlefile '" + path + "' '" + image + "'").c_str()),
        0);
    const auto pgm = test::FileText(image + ".pgm");
    int width = 0, height = 0, depth = 0, offset = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &depth, &offset), 3);
    EXPECT_NEAR(static_cast<double>(height) / width, 297.0 / 210.0, 0.02);
    const auto inked = [&](double top, double bottom) {
        for (int y = static_cast<int>(top * height); y < static_cast<int>(bottom * height); ++y) {
            for (int x = 0; x < width; ++x) {
                if (static_cast<unsigned char>(
                        pgm[static_cast<size_t>(offset + 1 + y * width + x)]) < 128) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(inked(0.04, 0.10));  // the title
    EXPECT_TRUE(inked(0.40, 0.90));  // the results table
    EXPECT_FALSE(inked(0.0, 0.03));  // the margin

    // A second report of the same moment goes beside the first.
    ui.messages.clear();
    Click([&] { s.OnButton(Button::Report); });
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(reports),
                            std::filesystem::directory_iterator()),
              2);
}

// What a shop hands out: the verdict, each row's limits and test conditions, the
// test set, the calibration set, the failure code, the shop on every page and
// the page numbers, read back from the PDF.
TEST_F(Report, ACertificateCarriesWhatAShopHandsOut) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        GTEST_SKIP() << "another test of this process made a console application first";
    }
    Profile().WriteProfileString("Report", "ShopName", "Alder Meter Shop");
    Profile().WriteProfileString("Report", "ShopAddress", "1 Grid Road, Volt City");
    Sql("INSERT INTO CalibrationStored (calid, StoredAt) VALUES (1, \"2026-12-01 07:00:00\")");
    auto& s = Open();
    s.controls.meterId = "C-1";
    // Row 1 fails (over 102), row 2 passes, the rest untested; stored with code 03.
    Click([&] {
        s.controls.selected = 0;
        s.UpdateResultRow(102.5);
    });
    Click([&] {
        s.controls.selected = 1;
        s.UpdateResultRow(100.1);
    });
    Sql("INSERT INTO RGeneralInformation (MeterID, SecondaryID, FailureCode) VALUES (\"C-1\", "
        "\"0\", \"03\")");
    s.renderReport = RenderReportPdf;
    ui.viewerStarts = false;
    Click([&] { s.OnButton(Button::Report); });
    ASSERT_EQ(ui.messages.size(), 1u);
    const auto told = ui.Texts()[0];
    const auto text = PdfText(told.substr(17, told.find('\n') - 17));

    const auto has = [&](const std::string& what) {
        EXPECT_NE(text.find(what), std::string::npos) << what << " in:\n" << text;
    };
    has("Verdict: FAIL: row 1");
    has("Limits 98.000 to 102.000");
    has("A 120.00 V 0.00\u00b0 30.00 A 0.00\u00b0");
    has("A-B-C");
    has("Test set: No Testset Detected");
    has("Calibration: Default (set 1), factors stored 2026-12-01 07:00:00");
    has("Failure code: 03 - Registers slow");
    has("1 Grid Road, Volt City");
    // The shop and the page's number on every page.
    const auto pages = std::count(text.begin(), text.end(), '\f');
    ASSERT_GE(pages, 1);
    for (long page = 1; page <= pages; ++page) {
        has("Page " + std::to_string(page) + " of " + std::to_string(pages));
    }
    size_t shops = 0;
    for (size_t at = text.find("Alder Meter Shop"); at != std::string::npos;
         at = text.find("Alder Meter Shop", at + 1)) {
        ++shops;
    }
    EXPECT_EQ(static_cast<long>(shops), pages);
    // The verdict comes before the meter's fields, the limits under their row.
    EXPECT_LT(text.find("Verdict:"), text.find("Meter ID"));
    EXPECT_LT(text.find("102.500"), text.find("Limits 98.000"));
}

// The report of an earlier visit, made from the browser: the test a retest
// replaced, with its own rows and verdict.
TEST_F(Report, AnEarlierVisitsReportFromTheBrowser) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        GTEST_SKIP() << "another test of this process made a console application first";
    }
    auto& s = Open();
    s.controls.meterId = "V-1";
    const auto run = [&](double first) {
        for (int i = 0; i < 6; ++i) {
            Click([&] {
                s.controls.selected = i;
                s.UpdateResultRow(first + i * 0.01);
            });
        }
    };
    run(100.21);
    Click([&] { s.OnButton(Button::StoreResults); });
    s.controls.meterId = "V-1";
    run(99.51);
    ui.answers = {MessageAnswer::Yes};  // overwrite
    Click([&] { s.OnButton(Button::StoreResults); });
    ASSERT_EQ(ui.Texts(), std::vector<std::string>{"This Record Already Exists.\nDo you wish to "
                                                   "Overwrite?"});
    ui.messages.clear();

    CStoredResultsDlg browser(ui);
    ASSERT_TRUE(browser.OnInitDialog());
    browser.history = true;
    ASSERT_TRUE(browser.OnSearch());
    ASSERT_EQ(browser.tests.size(), 2u);
    ASSERT_EQ(browser.tests[1].visit, 1);
    browser.OnSelect(1);
    browser.renderReport = RenderReportPdf;
    ui.viewerStarts = false;
    ASSERT_TRUE(browser.OnReport());
    const auto text = PdfText(browser.reported);
    for (const char* what : {"visit 1, replaced", "Verdict: PASS", "100.210", "100.260",
                             "Meter ID: V-1", "Limits 98.000 to 102.000", "Error curve"}) {
        EXPECT_NE(text.find(what), std::string::npos) << what << " in:\n" << text;
    }
    EXPECT_EQ(text.find("99.510"), std::string::npos);  // the latest test's rows are not its
}

}  // namespace
}  // namespace tarvex
