#pragma once

#include <cctype>
#include <optional>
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

// A number typed by a person, for a statement that takes it without quotes
// ("meterWarmup = %s"): the number as typed, blanks trimmed, or nothing when the
// text is not a plain decimal number, so that nothing else can reach the SQL.
inline std::optional<std::string> SqlNumber(std::string_view typed) {
    const auto first = typed.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto text = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        return i - start;
    };
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace tarvex
