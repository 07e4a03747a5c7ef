#pragma once

#include <array>
#include <string>
#include <vector>

#include "db/CDbConnection.h"

namespace tarvex {

// The rows that make up one meter plan, kept in five tables: MeterPlan, testd
// and the plan-level testdisk, testkyz, testdemand. The plan dialogs and the
// schema upgrade share these helpers. Failed statements are told through the
// operator-message channel, as every statement runner tells them.

// Deletes one plan's rows in all five tables, by key; false when a delete failed
// ("Error Deleting FROM <table>").
bool DeletePlanRows(CDbConnection& db, int formId, int planId);
// Deletes one plan's subtests and plan-level rows; its MeterPlan row stays.
bool EmptyPlan(CDbConnection& db, int formId, int planId);

// The number for a new plan of a form: one above the highest the form uses in any
// of the five tables, so no stray row of an earlier plan is inherited.
int NextPlanNumber(CDbConnection& db, int formId);

// Copies plan 0's flags per revolution, demand and units, and pulse constant,
// value and source to `planId`; a missing row of plan 0 gives a new form's
// defaults. False when an insert failed ("Error Inserting into <table>").
bool CopyPlanLevelRows(CDbConnection& db, int formId, int planId);

// One subtest's phase values rescaled for an RUD code: absolute volts of phases
// A, B, C, then absolute amps of A, B, C.
std::array<double, 6> RescaleRudPhases(const std::string& formNumber, double rudVolts,
                                       double testAmps, const std::string& load,
                                       const std::array<double, 6>& phases);

// The station's form number for an RUD form code.
std::string RudFormNumber(const std::string& rudForm);

struct RudCode {
    std::string code, form;
    double volts = 0, testAmps = 0, kh = 0;
};

struct RudGeneration {
    std::vector<std::string> withoutForm;      // codes, in order
    std::vector<std::string> withoutSubtests;  // codes, in order
    bool failed = false;                       // a statement failed (it has been told)
};

// The messages naming the codes left out (only the lists that hold a code).
std::vector<std::string> RudGenerationMessages(const RudGeneration& result);

// Builds the "RUD type" plan (group 4) of one code from its form's default plan;
// records the code when it has no form or the form has no subtests.
void GenerateRudPlan(CDbConnection& db, const RudCode& code, RudGeneration& result);

// Rebuilds every RUD type plan: cleans the rud table of unusable rows, removes
// the previous group-4 plans and builds one plan per code in code order.
RudGeneration GenerateRudPlans(CDbConnection& db);

}  // namespace tarvex
