// testset-sim: a three-phase meter test set with a meter under test, on a
// pseudo-terminal. See --help.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "sim/DeviceTables.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

namespace {

// testset-sim --press SOCKET COMMAND...: one panel command to a running simulator.
int Press(const std::string& socketPath, const std::string& command) {
    // The path must leave room in sun_path for the terminating null that strcpy writes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || socketPath.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "testset-sim: cannot reach %s\n", socketPath.c_str());
        return 1;
    }
    std::strcpy(address.sun_path, socketPath.c_str());
    // The command goes out as one line ending in a newline.
    const std::string line = command + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::fprintf(stderr, "testset-sim: cannot reach %s: %s\n", socketPath.c_str(),
                     std::strerror(errno));
        ::close(fd);
        return 1;
    }
    // The panel's answer, shown as it comes ("ok", or the status line).
    std::string answer;
    char c;
    // Reads a byte at a time until a newline or the end of the stream, so only the first line of
    // the answer is printed; an empty answer still ends with status 0.
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        answer += c;
    }
    ::close(fd);
    std::printf("%s\n", answer.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarvex::sim;
    // --press must come first, with a path and at least one word; the words are joined with single
    // spaces, so "--press /tmp/s creep 2" sends "creep 2".
    if (argc >= 4 && std::string(argv[1]) == "--press") {
        std::string command;
        for (int i = 3; i < argc; ++i) {
            command += (i > 3 ? " " : "") + std::string(argv[i]);
        }
        return Press(argv[2], command);
    }
    std::string error;
    auto options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        // An empty error means --help was asked for, so the help goes to standard output with
        // status 0; a bad option gives status 2.
        if (error.empty()) {
            std::fputs(kSimHelp, stdout);
            return 0;
        }
        std::fprintf(stderr, "testset-sim: %s\n", error.c_str());
        return 2;
    }
    if (options->dbPath.empty()) {
        // Without --db the database is looked for beside the program.
        options->dbPath = tarvex::ProgramFile(tarvex::ProgramFolder(), "qen1.mdb").string();
    }
    auto tables = DeviceTables::Load(options->dbPath, error);
    if (!tables) {
        std::fprintf(stderr, "testset-sim: %s\n", error.c_str());
        return 1;
    }
    // The tables are moved into the device; Start must succeed before Run, whose result becomes
    // the exit status.
    Simulator simulator(*options, TestSetDevice(std::move(*tables), options->device));
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "testset-sim: %s\n", error.c_str());
        return 1;
    }
    return simulator.Run();
}
