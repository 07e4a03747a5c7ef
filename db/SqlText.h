#pragma once

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// What a text column of the station database holds, in characters.
inline constexpr int kTextColumnLength = 255;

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

// Text between the double quotes of a statement: "text".
inline std::string SqlQuoted(std::string_view text) {
    return "\"" + SqlText(text) + "\"";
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
    // "1e999" is no number a column can hold.
    if (!std::isfinite(std::strtod(std::string(text).c_str(), nullptr))) {
        return std::nullopt;
    }
    return std::string(text);
}

// A typed whole number for a column that holds `low` to `high`: the number, blanks
// trimmed, or nothing when the text is not a plain whole number in that range
// ("1.5" is refused, not rounded; "2147483648" is refused, not wrapped).
inline std::optional<std::string> SqlWholeNumber(std::string_view typed, long long low,
                                                 long long high) {
    const auto number = SqlNumber(typed);
    if (!number || number->find_first_of(".eE") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(number->c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return std::to_string(value);
}

}  // namespace tarvex
