#pragma once

#include <optional>

#include "db/CDbConnection.h"
#include "platform/OperatorMessage.h"

namespace tarvex {

// One change of several statements: all of them, or none. Made on a connection,
// it takes this connection's turn among the file's writers once, for its whole
// life (the statements inside run in that turn), then the write lock (BEGIN
// IMMEDIATE). Statements inside run through the connection as always, with their
// runners and messages. Ends with Commit, or rolls everything back when it ends
// without one. Messages of the statements inside are shown once the write lock
// is given up, so no box is open while other stations wait for it.
class DbTransaction {
  public:
    explicit DbTransaction(CDbConnection& db);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Whether the transaction began: 0, or 3261 when the lock was not had in time
    // (told as a statement's 3261 is), or the engine's error; nesting is refused.
    int Result() const { return result_; }
    bool Active() const { return result_ == 0 && !finished_; }

    // 0 when every statement is now stored; otherwise the error's number, and
    // nothing is stored (also when the engine had already rolled back, after a
    // full disk or an I/O error).
    int Commit();
    void Rollback();

  private:
    void Finish();

    CDbConnection& db_;
    // The messages of statements inside wait until the lock is given up.
    std::optional<HeldMessages> held_;
    bool finished_ = false;
    int result_ = 0;
};

}  // namespace tarvex
