#pragma once

#include <string>

namespace tarvex {

class CDbConnection;

// The two statement runners: the application object's and the connection's
// differ in the semaphore counts they create it with and in their messages.
struct StatementRunner {
    int semaphoreCounts;
    const char* lockedMessage;
    bool silentUnknownColumn;  // 3061 returns without a message
    bool sqlBeforeDaoError;    // other errors show the SQL text first
};

inline constexpr StatementRunner kConnectionRunner{5, "ERROR:  Table open by another used already",
                                                   true, true};
inline constexpr StatementRunner kApplicationRunner{
    500, "ERROR:  Table open by another user already", false, false};

// Runs one data-changing statement holding one count of the "tarvex" semaphore.
// 0 when it ran; 666 when no count was free or the semaphore could not be had
// (the statement is then not run); otherwise the error's number.
int ExecuteStatement(CDbConnection& connection, const std::string& sql,
                     const StatementRunner& runner);

}  // namespace tarvex
