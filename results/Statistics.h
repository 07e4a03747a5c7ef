#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

class CDbConnection;

// The weighted average of the list's "All Element" rows that hold a result, by the
// form's weights for FL, LL and PF: "%3.2lf" of the As Found or As Left texts;
// nothing when there are no weights or their total is 0 (the text stays as it was).
std::optional<std::string> WeightedAverage(CDbConnection& db, int formId,
                                           const std::vector<std::string>& rows, bool asFound);

// The balance of three element results (left, center, right): the largest
// difference between the measured ones, "0" or "%lf"; nothing when fewer than two
// were measured (the field stays as it was).
std::optional<std::string> ElementBalance(const std::array<double, 3>& values);

// The running mean and deviation of the statistics rows of a load, over at most
// Options.max of them and only once Options.min are there: "%3.3lf", or "0".
std::string ComputeXBar(CDbConnection& db, const std::string& load);
std::string ComputeSigma(CDbConnection& db, const std::string& load);

// The twenty averages of a stored meter from the scratch table of its
// measurements, in the order RMeasurements takes them: As Found FL, PF, LL and by
// element FL and PF (left, center, right); the same for As Left; then the As
// Found and As Left demand averages. An
// average is 0 when nothing was counted or the sum is exactly 0.
std::array<double, 20> ComputeMeasurementAverages(CDbConnection& db);

}  // namespace tarvex
