#pragma once

#include <string>
#include <vector>

namespace tarvex {

// The meter's overall verdict after a run, from its results list: FAIL when any
// row failed (naming those rows), else INCOMPLETE when a row has no result, else
// PASS. A result the list caps (999.990, a reading that was no number) is named.
struct MeterVerdict {
    enum Kind { Pass, Fail, Incomplete } kind = Incomplete;
    std::string text;  // "PASS", "FAIL: rows 2, 5", "INCOMPLETE: rows 4, 5 have no result"
};

MeterVerdict JudgeMeter(const std::vector<std::string>& rows);

// Whether a row's shown result is the capped value a reading that was no number
// (or too large) leaves: 999.990 as registration, 899.990 as percent error.
bool CappedResult(const std::string& shown);

}  // namespace tarvex
