#pragma once

#include <string>
#include <vector>

#include "results/ReportDocument.h"

namespace tarvex {

// Lays the report out as a PDF at `path` (A4): the shop on every page and "Page
// n of m" under it; the title and the meter's overall verdict; the meter and
// plan, the test set and calibration set, the failure code; the nameplate; the
// results table (its headings repeated on every page), each row's limits and
// test conditions under it; the error curve when it has a point; the registers
// and weighted average, demand register, pulse initiator, codes, user fields and
// a signature line. "" or what went wrong.
std::string RenderReportPdf(const ReportDocument& report, const std::string& path);

}  // namespace tarvex
