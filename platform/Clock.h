#pragma once

#include <chrono>
#include <ctime>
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
    // Seconds on a clock that only goes forward, for what counts down.
    virtual double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// The texts of a local time: "12/05/2026", "08:03:09", and the compact date
// "120526" (month, day, two-digit year) of the customers' fixed-width logs.
std::string DateText(const std::tm& local);
std::string TimeText(const std::tm& local);
std::string CompactDateText(const std::tm& local);
// The compact form of a date text "12/05/2026": "120526".
std::string CompactDateText(const std::string& dateText);
// A date text "12/05/2026" in the order that sorts: "2026-12-05"; any other text
// as it is.
std::string SortableDateText(const std::string& dateText);

// The machine's own clock.
class SystemClock : public Clock {
  public:
    std::string DateText() const override;
    std::string TimeText() const override;
};

}  // namespace tarvex
