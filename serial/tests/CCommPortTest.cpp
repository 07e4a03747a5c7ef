/*
 * Tests CCommPort against a pseudo-terminal whose slave is named as COM1 in a profile kept in a
 * temporary config directory. LoopOwner stands in for the owner: the worker only signals that
 * notifications wait, and RunUntil delivers them on the test thread, so each test can check order,
 * thread and nesting. The fixture records operator messages and fails any test that leaves one it
 * did not expect.
 */
#include "serial/CCommPort.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Profile.h"
#include "testsupport/PseudoTerminal.h"
#include "testsupport/RecordedMessages.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

using namespace std::chrono_literals;

// One notification as the owner saw it, with the thread it was handled on.
struct Received {
    unsigned message;
    unsigned value;
    int port;
    std::thread::id thread;
};

// Plays the owner window: notifications are handled only inside RunUntil, on the
// test's own thread, as a window handles them in its message loop.
class LoopOwner : public CommPortOwner {
  public:
    std::function<void(const Received&)> onNotification;

    // Called from the port's worker; it only raises a flag, leaving delivery to RunUntil.
    void CommNotificationWaiting(CCommPort&) override {
        std::lock_guard lock(mutex_);
        waiting_ = true;
        wake_.notify_all();
    }
    void OnCommNotification(unsigned message, unsigned value, int port) override {
        received.push_back({message, value, port, std::this_thread::get_id()});
        if (onNotification) {
            onNotification(received.back());
        }
    }

    // Sleeps until the worker signals, then calls DeliverPending until it reports nothing left,
    // repeating until done holds; false if no signal comes before the deadline. done is checked
    // before each wait, so a condition already true returns at once.
    bool RunUntil(CCommPort& port, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [this] { return waiting_; })) {
                return false;
            }
            waiting_ = false;
            lock.unlock();
            while (port.DeliverPending()) {
            }
        }
        return true;
    }

    // Line events such as clear-to-send are skipped, leaving only received bytes in arrival order.
    std::string Bytes() const {
        std::string bytes;
        for (const auto& r : received) {
            if (r.message == kCommRxChar) {
                bytes += static_cast<char>(r.value);
            }
        }
        return bytes;
    }

    std::vector<Received> received;

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool waiting_ = false;
};

class CCommPortTest : public ::testing::Test {
  protected:
    void SetUp() override { Profile().WriteProfileString("Ports", "COM1", pty.SlaveName()); }
    // An exchange of bytes never troubles the operator; a test that expects a
    // message takes it out of the record.
    void TearDown() override { EXPECT_EQ(messages.Texts(), std::vector<std::string>{}); }

    // Opens with the same line and event mask CommPortLink uses.
    bool Open(CCommPort& port, int number = 1) {
        return port.OpenPort(&owner, number, 9600, 'N', 8, 1, kEvRxChar | kEvCts, 512);
    }

    // Members construct in order, so XDG_CONFIG_HOME points at the temporary directory before
    // SetUp writes the profile.
    test::TempDir home;
    test::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path().string()};
    test::PseudoTerminal pty;
    LoopOwner owner;
    test::RecordedMessages messages;
};

// Port 3, not in the profile, maps to /dev/ttyS2; port 1 takes the profile's entry.
TEST_F(CCommPortTest, PortNumbersNameDevicesThroughTheProfile) {
    EXPECT_EQ(CCommPort::PortKey(3), "COM3");
    EXPECT_EQ(CCommPort::DevicePath(3, Profile()), "/dev/ttyS2");
    EXPECT_EQ(CCommPort::DevicePath(1, Profile()), pty.SlaveName());
}

TEST_F(CCommPortTest, OpeningAppliesA9600Baud8N1RawLine) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_TRUE(messages.All().empty());
}

// "00;" arrives as 48, 48, 59, the character codes of '0', '0' and ';'; every notification carries
// port 1 and the test's thread.
TEST_F(CCommPortTest, BytesArrivingTogetherReachTheOwnerOneByOneInOrderOnItsThread) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    pty.Write("00;");
    ASSERT_TRUE(owner.RunUntil(port, [&] { return owner.Bytes().size() == 3; }));

    std::vector<unsigned> bytes;
    for (const auto& r : owner.received) {
        EXPECT_EQ(r.port, 1);
        EXPECT_EQ(r.thread, std::this_thread::get_id());
        if (r.message == kCommRxChar) {
            bytes.push_back(r.value);
        } else {
            EXPECT_EQ(r.message, kCommCts);  // the mask asks for clear-to-send events too
        }
    }
    EXPECT_EQ(bytes, (std::vector<unsigned>{48, 48, 59}));
}

TEST_F(CCommPortTest, ManyRepliesBringNoMessage) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    std::string all;
    // Each reply is delivered before the next is written, so every round starts from a line the
    // worker has found empty.
    for (int i = 0; i < 5; ++i) {
        pty.Write("0014,0040;");
        all += "0014,0040;";
        ASSERT_TRUE(owner.RunUntil(port, [&] { return owner.Bytes() == all; }));
        std::this_thread::sleep_for(20ms);  // lets the worker see an empty line
    }
    EXPECT_TRUE(port.ClosePort());
}

TEST_F(CCommPortTest, EachByteReachesTheOwnerOnceWhateverTheNesting) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    // The handler runs a nested loop (as a message box does) that delivers again.
    int depth = 0;
    // The first byte's handler delivers again 50 times; the second byte must arrive through that
    // nested delivery or the outer loop, never both.
    owner.onNotification = [&](const Received& r) {
        if (r.message != kCommRxChar || depth > 0) {
            return;
        }
        ++depth;
        for (int i = 0; i < 50; ++i) {
            port.DeliverPending();
            std::this_thread::sleep_for(1ms);
        }
        --depth;
    };
    pty.Write("AB");
    ASSERT_TRUE(owner.RunUntil(port, [&] { return owner.Bytes().size() >= 2; }));
    // The pause and final delivery let any duplicate surface before the check.
    std::this_thread::sleep_for(50ms);
    while (port.DeliverPending()) {
    }
    EXPECT_EQ(owner.Bytes(), "AB");
}

TEST_F(CCommPortTest, CommandsSentBackToBackArriveWholeAndInOrder) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    EXPECT_TRUE(port.SendText("0038;"));
    EXPECT_TRUE(port.SendText("0014;"));
    EXPECT_EQ(pty.Read(10), "0038;0014;");

    // Commands taken just before the port closes still go out, in order: the last
    // is often the end command that switches the outputs off.
    std::string many;
    // Forty 10-character commands make 400 bytes; the read after ClosePort checks that every one
    // went out in order.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(port.SendText("0028,0000;"));
        many += "0028,0000;";
    }
    EXPECT_TRUE(port.ClosePort());
    EXPECT_EQ(pty.Read(many.size()), many);
}

TEST_F(CCommPortTest, TheOwnerMaySendWhileHandlingAByte) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    // Sending from inside the notification handler must neither block nor disturb the reply being
    // received.
    owner.onNotification = [&](const Received& r) {
        if (r.message == kCommRxChar && r.value == ';') {
            port.SendText("0014;");
        }
    };
    pty.Write("0011,0011,0011,0011;");
    ASSERT_TRUE(owner.RunUntil(port, [&] { return owner.Bytes().back() == ';'; }));
    EXPECT_EQ(owner.Bytes(), "0011,0011,0011,0011;");
    EXPECT_EQ(pty.Read(5), "0014;");
}

TEST_F(CCommPortTest, ATextThatDoesNotFitTheOutputBufferIsRefused) {
    CCommPort port;
    EXPECT_FALSE(port.SendText("14;"));  // not open
    ASSERT_TRUE(Open(port));
    EXPECT_TRUE(messages.All().empty());
    // A 512-character text is refused with a message, 511 is accepted: a text must be shorter than
    // the 512-byte buffer given to OpenPort.
    EXPECT_FALSE(port.SendText(std::string(512, 'A')));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"A command of 512 characters does not fit the output "
                                       "buffer of 512 bytes of port 1: nothing was sent."});
    messages.Clear();
    EXPECT_TRUE(port.SendText(std::string(511, 'A')));
}

TEST_F(CCommPortTest, AMissingDeviceGivesFalseAndNoMessage) {
    CCommPort port;
    // COM7 names a path in the temporary directory that does not exist.
    Profile().WriteProfileString("Ports", "COM7", (home.Path() / "no-such-tty").string());
    EXPECT_FALSE(Open(port, 7));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(CCommPortTest, ASecondOpenOfTheSameDeviceIsRefusedHereAndInAnotherProcess) {
    CCommPort first;
    ASSERT_TRUE(Open(first));

    CCommPort second;
    EXPECT_FALSE(Open(second));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports its result through its exit status: 0 means its open was refused, as the
    // parent expects.
    if (child == 0) {
        CCommPort other;
        _exit(other.OpenPort(nullptr, 1, 9600, 'N', 8, 1, 9, 512) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Once closed, the device is free again.
    ASSERT_TRUE(first.ClosePort());
    EXPECT_TRUE(Open(second));
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(CCommPortTest, ClosingStopsTheWorkerAndReopeningWorks) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    pty.Write("0");  // the worker is waiting for the owner to take this byte
    ASSERT_TRUE(owner.RunUntil(port, [&] { return !owner.received.empty(); }));
    // ClosePort must end a worker blocked on an undelivered byte; afterwards SendText fails as on
    // a never-opened port.
    EXPECT_TRUE(port.ClosePort());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.SendText("14;"));

    // Reopening on the same object, then a new conversation.
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    // Notifications of the first conversation are cleared so Bytes() sees only the new one.
    owner.received.clear();
    pty.Write("0014;");
    ASSERT_TRUE(owner.RunUntil(port, [&] { return owner.Bytes() == "0014;"; }));
}

TEST_F(CCommPortTest, DestroyingWhileTheWorkerWaitsForTheOwnerEnds) {
    auto port = std::make_unique<CCommPort>();
    ASSERT_TRUE(Open(*port));
    ASSERT_TRUE(port->StartWorker());
    pty.Write("0000");  // nobody takes these bytes
    // The destructor must end the worker itself, even with bytes nobody delivers; the test passes
    // by returning.
    port.reset();
    SUCCEED();
}

// One port never opened and one opened but never started are both destroyed without waiting on a
// worker.
TEST_F(CCommPortTest, ANeverStartedPortIsDestroyedAtOnce) {
    { CCommPort never; }
    {
        CCommPort opened;
        ASSERT_TRUE(Open(opened));
    }
    SUCCEED();
}

TEST_F(CCommPortTest, APulledCableIsReportedOnce) {
    CCommPort port;
    ASSERT_TRUE(Open(port));
    ASSERT_TRUE(port.StartWorker());
    // Closing the master hangs up the slave, so the worker's reads fail.
    pty.CloseMaster();
    // The hang-up still brings line events; the owner keeps handling them.
    ASSERT_TRUE(owner.RunUntil(port, [&] { return !messages.All().empty(); }));
    // Three more line events while the far end stays away: still one message.
    const auto seen = owner.received.size();
    ASSERT_TRUE(owner.RunUntil(port, [&] { return owner.received.size() >= seen + 3; }));
    // Repeated line events after the failure still bring only the first message.
    ASSERT_EQ(messages.All().size(), 1u);
    const auto message = messages.All().front();
    EXPECT_EQ(message.title, "Application Error");
    EXPECT_EQ(message.icon, MessageIcon::Stop);
    EXPECT_EQ(message.text,
              "WARNING:  ReadFile() Failed with the following error: \nInput/output error\n"
              "Port: 1\n");
    messages.Clear();
    EXPECT_TRUE(port.ClosePort());
}

}  // namespace
}  // namespace tarvex
