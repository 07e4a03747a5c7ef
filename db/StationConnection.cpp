#include "db/StationConnection.h"

#include "platform/OperatorMessage.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"

namespace tarvex {

bool ConnectToStation(CDbConnection& connection) {
    const auto path = Profile().GetProfileString(keys::kSettings, keys::kDBPath);
    if (connection.Open(path, true) != 1) {
        ShowMessage("Could not connect to Database");
        return false;
    }
    return true;
}

}  // namespace tarvex
