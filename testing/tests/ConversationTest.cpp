// The conversation's bookkeeping on its own: which answers count, which are stale,
// and when closing readings make a result.
#include "testing/Conversation.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

using Verdict = Conversation::Verdict;

constexpr const char* kFlags = "0033,0005,0000,0100,0000,0007,0000,0009,0000";
constexpr const char* kLaterFlags = "0033,0006,0000,0200,0000,0008,0000,0009,0000";
constexpr const char* kEnergy =
    "0031,0000,0000,0100,0000,0000,0000,0100,0000,0000,0000,0100,0000,0010,0000";
constexpr const char* kOtherEnergy =
    "0031,0000,0000,0101,0000,0000,0000,0100,0000,0000,0000,0100,0000,0010,0000";

TEST(Conversation, OnlyTheLivePollsAnswerIsUsed) {
    const struct {
        const char* name;
        std::vector<std::string> sent;
        const char* reply;
        Verdict verdict;
    } cases[] = {
        {"asked", {"0033;"}, kFlags, Verdict::Use},
        {"short form asked", {"33;"}, kFlags, Verdict::Use},
        {"nobody asked", {}, kFlags, Verdict::Drop},
        {"another poll asked", {"0031;"}, kFlags, Verdict::Drop},
        {"asked before a set-up", {"0033;", "21,10,0;"}, kFlags, Verdict::Drop},
        {"asked before an end command", {"0033;", "0028,0000;"}, kFlags, Verdict::Drop},
        {"asked before a reset", {"0033;", "17;"}, kFlags, Verdict::Drop},
        {"asked after a set-up", {"21,10,0;", "0033;"}, kFlags, Verdict::Use},
        {"a field short",
         {"0033;"},
         "0033,0005,0000,010,0000,0007,0000,0009,0000",
         Verdict::Garbled},
        {"the end command's acknowledgement", {"0028,0000;"}, "0028", Verdict::Drop},
        {"a run's END", {"0033;"}, "0028", Verdict::Use},
        {"an END before the set-up's acknowledgement", {"21,10,0;"}, "0028", Verdict::Drop},
        {"the meter not installed", {"0028,0000;"}, "0028,0002", Verdict::Use},
        {"a switch pressed", {}, "0038,0404", Verdict::Use},
        {"an END with a field cut by noise", {}, "0028,002", Verdict::Drop},
        {"a switch report run into another reply", {}, "0038,0404,0033", Verdict::Drop},
        {"an error report with a field cut", {}, "002F,01", Verdict::Drop},
        {"an error report", {}, "002F,0001", Verdict::Use},
        {"an energy reply whose code noise made a distortion report",
         {"0031;"},
         "0039,16FC,941C,A198,0000,16FC,941C,A198,0000,16FC,941C,A198,0000,1F9A,003F",
         Verdict::Drop},
        {"a revision asked for", {"0014;"}, "0014,0001,0012,0000,6400,0000", Verdict::Use},
        {"a set-up acknowledged", {"21,10,0;"}, "0021", Verdict::Use},
        {"an acknowledgement of nothing sent", {"0033;"}, "0021", Verdict::Drop},
        {"a voltage reply whose code noise made a revision",
         {"0034;"},
         "0014,0000,B8A0,4630,0003,0000,B8A0,4630,0003,0000,B8A0,4630,0003,0000,0000",
         Verdict::Drop},
    };
    for (const auto& c : cases) {
        Conversation conversation;
        for (const auto& command : c.sent) {
            conversation.Sent(command);
        }
        EXPECT_EQ(conversation.Accept(c.reply), c.verdict) << c.name;
    }
}

TEST(Conversation, AtMostOnePollIsLiveAndAnOverdueOneIsAskedAgain) {
    Conversation conversation;
    EXPECT_FALSE(conversation.PollOutstanding());
    conversation.Sent("0033;");
    EXPECT_EQ(conversation.OutstandingPoll(), "33");
    // The answer never came: given up and asked again; a late answer to the first
    // stands for the second, whose own answer is then nobody's.
    EXPECT_EQ(conversation.GiveUpOutstanding(), 1);
    EXPECT_FALSE(conversation.PollOutstanding());
    conversation.Sent("0033;");
    EXPECT_EQ(conversation.Accept(kFlags), Verdict::Use);
    EXPECT_EQ(conversation.Unanswered(), 0);
    EXPECT_EQ(conversation.Accept(kFlags), Verdict::Drop);
    EXPECT_FALSE(conversation.PollOutstanding());
    // Answers lost on the line are known lost once a later one arrives.
    conversation.Sent("0033;");
    conversation.Accept(kFlags);
    conversation.Sent("0031;");
    conversation.Sent("0028,0000;");
    EXPECT_EQ(conversation.Accept("0028"), Verdict::Drop);
    EXPECT_EQ(conversation.InFlight(), 0u);
}

TEST(Conversation, AResultNeedsTwoAgreeingClosingReadingsAskedAfterTheEnd) {
    Conversation conversation;
    conversation.Sent("21,10,0;");
    conversation.Accept("0021");
    // Read before the END was handled: never a closing reading.
    conversation.Sent("0033;");
    conversation.EndHandled();
    EXPECT_EQ(conversation.Accept(kFlags), Verdict::Drop);
    const auto cycle = [&](const char* flags, const char* energy) {
        conversation.Sent("0033;");
        EXPECT_EQ(conversation.Accept(flags), Verdict::Use);
        conversation.Sent("0031;");
        EXPECT_EQ(conversation.Accept(energy), Verdict::Use);
    };
    cycle(kFlags, kEnergy);
    EXPECT_FALSE(conversation.ClosingAgree(false));  // one reading alone
    cycle(kFlags, kOtherEnergy);
    EXPECT_FALSE(conversation.ClosingAgree(false));  // a digit changed on the line
    cycle(kLaterFlags, kOtherEnergy);
    EXPECT_FALSE(conversation.ClosingAgree(false));  // the counts differ
    cycle(kLaterFlags, kOtherEnergy);
    EXPECT_TRUE(conversation.ClosingAgree(false));
    // A reactive result needs the reactive energy of both as well.
    EXPECT_FALSE(conversation.ClosingAgree(true));
    // The next set-up begins another run.
    conversation.Sent("21,10,0;");
    EXPECT_FALSE(conversation.InClosing());
    EXPECT_FALSE(conversation.ClosingAgree(false));
}

}  // namespace
}  // namespace tarvex
