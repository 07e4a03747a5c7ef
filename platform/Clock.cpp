#include "platform/Clock.h"

#include <cstdio>
#include <ctime>

namespace tarvex {
namespace {

std::tm Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

std::string SystemClock::DateText() const {
    const auto t = Now();
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return text;
}

std::string SystemClock::TimeText() const {
    const auto t = Now();
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

}  // namespace tarvex
