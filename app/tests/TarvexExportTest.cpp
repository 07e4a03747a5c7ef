// tarvex-export end to end: the program on a station database with stored
// meters, in a file and on a server, its output read back.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "db/CDbConnection.h"
#include "results/MeterStore.h"
#include "results/ResultRow.h"
#include "testsupport/EngineDb.h"
#include "testsupport/FileText.h"
#include "testsupport/ProgramProcess.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

// Runs the built tarvex-export program as a separate process, once for each engine, File and
// Server, on a database holding three stored tests.
class TarvexExport : public test::EngineDbTest {
  protected:
    void SetUp() override {
        test::EngineDbTest::SetUp();
        // An engine that cannot be used here marks the test skipped, and setup stops.
        if (IsSkipped()) {
            return;
        }
        // The first-start profile names the database, so the program finds it without --database.
        test::WriteFirstStartProfile(database);
        CDbConnection db;
        ASSERT_EQ(db.Open(database, true), 1);
        // Two meters: one passed on the 1st, one failed on the 2nd, then tested
        // again (passed) on the 3rd.
        Store(db, "EXP-1", "12/01/2026", "PASS", false);
        // The comma and quotes in this ID test CSV quoting: the output holds "EXP-2, ""B""".
        Store(db, "EXP-2, \"B\"", "12/02/2026", "FAIL", false);
        // The third store overwrites, and the export then lists the newest test as visit 0 and the
        // failed one as visit 1.
        Store(db, "EXP-2, \"B\"", "12/03/2026", "PASS", true);
    }

    void Store(CDbConnection& db, const std::string& id, const std::string& date,
               const std::string& verdict, bool overwrite) {
        MeterOnScreen screen;
        screen.meterId = id;
        screen.operatorId = "zup";
        screen.planName = "16S CL200 120V";
        screen.formId = 76;
        screen.failureCode = verdict == "FAIL" ? "03" : "";
        screen.nowDate = screen.testDate = date;
        screen.nowTime = screen.startTime = screen.stopTime = "08:00:00";
        for (int i = 1; i <= 2; ++i) {
            ResultColumns row;
            row.text = {std::to_string(i),
                        "Disk",
                        "WH",
                        "All Element",
                        "FL",
                        "5",
                        "100.100",
                        "NA",
                        "100.100",
                        i == 2 ? verdict : "PASS"};
            // FormatRow joins the ten columns into the row string the store reads.
            screen.rows.push_back(FormatRow(row));
        }
        StoreSettings settings;
        settings.overwrite = overwrite;
        ASSERT_EQ(WriteMeter(db, ReadMeterRecord(db, screen), settings).outcome,
                  StoreResult::Stored);
    }

    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), TARVEX_EXPORT_PROGRAM);
        // Standard output and standard error go to files under home, which are read back once the
        // process has exited.
        const int status =
            test::WaitForProgram(test::StartProgram(std::move(args), home / "out", home / "err"));
        out = test::FileText(home / "out");
        err = test::FileText(home / "err");
        return status;
    }

    std::string out, err;
};

TEST_P(TarvexExport, FiltersFormatsAndAFileMadeWhole) {
    // Everything, newest first, as CSV on standard output.
    ASSERT_EQ(Run({}), 0) << err;
    // The CSV header starts with these columns, and lines end in CR LF.
    EXPECT_EQ(out.substr(0, out.find("\r\n")).substr(0, 24), "MeterID,SecondaryID,Visi");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);                // the header and 4 rows
    // The first data line follows the header directly and holds the quoted EXP-2 at visit 0, the
    // newest test.
    EXPECT_EQ(out.find("\r\n\"EXP-2, \"\"B\"\"\",0,"), out.find("\r\n"));  // the newest first

    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, int>> tests;  // Meter ID and visit, in order
    };
    // Read from the cases: without --history each meter appears once, at visit 0. --meter-id
    // "exp-1" matches "EXP-1", and --form 16 matches the meters stored with form ID 76. No stored
    // test has the operator "ann".
    const Case cases[] = {
        {{"--format", "json"}, {{"EXP-2, \"B\"", 0}, {"EXP-1", 0}}},
        {{"--format", "json", "--history", "--order", "meter-id"},
         {{"EXP-1", 0}, {"EXP-2, \"B\"", 1}, {"EXP-2, \"B\"", 0}}},
        {{"--format", "json", "--history", "--verdict", "fail"}, {{"EXP-2, \"B\"", 1}}},
        {{"--format", "json", "--from", "2026-12-02", "--to", "2026-12-03"}, {{"EXP-2, \"B\"", 0}}},
        {{"--format", "json", "--meter-id", "exp-1", "--form", "16"}, {{"EXP-1", 0}}},
        {{"--format", "json", "--operator", "ann"}, {}},
    };
    for (const auto& c : cases) {
        std::string said;
        for (const auto& a : c.args) {
            said += a + " ";
        }
        ASSERT_EQ(Run(c.args), 0) << said << err;
        // Standard output is parsed as a JSON array, and each element gives its meterId and visit,
        // in order.
        const auto tests = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
        std::vector<std::pair<std::string, int>> found;
        for (const auto& t : tests) {
            found.emplace_back(t.toObject()["meterId"].toString().toStdString(),
                               t.toObject()["visit"].toInt());
        }
        EXPECT_EQ(found, c.tests) << said;
    }

    // A file is made whole; one that cannot be written leaves nothing behind.
    const auto file = home / "tests.csv";
    ASSERT_EQ(Run({"--output", file.string()}), 0) << err;
    EXPECT_EQ(test::FileText(file).substr(0, 7), "MeterID");
    EXPECT_TRUE(out.empty());
    // An output path in a missing folder exits with 2, and the folder is not created.
    EXPECT_EQ(Run({"--output", (home / "no-such-folder" / "x.csv").string()}), 2);
    EXPECT_NE(err.find("tarvex-export: cannot write"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(home / "no-such-folder"));
}

TEST_P(TarvexExport, BadArgumentsAreToldAndNothingIsWritten) {
    // Each bad argument must exit with 2, with this text in standard error and nothing on standard
    // output; 2026-02-30 is refused because that day does not exist.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--verdict", "maybe"}, "--verdict does not take \"maybe\""},
        {{"--from", "2026-02-30"}, "--from takes a day as YYYY-MM-DD, not \"2026-02-30\""},
        {{"--from", "2026-12-05", "--to", "2026-12-01"}, "--from 2026-12-05 is after --to"},
        {{"--form", "99"}, "no form is numbered \"99\""},
        {{"--form", "16", "--form-id", "76"}, "--form and --form-id name the form twice"},
        {{"--meter-id"}, "--meter-id needs a value"},
        {{"--database", (home / "missing.mdb").string()}, "cannot be opened"},
        {{"--colour"}, "unknown option \"--colour\""},
    };
    for (const auto& [args, said] : cases) {
        EXPECT_EQ(Run(args), 2) << said;
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_TRUE(out.empty()) << said;
    }
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_EQ(out.rfind("Usage: tarvex-export", 0), 0u);
}

// Instantiates every TEST_P once for each engine, naming each instance with EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, TarvexExport,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
