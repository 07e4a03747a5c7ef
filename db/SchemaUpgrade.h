#pragma once

#include <filesystem>

#include "platform/Ui.h"

namespace tarvex {

// The schema version check at every start, before the login: a station database
// of an earlier release is offered its next upgrade step. True when start-up goes
// on to the login, false when the program is to end (after a step but 1.09 and
// 1.18, after No, or with an empty Options table).
bool VersionCheck(Ui& ui);

// One upgrade step (109, 112, 115, 116, 117 or 118), whole or not at all: one
// transaction on the station database, its messages shown once it has ended.
// True when the step committed, or when another station had already taken the
// database past it.
bool Upgrade(int step, Ui& ui);

// The nameplate database a step reads: the one beside the station database,
// whatever that is called; else the copy delivered with the program (in
// `deliveredFolder`); else the one beside (missing, so its open message says where
// it belongs). For a station database on a server, the delivered copy.
std::filesystem::path NameplateDatabasePath(const std::filesystem::path& stationDatabase,
                                            const std::filesystem::path& deliveredFolder);

}  // namespace tarvex
