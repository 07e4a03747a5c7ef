/*
 * Holds one owned CDbConnection for the application object. Open replaces it, Execute sends
 * statements through the application's statement runner, and NewQuery returns a filled recordset
 * or reports the error and returns null.
 */
#include "ApplicationDatabase.h"

#include "db/StatementRunner.h"

namespace tarvex {

int ApplicationDatabase::Open(const std::string& path, bool reportMissing) {
    connection_ = std::make_unique<CDbConnection>();
    return connection_->Open(path, reportMissing);
}

int ApplicationDatabase::Execute(const std::string& sql) {
    if (!connection_) {
        // Without a connection, an unopened one is made so ExecuteStatement always receives an
        // object.
        connection_ = std::make_unique<CDbConnection>();
    }
    return ExecuteStatement(*connection_, sql, kApplicationRunner);
}

std::unique_ptr<CDbRecordset> ApplicationDatabase::NewQuery(const std::string& sql) {
    auto recordset = std::make_unique<CDbRecordset>();
    DbError error;
    if (!connection_ || connection_->RunQuery(*recordset, sql, error) != 0) {
        if (!connection_) {
            error = {dberr::kOther, "SQLite", "The database is not open."};
        }
        ReportDaoError(error);
        return nullptr;
    }
    return recordset;
}

}  // namespace tarvex
