#pragma once

#include <filesystem>

namespace tarvex {

// The folder of the running program, from the executable itself.
std::filesystem::path ProgramFolder();

}  // namespace tarvex
