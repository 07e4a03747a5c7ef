#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "testsupport/ServerDatabase.h"
#include "testsupport/StationDb.h"

namespace tarvex::test {

// The engines a station database lives in.
enum class Engine { File, Server };

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::File ? "File" : "Server";
}

// A fresh delivered station database on the engine of the test's parameter, with
// the profile and semaphores of this test in a folder of its own, and every
// operator message recorded. The server's cases are skipped without a server.
class EngineDbTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (GetParam() == Engine::Server && !ServerAvailable()) {
            GTEST_SKIP() << "no PostgreSQL server (make check starts one for these cases)";
        }
        database = Fresh();
    }

    // Another fresh copy; the one before stays until the test ends.
    std::string Fresh() {
        if (GetParam() == Engine::Server) {
            servers_.push_back(std::make_unique<ServerDatabase>());
            return servers_.back()->Uri();
        }
        const auto path = home / ("qen1-" + std::to_string(files_++) + ".mdb");
        std::filesystem::copy_file(DeliveredStationTemplate(), path);
        return path.string();
    }

    TempDir home;
    ScopedEnv xdgConfig{"XDG_CONFIG_HOME", home.Path().string()};
    ScopedEnv xdgRuntime{"XDG_RUNTIME_DIR", home.Path().string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", home.Path().string()};
    std::string database;  // the file's path or the server database's URI
    RecordedMessages messages;

  private:
    std::vector<std::unique_ptr<ServerDatabase>> servers_;
    int files_ = 0;
};

}  // namespace tarvex::test
