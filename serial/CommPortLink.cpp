#include "serial/CommPortLink.h"

#include <cstring>

#include "platform/Profile.h"

namespace tarvex {

bool CommPortLink::Open(int portNumber) {
    {
        const std::lock_guard lock(inboxLock_);
        inbox_.clear();  // nothing of an earlier line
        handOverPosted_ = false;
    }
    // 9600 baud, no parity, 8 data bits, 1 stop bit; received bytes and CTS.
    if (!port_.OpenPort(this, portNumber, 9600, 'N', 8, 1, kEvRxChar | kEvCts, 512)) {
        return false;
    }
    if (!port_.StartWorker()) {
        port_.ClosePort();
        return false;
    }
    return true;
}

bool CommPortLink::Close() {
    const bool closed = port_.ClosePort();
    const std::lock_guard lock(inboxLock_);
    inbox_.clear();  // a closed line's bytes are no reply to anything
    return closed;
}

std::string CommPortLink::Describe() const {
    const int n = port_.PortNumber();
    return "port " + std::to_string(n) + " (" + CCommPort::DevicePath(n, Profile()) + ")";
}

void CommPortLink::CommNotificationWaiting(CCommPort& port) {
    post_([&port] { port.DeliverPending(); });
}

void CommPortLink::OnCommNotification(unsigned message, unsigned value, int) {
    if (message == kCommRxChar) {
        gate_.PushByte(static_cast<unsigned char>(value));
    }
}

bool CommPortLink::TakeReceivedBytes(const unsigned char* bytes, std::size_t count) {
    // The screen acts on whole replies: the bytes wait for their reply's ";" (or
    // for a screenful), so a reply paced byte by byte wakes the screen once.
    const bool replyEnds = std::memchr(bytes, ';', count) != nullptr;
    bool handOver = false;
    {
        const std::lock_guard lock(inboxLock_);
        inbox_.insert(inbox_.end(), bytes, bytes + count);
        if ((replyEnds || inbox_.size() >= kHandOverBytes) && !handOverPosted_) {
            handOverPosted_ = true;
            handOver = true;
        }
    }
    if (handOver) {
        post_([this] { HandOver(); });
    }
    return true;
}

void CommPortLink::HandOver() {
    std::vector<unsigned char> bytes;
    {
        const std::lock_guard lock(inboxLock_);
        bytes.swap(inbox_);
        handOverPosted_ = false;
    }
    for (const unsigned char byte : bytes) {
        gate_.PushByte(byte);
    }
}

}  // namespace tarvex
