// tarvex-newdb: makes a fresh station database (or nameplate database) at a path,
// or the station database on a PostgreSQL server, fresh or copied from a file, and
// back into a file.
#include <cstdio>
#include <cstring>
#include <string>

#include "db/CDbConnection.h"
#include "db/ServerCopy.h"
#include "db/StationDatabase.h"

namespace {

// The usage text goes to standard error when the command line is wrong and to standard output for
// --help or -h; Usage returns 2, the exit status of every usage error.
constexpr const char* kUsage =
    "usage: tarvex-newdb [--nameplate] PATH\n"
    "       tarvex-newdb --server URI [--from FILE]\n"
    "       tarvex-newdb PATH --from URI\n"
    "Makes a fresh station database (qen1.mdb) at PATH, with its schema and\n"
    "delivered content; with --nameplate, the nameplate database instead.\n"
    "An existing file is never overwritten.\n"
    "\n"
    "With --server, makes the station database in the empty PostgreSQL database\n"
    "named by URI (postgresql://host[:port]/dbname?...; the password from\n"
    "~/.pgpass, PGPASSWORD or a service file): the delivered one, or with --from\n"
    "a copy of the station database FILE (every table and row, of any schema\n"
    "version), printing the rows copied per table. Nothing is written to a\n"
    "database that already holds a station. Then point each station's DBPath\n"
    "at URI.\n"
    "\n"
    "PATH --from URI copies the station database on the server back into a new\n"
    "station database file at PATH (the server's station must be of this\n"
    "program's schema version), printing the rows copied per table.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Prints one line per table, the name padded to 24 columns, then a total: tables of 3 and 5 rows
// end with "2 tables, 8 rows copied". It returns 0 so main can hand its result back as the exit
// status.
int PrintCopied(const tarvex::CopiedRows& copied) {
    long long total = 0;
    for (const auto& [table, rows] : copied) {
        std::printf("%-24s %lld\n", table.c_str(), rows);
        total += rows;
    }
    std::printf("%zu tables, %lld rows copied\n", copied.size(), total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool nameplate = false;
    const char* path = nullptr;
    const char* server = nullptr;
    const char* from = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Takes the next argument as the option's value by advancing i, so the loop then skips it.
        // At the end of argv it gives nullptr, so "--from" as the last word is a usage error.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (std::strcmp(argv[i], "--nameplate") == 0) {
            nameplate = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--server") == 0) {
            if ((server = value()) == nullptr) {
                return Usage();
            }
        } else if (std::strcmp(argv[i], "--from") == 0) {
            if ((from = value()) == nullptr) {
                return Usage();
            }
        } else if (path == nullptr && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    std::string error;
    // Server mode takes neither a path nor --nameplate. Without --from it makes the delivered
    // station database on the server; with --from it copies that file's station into it.
    if (server != nullptr) {
        if (path != nullptr || nameplate) {
            return Usage();
        }
        if (from == nullptr) {
            if (!tarvex::CreateServerStationDatabase(server, error)) {
                std::fprintf(stderr, "tarvex-newdb: %s\n", error.c_str());
                return 1;
            }
            return 0;
        }
        tarvex::CopiedRows copied;
        if (!tarvex::CopyFileToServer(from, server, copied, error)) {
            std::fprintf(stderr, "tarvex-newdb: %s\n", error.c_str());
            return 1;
        }
        return PrintCopied(copied);
    }
    if (path == nullptr) {
        return Usage();
    }
    if (from != nullptr) {
        tarvex::CopiedRows copied;
        // Copying back needs --from to name a server, as NamesServer judges it, and it refuses
        // --nameplate; a file given to --from together with a path is a usage error.
        if (nameplate || !tarvex::CDbConnection::NamesServer(from)) {
            return Usage();
        }
        if (!tarvex::CopyServerToFile(from, path, copied, error)) {
            std::fprintf(stderr, "tarvex-newdb: %s\n", error.c_str());
            return 1;
        }
        return PrintCopied(copied);
    }
    // Without --server or --from, the path gets a new nameplate or station database; a failure
    // prints the error and exits with 1.
    const bool made = nameplate ? tarvex::CreateNameplateDatabase(path, error)
                                : tarvex::CreateStationDatabase(path, error);
    if (!made) {
        std::fprintf(stderr, "tarvex-newdb: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
