#pragma once

#include <string>
#include <vector>

#include "results/ErrorCurve.h"
#include "results/ReportFields.h"

namespace tarvex {

// Lays the report's fields out as a PDF at `path` (A4): the header, the meter
// and plan, the nameplate, the results table (its headings repeated on every
// page), the registers and weighted average, demand register, pulse initiator,
// codes, user fields and a signature line. The meter's error curve stands under
// the results table when it has a point. "" or what went wrong.
std::string RenderReportPdf(const std::vector<ReportField>& fields, const std::string& title,
                            const ErrorCurve& curve, const std::string& path);

}  // namespace tarvex
