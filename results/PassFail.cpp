#include "results/PassFail.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "db/CDbConnection.h"
#include "platform/Ui.h"

namespace tarvex {
namespace {

// A single-precision limit as the decimal it was typed as: widened bit for bit,
// 102.1 would become 102.09999847 and a result of 102.1 would fail it.
double TypedLimit(double stored) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, static_cast<float>(stored));
    if (ec != std::errc()) {
        return stored;
    }
    *end = '\0';
    return std::strtod(text, nullptr);
}

std::string Prefix(const VerdictInput& input) {
    if (input.type == "Dmnd") {
        return "demand";
    }
    if (input.element == "Left Element" || input.element == "Center Element" ||
        input.element == "Right Element") {
        return "element";
    }
    return input.load;
}

}  // namespace

std::string EvaluatePassFail(CDbConnection& db, Ui& ui, const VerdictInput& input) {
    const std::string prefix = Prefix(input);
    // The load names columns: it must be one of them, never arbitrary text.
    const std::string& load = input.load;
    const bool knownLoad = load == "FL" || load == "LL" || load == "PF";
    CDbRecordset rs;
    if (!knownLoad ||
        db.OpenQuery(rs, "SELECT " + prefix + "Upper, " + prefix + "Lower, " + load +
                             "Weight FROM SelectLimit, testh WHERE "
                             "SelectLimit.LimitDescription = testh.selectlimits AND "
                             "testh.formid = " +
                             std::to_string(input.formId)) != 0 ||
        rs.IsEOF()) {
        ui.Show("Please Select a Select Limit on the Meter Test Plan screen");
        return "";
    }
    if (!std::isfinite(input.value)) {
        return "FAIL";
    }
    const double upper = TypedLimit(rs.GetFieldValue(0).AsDouble());
    const double lower = TypedLimit(rs.GetFieldValue(1).AsDouble());
    return input.value > upper || input.value < lower ? "FAIL" : "PASS";
}

}  // namespace tarvex
