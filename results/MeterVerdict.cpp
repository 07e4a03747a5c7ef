/*
 * Turns a run's results list into one verdict. Each row is parsed once and its number goes into
 * the failed, missing or capped lists. The verdict then takes FAIL over INCOMPLETE over PASS and
 * names any capped rows after it.
 */
#include "results/MeterVerdict.h"

#include "platform/TextUtil.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

// Numbers are the list's 1-based row numbers: {3} gives "row 3" and {2, 5} gives "rows 2, 5".
std::string RowList(const std::vector<int>& rows) {
    std::string text = rows.size() == 1 ? "row " : "rows ";
    for (size_t i = 0; i < rows.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(rows[i]);
    }
    return text;
}

}  // namespace

bool CappedResult(const std::string& shown) {
    const auto text = Trim(shown);
    return text == "999.990" || text == "899.990";
}

MeterVerdict JudgeMeter(const std::vector<std::string>& rows) {
    std::vector<int> failed, missing, capped;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto row = ParseRow(rows[i]);
        const int n = static_cast<int>(i) + 1;
        const auto& result = row[ResultColumns::kAsLeft];
        // A row whose As Left result is blank counts as missing and is not checked for capping or
        // for FAIL.
        if (Trim(result).empty()) {
            missing.push_back(n);
            continue;
        }
        if (CappedResult(result)) {
            capped.push_back(n);
        }
        if (row[ResultColumns::kPassFail] == "FAIL") {
            failed.push_back(n);
        }
    }
    MeterVerdict verdict;
    if (!failed.empty()) {
        verdict.kind = MeterVerdict::Fail;
        verdict.text = "FAIL: " + RowList(failed);
    } else if (!missing.empty() || rows.empty()) {
        verdict.kind = MeterVerdict::Incomplete;
        verdict.text = rows.empty() ? "INCOMPLETE: the plan has no subtests"
                                    : "INCOMPLETE: " + RowList(missing) +
                                          (missing.size() == 1 ? " has" : " have") + " no result";
    } else {
        verdict.kind = MeterVerdict::Pass;
        verdict.text = "PASS";
    }
    // This is appended whatever the verdict: failed row 2 and capped row 4 give "FAIL: row 2 (row
    // 4 read no usable value)".
    if (!capped.empty()) {
        verdict.text += " (" + RowList(capped) + " read no usable value)";
    }
    return verdict;
}

}  // namespace tarvex
