/*
 * Judges one registration against the band that its form's limit set gives for the row's type,
 * element and load; with no band it prompts the operator and returns "".
 */
#include "results/PassFail.h"

#include <cmath>

#include "platform/Ui.h"
#include "results/LimitSet.h"

namespace tarvex {

std::string EvaluatePassFail(CDbConnection& db, Ui& ui, const VerdictInput& input) {
    const auto limits = ReadLimitSet(db, input.formId);
    const auto band = limits ? limits->For(input.type, input.element, input.load) : std::nullopt;
    if (!band) {
        ui.Show("Please Select a Select Limit on the Meter Test Plan screen");
        return "";
    }
    // This is checked first because NaN compares false with both limits and would otherwise pass.
    if (!std::isfinite(input.value)) {
        return "FAIL";
    }
    return input.value > band->upper || input.value < band->lower ? "FAIL" : "PASS";
}

}  // namespace tarvex
