#include "CCommPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/OperatorMessage.h"
#include "platform/Profile.h"
#include "serial/LineSettings.h"

namespace tarvex {
namespace {

// How long a write may take before it counts as failed: one second, and one more
// for each byte, as the line's time-outs have always been.
int WriteTimeoutMs(std::size_t bytes) {
    return 1000 + 1000 * static_cast<int>(bytes);
}

// After the line hangs up (cable pulled, the far end of a pseudo-terminal closed),
// the device is looked at again this often instead of spinning on the hang-up.
constexpr int kHangupRetryMs = 250;

void Signal(int eventFd) {
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(eventFd, &one, sizeof one);
}

void Consume(int eventFd) {
    uint64_t value = 0;
    [[maybe_unused]] const auto n = ::read(eventFd, &value, sizeof value);
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::string CCommPort::PortKey(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

std::string CCommPort::DevicePath(int portNumber, const Profile& profile) {
    const auto mapped = profile.GetProfileString("Ports", PortKey(portNumber));
    return mapped.empty() ? "/dev/ttyS" + std::to_string(portNumber - 1) : mapped;
}

CCommPort::~CCommPort() {
    StopWorker(-1);
    ReleaseHandles();
    writeFailing_ = false;
}

bool CCommPort::OpenPort(CommPortOwner* owner, int portNumber, unsigned baud, char parity,
                         unsigned dataBits, unsigned stopBits, unsigned eventMask,
                         std::size_t outputBufferSize) {
    StopWorker(-1);
    ReleaseHandles();

    owner_ = owner;
    portNumber_ = portNumber;
    eventMask_ = eventMask;
    outputBufferSize_ = outputBufferSize;
    {
        std::lock_guard lock(queueLock_);
        outputQueue_.clear();
    }

    std::lock_guard lock(portLock_);
    const auto device = DevicePath(portNumber, Profile());
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Nobody else may use the line while we hold it: flock covers every process
    // (root included); TIOCEXCL also stops programs that do not take the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    shutdownFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    writeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);

    // Configuration failures are reported and leave the port open with whatever
    // took effect; the first failing step ends the configuration.
    [&] {
        if (shutdownFd_ < 0 || writeFd_ < 0) {
            ReportPortError("SetCommTimeouts()");
            return;
        }
        if ((eventMask & ~(kEvRxChar | kEvRxFlag | kEvCts | kEvBreak | kEvErr | kEvRing)) != 0) {
            errno = EINVAL;
            ReportPortError("SetCommMask()");
            return;
        }
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0) {
            ReportPortError("GetCommState()");
            return;
        }
        const auto settings = ParseLineSettings(LineSettingsText(baud, parity, dataBits, stopBits));
        if (!settings || !ApplyLineSettings(*settings, tio)) {
            errno = EINVAL;
            ReportPortError("BuildCommDCB()");
            return;
        }
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
            ReportPortError("SetCommState()");
            return;
        }
        // RTS held on. A pseudo-terminal has no modem lines to set.
        const int rts = TIOCM_RTS;
        if (::ioctl(fd_, TIOCMBIS, &rts) != 0 && errno != ENOTTY && errno != EINVAL) {
            ReportPortError("SetCommState()");
        }
    }();
    ::tcflush(fd_, TCIOFLUSH);
    return true;
}

bool CCommPort::StartWorker() {
    if (fd_ < 0 || shutdownFd_ < 0 || writeFd_ < 0 || worker_.joinable()) {
        return false;
    }
    {
        // Whatever the line held before the worker starts is discarded; what
        // arrives from now on is read.
        std::lock_guard lock(portLock_);
        ::tcflush(fd_, TCIOFLUSH);
    }
    shutdown_ = false;
    workerAlive_ = true;
    worker_ = std::thread(&CCommPort::WorkerLoop, this);
    return true;
}

bool CCommPort::SendText(const std::string& text) {
    if (writeFd_ < 0) {
        return false;
    }
    if (text.size() + 1 > outputBufferSize_) {
        // Never cut a command: a partial set-up would drive the test set wrongly.
        char message[160];
        std::snprintf(message, sizeof message,
                      "A command of %zu characters does not fit the output buffer of %zu bytes "
                      "of port %d: nothing was sent.",
                      text.size(), outputBufferSize_, portNumber_);
        ShowMessage(
            OperatorMessage{message, "Application Error", MessageButtons::Ok, MessageIcon::Stop});
        return false;
    }
    {
        std::lock_guard lock(queueLock_);
        outputQueue_.push_back(text);
    }
    Signal(writeFd_);
    return true;
}

bool CCommPort::ClosePort() {
    // The worker is asked again and again; it has 5001 chances to end.
    if (!StopWorker(5001)) {
        return false;
    }
    ReleaseHandles();
    return true;
}

bool CCommPort::StopWorker(int attempts) {
    if (!worker_.joinable()) {
        return true;
    }
    shutdown_ = true;
    for (int i = 0; workerAlive_ && (attempts < 0 || i < attempts); ++i) {
        Signal(shutdownFd_);
        delivered_.notify_all();
        if (workerAlive_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (workerAlive_) {
        return false;
    }
    worker_.join();
    return true;
}

void CCommPort::ReleaseHandles() {
    std::lock_guard lock(portLock_);
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
    }
    CloseFd(fd_);
    CloseFd(shutdownFd_);
    CloseFd(writeFd_);
    std::lock_guard queue(queueLock_);
    outputQueue_.clear();
}

bool CCommPort::DeliverPending() {
    std::optional<Notification> notification;
    {
        std::lock_guard lock(deliveryLock_);
        // A nested call while the owner still handles this notification (a message
        // box inside the handling runs its own event loop) must not hand it over again.
        if (!pending_ || pending_->taken) {
            return false;
        }
        pending_->taken = true;
        notification = pending_;
    }
    if (owner_ != nullptr) {
        owner_->OnCommNotification(notification->message, notification->value, portNumber_);
    }
    {
        std::lock_guard lock(deliveryLock_);
        // The handler may have reopened the port; a newer notification stays waiting.
        if (pending_ && pending_->serial == notification->serial) {
            pending_.reset();
        }
    }
    delivered_.notify_all();
    return true;
}

bool CCommPort::Deliver(unsigned message, unsigned value) {
    if (owner_ == nullptr) {
        return !shutdown_;  // nobody to tell
    }
    std::unique_lock lock(deliveryLock_);
    if (shutdown_) {
        return false;
    }
    pending_ = Notification{message, value, ++nextSerial_};
    lock.unlock();
    owner_->CommNotificationWaiting(*this);
    lock.lock();
    delivered_.wait(lock, [this] { return !pending_ || shutdown_; });
    pending_.reset();
    return !shutdown_;
}

void CCommPort::WorkerLoop() {
    bool hungUp = false;   // the hang-up has been reported
    bool resting = false;  // the line is left alone for a while after a hang-up
    while (!shutdown_) {
        pollfd fds[3] = {
            {shutdownFd_, POLLIN, 0}, {resting ? -1 : fd_, POLLIN, 0}, {writeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 3, resting ? kHangupRetryMs : -1);
        if (ready < 0) {
            if (errno != EINTR) {
                ReportPortError("WaitCommEvent()");
            }
            continue;
        }
        if (ready == 0) {
            resting = false;
            continue;
        }
        // The earliest signalled of shutdown, line and write is handled first.
        if (fds[0].revents != 0 || shutdown_) {
            break;
        }
        if (fds[1].revents != 0) {
            if ((fds[1].revents & POLLIN) != 0 && !SendEventNotifications()) {
                break;
            }
            if ((eventMask_ & kEvRxChar) != 0 && !ReceivePending(fds[1].revents, hungUp)) {
                break;
            }
            resting = (fds[1].revents & (POLLHUP | POLLERR)) != 0;
            continue;
        }
        if (fds[2].revents != 0) {
            Consume(writeFd_);
            WritePending(false);
        }
    }
    // A command accepted before the port was closed still goes out: the last one
    // is often the end command that switches the test set's outputs off.
    if (shutdown_ && !hungUp) {
        while (WritePending(true)) {
        }
    }
    {
        std::lock_guard lock(deliveryLock_);
        pending_.reset();
    }
    workerAlive_ = false;
}

bool CCommPort::SendEventNotifications() {
    constexpr std::pair<unsigned, unsigned> kEvents[] = {{kEvCts, kCommCts},
                                                         {kEvRxFlag, kCommRxFlag},
                                                         {kEvBreak, kCommBreak},
                                                         {kEvErr, kCommError},
                                                         {kEvRing, kCommRing}};
    for (const auto& [bit, message] : kEvents) {
        if ((eventMask_ & bit) != 0 && (owner_ == nullptr || owner_->WantsLineEvent(message)) &&
            !Deliver(message, 0)) {
            return false;
        }
    }
    return true;
}

bool CCommPort::ReceivePending(short revents, bool& hungUp) {
    // A raw line answers a read with 0 when nothing is waiting: that is no error.
    // Only a hang-up or a real read error is.
    const bool lineHungUp = (revents & (POLLHUP | POLLERR)) != 0;
    unsigned char bytes[256];
    for (;;) {
        ssize_t n;
        {
            std::lock_guard lock(portLock_);
            n = ::read(fd_, bytes, sizeof bytes);
        }
        if (n > 0) {
            hungUp = false;
            if (owner_ != nullptr &&
                owner_->TakeReceivedBytes(bytes, static_cast<std::size_t>(n))) {
                // A line that trickles byte by byte is read a few bytes at a time:
                // a short rest lets the next ones arrive, so the worker does not
                // wake for every byte (at 9600 baud one comes every 1.04 ms).
                if (n < kTrickleBytes) {
                    std::this_thread::sleep_for(kTrickleRest);
                }
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (!Deliver(kCommRxChar, bytes[i])) {
                    return false;
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 && !lineHungUp) {
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !lineHungUp) {
            return true;
        }
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            errno = EIO;  // end of file on a hung-up line: the far end went away
        }
        if (!hungUp) {
            // Said once, until bytes flow again; the writes that fail on the same
            // dead line say nothing more.
            ReportPortError("ReadFile()");
            hungUp = true;
            writeFailing_ = true;
        }
        return true;
    }
}

bool CCommPort::WritePending(bool closing) {
    std::string command;
    {
        std::lock_guard lock(queueLock_);
        if (outputQueue_.empty()) {
            return false;
        }
        command = std::move(outputQueue_.front());
        outputQueue_.pop_front();
    }
    std::unique_lock lock(portLock_);
    // Input is never discarded here: what waits may be the answer to the command
    // before this one.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(WriteTimeoutMs(command.size()));
    std::string_view rest = command;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n >= 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            const int error = errno;
            lock.unlock();
            errno = error;
            // Said once, until a command goes out again: a line that went away
            // fails every write after it.
            if (!writeFailing_.exchange(true)) {
                ReportPortError("WriteFile()");
            }
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // While closing, the shutdown request is known: only the line is waited for.
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {closing ? -1 : shutdownFd_, POLLIN, 0}};
        if (left.count() <= 0 || ::poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            lock.unlock();
            errno = ETIMEDOUT;
            ReportPortError("GetOverlappedResults() in WriteFile()");
            return false;
        }
        if (fds[1].revents != 0) {
            return false;  // shutting down
        }
    }
    writeFailing_ = false;
    return true;
}

void CCommPort::ReportPortError(const char* operation) const {
    const std::string reason = std::strerror(errno);
    char text[512];
    std::snprintf(text, sizeof text,
                  "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n", operation,
                  reason.c_str(), portNumber_);
    ShowMessage(OperatorMessage{text, "Application Error", MessageButtons::Ok, MessageIcon::Stop});
}

}  // namespace tarvex
