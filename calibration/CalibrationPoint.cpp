/*
 * Reads one calibration set's grid rows of one energy kind from `cald` into CalibrationPoint
 * values, and turns each point into the text line the run list shows. ReadCalibrationPoints finds
 * the columns by name and keeps each key field both as a number and as its field text. RowText
 * then prints R, and either the measured C' or the stored C.
 */
#include "calibration/CalibrationPoint.h"

#include <cstdio>

#include "db/SqlText.h"
#include "platform/TextUtil.h"

namespace tarvex {

// CALA, and any phase text other than CALB or CALC, gives 0, the first phase.
int CalibrationPoint::PhaseIndex() const {
    if (phase == "CALB") {
        return 1;
    }
    return phase == "CALC" ? 2 : 0;
}

std::string CalibrationPoint::RowText() const {
    char text[512];
    // Columns are joined by "\t\t", which the list widget splits on. Example: temp 1.0025 and
    // percentcorrect 0.998 print R as 0.0025 and C as 1.000495.
    std::snprintf(text, sizeof text, "  %s\t\t%s\t\t%s\t\t%s\t\t%s\t\t%5.4lf\t\t%7.6lf",
                  energy.c_str(), phase.c_str(), angleText.c_str(), voltageText.c_str(),
                  currentText.c_str(), RefCorrection(), measured ? *measured : Correction());
    return text;
}

std::vector<CalibrationPoint> ReadCalibrationPoints(CDbConnection& db, int calId,
                                                    const std::string& energy) {
    std::vector<CalibrationPoint> points;
    CDbRecordset rs;
    if (db.OpenQuery(rs, "SELECT * FROM cald WHERE calid = " + std::to_string(calId) +
                             " AND energy = \"" + SqlText(energy) +
                             "\" ORDER BY phaseangle, phase, voltage, current, phase") != 0) {
        // A failed query gives an empty list, the same as a set with no rows.
        return points;
    }
    // Columns by name: an upgraded database may hold them in another order.
    int column[8] = {};
    static const char* const kNames[] = {"energy",  "phase",          "phaseangle", "voltage",
                                         "current", "percentcorrect", "temp"};
    for (int i = 0; i < 7; ++i) {
        column[i] = -1;
        // When two fields match a name, the later one wins; a name with no match stays -1.
        for (int f = 0; f < rs.GetFieldCount(); ++f) {
            if (SameText(rs.GetFieldName(f), kNames[i])) {
                column[i] = f;
            }
        }
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const auto field = [&](int i) { return rs.GetFieldValue(column[i]); };
        CalibrationPoint point;
        point.energy = FieldText(field(0));
        point.phase = FieldText(field(1));
        point.angle = field(2).AsDouble();
        point.voltage = field(3).AsDouble();
        point.current = field(4).AsDouble();
        point.percentcorrect = field(5).AsDouble();
        point.temp = field(6).AsDouble();
        point.angleText = FieldText(field(2));
        point.voltageText = FieldText(field(3));
        point.currentText = FieldText(field(4));
        points.push_back(std::move(point));
    }
    return points;
}

}  // namespace tarvex
