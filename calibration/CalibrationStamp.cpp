/*
 * Keeps one stamp row per calibration set in CalibrationStored. The set's row is deleted, then a
 * row is inserted with the local date in sortable form followed by the time. Because of the &&,
 * the insert runs only when the delete succeeded.
 */
#include "calibration/CalibrationStamp.h"

#include <string>

#include "db/CDbConnection.h"
#include "platform/Clock.h"

namespace tarvex {

bool StampCalibration(CDbConnection& db, int calId) {
    const SystemClock clock;
    const std::string id = std::to_string(calId);
    DbError error;
    return db.RunStatement("DELETE * FROM CalibrationStored WHERE calid = " + id, error) == 0 &&
           db.RunStatement("INSERT INTO CalibrationStored (calid, StoredAt) VALUES (" + id +
                               ", \"" + SortableDateText(clock.DateText()) + " " +
                               clock.TimeText() + "\")",
                           error) == 0;
}

}  // namespace tarvex
