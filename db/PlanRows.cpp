/*
 * Removes, numbers, copies and generates meter plans, whose rows lie in MeterPlan, testd,
 * testdisk, testdemand and testkyz, keyed by form (formid or testid) and MeterPlanID. Statements
 * are written in the Jet dialect, with double-quoted literals passed through SqlText. A failing
 * statement is shown through ShowMessage and becomes false, but the statements after it still run.
 * GenerateRudPlans wipes the group-4 plans and calls GenerateRudPlan for each RUD code. Each such
 * plan takes its form's plan 0 as a template: a new MeterPlan row, rescaled copies of plan 0's
 * subtests, then plan-level rows from CopyPlanLevelRows, all in one transaction.
 */
#include "db/PlanRows.h"

#include <cmath>
#include <utility>

#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "platform/OperatorMessage.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Makes a double-quoted literal, which the Jet dialect reads as text; the content goes through
// SqlText first.
std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

// Runs one statement. On a nonzero result it shows the given failure text and returns false, and
// the caller decides whether to go on.
bool Run(CDbConnection& db, const std::string& sql, const std::string& failure) {
    if (db.Execute(sql) != 0) {
        ShowMessage(failure);
        return false;
    }
    return true;
}

// Numbers in generated SQL are written with the "%lf" format through FormatNumber.
std::string Number(double value) {
    return FormatNumber("%lf", value);
}

// The seven testd text columns, copied unchanged in this order; index 3, load, is what
// RescaleRudPhases tests for "LL".
const char* const kTestColumns[] = {"testType", "energyUnit", "meterElement", "load",
                                    "revs",     "rotation",   "phaseRotation"};
// The twelve testd phase columns; positions 3..5 are absolute volts and 9..11 absolute amps, the
// only ones an RUD plan rescales.
const char* const kPhaseColumns[] = {
    "phaseAVoltsAngle",    "phaseBVoltsAngle",    "phaseCVoltsAngle",   "phaseAAbsoluteVolts",
    "phaseBAbsoluteVolts", "phaseCAbsoluteVolts", "phaseAAmpsAngle",    "phaseBAmpsAngle",
    "phaseCAmpsAngle",     "phaseAAbsoluteAmps",  "phaseBAbsoluteAmps", "phaseCAbsoluteAmps"};

}  // namespace

bool DeletePlanRows(CDbConnection& db, int formId, int planId) {
    const bool ok = Run(db,
                        "DELETE * FROM MeterPlan WHERE formid = " + std::to_string(formId) +
                            " AND MeterPlanID = " + std::to_string(planId),
                        "Error Deleting FROM MeterPlan");
    // EmptyPlan runs whether or not the MeterPlan delete succeeded, because ok stands after the &&
    // and cannot cut the call short.
    return EmptyPlan(db, formId, planId) && ok;
}

bool EmptyPlan(CDbConnection& db, int formId, int planId) {
    const std::string form = std::to_string(formId), plan = std::to_string(planId);
    bool ok = true;
    for (const char* table : {"testdisk", "testdemand", "testkyz", "testd"}) {
        // ok is the right operand, so each table's delete is still tried after an earlier one
        // failed.
        ok = Run(db,
                 std::string("DELETE * FROM ") + table + " WHERE testid = " + form +
                     " AND MeterPlanID = " + plan,
                 std::string("Error Deleting FROM ") + table) &&
             ok;
    }
    return ok;
}

int NextPlanNumber(CDbConnection& db, int formId) {
    // Starts at -1, so a form with no rows anywhere gets plan 0. Example: highest 3 in testd and 5
    // in MeterPlan gives 6.
    long long highest = -1;
    const std::string form = std::to_string(formId);
    const std::pair<const char*, const char*> tables[] = {{"MeterPlan", "formid"},
                                                          {"testd", "testid"},
                                                          {"testdisk", "testid"},
                                                          {"testkyz", "testid"},
                                                          {"testdemand", "testid"}};
    for (const auto& [table, key] : tables) {
        CDbRecordset rs;
        // A failed query, no row, or a NULL MAX (the form has no rows in that table) leaves
        // highest as it was.
        if (db.OpenQuery(rs, std::string("SELECT MAX(MeterPlanID) FROM ") + table + " WHERE " +
                                 key + " = " + form) == 0 &&
            !rs.IsEOF() && !rs.GetFieldValue(0).IsNull()) {
            highest = std::max(highest, rs.GetFieldValue(0).AsInteger());
        }
    }
    return static_cast<int>(highest + 1);
}

bool CopyPlanLevelRows(CDbConnection& db, int formId, int planId) {
    const std::string form = std::to_string(formId), plan = std::to_string(planId);
    CDbRecordset rs;
    // These defaults stand when plan 0 has no row: 1 flag per revolution, demand "0" with units 0,
    // and pulse constant 0 with value "0" and source 0.
    long long flags = 1;
    if (db.OpenQuery(rs, "SELECT flagsperrev FROM testdisk WHERE testid = " + form +
                             " AND MeterPlanID = 0") == 0 &&
        !rs.IsEOF()) {
        flags = rs.GetFieldValue(0).AsInteger();
    }
    // Each of the three inserts runs even after an earlier one failed; ok only gathers the
    // results.
    bool ok = Run(db,
                  "INSERT INTO testdisk (testid,MeterPlanID, flagsperrev) VALUES (" + form + "," +
                      plan + ", " + std::to_string(flags) + ")",
                  "Error Inserting into testdisk");
    std::string demand = "0";
    long long units = 0;
    if (db.OpenQuery(rs, "SELECT demand, demandunits FROM testdemand WHERE testid = " + form +
                             " AND MeterPlanID = 0") == 0 &&
        !rs.IsEOF()) {
        // Demand and, below, the pulse constant value are read as text and written back as quoted
        // literals.
        demand = FieldText(rs.GetFieldValue(0));
        units = rs.GetFieldValue(1).AsInteger();
    }
    ok = Run(db,
             "INSERT INTO testdemand (testid, MeterPlanID, demand, demandunits) VALUES (" + form +
                 ", " + plan + ", " + Q(demand) + ", " + std::to_string(units) + ")",
             "Error Inserting into testdemand") &&
         ok;
    long long constant = 0, source = 0;
    std::string value = "0";
    if (db.OpenQuery(rs,
                     "SELECT pulseconstant, pulseconstantvalue, pulseSource FROM testkyz "
                     "WHERE testid = " +
                         form + " AND MeterPlanID = 0") == 0 &&
        !rs.IsEOF()) {
        constant = rs.GetFieldValue(0).AsInteger();
        value = FieldText(rs.GetFieldValue(1));
        source = rs.GetFieldValue(2).AsInteger();
    }
    ok = Run(db,
             "INSERT INTO testkyz (testid, MeterPlanID, pulseconstant, pulseconstantvalue, "
             "pulseSource) VALUES (" +
                 form + ", " + plan + ", " + std::to_string(constant) + ", " + Q(value) + "," +
                 std::to_string(source) + ")",
             "Error Inserting into testkyz") &&
         ok;
    return ok;
}

std::array<double, 6> RescaleRudPhases(const std::string& formNumber, double rudVolts,
                                       double testAmps, const std::string& load,
                                       const std::array<double, 6>& phases) {
    // Each phase whose volts are nonzero takes the RUD volts; a phase at zero stays off.
    auto out = phases;
    for (int i = 0; i < 3; ++i) {
        if (out[static_cast<size_t>(i)] != 0) {
            out[static_cast<size_t>(i)] = rudVolts;
        }
    }
    // Forms "2" and "4" halve all three phases. The listed three-wire forms halve A and B and
    // scale C by the square root of 3 over 2.
    if (formNumber == "2" || formNumber == "4") {
        for (int i = 0; i < 3; ++i) {
            out[static_cast<size_t>(i)] /= 2;
        }
    } else if (formNumber == "8" || formNumber == "11" || formNumber == "15" ||
               formNumber == "17" || formNumber == "24") {
        out[0] /= 2;
        out[1] /= 2;
        out[2] = out[2] * std::sqrt(3.0) * 0.5;
        // Above half a volt's hundredths phase C goes up to the next whole volt.
        const long hundredths = static_cast<long>(out[2] * 100) % 100;
        if (hundredths > 50) {
            out[2] = std::floor(out[2]) + 1;
        }
    }
    for (int i = 3; i < 6; ++i) {
        if (out[static_cast<size_t>(i)] != 0) {
            // Each phase whose amps are nonzero takes the test amps, or a tenth of them when the
            // load is "LL"; for example, 30 A becomes 3 A.
            out[static_cast<size_t>(i)] = load == "LL" ? testAmps * 0.1 : testAmps;
        }
    }
    return out;
}

std::string RudFormNumber(const std::string& rudForm) {
    // RUD form codes in this table map to station form numbers, for example "35" to "30"; any
    // other code is taken as the form number itself.
    static const std::pair<const char*, const char*> kTable[] = {
        {"22", "24"}, {"23", "25"}, {"24", "26"}, {"25", "27"},
        {"26", "28"}, {"35", "30"}, {"36", "31"}, {"45", "67"}};
    for (const auto& [code, number] : kTable) {
        if (rudForm == code) {
            return number;
        }
    }
    return rudForm;
}

void GenerateRudPlan(CDbConnection& db, const RudCode& code, RudGeneration& result) {
    const std::string formNumber = RudFormNumber(Trim(code.form));
    CDbRecordset rs;
    int formId = -1;
    // Rows come ordered by MeterPlanID then FormID, and the loop keeps the last one. With several
    // forms of that number, the form holding the highest plan number wins, and ties go to the
    // higher FormID.
    if (db.OpenQuery(rs,
                     "SELECT Form.FormID, MeterPlanID FROM MeterPlan, Form WHERE FormNumber = " +
                         Q(formNumber) +
                         " AND MeterPlan.FormID = Form.FormID ORDER BY MeterPlanID, "
                         "Form.FormID") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            formId = static_cast<int>(rs.GetFieldValue(0).AsInteger());
        }
    }
    // No form of that number has a plan: the code is listed as without form, and nothing is
    // written.
    if (formId < 0) {
        result.withoutForm.push_back(code.code);
        return;
    }
    // The new plan is numbered above every plan number the form uses. GroupID 4 in the insert is
    // what marks it as an RUD type plan.
    const int planId = NextPlanNumber(db, formId);
    const std::string form = std::to_string(formId), plan = std::to_string(planId);
    if (!Run(db,
             "INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName, Amps, Volts, mtrh ) "
             "VALUES (" +
                 form + ", " + plan + ",4," + Q(code.code) + "," + Number(code.testAmps) + ", " +
                 Number(code.volts) + ", " + Number(code.kh) + ")",
             "Error Inserting Into MeterPlan")) {
        result.failed = true;
        return;  // no rows for a plan that does not exist
    }
    // columns names testd's columns from testdd on. It is the SELECT list, and, split after the
    // six letters of "testdd", it is the INSERT list with MeterPlanID spliced in.
    std::string columns = "testdd";
    for (const char* c : kTestColumns) {
        columns += std::string(", ") + c;
    }
    for (const char* c : kPhaseColumns) {
        columns += std::string(", ") + c;
    }
    // One plan-0 subtest as read: its testdd, then the text and phase values in kTestColumns and
    // kPhaseColumns order.
    struct Subtest {
        long long testdd;
        std::array<std::string, 7> texts;
        std::array<double, 12> phases;
    };
    std::vector<Subtest> subtests;
    if (db.OpenQuery(rs, "SELECT " + columns + " FROM testd WHERE testid = " + form +
                             " AND MeterPlanID = 0 ORDER BY testdd") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Subtest s;
            s.testdd = rs.GetFieldValue(0).AsInteger();
            for (int i = 0; i < 7; ++i) {
                s.texts[static_cast<size_t>(i)] = FieldText(rs.GetFieldValue(1 + i));
            }
            for (int i = 0; i < 12; ++i) {
                s.phases[static_cast<size_t>(i)] = rs.GetFieldValue(8 + i).AsDouble();
            }
            subtests.push_back(std::move(s));
        }
    }
    // Plan 0 of the form has no subtests. The code is listed, while the MeterPlan row inserted
    // above stays, without testd or plan-level rows.
    if (subtests.empty()) {
        result.withoutSubtests.push_back(code.code);
        return;
    }
    for (auto& s : subtests) {
        // Absolute volts are columns 3..5, absolute amps 9..11.
        const std::array<double, 6> scaled = RescaleRudPhases(
            formNumber, code.volts, code.testAmps, Trim(s.texts[3]),
            {s.phases[3], s.phases[4], s.phases[5], s.phases[9], s.phases[10], s.phases[11]});
        for (int i = 0; i < 3; ++i) {
            s.phases[static_cast<size_t>(3 + i)] = scaled[static_cast<size_t>(i)];
            s.phases[static_cast<size_t>(9 + i)] = scaled[static_cast<size_t>(3 + i)];
        }
        // values follows the INSERT column order: testid, testdd, MeterPlanID, the seven texts,
        // then the twelve phases.
        std::string values = form + ", " + std::to_string(s.testdd) + ", " + plan;
        for (const auto& text : s.texts) {
            values += ", " + Q(text);
        }
        for (const double phase : s.phases) {
            values += ", " + Number(phase);
        }
        // A failed subtest insert marks the generation failed, but the remaining subtests are
        // still inserted.
        if (!Run(db,
                 "INSERT INTO testd (testid, " + columns.substr(0, 6) + ", MeterPlanID" +
                     columns.substr(6) + ") VALUES (" + values + ")",
                 "Error Inserting Into testd")) {
            result.failed = true;
        }
    }
    if (!CopyPlanLevelRows(db, formId, planId)) {
        result.failed = true;
    }
}

std::vector<std::string> RudGenerationMessages(const RudGeneration& result) {
    // Joins the codes with newlines, with no newline after the last.
    const auto joined = [](const std::vector<std::string>& codes) {
        std::string text;
        for (const auto& code : codes) {
            text += (text.empty() ? "" : "\n") + code;
        }
        return text;
    };
    std::vector<std::string> messages;
    if (!result.withoutSubtests.empty()) {
        messages.push_back("The Following Code(s) have no Subtests\n\n" +
                           joined(result.withoutSubtests));
    }
    if (!result.withoutForm.empty()) {
        messages.push_back("The Following Code(s) have no Form Associated with them\n\n" +
                           joined(result.withoutForm));
    }
    return messages;
}

RudGeneration GenerateRudPlans(CDbConnection& db) {
    RudGeneration result;
    // Some hundred statements as one change: one commit instead of one each, and
    // no station ever sees the RUD plans half made.
    DbTransaction change(db);
    // Rows with form "0", zero volts or zero test amps are deleted before the codes are read, so
    // they never yield plans.
    Run(db, "DELETE * FROM rud WHERE Form = \"0\"", "Error Deleting FROM rud");
    Run(db, "DELETE * FROM rud WHERE Volts = 0", "Error Deleting FROM rud");
    Run(db, "DELETE * FROM rud WHERE TA = 0", "Error Deleting FROM rud");

    std::vector<std::pair<int, int>> old;
    CDbRecordset rs;
    // The keys of all group-4 plans are gathered in full before any of them is deleted.
    if (db.OpenQuery(rs, "SELECT FormID, MeterPlanID FROM MeterPlan WHERE GroupID = 4") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            old.emplace_back(static_cast<int>(rs.GetFieldValue(0).AsInteger()),
                             static_cast<int>(rs.GetFieldValue(1).AsInteger()));
        }
    }
    for (const auto& [formId, planId] : old) {
        // The result is not checked: a failed delete is only told through its message and does not
        // set failed.
        DeletePlanRows(db, formId, planId);
    }

    std::vector<RudCode> codes;
    if (db.OpenQuery(rs, "SELECT TestCode, Form, Volts, TA, Kh FROM RUD ORDER BY TestCode") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            codes.push_back({FieldText(rs.GetFieldValue(0)), Trim(FieldText(rs.GetFieldValue(1))),
                             rs.GetFieldValue(2).AsDouble(), rs.GetFieldValue(3).AsDouble(),
                             rs.GetFieldValue(4).AsDouble()});
        }
    }
    for (const auto& code : codes) {
        // Codes are handled in TestCode order, so the lists of left-out codes come out in that
        // order.
        GenerateRudPlan(db, code, result);
    }
    // Only an active transaction is committed; a failed commit marks the whole generation failed.
    if (change.Active() && change.Commit() != 0) {
        result.failed = true;
    }
    return result;
}

}  // namespace tarvex
