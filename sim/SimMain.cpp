// testset-sim: a three-phase meter test set with a meter under test, on a
// pseudo-terminal. See --help.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/DeviceTables.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

namespace {

std::string BesideTheProgram(const char* name) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarvex::sim;
    std::string error;
    auto options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        if (error.empty()) {
            std::fputs(kSimHelp, stdout);
            return 0;
        }
        std::fprintf(stderr, "testset-sim: %s\n", error.c_str());
        return 2;
    }
    if (options->dbPath.empty()) {
        options->dbPath = BesideTheProgram("qen1.mdb");
    }
    auto tables = DeviceTables::Load(options->dbPath, error);
    if (!tables) {
        std::fprintf(stderr, "testset-sim: %s\n", error.c_str());
        return 1;
    }
    Simulator simulator(*options, TestSetDevice(std::move(*tables), options->device));
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "testset-sim: %s\n", error.c_str());
        return 1;
    }
    return simulator.Run();
}
