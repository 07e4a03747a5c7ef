#pragma once

#include <string>

#include "results/MeterRecord.h"
#include "results/PendingLogs.h"

namespace tarvex {

class CDbConnection;

// How a store ended: written whole, refused before anything was written, or
// failed and rolled back. `message` says why when it was not stored.
struct StoreResult {
    enum Outcome { Stored, Refused, Failed } outcome = Refused;
    std::string message;
    std::string asFoundAverage;  // the As Found weighted average stored with the meter
};

struct StoreSettings {
    bool storeAsFound = true;
    bool storeAsLeft = true;
    bool overwrite = false;  // the operator agreed to replace the meter's stored record
    // The meter's log blocks, recorded as pending in its transaction (written out
    // by the caller after the commit); none without `pendingLogs`.
    PendingLogs* pendingLogs = nullptr;
    std::vector<LogBlock> logBlocks;
};

// Whether the meter is stored already (its general record exists).
bool MeterStored(CDbConnection& db, const std::string& meterId, const std::string& secondaryId);

// Stores the meter in one transaction: the general, pulse-initiator, nameplate
// and demand records, the scratch table of measurements, one StoredResults row
// per list row, the averages and, when the last row is a reference subtest, the
// reference readings. Every number that enters a statement unquoted is checked
// first; a failed statement rolls everything back.
StoreResult WriteMeter(CDbConnection& db, const MeterRecord& record, const StoreSettings& settings);

}  // namespace tarvex
