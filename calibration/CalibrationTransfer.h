#pragma once

#include <string>

#include "platform/Ui.h"

namespace tarvex {

// Calibration transfer files (".cal"): a database of the station's own engine
// holding a `cald` table like the station's, carrying one set's grid between
// stations.

// Asks for a transfer file and, once the operator confirms, replaces set
// `calId`'s grid with the file's rows of set 1. The file is checked whole first:
// nothing changes when it cannot be read or holds nothing usable. True when the
// station's grid was replaced.
bool ImportCalibration(Ui& ui, int calId, const std::string& title);

// Asks for a transfer file (made when it does not exist) and, once the operator
// confirms, replaces the file's rows of set `calId` with the station's; the
// file's other sets stay. True when the file was written.
bool ExportCalibration(Ui& ui, int calId, const std::string& title);

}  // namespace tarvex
