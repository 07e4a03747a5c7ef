// The link's hand-over of received bytes: the port's worker reads on while the
// screen's thread is busy, and the gate sees every byte once, in order.
#include "serial/CommPortLink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Profile.h"
#include "testsupport/PseudoTerminal.h"
#include "testsupport/RecordedMessages.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

TEST(CommPortLink, ABurstIsReadWhileTheScreenIsBusyAndReachesTheGateOnceInOrder) {
    test::TempDir home;
    test::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path().string()};
    test::PseudoTerminal pty;
    test::RecordedMessages messages;
    Profile().WriteProfileString("Ports", "COM1", pty.SlaveName());

    std::string received;
    EventGate gate(EventGate::Handlers{[&](unsigned char c) { received += static_cast<char>(c); },
                                       [](int) {}, nullptr, nullptr});
    // The screen's thread is busy: what is posted to it waits here until it runs.
    std::mutex postedLock;
    std::deque<std::function<void()>> posted;
    CommPortLink link(gate, [&](std::function<void()> work) {
        const std::lock_guard lock(postedLock);
        posted.push_back(std::move(work));
    });
    ASSERT_TRUE(link.Open(1));

    // Far more than the terminal holds: it all goes in only if the worker keeps
    // reading without waiting for the screen.
    std::string burst;
    for (int i = 0; burst.size() < 64 * 1024; ++i) {
        burst += "0031," + std::to_string(i) + ";";
    }
    size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (written < burst.size() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(pty.Master(), burst.data() + written, burst.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(written, burst.size()) << "the worker stopped reading while the screen was busy";

    // The screen gets to its work: every byte, once, in order.
    const auto handOver = [&] {
        for (;;) {
            std::function<void()> work;
            {
                const std::lock_guard lock(postedLock);
                if (posted.empty()) {
                    return;
                }
                work = std::move(posted.front());
                posted.pop_front();
            }
            work();
            gate.Drain();
        }
    };
    while (received.size() < burst.size() && std::chrono::steady_clock::now() < deadline) {
        handOver();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    handOver();
    EXPECT_EQ(received, burst);
    link.Close();
}

}  // namespace
}  // namespace tarvex
