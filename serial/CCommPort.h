#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarvex {

class Profile;
class CCommPort;

// Notifications a port sends its owner, with the values the station has always used.
inline constexpr unsigned kCommRxChar = 0x407;  // one received byte
inline constexpr unsigned kCommCts = 0x402;
inline constexpr unsigned kCommRxFlag = 0x408;
inline constexpr unsigned kCommBreak = 0x401;
inline constexpr unsigned kCommError = 0x404;
inline constexpr unsigned kCommRing = 0x405;

// Line events an owner may ask for (the event mask given to OpenPort).
inline constexpr unsigned kEvRxChar = 0x0001;
inline constexpr unsigned kEvRxFlag = 0x0002;
inline constexpr unsigned kEvCts = 0x0008;
inline constexpr unsigned kEvBreak = 0x0040;
inline constexpr unsigned kEvErr = 0x0080;
inline constexpr unsigned kEvRing = 0x0100;

// The window that owns a port. Each notification is handed to the owner's own
// thread and the worker waits until the owner has handled it, so received bytes
// are handled one at a time and in arrival order.
class CommPortOwner {
  public:
    virtual ~CommPortOwner() = default;
    // Worker thread: a notification is waiting. Arrange for port.DeliverPending() to
    // run on the owner's thread (post an event, wake a loop); do not block here.
    virtual void CommNotificationWaiting(CCommPort& port) = 0;
    // Owner's thread, from DeliverPending(). May call SendText, and may close or
    // reopen the port.
    virtual void OnCommNotification(unsigned message, unsigned value, int portNumber) = 0;
    // Worker thread: bytes just read, in order. An owner that takes them here
    // (true) lets the worker read on at once, without waiting for the owner's
    // thread; by default (false) each byte is delivered as a notification.
    virtual bool TakeReceivedBytes(const unsigned char* /*bytes*/, std::size_t /*count*/) {
        return false;
    }
    // Worker thread: whether a line event (clear-to-send, break, ...) is to be
    // delivered at all; one that is waits for the owner's thread.
    virtual bool WantsLineEvent(unsigned /*message*/) const { return true; }
};

// One serial port to the test set: opens and configures the device, runs a worker
// thread that reads every received byte and writes queued commands, whole and in
// order. It moves bytes and knows nothing of what they mean.
class CCommPort {
  public:
    CCommPort() = default;
    virtual ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    // Port n is the device named by "COM<n>" in the profile's "Ports" section, else
    // /dev/ttyS<n-1>.
    static std::string PortKey(int portNumber);
    static std::string DevicePath(int portNumber, const Profile& profile);

    // False when the device is missing or already open (here or in any other
    // process); nothing is shown then. A configuration step that fails after the
    // device opened is reported, and the port stays open. A running worker is
    // stopped first: call StartWorker again.
    bool OpenPort(CommPortOwner* owner, int portNumber, unsigned baud, char parity,
                  unsigned dataBits, unsigned stopBits, unsigned eventMask,
                  std::size_t outputBufferSize);
    bool StartWorker();

    // Queues one whole command for the worker and returns at once. False when the
    // port is not open, or when the text does not fit the output buffer (size minus
    // one): that is told to the operator and nothing is sent.
    bool SendText(const std::string& text);

    // Stops the worker and releases the port. False when the worker did not end in
    // time; the owner calls again until it returns true.
    bool ClosePort();

    // Owner's thread: hands the waiting notification, if any, to the owner.
    // True when one was delivered.
    bool DeliverPending();

    int PortNumber() const { return portNumber_; }
    bool IsOpen() const { return fd_ >= 0; }

  private:
    // Reads shorter than this rest before the next read (owners that take bytes).
    static constexpr long kTrickleBytes = 8;
    static constexpr std::chrono::microseconds kTrickleRest{2500};
    struct Notification {
        unsigned message;
        unsigned value;
        unsigned long serial;
        bool taken = false;  // the owner is handling it now
    };

    void WorkerLoop();
    bool SendEventNotifications();
    bool ReceivePending(short revents, bool& hungUp);
    // Writes the oldest queued command; false when none was written.
    bool WritePending(bool closing);
    bool Deliver(unsigned message, unsigned value);
    bool StopWorker(int attempts);
    void ReleaseHandles();
    void ReportPortError(const char* operation) const;

    CommPortOwner* owner_ = nullptr;
    int portNumber_ = 0;
    unsigned eventMask_ = 0;
    std::size_t outputBufferSize_ = 0;

    int fd_ = -1;
    int shutdownFd_ = -1;  // eventfd: asks the worker to end
    int writeFd_ = -1;     // eventfd (semaphore): one count per queued command
    std::mutex portLock_;  // every operation on the device

    std::thread worker_;
    std::atomic<bool> workerAlive_{false};
    std::atomic<bool> shutdown_{false};
    std::atomic<bool> writeFailing_{false};  // a failed write was reported

    std::mutex queueLock_;
    std::deque<std::string> outputQueue_;

    std::mutex deliveryLock_;
    std::condition_variable delivered_;
    std::optional<Notification> pending_;
    unsigned long nextSerial_ = 0;
};

}  // namespace tarvex
