#pragma once

#include <string>
#include <utility>
#include <vector>

#include "results/MeterRecord.h"

namespace tarvex {

// The test report's content: its named fields in order. Row 1 carries the
// results table's headings, row n + 1 the n-th list row; the meter fields follow.
using ReportField = std::pair<std::string, std::string>;
std::vector<ReportField> ReportFields(const MeterRecord& record);

// Where a report of the meter is written: `reports/` in the log folder, named
// from the Meter ID and the date and time, never over an existing file.
std::string ReportFileName(const std::string& meterId, const std::string& date,
                           const std::string& time);

}  // namespace tarvex
