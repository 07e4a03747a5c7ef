#include "platform/OperatorMessage.h"

#include <gtest/gtest.h>

#include <thread>

#include "testsupport/RecordedMessages.h"

namespace tarvex {
namespace {

TEST(OperatorMessage, ReachesTheInstalledHandlerFromAnyThreadAndRestores) {
    {
        test::RecordedMessages recorded(MessageAnswer::No);
        EXPECT_EQ(ShowMessage(OperatorMessage{"Query RE", "", MessageButtons::YesNo}),
                  MessageAnswer::No);
        std::thread([] { ShowMessage("from the worker"); }).join();
        EXPECT_EQ(recorded.Texts(), (std::vector<std::string>{"Query RE", "from the worker"}));
    }
    // Without a handler the message goes to standard error and a default answer comes back.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessage("No Testset Detected"), MessageAnswer::Ok);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No Testset Detected"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvex
