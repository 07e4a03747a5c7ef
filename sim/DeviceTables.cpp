/*
 * Reads the test set's range, factor and form tables from the station database once, opened
 * read-only, into DeviceTables, whose lookups then answer from memory. Each table comes from one
 * query into the same recordset, and any failing query makes Load return nothing with error naming
 * the SQL. Voltage ranges form one list ordered by their top; current ranges are listed per model,
 * also by top, so each lookup takes the first range that fits.
 */
#include "sim/DeviceTables.h"

#include <cstdint>
#include <cstdlib>

#include "db/CDbConnection.h"

namespace tarvex::sim {
namespace {

// Runs sql into rs; on failure error gets the SQL followed by the database's description, so the
// caller can report which table could not be read.
bool Query(CDbConnection& db, const std::string& sql, CDbRecordset& rs, std::string& error) {
    DbError dbError;
    if (db.RunQuery(rs, sql, dbError) != 0) {
        error = sql + ": " + dbError.description;
        return false;
    }
    return true;
}

}  // namespace

std::optional<DeviceTables> DeviceTables::Load(const std::string& dbPath, std::string& error) {
    CDbConnection db;
    // Open reports success as 1 here; any other result is a failure.
    if (db.Open(dbPath, false, CDbConnection::Access::ReadOnly) != 1) {
        error = "cannot open the station database " + dbPath;
        return std::nullopt;
    }
    DeviceTables tables;
    CDbRecordset rs;
    if (!Query(db, "SELECT range, voltrange FROM voltrange ORDER BY range", rs, error)) {
        return std::nullopt;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        tables.voltage_.push_back({rs.GetFieldValue(0).AsDouble(), rs.GetFieldValue(1).AsDouble()});
    }
    if (!Query(db, "SELECT TestType, range, amprange FROM amprange ORDER BY TestType, range", rs,
               error)) {
        return std::nullopt;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // The TestType column keys the current ranges, so CurrentRange finds a model's ranges by
        // this number.
        tables.current_[static_cast<int>(rs.GetFieldValue(0).AsInteger())].push_back(
            {rs.GetFieldValue(1).AsDouble(), rs.GetFieldValue(2).AsDouble()});
    }
    if (!Query(db, "SELECT currentfactor, value FROM currentfactor", rs, error)) {
        return std::nullopt;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // A model listed twice keeps the value of its last row, and the value is narrowed to 16
        // bits.
        tables.factors_[static_cast<int>(rs.GetFieldValue(0).AsInteger())] =
            static_cast<std::int16_t>(rs.GetFieldValue(1).AsInteger());
    }
    if (!Query(db, "SELECT formnumber, c, kh FROM form ORDER BY formid", rs, error)) {
        return std::nullopt;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const std::string number = FieldText(rs.GetFieldValue(0));
        char* end = nullptr;
        const long formNumber = std::strtol(number.c_str(), &end, 10);
        // The form number is stored as text, and strtol takes its leading digits, so "12S" gives
        // 12. Rows with no leading number are skipped, and since rows come in formid order, a
        // number seen again keeps its first form.
        if (end == number.c_str() || tables.forms_.count(static_cast<int>(formNumber)) != 0) {
            continue;
        }
        Form form;
        // Any element code other than 2 counts as 1; a kh that is not a number reads as 0.
        form.c = std::atoi(FieldText(rs.GetFieldValue(1)).c_str()) == 2 ? 2 : 1;
        form.kh = std::strtod(FieldText(rs.GetFieldValue(2)).c_str(), nullptr);
        tables.forms_[static_cast<int>(formNumber)] = form;
    }
    return tables;
}

std::optional<DeviceTables::Range> DeviceTables::VoltageRange(double volts) const {
    for (const auto& range : voltage_) {
        // Strictly below the top: with tops 120 and 240, 120 V falls in the 240 range, whereas
        // CurrentRange takes a current equal to a top in that range. A voltage at or above every
        // top gives nothing.
        if (volts < range.top) {
            return range;
        }
    }
    return std::nullopt;
}

std::optional<DeviceTables::Range> DeviceTables::CurrentRange(double amps, int model) const {
    const auto found = current_.find(model);
    if (found == current_.end()) {
        return std::nullopt;
    }
    for (const auto& range : found->second) {
        if (amps <= range.top) {
            return range;
        }
    }
    return std::nullopt;
}

int DeviceTables::CurrentFactor(int model) const {
    const auto found = factors_.find(model);
    // A model with no entry gives 0.
    return found == factors_.end() ? 0 : found->second;
}

std::optional<DeviceTables::Form> DeviceTables::FormByNumber(int formNumber) const {
    const auto found = forms_.find(formNumber);
    if (found == forms_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace tarvex::sim
