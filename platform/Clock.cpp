/*
 * Formats a broken-down local time as the station's date and time texts, and rewrites an existing
 * "MM/DD/YYYY" text into its compact or sortable form; SystemClock passes these formatters the
 * current local time.
 */
#include "platform/Clock.h"

#include <cstdio>
#include <ctime>

namespace tarvex {
namespace {

std::tm Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own tm, so calls from several threads never share one result.
    localtime_r(&now, &local);
    return local;
}

}  // namespace

std::string DateText(const std::tm& t) {
    char text[48];
    // tm_mon counts from 0 and tm_year from 1900: tm_mon 11, tm_mday 5, tm_year 126 give
    // "12/05/2026".
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return text;
}

std::string TimeText(const std::tm& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string CompactDateText(const std::tm& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.tm_mon + 1, t.tm_mday,
                  (t.tm_year + 1900) % 100);
    return text;
}

std::string CompactDateText(const std::string& dateText) {
    if (dateText.size() != 10) {
        return dateText;
    }
    // Only the length is checked: "12/05/2026" takes characters 0-1, 3-4 and 8-9, giving "120526".
    return dateText.substr(0, 2) + dateText.substr(3, 2) + dateText.substr(8, 2);
}

std::string SortableDateText(const std::string& dateText) {
    if (dateText.size() != 10 || dateText[2] != '/' || dateText[5] != '/') {
        return dateText;
    }
    return dateText.substr(6, 4) + "-" + dateText.substr(0, 2) + "-" + dateText.substr(3, 2);
}

std::string SystemClock::DateText() const {
    return tarvex::DateText(Now());
}

std::string SystemClock::TimeText() const {
    return tarvex::TimeText(Now());
}

}  // namespace tarvex
