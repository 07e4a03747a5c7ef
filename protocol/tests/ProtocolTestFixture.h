#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Profile.h"
#include "protocol/NorvikDLL.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace norvik::test {

// Gives each test its own profile and records the library's messages.
class ProtocolTest : public ::testing::Test {
  protected:
    ProtocolTest() {
        previous_ = SetMessageHandler([this](const std::string& text, MessageStyle style) {
            messages.emplace_back(text, style);
        });
    }
    ~ProtocolTest() override { SetMessageHandler(previous_); }

    int MachineState() const { return profile.GetProfileInt("Settings", "MachineState", 0); }
    void SetMachineState(int state) { profile.WriteProfileInt("Settings", "MachineState", state); }

    tarvex::test::TempDir home;
    tarvex::test::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path().string()};
    tarvex::Profile profile;
    std::vector<std::pair<std::string, MessageStyle>> messages;

  private:
    MessageHandler previous_;
};

}  // namespace norvik::test
