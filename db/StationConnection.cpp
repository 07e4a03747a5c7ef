#include "db/StationConnection.h"

#include "platform/Profile.h"
#include "platform/ProfileKeys.h"

namespace tarvex {

bool ConnectToStation(CDbConnection& connection) {
    const auto path = Profile().GetProfileString(keys::kSettings, keys::kDBPath);
    // The connection tells why it could not open, once: nothing is added to it.
    return connection.Open(path, true) == 1;
}

}  // namespace tarvex
