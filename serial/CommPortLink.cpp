#include "serial/CommPortLink.h"

#include "platform/Profile.h"

namespace tarvex {

bool CommPortLink::Open(int portNumber) {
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

}  // namespace tarvex
