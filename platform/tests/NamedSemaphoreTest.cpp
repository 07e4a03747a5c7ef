#include "platform/NamedSemaphore.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

class NamedSemaphoreTest : public ::testing::Test {
  protected:
    test::TempDir runtime;
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.Path().string()};
};

TEST_F(NamedSemaphoreTest, WhoeverOpensItFirstFixesTheCounts) {
    {
        auto first = NamedSemaphore::Open("tarvex", 5);
        ASSERT_TRUE(first);
        auto second = NamedSemaphore::Open("tarvex", 500);
        ASSERT_TRUE(second);
        EXPECT_EQ(first->Counts(), 5);
        EXPECT_EQ(second->Counts(), 5);
    }
    // Nobody has it open any more: the next opener creates it anew.
    auto third = NamedSemaphore::Open("tarvex", 500);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Counts(), 500);
}

TEST_F(NamedSemaphoreTest, CountsAreTakenWithoutWaitingAndGivenBack) {
    std::vector<NamedSemaphore> holders;
    for (int i = 0; i < 3; ++i) {
        holders.push_back(*NamedSemaphore::Open("tarvex", 3));
        EXPECT_TRUE(holders.back().TryAcquire());
    }
    auto late = NamedSemaphore::Open("tarvex", 3);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->TryAcquire());
    EXPECT_TRUE(holders[1].Release());
    EXPECT_FALSE(holders[1].Release());
    EXPECT_TRUE(late->TryAcquire());
}

TEST_F(NamedSemaphoreTest, AKilledHolderGivesItsCountsBack) {
    test::HoldingChild child([] {
        static std::vector<NamedSemaphore> held;  // kept until the process dies
        for (int i = 0; i < 2; ++i) {
            auto s = NamedSemaphore::Open("tarvex", 2);
            if (!s || !s->TryAcquire()) {
                return false;
            }
            held.push_back(std::move(*s));
        }
        return true;
    });
    ASSERT_TRUE(child.Ready());
    auto mine = NamedSemaphore::Open("tarvex", 500);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->Counts(), 2);
    EXPECT_FALSE(mine->TryAcquire());
    child.Kill();
    EXPECT_TRUE(mine->TryAcquire());
}

}  // namespace
}  // namespace tarvex
