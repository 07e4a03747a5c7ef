/*
 * Makes database text fit for CSV and JSON exports. AsUtf8 walks the bytes with Utf8Length, keeps
 * each valid UTF-8 sequence and re-encodes any other byte as a Latin-1 character; CsvField and
 * JsonString then quote and escape that result.
 */
#include "results/ExportText.h"

#include <cstdio>

namespace tarvex {
namespace {

// The length of the UTF-8 character starting at `i`, or 0 when none starts there.
size_t Utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t length = 0;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF start no character: they are continuation bytes, overlong
    // two-byte forms or values past the range.
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not a character.
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // No overlong forms, surrogates or code points past U+10FFFF.
    const unsigned char second = byte(i + 1);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string AsUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8Length(text, i);
        if (length > 0) {
            utf8.append(text.substr(i, length));
            i += length;
        } else {
            const auto c = static_cast<unsigned char>(text[i++]);
            // A stray byte becomes two bytes: 0xE9 gives 0xC3 0xA9, and any byte of 0x80 or more
            // gets a lead byte of 0xC2 or 0xC3.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::string CsvField(std::string_view text) {
    const std::string utf8 = AsUtf8(text);
    // Fields without those characters go out bare; a"b becomes "a""b".
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        return utf8;
    }
    std::string field = "\"";
    for (const char c : utf8) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + "\"";
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : AsUtf8(text)) {
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    json += escaped;
                } else {
                    json += c;
                }
        }
    }
    return json + "\"";
}

}  // namespace tarvex
