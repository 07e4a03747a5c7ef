#pragma once

#include <optional>
#include <string>

#include "platform/Ui.h"

namespace tarvex {

// The small returning dialogs other parts of the station call: each runs its
// dialog through `Ui` and gives its value, or nothing on Cancel.

// "Failure Code": the code of a failed meter being stored.
std::optional<std::string> ChooseFailureCode(Ui& ui);
// "Select your test plan": one of the forms a meter has stored results under.
std::optional<std::string> ChooseStoredPlan(Ui& ui, const std::string& meterId,
                                            const std::string& secondaryId);

}  // namespace tarvex
