#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tarvex {

class CDbConnection;

// One block for one log, as a store writes it.
struct LogBlock {
    std::filesystem::path path;
    std::string header;  // written first into an empty file (data.log's comments)
    std::string block;
};

struct LogFailure {
    std::filesystem::path path;
    std::string message;
};

// A stored meter always gets its log blocks, once. The store records them in its
// own transaction (table PendingLog, keyed by this station's host name) and
// writes them out after the commit; blocks that a crash, a full disk or a killed
// process left behind are written at the next start or store of this station,
// before anything newer, and a block its log holds already is not written again.
class PendingLogs {
  public:
    explicit PendingLogs(CDbConnection& db) : db_(db) {}

    // Makes the table when it is missing; before the store's transaction opens.
    bool Prepare();
    // Records the blocks inside the open transaction; false when it failed.
    bool Record(const std::vector<LogBlock>& blocks);
    // Writes every block this station has pending, oldest first. Returns what
    // could not be written; those blocks stay pending.
    std::vector<LogFailure> WriteOut();

  private:
    CDbConnection& db_;
    std::set<std::string> recorded_;  // this store's own: their logs need no search
};

}  // namespace tarvex
