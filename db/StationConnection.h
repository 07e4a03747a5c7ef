#pragma once

#include "db/CDbConnection.h"

namespace tarvex {

// Opens the station database named by the profile's "DBPath", as every dialog
// does when it opens; a failure is told once, by the connection's own message.
bool ConnectToStation(CDbConnection& connection);

}  // namespace tarvex
