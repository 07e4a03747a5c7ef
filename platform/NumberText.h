#pragma once

#include <charconv>
#include <string>

namespace tarvex {

// The shortest text that reads back to the same number: what an editable field
// or a list entry shows, so storing it again changes nothing.
inline std::string ShortestNumberText(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace tarvex
