/*
 * Reads every plan of the given name, highest MeterPlanID first, and returns the first one that
 * has at least one testd row. When none has, it returns the newest plan; it returns nothing when
 * the name query fails or finds no plan.
 */
#include "db/PlanByName.h"

#include <vector>

#include "db/SqlText.h"

namespace tarvex {

std::optional<PlanKey> FindPlanByName(CDbConnection& db, const std::string& name) {
    CDbRecordset rs;
    if (db.OpenQuery(rs, "SELECT formid, MeterPlanID FROM MeterPlan WHERE PlanName = \"" +
                             SqlText(name) + "\" ORDER BY MeterPlanID DESC") != 0) {
        return std::nullopt;
    }
    std::vector<PlanKey> plans;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        plans.push_back({static_cast<int>(rs.GetFieldValue(0).AsInteger()),
                         static_cast<int>(rs.GetFieldValue(1).AsInteger())});
    }
    if (plans.empty()) {
        return std::nullopt;
    }
    for (const auto& plan : plans) {
        // A subtest query that fails counts as no subtests for that plan.
        if (db.OpenQuery(rs,
                         "SELECT testdd FROM testd WHERE testid = " + std::to_string(plan.formId) +
                             " AND MeterPlanID = " + std::to_string(plan.planId)) == 0 &&
            !rs.IsEOF()) {
            return plan;
        }
    }
    return plans.front();
}

}  // namespace tarvex
