#pragma once

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <clocale>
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

// The text without the blanks it starts with.
inline std::string TrimLeft(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

// The text in upper case (ASCII): commands go to the test set this way.
inline std::string UpperCase(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Names and titles compare as the database compares them: without regard to case.
inline bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The C locale for this thread while it lives: a number written for the database
// or a log keeps its decimal point whatever the operator's locale says.
class CNumericScope {
  public:
    CNumericScope() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        previous_ = uselocale(c);
    }
    ~CNumericScope() { uselocale(previous_); }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

  private:
    locale_t previous_;
};

// One number in a printf format of the station's ("%3.3lf", "%10.2f", "%f"), in
// whatever width it takes, always with a decimal point.
inline std::string FormatNumber(const char* format, double value) {
    const CNumericScope c;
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
