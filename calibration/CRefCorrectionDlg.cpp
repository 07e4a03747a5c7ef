#include "calibration/CRefCorrectionDlg.h"
#include "calibration/CalibrationStamp.h"

#include <cstdlib>

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/NumberText.h"

namespace tarvex {

void CRefCorrectionDlg::OnInitDialog() {
    if (!ConnectToStation(db_)) {
        return;
    }
    voltages = Distinct("voltage");
    currents = Distinct("current");
    angles = Distinct("phaseangle");
}

// The set's own values, each as the shortest text that reads back to it, so a
// choice finds its rows exactly.
std::vector<std::string> CRefCorrectionDlg::Distinct(const char* column) {
    std::vector<std::string> values;
    CDbRecordset rs;
    if (db_.OpenQuery(rs, std::string("SELECT DISTINCT(") + column + ") FROM cald WHERE calid = " +
                              std::to_string(calId_) + " ORDER BY " + column) == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            values.push_back(ShortestNumberText(rs.GetFieldValue(0).AsDouble()));
        }
    }
    return values;
}

bool CRefCorrectionDlg::OnUpdate() {
    // A temp of 0 or none would zero the set's factors and make the next Store
    // divide by it.
    const auto value = SqlNumber(correction);
    if (energy.empty() || !value || !(std::strtod(value->c_str(), nullptr) > 0)) {
        ui_.Show("Error Updating Options");
        return false;
    }
    std::string sql = "UPDATE cald SET temp = " + *value +
                      " WHERE calid = " + std::to_string(calId_) + " AND energy = \"" +
                      SqlText(energy) + "\"";
    if (!phase.empty()) {
        sql += " AND phase = \"" + SqlText(phase) + "\"";
    }
    const std::pair<const std::string*, const char*> numbers[] = {
        {&angle, "phaseangle"}, {&voltage, "voltage"}, {&amps, "current"}};
    for (const auto& [chosen, column] : numbers) {
        if (chosen->empty()) {
            continue;
        }
        const auto number = SqlNumber(*chosen);
        if (!number) {
            ui_.Show("Error Updating Options");
            return false;
        }
        sql += std::string(" AND ") + column + " = " + *number;
    }
    if (db_.Execute(sql) != 0) {
        ui_.Show("Error Updating Options");
        return false;
    }
    StampCalibration(db_, calId_);
    return true;
}

}  // namespace tarvex
