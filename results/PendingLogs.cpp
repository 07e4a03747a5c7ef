/*
 * Keeps a meter's log blocks in table PendingLog until they reach their files. Prepare makes the
 * table before the transaction, and Record inserts one hex-encoded row per block inside it. After
 * the commit, WriteOut passes each row of this host, in token order, to AppendToLog. It adds a
 * re-check that the row still exists and a delete of the row as the done step. Tokens this object
 * inserted are kept in recorded_, so blocks left by an earlier run can be told apart.
 */
#include "results/PendingLogs.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "db/CDbConnection.h"
#include "db/SqlText.h"
#include "platform/LogFile.h"

namespace tarvex {
namespace {

// Wraps the SqlText form of the text in double quotes, as every literal in these statements is
// written.
std::string Q(const std::string& text) {
    return "\"" + SqlText(text) + "\"";
}

std::string StationName() {
    char name[256] = {};
    // Asks for one byte less than the zeroed buffer holds, so the name stays terminated even when
    // it is cut; a failure or an empty name falls back to "localhost".
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

// The logs' bytes are Windows-1252, which a text column of a server would refuse:
// they are kept as hexadecimal digits.
std::string Hex(const std::string& bytes) {
    // Each byte becomes two uppercase digits, high nibble first: byte 0xE9 becomes "E9".
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::string Bytes(const std::string& hex) {
    const auto value = [](char c) {
        return c >= 'A' ? c - 'A' + 10 : c >= 'a' ? c - 'a' + 10 : c - '0';
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    // Either case is accepted, and a trailing odd digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    }
    return bytes;
}

// Orders the blocks as they were stored: the time, the process, the position.
std::string Token(size_t position) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char token[64];
    // Seconds, nanoseconds, process ID and position are zero-padded, so tokens sort as text in
    // time order. Second 5, nanosecond 7, process 42 and position 1 give
    // "000000000005000000007-0000000042-001".
    std::snprintf(token, sizeof token, "%012lld%09ld-%010d-%03zu",
                  static_cast<long long>(now.tv_sec), now.tv_nsec, static_cast<int>(::getpid()),
                  position);
    return token;
}

}  // namespace

bool PendingLogs::Prepare() {
    CDbRecordset rs;
    DbError error;
    // The probe succeeds whenever the table exists, whatever rows match. Only on failure is the
    // table made, and a table another process made meanwhile (kTableExists) still counts as
    // success.
    if (db_.RunQuery(rs, "SELECT token FROM PendingLog WHERE token = \"\"", error) == 0) {
        return true;
    }
    return db_.RunStatement(
               "CREATE TABLE PendingLog (token Text, station Text, logpath LONGTEXT, "
               "header LONGTEXT, block LONGTEXT)",
               error) == 0 ||
           error.number == dberr::kTableExists;
}

bool PendingLogs::Record(const std::vector<LogBlock>& blocks) {
    const std::string station = Q(StationName());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        const std::string token = Token(i);
        // A failed insert stops the loop; tokens inserted before it stay in recorded_.
        if (db_.Execute("INSERT INTO PendingLog (token, station, logpath, header, block) VALUES (" +
                        Q(token) + ", " + station + ", " + Q(Hex(b.path.string())) + ", " +
                        Q(Hex(b.header)) + ", " + Q(Hex(b.block)) + ")") != 0) {
            return false;
        }
        recorded_.insert(token);
    }
    return true;
}

std::vector<LogFailure> PendingLogs::WriteOut() {
    std::vector<LogFailure> failures;
    struct Pending {
        std::string token;
        LogBlock log;
    };
    std::vector<Pending> pending;
    {
        CDbRecordset rs;
        DbError error;
        if (db_.RunQuery(rs,
                         "SELECT token, logpath, header, block FROM PendingLog WHERE station = " +
                             Q(StationName()) + " ORDER BY token",
                         error) != 0) {
            return failures;  // no table yet: nothing was ever left
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            pending.push_back(
                {FieldText(rs.GetFieldValue(0)),
                 {Bytes(FieldText(rs.GetFieldValue(1))), Bytes(FieldText(rs.GetFieldValue(2))),
                  Bytes(FieldText(rs.GetFieldValue(3)))}});
        }
    }
    // All rows are read before any is written, so the recordset is closed before the per-block
    // queries and deletes below.
    for (const auto& p : pending) {
        const std::string where = " FROM PendingLog WHERE token = " + Q(p.token);
        AppendOnce once;
        // Another process of this station may have written it meanwhile.
        once.wanted = [&] {
            CDbRecordset rs;
            DbError error;
            return db_.RunQuery(rs, "SELECT token" + where, error) == 0 && !rs.IsEOF();
        };
        // A block left behind may be in its log already, written just before the end.
        once.alreadyThere = recorded_.count(p.token) == 0;
        once.done = [&] { db_.Execute("DELETE *" + where); };
        if (auto failure = AppendToLog(p.log.path, p.log.header, p.log.block, once);
            !failure.empty()) {
            failures.push_back({p.log.path, std::move(failure)});
        }
    }
    // Cleared even when some blocks failed, so on a later call they are treated as left behind.
    recorded_.clear();
    return failures;
}

}  // namespace tarvex
