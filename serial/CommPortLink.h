#pragma once

#include <functional>

#include "serial/CCommPort.h"
#include "serial/EventGate.h"
#include "serial/TestSetLink.h"

namespace tarvex {

// The test set's line over a serial port. Each received byte goes into the gate
// at once, so the port's worker is never held up by a handler's pause or box and
// no byte waits in the terminal, where the purge before a write would drop it.
class CommPortLink : public TestSetLink, public CommPortOwner {
  public:
    // `post` runs its work soon on the screen's thread; it is called from the
    // port's worker.
    CommPortLink(EventGate& gate, std::function<void(std::function<void()>)> post)
        : gate_(gate), post_(std::move(post)) {}

    bool Open(int portNumber) override;
    bool Send(const std::string& command) override { return port_.SendText(command); }
    bool Close() override { return port_.ClosePort(); }
    std::string Describe() const override;

    void CommNotificationWaiting(CCommPort& port) override;
    void OnCommNotification(unsigned message, unsigned value, int portNumber) override;

  private:
    EventGate& gate_;
    std::function<void(std::function<void()>)> post_;
    CCommPort port_;
};

}  // namespace tarvex
