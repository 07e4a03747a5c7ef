#pragma once

#include <filesystem>
#include <string>

namespace tarvex {

// The folder of the running program, from the executable itself.
std::filesystem::path ProgramFolder();

// The folder of the files delivered with an installed program (the operator's
// guide, the delivered databases, the icon): <prefix>/share/tarvex beside the
// <prefix>/bin the program runs from, so an unpacked package finds its own.
std::filesystem::path DeliveredFolder(const std::filesystem::path& programFolder);

// `name` in the program's own folder when it is there (a build tree, a folder
// copied whole), else in the delivered folder. When neither holds it, the path
// where it belongs, for a message: the delivered folder's when that folder exists
// (an installed program), else the program's own.
std::filesystem::path ProgramFile(const std::filesystem::path& programFolder,
                                  const std::string& name);

// The user's own data folder of the station: $XDG_DATA_HOME/Tarvex, else
// ~/.local/share/Tarvex. Not created here.
std::filesystem::path UserDataFolder();

}  // namespace tarvex
