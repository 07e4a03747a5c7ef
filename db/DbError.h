#pragma once

#include <string>

namespace tarvex {

// Error numbers the station's screens know, as its Jet engine gave them.
namespace dberr {
inline constexpr int kFileNotFound = 3024;
inline constexpr int kDuplicateKey = 3022;
inline constexpr int kTooFewParameters = 3061;  // a column that does not exist
inline constexpr int kTableLocked = 3261;
inline constexpr int kTypeMismatch = 3464;
inline constexpr int kSyntax = 3075;
inline constexpr int kTableNotFound = 3078;
inline constexpr int kTableExists = 3010;
inline constexpr int kFieldExists = 3380;
inline constexpr int kTrailingCharacters = 3142;  // more than one statement
inline constexpr int kReadOnly = 3027;
inline constexpr int kNullNotAllowed = 3314;
inline constexpr int kDiskOrNetwork = 3043;
inline constexpr int kNotADatabase = 3343;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOther = 3001;
// The execution semaphore had no count free.
inline constexpr int kSemaphoreBusy = 666;
}  // namespace dberr

struct DbError {
    int number = 0;
    std::string source;
    std::string description;
};

}  // namespace tarvex
