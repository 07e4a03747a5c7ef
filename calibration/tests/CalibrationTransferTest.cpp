// Import and Export of ".cal" transfer files.
#include <gtest/gtest.h>

#include <fstream>

#include "calibration/CalibrationTransfer.h"
#include "calibration/tests/CalibrationFixture.h"
#include "db/StationDatabase.h"

namespace tarvex {
namespace {

// Fixture for import and export. Helpers write station-style transfer databases or raw byte files
// under home, and read a set's rows back in a fixed order.
class CalibrationTransfer : public test::CalibrationFixture {
  protected:
    // A transfer file made as the station makes one, holding `rows` (values of
    // calid, energy, phase, phaseangle, voltage, current, percentcorrect, temp).
    std::string TransferFile(const std::string& name, const std::vector<std::string>& rows) {
        const auto path = (home / name).string();
        std::string error;
        // The file gets only the cald and calh tables. Each inserted row must return 0, and the
        // row text is printed if it fails.
        EXPECT_TRUE(CreateDatabase(
            path, StationTableDefinition("cald") + StationTableDefinition("calh"), error))
            << error;
        CDbConnection file;
        file.Open(path, true);
        for (const auto& row : rows) {
            EXPECT_EQ(file.Execute("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, "
                                   "current, percentcorrect, temp) VALUES (" +
                                   row + ")"),
                      0)
                << row;
        }
        return path;
    }
    // The bytes are written as given, with no database structure, to test files that cannot be
    // opened as the station's database.
    std::string RawFile(const std::string& name, const std::string& bytes) {
        const auto path = (home / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Rows are sorted on every key column and leave out calid, so sets held under different ids
    // compare equal row for row.
    std::vector<std::vector<std::string>> SetRows(int id) {
        return Rows(
            "SELECT energy, phase, phaseangle, voltage, current, percentcorrect, temp "
            "FROM cald WHERE calid = " +
            std::to_string(id) + " ORDER BY energy, phase, phaseangle, voltage, current");
    }
};

// Import reads only set 1 of the chosen file into the target set. Any failure leaves the target's
// four bench rows exactly as they were.
TEST_F(CalibrationTransfer, ImportTakesSetOneOfAGoodFileAndRefusesEverythingElseWhole) {
    const int bench = MakeBenchSet();
    const auto before = SetRows(bench);
    // A 64-byte zero-filled buffer whose first 19 bytes carry the header the importer reports as
    // another engine (Jet).
    std::string jet(64, '\0');
    jet.replace(0, 19, std::string("\0\1\0\0Standard Jet DB", 19));
    // A copy of the delivered template, whose set 1 holds 216 rows, all of which import into the
    // bench set.
    const std::string delivered = (home / "delivered.cal").string();
    std::filesystem::copy_file(Template(), delivered);
    struct Case {
        std::string name, path;
        MessageAnswer answer;
        std::string told;  // after the two questions
        int rowsAfter;
    };
    // rowsAfter 4 means the bench set is unchanged. The "good" file gives 2 rows because its set 3
    // row is skipped. A single bad row ("CALX") refuses the whole file.
    const Case cases[] = {
        {"other sets only",
         TransferFile("other.cal", {"2, \"WH\", \"CALA\", 0, 120, 10, 1.002, 1"}),
         MessageAnswer::Yes, "The transfer file holds no calibration data for set 1", 4},
        {"text", RawFile("text.cal", "calid,energy\n1,WH\n"), MessageAnswer::Yes,
         "Could not connect to Database2", 4},
        {"another engine", RawFile("jet.cal", jet), MessageAnswer::Yes,
         "The transfer file was written by another database engine (Jet) and cannot be read "
         "here.",
         4},
        {"invalid row",
         TransferFile("invalid.cal", {"1, \"WH\", \"CALA\", 0, 120, 10, 1.002, 1",
                                      "1, \"WH\", \"CALX\", 0, 120, 15, 1.002, 1"}),
         MessageAnswer::Yes, "ERROR:  The transfer file holds an invalid calibration row", 4},
        {"answer No", TransferFile("no.cal", {"1, \"WH\", \"CALA\", 0, 120, 10, 1.002, 1"}),
         MessageAnswer::No, "", 4},
        {"good",
         TransferFile("good.cal", {"1, \"WH\", \"CALA\", 0, 120, 0.125, 1.00234567891, 0",
                                   "1, \"VAR\", \"CALB\", 90, 240, 2.5, 0.998, 1.001",
                                   "3, \"WH\", \"CALA\", 0, 120, 10, 1.5, 1"}),
         MessageAnswer::Yes, "", 2},
        {"a delivered station database", delivered, MessageAnswer::Yes, "", 216},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        // The scripted ui returns this path from the file prompt and this answer to the
        // confirmation.
        ui.files = {c.path};
        ui.answers = {c.answer};
        const bool changed = ImportCalibration(ui, bench, "Bench");
        // The import reports a change only when it raised no error and the operator said Yes.
        EXPECT_EQ(changed, c.told.empty() && c.answer == MessageAnswer::Yes) << c.name;
        // The file prompt and the confirmation come first for every file, including files refused
        // afterwards.
        std::vector<std::string> told = {"Please select transfer disk information (cal)",
                                         "Do you wish to import into calibration \"Bench?\""};
        if (!c.told.empty()) {
            told.push_back(c.told);
        }
        EXPECT_EQ(ui.Texts(), told) << c.name;
        EXPECT_EQ(static_cast<int>(SetRows(bench).size()), c.rowsAfter) << c.name;
        if (c.name == "good") {
            // temp 0 arrives as 1; every number exactly as it was.
            EXPECT_EQ(Value("SELECT temp FROM cald WHERE calid = " + std::to_string(bench) +
                            " AND current = 0.125 AND percentcorrect = 1.00234567891"),
                      "      1.00");
            // The temp of 1.001 arrives within ±0.0001 of its value.
            EXPECT_EQ(
                Count("cald", "calid = " + std::to_string(bench) +
                                  " AND energy = \"VAR\" AND temp > 1.0009 AND temp < 1.0011"),
                1);
        } else if (c.rowsAfter == 4) {
            // Every refused file, and the No answer, leaves the bench rows identical to the
            // snapshot.
            EXPECT_EQ(SetRows(bench), before) << c.name;
        }
    }
    EXPECT_EQ(Count("cald", "calid = 1"), 216);  // the file's set 1 is the source, not the target
}

// Export writes the set's rows under its own calid. A new file gets the ".cal" extension. An
// existing file has only this set's rows replaced, and other sets stay.
TEST_F(CalibrationTransfer, ExportMakesANewFileOrReplacesOnlyItsOwnSet) {
    const int bench = MakeBenchSet();
    // The set is prepared so the export shows two behaviours: CALC rows with temp 0 become 1, and
    // the 1.0012345 factors keep all their digits.
    Sql("UPDATE cald SET temp = 0 WHERE calid = " + std::to_string(bench) +
        " AND phase = \"CALC\"");
    Sql("UPDATE cald SET percentcorrect = 1.0012345 WHERE calid = " + std::to_string(bench) +
        " AND phase = \"CALA\"");
    // A new file, named without its extension in the save dialog.
    ui.files = {(home / "bench").string()};
    ui.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(ExportCalibration(ui, bench, "Bench"));
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"Please select transfer disk information (cal)",
                                        "Do you wish to export calibration \"Bench?\""}));
    CDbConnection file;
    // A return of 1 from Open means the file opened, which shows that ".cal" was added to "bench".
    ASSERT_EQ(file.Open((home / "bench.cal").string(), true), 1);
    const auto exported = test::QueryRows(
        file,
        "SELECT energy, phase, phaseangle, voltage, current, percentcorrect, temp FROM cald "
        "WHERE calid = " +
            std::to_string(bench) + " ORDER BY energy, phase, phaseangle, voltage, current");
    auto expected = SetRows(bench);
    // The expectation is the database's rows with the CALC temps changed from 0 to 1, as the
    // export writes them.
    for (auto& row : expected) {
        if (row[1] == "CALC") {
            row[6] = "      1.00";  // temp 0 travels as 1
        }
    }
    EXPECT_EQ(exported, expected);
    // Only cald rows are exported: the file's calh table stays empty.
    EXPECT_EQ(test::QueryRows(file, "SELECT COUNT(*) FROM calh")[0][0], "0");
    file.Close();

    // A file holding other sets and an older copy of this one.
    const auto path = TransferFile(
        "shared.cal", {"1, \"WH\", \"CALA\", 0, 120, 10, 1.1, 1",
                       std::to_string(bench) + ", \"WH\", \"CALA\", 0, 480, 50, 1.2, 1"});
    ui.files = {path};
    ui.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(ExportCalibration(ui, bench, "Bench"));
    ASSERT_EQ(file.Open(path, true), 1);
    // Set 1 keeps its single row. The bench set becomes exactly its four current rows, and the
    // stale 480 V row is gone.
    EXPECT_EQ(test::QueryRows(file, "SELECT COUNT(*) FROM cald WHERE calid = 1")[0][0], "1");
    EXPECT_EQ(test::QueryRows(
                  file, "SELECT COUNT(*) FROM cald WHERE calid = " + std::to_string(bench))[0][0],
              "4");
    EXPECT_EQ(test::QueryRows(file, "SELECT COUNT(*) FROM cald WHERE voltage = 480")[0][0], "0");
}

}  // namespace
}  // namespace tarvex
