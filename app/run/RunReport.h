#pragma once

#include <string>

#include "app/run/PlanRunner.h"

namespace tarvex {

// The run's rows, verdicts and averages as text for a person, or as one JSON
// document for a program.
std::string RunReportText(const RunOutcome& outcome);
std::string RunReportJson(const RunOutcome& outcome);

}  // namespace tarvex
