// tarvex-newdb: makes a fresh station database (or nameplate database) at a path.
#include <cstdio>
#include <cstring>
#include <string>

#include "db/StationDatabase.h"

namespace {

constexpr const char* kUsage =
    "usage: tarvex-newdb [--nameplate] PATH\n"
    "Makes a fresh station database (qen1.mdb) at PATH, with its schema and\n"
    "delivered content; with --nameplate, the nameplate database instead.\n"
    "An existing file is never overwritten.\n";

}  // namespace

int main(int argc, char** argv) {
    bool nameplate = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nameplate") == 0) {
            nameplate = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (path == nullptr && argv[i][0] != '-') {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (path == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    const bool made = nameplate ? tarvex::CreateNameplateDatabase(path, error)
                                : tarvex::CreateStationDatabase(path, error);
    if (!made) {
        std::fprintf(stderr, "tarvex-newdb: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
