#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "serial/EventGate.h"
#include "serial/TestSetLink.h"

namespace tarvex {

// The screen's timers, pauses and posted calls on Qt's event loop (Qt Core only,
// so a program without windows runs the same screen).
class QtScreenRuntime : public ScreenTimers {
  public:
    explicit QtScreenRuntime(EventGate& gate) : gate_(gate) {}

    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    // A nested event loop that excludes user input: painting goes on, clicks wait.
    void Pause(int ms) override;

    // Runs `work` soon on this object's thread; callable from any thread.
    void Post(std::function<void()> work);

    // Shown before each pause, so the window shows what the station waits for.
    std::function<void()> beforePause;

  private:
    struct Timer {
        std::unique_ptr<QTimer> timer;
        unsigned generation = 0;  // bumped by every arming and killing
        unsigned armed = 0;       // the generation the running timer was armed in
    };

    EventGate& gate_;
    QObject context_;
    std::map<int, Timer> timers_;
};

}  // namespace tarvex
