#pragma once

namespace tarvex {

class CDbConnection;

// Records that the correction factors of set `calId` were stored now (the
// machine's local time, "YYYY-MM-DD HH:MM:SS"), for the reports of the meters
// tested with it. In the caller's transaction when it has one; false when the
// database refused.
bool StampCalibration(CDbConnection& db, int calId);

}  // namespace tarvex
