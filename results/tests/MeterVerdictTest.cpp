// The meter's overall verdict from its results list.
#include "results/MeterVerdict.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

// An empty `result` yields only the six set-up columns: a row that has not been run.
std::string Row(int n, const std::string& result, const std::string& verdict) {
    const std::string head = std::to_string(n) + "\tDisk\tWH\tAll Element\tFL\t10";
    return result.empty() ? head : head + "\t" + result + "\t\tNA\t\t" + result + "\t\t" + verdict;
}

TEST(MeterVerdict, FailBeforeIncompleteBeforePass) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        MeterVerdict::Kind kind;
        std::string text;
    };
    // Fail outranks Incomplete: the failed-and-missing case lists only rows 1 and 3. Incomplete
    // outranks Pass. The 999.990 reading is named as unusable alongside the failure, and no rows
    // at all counts as Incomplete.
    const Case cases[] = {
        {"all passed",
         {Row(1, "100.100", "PASS"), Row(2, "99.900", "PASS")},
         MeterVerdict::Pass,
         "PASS"},
        {"one failed",
         {Row(1, "100.100", "PASS"), Row(2, "103.000", "FAIL")},
         MeterVerdict::Fail,
         "FAIL: row 2"},
        {"failed and missing",
         {Row(1, "97.000", "FAIL"), Row(2, "", ""), Row(3, "103.000", "FAIL")},
         MeterVerdict::Fail,
         "FAIL: rows 1, 3"},
        {"missing rows",
         {Row(1, "100.100", "PASS"), Row(2, "", ""), Row(3, "", "")},
         MeterVerdict::Incomplete,
         "INCOMPLETE: rows 2, 3 have no result"},
        {"a capped reading",
         {Row(1, "999.990", "FAIL"), Row(2, "100.000", "PASS")},
         MeterVerdict::Fail,
         "FAIL: row 1 (row 1 read no usable value)"},
        {"no subtests", {}, MeterVerdict::Incomplete, "INCOMPLETE: the plan has no subtests"},
    };
    for (const auto& c : cases) {
        // JudgeMeter sees only the row texts; no database is involved.
        const auto verdict = JudgeMeter(c.rows);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_EQ(verdict.text, c.text) << c.what;
    }
}

}  // namespace
}  // namespace tarvex
