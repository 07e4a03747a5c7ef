#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex {

// The per-user profile: $XDG_CONFIG_HOME/Tarvex/Tarvex.ini (default
// ~/.config/Tarvex/Tarvex.ini). The station program and NorvikDLL both keep their
// settings here ("Settings": "DBPath", "FormID", "MachineState", ...; "Ports": "COM<n>").
//
// Every read sees the file as it is now. Every write re-reads the file under an
// exclusive lock, changes one value and replaces the file by rename, so a crash never
// leaves half a profile and two processes writing different keys both keep theirs.
class Profile {
  public:
    Profile();  // the current user's profile
    explicit Profile(std::filesystem::path file);

    static std::filesystem::path DefaultPath();
    const std::filesystem::path& Path() const { return file_; }

    // "" when the file can be read (or does not exist); otherwise a message that
    // names the file and the line it cannot read. Such a profile is never
    // rewritten: every write fails.
    std::string Problem() const;
    // Whether the section holds the key, even with an empty value.
    bool HasEntry(std::string_view section, std::string_view key) const;

    // A missing entry, or one that does not hold a whole number, gives the default.
    int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue = {}) const;

    // How many profile writes this process has made: a value kept from the profile
    // is read again when it changed.
    static unsigned WritesInThisProcess();

    // False when the profile could not be written, or the value holds a line break
    // (an INI line cannot keep one); the profile is then unchanged.
    bool WriteProfileInt(std::string_view section, std::string_view key, int value);
    bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
    // Several values of one section in one write; a profile that holds them all
    // already is not written at all.
    bool WriteProfileInts(std::string_view section,
                          std::initializer_list<std::pair<std::string_view, int>> values);

  private:
    bool WriteEntries(std::string_view section,
                      const std::vector<std::pair<std::string_view, std::string>>& entries);

    std::filesystem::path file_;
};

}  // namespace tarvex
