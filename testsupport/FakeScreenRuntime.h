#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "serial/EventGate.h"
#include "serial/TestSetLink.h"

namespace tarvex::test {

// One record of what the screen did to the outside, in order: commands sent
// ("0033;"), pauses ("pause 100"), port openings ("open 1") and closings ("close").
using ScreenLog = std::vector<std::string>;

// A test set link that records, and fails to open when told to.
class RecordingLink : public TestSetLink {
  public:
    explicit RecordingLink(ScreenLog& log) : log_(log) {}
    bool Open(int portNumber) override {
        log_.push_back("open " + std::to_string(portNumber));
        open_ = opens;
        return opens;
    }
    bool Send(const std::string& command) override {
        if (!open_) {
            return false;
        }
        log_.push_back(command);
        return true;
    }
    bool Close() override {
        log_.push_back("close");
        open_ = false;
        return true;
    }

    bool opens = true;

  private:
    ScreenLog& log_;
    bool open_ = false;
};

// Timers on a clock that moves only when the test says so. Expiries go into the
// gate as the program's do; a pause is recorded, lets `duringPause` play the
// world meanwhile, and moves the clock on by its length.
class FakeTimers : public ScreenTimers {
  public:
    explicit FakeTimers(ScreenLog& log) : log_(log) {}

    void SetTimer(int id, int ms) override {
        armed_[id] = now_ + ms;
        if (gate) {
            gate->DropTimer(id);
        }
    }
    void KillTimer(int id) override {
        armed_.erase(id);
        if (gate) {
            gate->DropTimer(id);
        }
    }
    void Pause(int ms) override {
        log_.push_back("pause " + std::to_string(ms));
        if (duringPause) {
            auto play = std::move(duringPause);
            duringPause = nullptr;
            play();
        }
        Advance(ms);
    }

    // Moves the clock on; each timer due by then expires, earliest first.
    void Advance(long ms) {
        const long until = now_ + ms;
        for (;;) {
            auto next = armed_.end();
            for (auto it = armed_.begin(); it != armed_.end(); ++it) {
                if (it->second <= until && (next == armed_.end() || it->second < next->second)) {
                    next = it;
                }
            }
            if (next == armed_.end()) {
                break;
            }
            now_ = next->second;
            const int id = next->first;
            armed_.erase(next);
            if (gate) {
                gate->PushTimer(id);
            }
        }
        now_ = until;
    }
    bool Armed(int id) const { return armed_.count(id) != 0; }

    EventGate* gate = nullptr;
    std::function<void()> duringPause;

  private:
    ScreenLog& log_;
    long now_ = 0;
    std::map<int, long> armed_;
};

class FixedClock : public Clock {
  public:
    std::string DateText() const override { return date; }
    std::string TimeText() const override { return time; }
    double Seconds() const override { return seconds; }
    std::string date = "12/05/2026";
    std::string time = "08:03:09";
    double seconds = 1000;
};

}  // namespace tarvex::test
