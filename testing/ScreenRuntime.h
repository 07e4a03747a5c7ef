#pragma once

#include <string>

namespace tarvex {

// The main screen's line to the test set.
class TestSetLink {
  public:
    virtual ~TestSetLink() = default;
    // Opens port n and starts reading it; false when the device is missing or taken.
    virtual bool Open(int portNumber) = 0;
    // Queues one whole command; false when nothing could be queued.
    virtual bool Send(const std::string& command) = 0;
    // Releases the port; false while the reader has not yet ended (call again).
    virtual bool Close() = 0;
};

// The screen's one-shot timers and its pauses.
class ScreenTimers {
  public:
    virtual ~ScreenTimers() = default;
    // Arms timer `id` to expire once after `ms`; arming again restarts it.
    virtual void SetTimer(int id, int ms) = 0;
    // Disarms timer `id`; an expiry of it that is already waiting never acts.
    virtual void KillTimer(int id) = 0;
    // Waits `ms` while the window goes on painting; clicks wait until afterwards,
    // received bytes and timer expiries are kept in order for the gate.
    virtual void Pause(int ms) = 0;
};

}  // namespace tarvex
