#pragma once

#include <optional>
#include <string>

#include "db/CDbConnection.h"

namespace tarvex {

struct PlanKey {
    int formId = 0;
    int planId = 0;
};

// The plan a name stands for: among the plans of that name, the one with
// subtests, then the highest MeterPlanID; nothing when no plan has the name.
std::optional<PlanKey> FindPlanByName(CDbConnection& db, const std::string& name);

}  // namespace tarvex
