#pragma once

#include <string>

namespace tarvex {

class CDbConnection;
class Ui;

// A screen's line to the test set (the main screen's and the calibration run's).
class TestSetLink {
  public:
    virtual ~TestSetLink() = default;
    // Opens port n and starts reading it; false when the device is missing or taken.
    virtual bool Open(int portNumber) = 0;
    // Queues one whole command; false when nothing could be queued.
    virtual bool Send(const std::string& command) = 0;
    // Releases the port; false while the reader has not yet ended (call again).
    virtual bool Close() = 0;
    // The line in the operator's words ("port 1 (/dev/ttyS0)"); "" when unknown.
    virtual std::string Describe() const { return {}; }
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

// The port the station's test set hangs on: on a multi-unit station the one of
// calibration set `calId`, otherwise the Options' port; port 1 when none is named.
int ChooseTestSetPort(CDbConnection& db, int calId);
// Opens `port` and greets the test set ("0038;", "0014;"); a port that is taken
// or missing is told to the operator, and false returned.
bool OpenTestSetPort(TestSetLink& link, int port, Ui& ui);
// Releases the port, asking again until its reader has ended.
void CloseTestSetPort(TestSetLink& link);

}  // namespace tarvex
