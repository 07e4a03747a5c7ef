/*
 * Finds where the running program and its files are: the executable's folder from /proc/self/exe,
 * the share/tarvex folder beside its bin, which of the two holds a given file, and the user's data
 * folder from XDG_DATA_HOME or HOME.
 */
#include "platform/ProgramFolder.h"

#include <cstdlib>

namespace tarvex {

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the current working folder is used instead.
    return ec ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path DeliveredFolder(const std::filesystem::path& programFolder) {
    return programFolder.parent_path() / "share" / "tarvex";
}

std::filesystem::path ProgramFile(const std::filesystem::path& programFolder,
                                  const std::string& name) {
    std::error_code ec;
    const auto delivered = DeliveredFolder(programFolder);
    // The program's own copy wins whenever it exists; the delivered path is returned even for a
    // missing file once share/tarvex exists.
    if (!std::filesystem::exists(programFolder / name, ec) &&
        (std::filesystem::exists(delivered / name, ec) ||
         std::filesystem::is_directory(delivered, ec))) {
        return delivered / name;
    }
    return programFolder / name;
}

std::filesystem::path UserDataFolder() {
    // A relative or empty XDG_DATA_HOME is ignored, so only an absolute one counts.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        return std::filesystem::path(data) / "Tarvex";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local/share/Tarvex";
}

}  // namespace tarvex
