#include "protocol/LibraryDatabase.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <memory>

#include "db/CDbConnection.h"
#include "platform/OperatorMessage.h"
#include "platform/Profile.h"
#include "protocol/LibraryMessages.h"
#include "protocol/LookupCache.h"

namespace norvik {
namespace {

struct OpenDatabase {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::unique_ptr<tarvex::CDbConnection> connection;
};

// While set, the database layer's messages are dropped: a failure already told.
bool quiet = false;
bool unavailable = false;

// Messages of the database layer inside the library go where the library's own go.
void RouteDatabaseMessages() {
    static const bool routed = [] {
        tarvex::SetMessageHandler([](const tarvex::OperatorMessage& message) {
            if (quiet) {
                return tarvex::MessageAnswer::Ok;
            }
            ShowLibraryMessage(message.text, MessageStyle::Ok);
            return tarvex::MessageAnswer::Ok;
        });
        return true;
    }();
    (void)routed;
}

// Set NORVIK_REOPEN_EACH_LOOKUP=1 to open the database for every lookup instead
// (the way to compare both in the benchmarks).
bool ReopenEachLookup() {
    static const bool reopen = [] {
        const char* value = std::getenv("NORVIK_REOPEN_EACH_LOOKUP");
        return value != nullptr && *value == '1';
    }();
    return reopen;
}

tarvex::CDbConnection* Connection() {
    static OpenDatabase open;
    // A database that cannot be opened is told once, not at every lookup of every
    // command, until it opens again.
    static bool failureTold = false;
    const auto path = tarvex::Profile().GetProfileString("Settings", "DBPath");
    struct stat info {};
    // A file is opened again when it was replaced; a server's connection when it
    // was lost.
    const bool server = tarvex::CDbConnection::NamesServer(path);
    const bool exists = server || ::stat(path.c_str(), &info) == 0;
    if (ReopenEachLookup() || !open.connection || open.path != path || !exists ||
        open.device != info.st_dev || open.inode != info.st_ino || !open.connection->Connected()) {
        open =
            OpenDatabase{path, info.st_dev, info.st_ino, std::make_unique<tarvex::CDbConnection>()};
        quiet = failureTold;
        const int opened =
            open.connection->Open(path, true, tarvex::CDbConnection::Access::ReadOnly);
        quiet = false;
        if (opened != 1) {
            open.connection.reset();
            failureTold = true;
            return nullptr;
        }
        failureTold = false;
    }
    return open.connection.get();
}

}  // namespace

std::optional<tarvex::FieldValue> FirstField(const std::string& sql) {
    // An answer kept from an unchanged database costs no system call.
    static LookupCache cache;
    if (!ReopenEachLookup()) {
        if (const auto* kept = cache.Find(sql)) {
            unavailable = false;
            return *kept;
        }
    }
    RouteDatabaseMessages();
    auto* connection = Connection();
    unavailable = connection == nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    tarvex::CDbRecordset recordset;
    tarvex::DbError error;
    if (connection->RunQuery(recordset, sql, error) != 0) {
        tarvex::ReportDaoError(error, sql);
        return std::nullopt;
    }
    std::optional<tarvex::FieldValue> answer;
    if (!recordset.IsEOF()) {
        answer = recordset.GetFieldValue(0);
    }
    cache.Keep(sql, answer);
    return answer;
}

bool DatabaseUnavailable() {
    return unavailable;
}

std::string LibraryFieldText(const tarvex::FieldValue& value) {
    return value.IsNull() ? "----" : tarvex::FieldText(value);
}

std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace norvik
