#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarvex {

// The text without blanks at either end.
inline std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// One number in a printf format of the station's ("%3.3lf", "%10.2f", "%f"), in
// whatever width it takes.
inline std::string FormatNumber(const char* format, double value) {
    char text[64];
    const int needed = std::snprintf(text, sizeof text, format, value);
    if (needed < static_cast<int>(sizeof text)) {
        return text;
    }
    std::string wide(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(wide.data(), wide.size(), format, value);
    wide.resize(static_cast<size_t>(needed));
    return wide;
}

}  // namespace tarvex
