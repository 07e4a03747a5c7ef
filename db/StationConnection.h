#pragma once

#include "db/CDbConnection.h"

namespace tarvex {

// Opens the station database named by the profile's "DBPath", as every dialog
// does when it opens; on failure shows "Could not connect to Database".
bool ConnectToStation(CDbConnection& connection);

}  // namespace tarvex
