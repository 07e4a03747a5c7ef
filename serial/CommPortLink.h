#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "serial/CCommPort.h"
#include "serial/EventGate.h"
#include "serial/TestSetLink.h"

namespace tarvex {

// The test set's line over a serial port. The worker hands what it read to the
// screen's thread in one piece, once a reply's ";" has come, and reads on at
// once: it never waits for the screen (a busy handler, a pause, a box), and the
// gate sees every byte once, in the order it came.
class CommPortLink : public TestSetLink, public CommPortOwner {
  public:
    // `post` runs its work soon on the screen's thread; it is called from the
    // port's worker.
    CommPortLink(EventGate& gate, std::function<void(std::function<void()>)> post)
        : gate_(gate), post_(std::move(post)) {}

    bool Open(int portNumber) override;
    bool Send(const std::string& command) override { return port_.SendText(command); }
    bool Close() override;
    std::string Describe() const override;

    void CommNotificationWaiting(CCommPort& port) override;
    void OnCommNotification(unsigned message, unsigned value, int portNumber) override;
    bool TakeReceivedBytes(const unsigned char* bytes, std::size_t count) override;
    // The screen reads bytes only: line events never hold the worker up.
    bool WantsLineEvent(unsigned) const override { return false; }

  private:
    void HandOver();  // the screen's thread: what the worker read goes into the gate

    EventGate& gate_;
    std::function<void(std::function<void()>)> post_;
    std::mutex inboxLock_;
    std::vector<unsigned char> inbox_;  // read by the worker, not yet in the gate
    bool handOverPosted_ = false;       // a hand-over is on its way to the screen
    static constexpr std::size_t kHandOverBytes = 256;
    CCommPort port_;
};

}  // namespace tarvex
