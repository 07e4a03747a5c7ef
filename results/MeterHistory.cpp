/*
 * Copies a meter's earlier test from six result tables into matching history tables, so that a new
 * store can replace it. HistoryTables lists each result table with its history table and the
 * columns they share. KeepEarlierTest takes one visit number from RGeneralInformationHistory and
 * copies every table under that number. EarlierVisits reads those numbers back. KeepEarlierTest
 * must run while the result rows still exist.
 */
#include "results/MeterHistory.h"

#include "db/CDbConnection.h"
#include "db/SqlText.h"

namespace tarvex {
namespace {

// Every query here selects the meter by this one clause, so the visit number and the copied rows
// belong to the same MeterID and SecondaryID pair.
std::string WhereMeter(const std::string& meterId, const std::string& secondaryId) {
    return " WHERE MeterID = " + SqlQuoted(meterId) +
           " AND SecondaryID = " + SqlQuoted(secondaryId);
}

}  // namespace

const std::vector<HistoryTable>& HistoryTables() {
    // Built once, on the first call. Each column list serves as both the INSERT list and the
    // SELECT list, so every history column receives the result column of the same name.
    static const std::vector<HistoryTable> tables = {
        {"RGeneralInformation",
         "RGeneralInformationHistory",
         {"TestTypeCode", "TroubleCode", "OperatorID", "TestPlanName", "BatchNumber", "SealCode",
          "LocationCode", "TestDate", "StartTime", "StopTime", "FailureCode"}},
        {"RNamePlate",
         "RNamePlateHistory",
         {"Dials", "MeterForm", "Kh", "PKh", "MeterClass", "TypeModel", "Comment", "Voltage",
          "TestCurrent", "Hertz", "Manufacturer", "Kr", "Rr", "Wires", "Phase"}},
        {"RMeasurements",
         "RMeasurementsHistory",
         {"AsFoundFL",    "AsFoundPF",     "AsFoundLL",      "AsFoundFLLeft",  "AsFoundPFLeft",
          "AsFoundFLCtr", "AsFoundPFCtr",  "AsFoundFLRight", "AsFoundPFRight", "AsLeftFL",
          "AsLeftPF",     "AsLeftLL",      "AsLeftFLLeft",   "AsLeftPFLeft",   "AsLeftFLCtr",
          "AsLeftPFCtr",  "AsLeftFLRight", "AsLeftPFRight",  "AsFoundDmd",     "AsLeftFLDmd",
          "KwhAsLeft",    "KwHAsFound",    "AveAccAsLeft",   "AveAccAsFound"}},
        {"RDemandData",
         "RDemandDataHistory",
         {"Class", "DemandInterval", "Kr", "TypeModel", "Comment", "SerialNumber",
          "DemandFullScale", "Manufacturer", "AsFoundMaxKW"}},
        {"RPulseInitiator",
         "RPulseInitiatorHistory",
         {"SerialNumber", "TypeModel", "Comment", "Manufacturer"}},
        {"StoredResults",
         "StoredResultsHistory",
         {"testID", "testdd", "MeterPlanID", "AsFound", "AsLeft", "RegisterAsFound",
          "RegisterAsLeft", "PassFail"}},
    };
    return tables;
}

std::string KeepEarlierTest(CDbConnection& db, const std::string& meterId,
                            const std::string& secondaryId, const std::string& replacedAt) {
    const auto where = WhereMeter(meterId, secondaryId);
    CDbRecordset rs;
    DbError error;
    if (db.RunQuery(rs, "SELECT MAX(Visit) FROM RGeneralInformationHistory" + where, error) != 0) {
        return "The station database has no history of earlier tests (RGeneralInformationHistory): "
               "start Tarvex once to bring it up to date. The meter was not stored.";
    }
    // The next visit is one past the highest kept. With visits 1 and 2 kept, MAX gives 2 and this
    // test becomes visit 3; a query with no row gives visit 1.
    const long long visit = (rs.IsEOF() ? 0 : rs.GetFieldValue(0).AsInteger()) + 1;
    rs.Close();
    for (const auto& t : HistoryTables()) {
        std::string columns = "MeterID, SecondaryID";
        for (const char* column : t.columns) {
            columns += std::string(", ") + column;
        }
        // Visit and ReplacedAt are literals, so every copied row of every table carries the same
        // visit and time. A table with no row for the meter copies nothing.
        const std::string sql = std::string("INSERT INTO ") + t.history + " (Visit, ReplacedAt, " +
                                columns + ") SELECT " + std::to_string(visit) + ", " +
                                SqlQuoted(replacedAt) + ", " + columns + " FROM " + t.table + where;
        // The first failing table stops the copy. Tables copied before it are undone only if the
        // caller's transaction rolls back.
        if (db.RunStatement(sql, error) != 0) {
            return std::string("Error Inserting ") + t.history;
        }
    }
    return {};
}

std::vector<int> EarlierVisits(CDbConnection& db, const std::string& meterId,
                               const std::string& secondaryId) {
    std::vector<int> visits;
    CDbRecordset rs;
    DbError error;
    // A failed query yields an empty list, the same as a meter with no kept visits.
    if (db.RunQuery(rs,
                    "SELECT Visit FROM RGeneralInformationHistory" +
                        WhereMeter(meterId, secondaryId) + " ORDER BY Visit",
                    error) == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            visits.push_back(static_cast<int>(rs.GetFieldValue(0).AsInteger()));
        }
    }
    return visits;
}

}  // namespace tarvex
