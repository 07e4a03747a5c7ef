#pragma once

#include <array>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "app/run/CommandLineUi.h"
#include "app/run/RunArguments.h"

namespace tarvex {

// What a run left: the results list as it stood when the run ended, the figures,
// whether the meter was stored, the logs written, and the exit status.
struct RunOutcome {
    std::vector<std::string> rows;
    std::string weightedAverage, flBalance, pfBalance;
    std::array<std::array<std::string, 2>, 3> statistics;  // FL, LL, PF: X Bar, Sigma
    std::string verdict;  // the meter's overall verdict, as the main screen shows it
    bool stored = false;
    std::vector<std::string> logs;
    std::vector<std::string> failedLogs;  // logs the store could not write (status 3)
    int status = 2;
    std::string failure;  // why the plan could not run, for status 2
};

// Runs one meter through a plan on the main screen's own logic, without a
// window: logs in, selects the plan, waits for the test set, presses Start and
// follows the run to its end on the Qt event loop (a QCoreApplication must exist).
RunOutcome RunPlan(const RunArguments& args, CommandLineUi& ui, std::ostream& progress,
                   const std::atomic<bool>& stopRequested);

}  // namespace tarvex
