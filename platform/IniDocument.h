#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The text of an INI file, kept line by line so that a rewrite preserves the
// comments, order and spelling of everything it does not change. Section and key
// names match without regard to case, as the profile's names always have. A
// UTF-8 byte-order mark and CR LF line ends are read as an editor wrote them; a
// rewrite leaves the mark out.
class IniDocument {
  public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    std::string Text() const;
    // Why the text cannot be read as an INI file ("line 3 holds a NUL byte"), or
    // "" when it can.
    const std::string& Problem() const { return problem_; }

  private:
    std::vector<std::string> lines_;
    std::string problem_;
};

}  // namespace tarvex
