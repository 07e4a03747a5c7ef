/*
 * Builds the parts of a report that need lookups: per-row limits and test conditions, the failure
 * code's description, and the calibration set's title and store time. Each lookup that fails or
 * finds no row leaves its text empty or falls back to the bare ID or code.
 */
#include "results/ReportDocument.h"

#include "db/CDbConnection.h"
#include "db/FirstValue.h"
#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "results/ResultRow.h"

namespace tarvex {

std::vector<ReportSubtest> ReportSubtests(CDbConnection& db, int formId, int planId,
                                          const std::vector<std::string>& rows, bool percentError,
                                          const std::optional<LimitSet>& limits) {
    std::vector<ReportSubtest> subtests;
    // The band is held as registration. For a percent-error list, 100 is taken off, so 98 to 102
    // is shown as "Limits -2.000 to 2.000".
    const double offset = percentError ? -100 : 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto row = ParseRow(rows[i]);
        ReportSubtest subtest;
        const auto band = limits
                              ? limits->For(row[ResultColumns::kType], row[ResultColumns::kElement],
                                            row[ResultColumns::kLoad])
                              : std::nullopt;
        if (band) {
            subtest.limits = "Limits " + FormatNumber("%.3f", band->lower + offset) + " to " +
                             FormatNumber("%.3f", band->upper + offset);
        }
        CDbRecordset rs;
        DbError error;
        // The plan's subtest is matched by the row's 1-based position; a row with no such subtest,
        // or a failed query, keeps empty conditions.
        if (db.RunQuery(rs,
                        "SELECT phaseAAbsoluteVolts, phaseAVoltsAngle, phaseAAbsoluteAmps, "
                        "phaseAAmpsAngle, phaseBAbsoluteVolts, phaseBVoltsAngle, "
                        "phaseBAbsoluteAmps, phaseBAmpsAngle, phaseCAbsoluteVolts, "
                        "phaseCVoltsAngle, phaseCAbsoluteAmps, phaseCAmpsAngle, phaseRotation "
                        "FROM testd WHERE testid = " +
                            std::to_string(formId) + " AND MeterPlanID = " +
                            std::to_string(planId) + " AND testdd = " + std::to_string(i + 1),
                        error) == 0 &&
            !rs.IsEOF()) {
            const auto text = [&](int k) { return Trim(FieldText(rs.GetFieldValue(k))); };
            for (int phase = 0; phase < 3; ++phase) {
                // Each phase takes four columns in the order volts, volts angle, amps, amps angle,
                // so phase B starts at column 4 and phase C at 8; column 12 is the rotation.
                const int k = phase * 4;
                subtest.conditions += std::string(phase == 0 ? "" : " \u00b7 ") +
                                      std::string(1, static_cast<char>('A' + phase)) + " " +
                                      text(k) + " V " + text(k + 1) + "\u00b0 " + text(k + 2) +
                                      " A " + text(k + 3) + "\u00b0";
            }
            if (const auto rotation = text(12); !rotation.empty()) {
                subtest.conditions += " \u00b7 " + rotation;
            }
        }
        subtests.push_back(std::move(subtest));
    }
    return subtests;
}

std::string FailureCodeText(CDbConnection& db, const std::string& code) {
    const auto trimmed = Trim(code);
    if (trimmed.empty()) {
        return {};
    }
    CDbRecordset rs;
    DbError error;
    // The code is trimmed before the lookup, so " 03" is looked up as "03".
    if (db.RunQuery(rs, "SELECT Description FROM ErrorCd WHERE ErrorCode = " + SqlQuoted(trimmed),
                    error) == 0 &&
        !rs.IsEOF()) {
        const auto description = Trim(FieldText(rs.GetFieldValue(0)));
        if (!description.empty()) {
            return trimmed + " - " + description;
        }
    }
    // With no row or a blank description, the trimmed code is returned alone.
    return trimmed;
}

std::string CalibrationText(CDbConnection& db, int calId) {
    CDbRecordset rs;
    DbError error;
    std::string text;
    if (db.RunQuery(rs, "SELECT title FROM calh WHERE calid = " + std::to_string(calId), error) ==
            0 &&
        !rs.IsEOF()) {
        text = Trim(FieldText(rs.GetFieldValue(0)));
    }
    // Title "Bench" and set 7 give "Bench (set 7)"; a missing or blank title gives "set 7".
    text = (text.empty() ? "set " : text + " (set ") + std::to_string(calId) +
           (text.empty() ? "" : ")");
    // Closed so that the same recordset can take the second query.
    rs.Close();
    if (db.RunQuery(rs,
                    "SELECT StoredAt FROM CalibrationStored WHERE calid = " + std::to_string(calId),
                    error) == 0 &&
        !rs.IsEOF()) {
        text += ", factors stored " + Trim(FieldText(rs.GetFieldValue(0)));
    } else {
        text += ", when its factors were stored is not recorded";
    }
    return text;
}

}  // namespace tarvex
