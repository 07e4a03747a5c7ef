#pragma once

#include <filesystem>
#include <string>

#include "results/MeterRecord.h"

namespace tarvex {

// data.log, the export of stored meters that other systems import: its bytes are
// an interface. A new file starts with the comment block; each store appends one
// block of H, N, M, K, D, U records (the last five only when their rows exist)
// and one T record per results-list row, in Windows-1252, lines ending CR LF.
std::string DataLogComments();
std::string DataLogBlock(const MeterRecord& record);

// Appends the meter's block to data.log in `folder`: "" or what went wrong.
std::string WriteDataLog(const MeterRecord& record, const std::filesystem::path& folder);

}  // namespace tarvex
