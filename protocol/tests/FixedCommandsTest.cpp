/*
 * Checks that each fixed command returns its command text and that some of them, like the Status,
 * StartUpErr and QueryErr exports, pass a text in the yes/no style to the message handler. The
 * fixture's handler records those messages. The last test runs without the fixture and expects the
 * text on standard error instead.
 */
#include <gtest/gtest.h>

#include "ProtocolTestFixture.h"
#include "protocol/NorvikDLL.h"

namespace norvik {
namespace {

using FixedCommands = test::ProtocolTest;

TEST_F(FixedCommands, ReturnTheirTextsAndShowTheirMessagesFirst) {
    struct Case {
        // A command takes no arguments and returns its text, so one loop can call every export the
        // same way.
        const char* (*command)();
        const char* text;
        const char* message;  // nullptr: none
    };
    const Case cases[] = {
        {Hello, "14;", nullptr},
        {Revision, "14;", nullptr},
        {Reset, "17;", nullptr},
        {End, "28,0000;", nullptr},
        {Distortion, "28,0000;", nullptr},
        {QueryRE, "31;", "Query RE"},
        {QueryIE, "32;", "Query IE"},
        {VoltageRMS, "34;", "VoltageRMS"},
        {CurrentRMS, "35;", "Current RMS"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the size check sees only this command's messages.
        messages.clear();
        EXPECT_STREQ(c.command(), c.text);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.text;
            EXPECT_EQ(messages[0].first, c.message);
            EXPECT_EQ(messages[0].second, MessageStyle::YesNo);
        } else {
            EXPECT_TRUE(messages.empty()) << c.text;
        }
    }
}

TEST_F(FixedCommands, MessageExportsShowTheTextWithYesAndNoAndReturnOne) {
    EXPECT_EQ(Status("Testset busy"), 1);
    EXPECT_EQ(StartUpErr("Start-up error 3"), 1);
    // An empty text still gives one recorded message and the same return value.
    EXPECT_EQ(QueryErr(""), 1);
    const std::vector<std::pair<std::string, MessageStyle>> expected = {
        {"Testset busy", MessageStyle::YesNo},
        {"Start-up error 3", MessageStyle::YesNo},
        {"", MessageStyle::YesNo}};
    EXPECT_EQ(messages, expected);
}

TEST(LibraryMessages, GoToStandardErrorWithoutAHandler) {
    // This is a plain TEST, so no fixture handler is installed. The empty handler makes the
    // library write to standard error, which is captured around the call.
    SetMessageHandler({});
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(QueryRE(), "31;");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Query RE"), std::string::npos);
}

}  // namespace
}  // namespace norvik
