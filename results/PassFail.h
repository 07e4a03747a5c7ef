#pragma once

#include <string>

namespace tarvex {

class CDbConnection;
class Ui;

// What a verdict is judged on: the row being updated and its registration.
struct VerdictInput {
    int formId = 0;
    std::string type;     // the row's Type: "Dmnd" takes the demand limits
    std::string element;  // Left/Center/Right Element take the element limits
    std::string load;     // otherwise the Load's limits; the weight is always the Load's
    double value = 0;     // percent registration, made positive and capped
};

// "PASS" or "FAIL" against the form's limit set, both limits inclusive; "" when
// the form names no limit set (after telling the operator). A value that is not a
// finite number never passes.
std::string EvaluatePassFail(CDbConnection& db, Ui& ui, const VerdictInput& input);

}  // namespace tarvex
