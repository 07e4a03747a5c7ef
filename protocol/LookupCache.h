#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/FieldValue.h"

namespace norvik {

// What the library's lookups found, kept while the station database file is
// unchanged. Every commit to an SQLite file (from this process or any other)
// raises the change counter in the file's header, which is read through a shared
// mapping of that page: telling whether anything changed costs no system call. The
// file's path and identity are checked again when this process writes the profile
// and otherwise at most once a second.
class LookupCache {
  public:
    LookupCache() = default;
    ~LookupCache();
    LookupCache(const LookupCache&) = delete;
    LookupCache& operator=(const LookupCache&) = delete;

    // The answer kept for `sql` (an empty optional inside: no row), or nothing when
    // it must be asked. Checks first that the database is the one the answers
    // came from, unchanged.
    const std::optional<tarvex::FieldValue>* Find(const std::string& sql);
    // Keeps an answer of the database in use.
    void Keep(const std::string& sql, std::optional<tarvex::FieldValue> answer);
    // Nothing is kept from now on until the database can be watched again (a
    // server, a missing file).
    void Forget();

  private:
    bool Current();
    void Watch(const std::string& path);
    std::uint32_t ChangeCounter() const;

    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    const unsigned char* header_ = nullptr;  // the file's first page, mapped
    bool watching_ = false;
    std::uint32_t counter_ = 0;
    unsigned profileWrites_ = 0;
    std::chrono::steady_clock::time_point checked_{};
    std::unordered_map<std::string, std::optional<tarvex::FieldValue>> answers_;
};

}  // namespace norvik
