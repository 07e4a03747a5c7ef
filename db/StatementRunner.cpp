#include "StatementRunner.h"

#include <cerrno>
#include <cstdio>

#include "db/CDbConnection.h"
#include "platform/NamedSemaphore.h"
#include "platform/OperatorMessage.h"

namespace tarvex {
namespace {

std::string Format(const char* format, int number) {
    char text[128];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

int ExecuteStatement(CDbConnection& connection, const std::string& sql,
                     const StatementRunner& runner) {
    // The turn comes before the semaphore: a statement waiting for its turn holds
    // no count another process could use.
    const WriterTurn turn(connection.Writers(), CDbConnection::LockTimeout());
    if (!turn.Held()) {
        ShowMessage(runner.lockedMessage);
        return dberr::kTableLocked;
    }
    // Open for the process's life: a statement writes nothing to the semaphore.
    const auto* semaphore = NamedSemaphore::OpenShared("tarvex", runner.semaphoreCounts);
    if (semaphore == nullptr) {
        // Without the semaphore the statement is not run; the caller hears of it
        // (it used to hear 0, and believed a statement stored that never ran).
        ShowMessage(Format("CreateSemaphore error: %d", errno));
        if (!NamedSemaphore::LastFailure().empty()) {
            ShowMessage(NamedSemaphore::LastFailure());
        }
        return dberr::kSemaphoreBusy;
    }
    int result = 0;
    DbError error;
    {
        const auto count = semaphore->Take();
        if (!count.Held()) {
            ShowMessage("Semaphore timeout.  Could not excecute the following SQL\n\"" + sql +
                        "\"");
            return dberr::kSemaphoreBusy;
        }
        result = connection.RunStatement(sql, error);
    }
    if (result == 0) {
        return 0;
    }
    switch (result) {
        case dberr::kDuplicateKey:
            ShowMessage("ERROR:  Inserting a duplicate value");
            ShowMessage(sql);
            break;
        case dberr::kTableLocked:
            ShowMessage(runner.lockedMessage);
            break;
        case dberr::kTooFewParameters:
            if (!runner.silentUnknownColumn) {
                ReportDaoError(error);
            }
            break;
        default:
            ReportDaoError(error, runner.sqlBeforeDaoError ? sql : std::string());
            break;
    }
    return result;
}

}  // namespace tarvex
