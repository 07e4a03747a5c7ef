#pragma once

#include <memory>
#include <string>

#include "db/CDbConnection.h"

namespace tarvex {

// The database operations of the application object, for dialogs that hold a
// pointer to a connection rather than a connection of their own. Its statement
// runner creates the semaphore with 500 counts and words its messages its own way.
class ApplicationDatabase {
  public:
    // A fresh connection replaces any previous one; results as CDbConnection::Open.
    int Open(const std::string& path, bool reportMissing);
    CDbConnection* Connection() const { return connection_.get(); }

    int Execute(const std::string& sql);
    // A new read-only result, or nothing after the error's message (without the SQL).
    std::unique_ptr<CDbRecordset> NewQuery(const std::string& sql);

  private:
    std::unique_ptr<CDbConnection> connection_;
};

}  // namespace tarvex
