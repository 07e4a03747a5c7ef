#pragma once

#include <string>

namespace tarvex {

// The date and time the station writes into results and logs: month/day/four-digit
// year, and hh:mm:ss on a 24-hour clock, in local time. Injected, so that tests
// run on a clock of their own.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::string DateText() const = 0;  // "12/05/2026"
    virtual std::string TimeText() const = 0;  // "08:03:09"
};

// The machine's own clock.
class SystemClock : public Clock {
  public:
    std::string DateText() const override;
    std::string TimeText() const override;
};

}  // namespace tarvex
