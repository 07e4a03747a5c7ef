// tarvex-profile: reads or writes one entry of the per-user profile
// (~/.config/Tarvex/Tarvex.ini), the way the station does.
#include <cstdio>
#include <cstring>

#include "platform/Profile.h"

// Reads or writes one profile entry from the command line. "get SECTION KEY" prints the value, or
// an empty line when the entry is missing. "set SECTION KEY VALUE" writes it and exits 1 when the
// write fails. Anything else prints the usage to stderr and exits 2, except --help or -h, which
// print it to stdout and exit 0.
int main(int argc, char** argv) {
    tarvex::Profile profile;
    if (argc == 4 && std::strcmp(argv[1], "get") == 0) {
        std::printf("%s\n", profile.GetProfileString(argv[2], argv[3]).c_str());
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "set") == 0) {
        if (!profile.WriteProfileString(argv[2], argv[3], argv[4])) {
            std::fprintf(stderr, "tarvex-profile: cannot write %s\n", profile.Path().c_str());
            return 1;
        }
        return 0;
    }
    const bool help =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fprintf(help ? stdout : stderr,
                 "usage: tarvex-profile get SECTION KEY\n"
                 "       tarvex-profile set SECTION KEY VALUE\n"
                 "Reads or writes an entry of %s.\n",
                 profile.Path().c_str());
    // Status 2 marks wrong arguments, apart from 1 for a failed write.
    return help ? 0 : 2;
}
