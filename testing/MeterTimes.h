#pragma once

#include <string>

namespace tarvex {

// The date and times a meter's results carry, with the meter they belong to: a
// run's start or a recalled meter's times never reach another meter.
struct MeterTimes {
    std::string meter;  // whose they are (`CMeterTestDlg::MeterKey`)
    std::string date, start, stop;

    void Clear() { *this = MeterTimes{}; }
    // These times when they belong to `key`; empty ones otherwise.
    MeterTimes For(const std::string& key) const { return key == meter ? *this : MeterTimes{}; }
};

}  // namespace tarvex
