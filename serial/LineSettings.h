#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// A serial line's settings in their text form, "baud=9600 parity=N data=8 stop=1".
struct LineSettings {
    unsigned baud = 9600;
    char parity = 'N';  // N, E, O, M or S
    unsigned dataBits = 8;
    unsigned stopBits = 1;  // 1 or 2 ("1.5" is taken as 2)
};

std::string LineSettingsText(unsigned baud, char parity, unsigned dataBits, unsigned stopBits);

// Reads the text form; nothing when a key is unknown or a value is not one a
// serial line can take.
std::optional<LineSettings> ParseLineSettings(std::string_view text);

// Puts the settings into `tio` as a raw 8-bit line: no echo, no flow control, no
// character translation, modem lines ignored. False when the baud rate has no
// termios speed.
bool ApplyLineSettings(const LineSettings& settings, termios& tio);

}  // namespace tarvex
