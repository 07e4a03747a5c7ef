#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// Text typed by a person, made safe to stand between the double quotes of a
// statement's format ("... WHERE name = \"%s\""): every double quote is doubled,
// so the text is stored and found again exactly and can never end the literal.
inline std::string SqlText(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted;
}

}  // namespace tarvex
