#include "db/DbTransaction.h"

#include "platform/OperatorMessage.h"

namespace tarvex {

DbTransaction::DbTransaction(CDbConnection& db) : db_(db) {
    if (!db_.IsOpen()) {
        result_ = dberr::kOther;
        return;
    }
    if (db_.InTransaction()) {
        ShowMessage("A change is already under way on this connection: nothing was done.");
        result_ = dberr::kOther;
        return;
    }
    if (!db_.Writers().Enter(CDbConnection::LockTimeout())) {
        ShowMessage("ERROR:  Table open by another used already");
        result_ = dberr::kTableLocked;
        return;
    }
    DbError error;
    result_ = db_.BeginWrite(error);
    if (result_ != 0) {
        if (result_ == dberr::kTableLocked) {
            ShowMessage("ERROR:  Table open by another used already");
        } else {
            ReportDaoError(error, db_.BeginWriteStatement());
        }
        db_.Writers().Leave();
        return;
    }
    db_.SetInTransaction(true);
    held_.emplace();
}

DbTransaction::~DbTransaction() {
    if (Active()) {
        Rollback();
    }
}

int DbTransaction::Commit() {
    if (!Active()) {
        return result_ != 0 ? result_ : dberr::kOther;
    }
    finished_ = true;
    int result;
    if (!db_.EngineInTransaction()) {
        // The engine rolled back on its own (a full disk, an I/O error): nothing is stored.
        result = dberr::kOther;
    } else {
        DbError error;
        result = db_.RunStatement("COMMIT", error);
        if (result != 0) {
            ReportDaoError(error, "COMMIT");
            DbError ignored;
            db_.RunStatement("ROLLBACK", ignored);
        }
    }
    Finish();
    return result;
}

void DbTransaction::Rollback() {
    if (!Active()) {
        return;
    }
    finished_ = true;
    // A connection closed meanwhile has rolled back on its own.
    if (db_.EngineInTransaction()) {
        DbError ignored;
        db_.RunStatement("ROLLBACK", ignored);
    }
    Finish();
}

void DbTransaction::Finish() {
    db_.SetInTransaction(false);
    db_.Writers().Leave();
    held_.reset();  // what the statements had to say, now that the lock is free
}

}  // namespace tarvex
