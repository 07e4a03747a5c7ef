/*
 * Moves one calibration set's `cald` rows between the station database and a ".cal" transfer file.
 * Import and export both pick a file, ask the operator, connect, and read all rows with ReadRows
 * before anything is written. ReplaceRows then deletes the target set's rows and inserts the new
 * ones in one transaction, stamping the set when the target has a CalibrationStored table. The
 * file's kind is judged from its header bytes before it is opened, so a database from another
 * engine is refused by name.
 */
#include "calibration/CalibrationTransfer.h"
#include "calibration/CalibrationStamp.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "db/CDbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "db/StationDatabase.h"
#include "platform/NumberText.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

constexpr const char* kFilter = "Calibration Data (*.cal)";

// One `cald` row as it travels.
struct TransferRow {
    std::string energy, phase;
    double angle = 0, voltage = 0, current = 0, percentcorrect = 0, temp = 1;
};

// What the file is, from its first bytes: this station's engine, another
// engine's database (named), or no database at all.
enum class FileKind { Missing, OwnEngine, ForeignEngine, NotADatabase };

// Reads up to 32 bytes. The SQLite header string, with its trailing NUL, marks the station's own
// engine; the text at offset 4 names the other engines. A non-SQLite file shorter than 19 bytes
// counts as no database.
FileKind KindOfFile(const std::string& path, std::string& engine) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return FileKind::Missing;
    }
    std::ifstream file(path, std::ios::binary);
    char head[32] = {};
    file.read(head, sizeof head);
    const std::string bytes(head, static_cast<std::size_t>(file.gcount()));
    if (bytes.rfind(std::string("SQLite format 3\0", 16), 0) == 0) {
        return FileKind::OwnEngine;
    }
    if (bytes.size() >= 19 && bytes.compare(4, 15, "Standard Jet DB") == 0) {
        engine = "Jet";
        return FileKind::ForeignEngine;
    }
    if (bytes.size() >= 19 && bytes.compare(4, 15, "Standard ACE DB") == 0) {
        engine = "ACE";
        return FileKind::ForeignEngine;
    }
    return FileKind::NotADatabase;
}

// Opens the transfer file, refusing another engine's database by name.
bool OpenTransferFile(Ui& ui, CDbConnection& file, const std::string& path) {
    std::string engine;
    // A missing file, a file that is not a database, and a failed open all end in the same
    // connection message.
    switch (KindOfFile(path, engine)) {
        case FileKind::ForeignEngine:
            ui.Show("The transfer file was written by another database engine (" + engine +
                    ") and cannot be read here.");
            return false;
        case FileKind::OwnEngine:
            if (file.Open(path, false) == 1) {
                return true;
            }
            break;
        default:
            break;
    }
    ui.Show("Could not connect to Database2");
    return false;
}

// A `cald` field by its column's name: files and upgraded stations may hold the
// columns in another order.
int Column(const CDbRecordset& rs, const char* name) {
    // Returns the first field whose name matches by SameText, or -1 when none does.
    for (int f = 0; f < rs.GetFieldCount(); ++f) {
        if (SameText(rs.GetFieldName(f), name)) {
            return f;
        }
    }
    return -1;
}

// Null and text-typed fields are refused, as are infinities and NaN, so no row carries a
// non-number.
bool Number(const FieldValue& value, double& out) {
    if (value.IsNull() || value.type == FieldType::Text) {
        return false;
    }
    out = value.AsDouble();
    return std::isfinite(out);
}

// The rows of `sql`; nothing when the query fails (no `cald`), and `valid` false
// when a row lacks its energy, phase or a number.
std::optional<std::vector<TransferRow>> ReadRows(CDbConnection& db, const std::string& sql,
                                                 bool& valid) {
    CDbRecordset rs;
    DbError error;
    if (db.RunQuery(rs, sql, error) != 0) {
        return std::nullopt;
    }
    // Columns are looked up once per query; a missing number column makes every row invalid.
    const int energy = Column(rs, "energy"), phase = Column(rs, "phase");
    const int numbers[] = {Column(rs, "phaseangle"), Column(rs, "voltage"), Column(rs, "current"),
                           Column(rs, "percentcorrect")};
    const int temp = Column(rs, "temp");
    std::vector<TransferRow> rows;
    valid = true;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        TransferRow row;
        row.energy = FieldText(rs.GetFieldValue(energy));
        row.phase = FieldText(rs.GetFieldValue(phase));
        double* targets[] = {&row.angle, &row.voltage, &row.current, &row.percentcorrect};
        bool ok = (SameText(row.energy, "WH") || SameText(row.energy, "VAR")) &&
                  (SameText(row.phase, "CALA") || SameText(row.phase, "CALB") ||
                   SameText(row.phase, "CALC"));
        for (int i = 0; i < 4 && ok; ++i) {
            ok = numbers[i] >= 0 && Number(rs.GetFieldValue(numbers[i]), *targets[i]);
        }
        // A bad row only clears `valid`: reading goes on and the row is still returned, so callers
        // must check `valid` before using the rows.
        if (!ok) {
            valid = false;
        }
        // Energy and phase are upper-cased after the check, so "wh" passes and travels as "WH".
        for (auto* text : {&row.energy, &row.phase}) {
            for (auto& c : *text) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        // A temp of 0 (or none) travels as the neutral 1.
        double t = 0;
        row.temp = temp >= 0 && Number(rs.GetFieldValue(temp), t) && t != 0 ? t : 1;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Declared here because ReplaceRows uses it before its definition.
bool HasTable(CDbConnection& db, const char* table);

// Replaces set `calId`'s rows on `db` with `rows`, in one transaction; engine
// errors have been shown by the statement runner and leave everything as it was.
bool ReplaceRows(CDbConnection& db, int calId, const std::vector<TransferRow>& rows,
                 bool createTable) {
    // Every early return below skips Commit.
    DbTransaction change(db);
    if (!change.Active()) {
        return false;
    }
    const std::string id = std::to_string(calId);
    // The table is made inside the same transaction, for a transfer file that lacks it.
    if (createTable && db.Execute(StationTableDefinition("cald")) != 0) {
        return false;
    }
    if (db.Execute("DELETE * FROM cald WHERE calid = " + id) != 0) {
        return false;
    }
    for (const auto& row : rows) {
        // Numbers exactly as read: a factor carried between stations stays the same.
        if (db.Execute("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, current, "
                       "percentcorrect, temp) VALUES (" +
                       id + ",\"" + SqlText(row.energy) + "\",\"" + SqlText(row.phase) + "\"," +
                       ShortestNumberText(row.angle) + "," + ShortestNumberText(row.voltage) + "," +
                       ShortestNumberText(row.current) + "," +
                       ShortestNumberText(row.percentcorrect) + "," + ShortestNumberText(row.temp) +
                       ")") != 0) {
            return false;
        }
    }
    // A station's set is stamped; a transfer file without the table only carries the rows.
    return (!HasTable(db, "CalibrationStored") || StampCalibration(db, calId)) &&
           change.Commit() == 0;
}

// A query that matches no rows succeeds exactly when the table exists; any failure counts as no
// table.
bool HasTable(CDbConnection& db, const char* table) {
    CDbRecordset rs;
    DbError error;
    return db.RunQuery(rs, std::string("SELECT * FROM ") + table + " WHERE 1 = 0", error) == 0;
}

std::optional<std::string> ChooseTransferFile(Ui& ui, bool save) {
    ui.Show("Please select transfer disk information (cal)");
    auto path = ui.ChooseFile("Calibration Data", kFilter, save);
    // Only when saving, a name with no extension gets ".cal"; a name with another extension keeps
    // it.
    if (path && save && std::filesystem::path(*path).extension().empty()) {
        *path += ".cal";
    }
    return path;
}

bool ConnectStation(Ui& ui, CDbConnection& station) {
    if (!ConnectToStation(station)) {
        ui.Show("Could not connect to Database1");
        return false;
    }
    return true;
}

}  // namespace

bool ImportCalibration(Ui& ui, int calId, const std::string& title) {
    const auto path = ChooseTransferFile(ui, false);
    if (!path || !ui.AskYesNo("Do you wish to import into calibration \"" + title + "?\"")) {
        return false;
    }
    CDbConnection station;
    CDbConnection file;
    if (!ConnectStation(ui, station) || !OpenTransferFile(ui, file, *path)) {
        return false;
    }
    bool valid = true;
    // The file's set 1 is always read, whatever `calId` the rows go to on the station.
    const auto rows = ReadRows(file, "SELECT * FROM cald WHERE calid = 1", valid);
    if (!rows || rows->empty()) {
        ui.Show("The transfer file holds no calibration data for set 1");
        return false;
    }
    // An invalid row anywhere stops the import before the station is touched.
    if (!valid) {
        ui.Show("ERROR:  The transfer file holds an invalid calibration row");
        return false;
    }
    return ReplaceRows(station, calId, *rows, false);
}

bool ExportCalibration(Ui& ui, int calId, const std::string& title) {
    const auto path = ChooseTransferFile(ui, true);
    if (!path || !ui.AskYesNo("Do you wish to export calibration \"" + title + "?\"")) {
        return false;
    }
    CDbConnection station;
    if (!ConnectStation(ui, station)) {
        return false;
    }
    // The station's rows are read before the file is touched.
    bool valid = true;
    const auto rows =
        ReadRows(station, "SELECT * FROM cald WHERE calid = " + std::to_string(calId), valid);
    // Only a failed query stops the export. A set with no rows is written too, which empties the
    // file's rows for that set.
    if (!rows) {
        ui.Show("Could not connect to Database1");
        return false;
    }
    std::error_code ec;
    // A new file is made with the `cald` and `calh` definitions. An existing file without `cald`
    // gets the table inside ReplaceRows.
    if (!std::filesystem::exists(*path, ec)) {
        std::string error;
        if (!CreateDatabase(*path, StationTableDefinition("cald") + StationTableDefinition("calh"),
                            error)) {
            ui.Show("Could not connect to Database2\n" + error);
            return false;
        }
    }
    CDbConnection file;
    if (!OpenTransferFile(ui, file, *path)) {
        return false;
    }
    return ReplaceRows(file, calId, *rows, !HasTable(file, "cald"));
}

}  // namespace tarvex
