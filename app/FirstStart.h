#pragma once

#include <filesystem>
#include <string>

#include "platform/Profile.h"

namespace tarvex {

// Where a station keeps its database when its profile names none yet. Run from a
// folder of its own (the build tree, a folder copied whole) the program keeps the
// database beside itself; installed, its folder (/usr/bin) holds no database and
// is not the user's to write, so the database lives in the user's data folder,
// started from the copy delivered with the program.
struct StationPlaces {
    std::filesystem::path programFolder;    // the running program's folder
    std::filesystem::path deliveredFolder;  // the installed copies: <prefix>/share/tarvex
    std::filesystem::path userDataFolder;   // $XDG_DATA_HOME/Tarvex

    // The places of the running program and the current user.
    static StationPlaces OfThisProgram(const std::filesystem::path& programFolder);
};

// What decides between the two places, as read from the file system.
struct ProgramFolderFacts {
    bool holdsDatabase = false;        // qen1.mdb lies beside the program
    bool writable = false;             // the user may make files there
    bool deliveredCopyExists = false;  // the installed copy of qen1.mdb is there
};

// The program's own folder when it holds a database, or when it may be written
// and nothing was delivered beside it (today's rule for a program run from its own
// folder); otherwise the user's data folder.
bool DatabaseBesideProgram(const ProgramFolderFacts& facts);

ProgramFolderFacts ReadProgramFolderFacts(const StationPlaces& places);

// The "DBPath" a first start writes.
std::filesystem::path FirstStartDatabasePath(const StationPlaces& places);

// Why the station cannot start on this profile: it cannot be read, or it holds a
// "DBPath" that names nothing. "" when it can.
std::string ProfileRefusal(const Profile& profile);

// On a station whose profile has no "DBPath" at all: the four first-start keys
// ("DBPath", "FormID" 76, "CalID" 1, "MeterPlanID" 0). An existing "DBPath" is
// kept as it is, even when it is empty or its file is missing, and a profile that
// cannot be read is left alone. Returns whether it wrote them.
bool WriteFirstStartDefaults(Profile& profile, const StationPlaces& places);

// When "DBPath" names the user's data folder's qen1.mdb and that file is missing,
// copies the delivered qen1.mdb there, and nameplate.mdb beside it when that is
// missing too. Nothing that exists is ever replaced. Returns "" or what went
// wrong (the caller says it; the database's own open message follows).
std::string SeedUserDatabase(const Profile& profile, const StationPlaces& places);

}  // namespace tarvex
