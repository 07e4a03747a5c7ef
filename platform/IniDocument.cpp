/*
 * Keeps an INI text as its original lines and answers every lookup and edit by scanning those
 * lines again, so there is no parsed index to keep in step. The constructor splits the text and
 * records the first control character it meets. Get and Set walk the lines, tracking whether the
 * latest section header matches. Set changes or inserts a single line, so Text writes everything
 * else back as it was read.
 */
#include "IniDocument.h"

#include <strings.h>

namespace tarvex {
namespace {

std::string_view Trim(std::string_view s) {
    // Carriage returns count as blanks, so a CR LF line loses its CR here while the stored line
    // keeps it; a blank-only line gives an empty view.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    // Equal lengths are checked first, so strncasecmp compares whole names and "Log" never matches
    // "LogPath".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "[name]" gives name; anything else gives nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') {
        return std::nullopt;
    }
    return Trim(line.substr(1, line.size() - 2));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> KeyValue(std::string_view line) {
    const auto trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return std::nullopt;
    }
    // The first '=' splits, so "Path = a=b" gives key "Path" and value "a=b"; a line without '='
    // is no entry.
    const auto eq = trimmed.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return Entry{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Lines are split on LF only; a final LF leaves nothing to read, so it adds no empty last
        // line.
        lines_.emplace_back(text.substr(0, end));
        if (problem_.empty()) {
            for (const char c : lines_.back()) {
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') {
                    // Only the first such line is reported, numbered from 1.
                    problem_ = "line " + std::to_string(lines_.size()) + " holds " +
                               (c == '\0' ? "a NUL byte" : "a control character");
                    break;
                }
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (const auto& line : lines_) {
        if (const auto name = SectionName(line)) {
            // Every header resets the flag, so a section named twice is searched in each of its
            // parts, and the first matching key wins.
            inSection = SameName(*name, section);
        } else if (inSection) {
            if (const auto entry = KeyValue(line); entry && SameName(entry->key, key)) {
                return std::string(entry->value);
            }
        }
    }
    return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string newLine = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    std::optional<size_t> insertAt;  // after the last entry of the section
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = SectionName(lines_[i])) {
            inSection = SameName(*name, section);
            if (inSection) {
                insertAt = i + 1;
            }
        } else if (inSection) {
            if (const auto entry = KeyValue(lines_[i]); entry && SameName(entry->key, key)) {
                lines_[i] = std::move(newLine);
                return;
            }
            if (!Trim(lines_[i]).empty()) {
                // Blank lines are passed over, so a new entry goes right after the last non-blank
                // line, entry or comment, of the section's last part.
                insertAt = i + 1;
            }
        }
    }
    if (insertAt) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAt), std::move(newLine));
        return;
    }
    // With no such section, one blank line separates the new header from the text before it.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) {
        lines_.emplace_back();
    }
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(newLine));
}

std::string IniDocument::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace tarvex
