/*
 * Converts serial line settings between their text form and termios. ParseLineSettings walks
 * space-separated key=value items and checks each value against the same limits ApplyLineSettings
 * relies on, so any settings it returns apply; LineSettingsText writes the form without checking
 * its arguments.
 */
#include "LineSettings.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

namespace tarvex {
namespace {

// Only these rates are accepted; a rate missing here fails both parsing and applying.
constexpr std::pair<unsigned, speed_t> kSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

std::optional<speed_t> SpeedFor(unsigned baud) {
    for (const auto& [rate, speed] : kSpeeds) {
        if (rate == baud) {
            return speed;
        }
    }
    return std::nullopt;
}

// Accepts only a whole unsigned decimal: an empty value, a sign, trailing characters such as "96x"
// or a value past unsigned range give nothing.
std::optional<unsigned> Number(std::string_view text) {
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string LineSettingsText(unsigned baud, char parity, unsigned dataBits, unsigned stopBits) {
    char text[80];
    std::snprintf(text, sizeof text, "baud=%u parity=%c data=%u stop=%u", baud, parity, dataBits,
                  stopBits);
    return text;
}

// Keys absent from the text keep the LineSettings defaults, so "" yields 9600 N 8 1, and a key
// given twice keeps its last value; "baud=19200 stop=1.5" gives 19200, N, 8 and stopBits 2.
std::optional<LineSettings> ParseLineSettings(std::string_view text) {
    LineSettings settings;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        text.remove_prefix(start);
        // An item ends at the next space, or at the end of the text for the last item.
        const auto end = text.find(' ');
        const auto item = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);

        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            return std::nullopt;
        }
        const auto key = item.substr(0, eq);
        const auto value = item.substr(eq + 1);
        if (key == "baud") {
            const auto baud = Number(value);
            if (!baud || !SpeedFor(*baud)) {
                return std::nullopt;
            }
            settings.baud = *baud;
        } else if (key == "parity") {
            // Parity ignores case, "e" becoming 'E'; a value of any other length becomes '?',
            // which is rejected.
            const char p = value.size() == 1 ? static_cast<char>(std::toupper(value[0])) : '?';
            if (std::string_view("NEOMS").find(p) == std::string_view::npos) {
                return std::nullopt;
            }
            settings.parity = p;
        } else if (key == "data") {
            const auto bits = Number(value);
            if (!bits || *bits < 5 || *bits > 8) {
                return std::nullopt;
            }
            settings.dataBits = *bits;
        } else if (key == "stop") {
            if (value == "1") {
                settings.stopBits = 1;
            } else if (value == "2" || value == "1.5") {
                settings.stopBits = 2;
            } else {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return settings;
}

bool ApplyLineSettings(const LineSettings& settings, termios& tio) {
    const auto speed = SpeedFor(settings.baud);
    if (!speed) {
        return false;
    }
    // cfmakeraw turns off echo, canonical input and character translation; the next step then
    // clears the size, parity, stop and hardware flow bits left from before.
    cfmakeraw(&tio);
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);

    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // Expects dataBits 5 to 8, the range parsing allows: 8 picks index 3, CS8.
    tio.c_cflag |= kSizes[settings.dataBits - 5] | CLOCAL | CREAD;
    switch (settings.parity) {
        case 'E':
            tio.c_cflag |= PARENB;
            break;
        case 'O':
            tio.c_cflag |= PARENB | PARODD;
            break;
        // CMSPAR makes the parity bit fixed: with PARODD it is always 1 (mark), without it always
        // 0 (space).
        case 'M':
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 'S':
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN and VTIME of zero make read return at once with what is waiting, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return true;
}

}  // namespace tarvex
