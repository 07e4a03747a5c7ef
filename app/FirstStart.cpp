/*
 * Decides and prepares where a station's database lives on a first start. ReadProgramFolderFacts
 * looks at the file system, DatabaseBesideProgram turns those facts into a choice, and
 * FirstStartDatabasePath turns the choice into a path. WriteFirstStartDefaults stores that path
 * and three more settings only when the profile has no DBPath entry. SeedUserDatabase then fills
 * the user's data folder from the delivered copies when DBPath points there. ProfileRefusal is the
 * check made before these, so an unreadable profile or an empty DBPath stops the start instead of
 * being written over.
 */
#include "app/FirstStart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ProfileKeys.h"
#include "platform/ProgramFolder.h"

namespace tarvex {
namespace {

constexpr const char* kDatabaseName = "qen1.mdb";
constexpr const char* kNameplateName = "nameplate.mdb";

bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Copies `from` to `to` unless `to` exists, never half: the copy is made under a
// name of its own and linked into place, which fails rather than replace a file
// another process put there meanwhile (that file is then kept).
std::string CopyIfMissing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (Exists(to)) {
        return {};
    }
    if (!Exists(from)) {
        return "The delivered copy " + from.string() + " is missing.";
    }
    // The temporary name carries the process ID, so two processes seeding at once each copy into a
    // file of their own.
    const auto part = to.string() + ".part-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return "Could not copy " + from.string() + " to " + to.string() + ": " + ec.message();
    }
    // The user's own copy: readable and writable by the user whatever the delivered
    // file's mode.
    std::filesystem::permissions(
        part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::add, ec);
    std::string error;
    // EEXIST is not reported, so the function returns "" in that case. Any other link failure
    // returns errno's text and leaves `to` absent.
    if (::link(part.c_str(), to.c_str()) != 0 && errno != EEXIST) {
        error = "Could not make " + to.string() + ": " + std::strerror(errno);
    }
    // The temporary name is removed on every path. After a successful link, `to` is a second name
    // of the same file, so its content stays.
    std::filesystem::remove(part, ec);
    return error;
}

}  // namespace

StationPlaces StationPlaces::OfThisProgram(const std::filesystem::path& programFolder) {
    return {programFolder, DeliveredFolder(programFolder), UserDataFolder()};
}

bool DatabaseBesideProgram(const ProgramFolderFacts& facts) {
    // Installed in /usr/bin, there is no database and the folder is not writable, so this is false
    // and the user's data folder is used. In a build tree the folder is writable and has no
    // delivered copy, so it is true. A writable folder whose delivered folder holds a copy also
    // goes to the user's folder.
    return facts.holdsDatabase || (facts.writable && !facts.deliveredCopyExists);
}

ProgramFolderFacts ReadProgramFolderFacts(const StationPlaces& places) {
    ProgramFolderFacts facts;
    facts.holdsDatabase = Exists(places.programFolder / kDatabaseName);
    facts.writable = ::access(places.programFolder.c_str(), W_OK) == 0;
    facts.deliveredCopyExists = Exists(places.deliveredFolder / kDatabaseName);
    return facts;
}

// The file system is read on each call, so the choice follows whatever exists at that moment.
std::filesystem::path FirstStartDatabasePath(const StationPlaces& places) {
    return (DatabaseBesideProgram(ReadProgramFolderFacts(places)) ? places.programFolder
                                                                  : places.userDataFolder) /
           kDatabaseName;
}

std::string ProfileRefusal(const Profile& profile) {
    if (auto problem = profile.Problem(); !problem.empty()) {
        return problem;
    }
    // An absent DBPath is no refusal, since a first start writes one. Only a DBPath that is
    // present but empty is refused.
    if (profile.HasEntry(keys::kSettings, keys::kDBPath) &&
        profile.GetProfileString(keys::kSettings, keys::kDBPath).empty()) {
        return "The profile " + profile.Path().string() +
               " names no station database: its DBPath is empty. Write the database's path "
               "there, or remove the DBPath line to start as a new station.";
    }
    return {};
}

bool WriteFirstStartDefaults(Profile& profile, const StationPlaces& places) {
    if (!profile.Problem().empty() || profile.HasEntry(keys::kSettings, keys::kDBPath)) {
        return false;
    }
    profile.WriteProfileString(keys::kSettings, keys::kDBPath,
                               FirstStartDatabasePath(places).string());
    profile.WriteProfileInt(keys::kSettings, keys::kFormID, 76);
    profile.WriteProfileInt(keys::kSettings, keys::kCalID, 1);
    profile.WriteProfileInt(keys::kSettings, keys::kMeterPlanID, 0);
    return true;
}

std::string SeedUserDatabase(const Profile& profile, const StationPlaces& places) {
    const std::filesystem::path database = profile.GetProfileString(keys::kSettings, keys::kDBPath);
    const auto own = places.userDataFolder / kDatabaseName;
    // Any DBPath other than exactly this path needs no seeding, for example one beside the
    // program. An own database that already exists is not replaced, and the nameplate copy is
    // skipped with it.
    if (database != own || Exists(own)) {
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(places.userDataFolder, ec);
    if (ec) {
        return "Could not make the folder " + places.userDataFolder.string() + ": " + ec.message();
    }
    // A failed database copy returns before the nameplate file is tried, so nameplate.mdb is only
    // seeded next to a database that is in place.
    if (auto error = CopyIfMissing(places.deliveredFolder / kDatabaseName, own); !error.empty()) {
        return error;
    }
    return CopyIfMissing(places.deliveredFolder / kNameplateName,
                         places.userDataFolder / kNameplateName);
}

}  // namespace tarvex
