#pragma once

#include <cstddef>

namespace norvik {

// Reads a reply's fields one after another. A field is a hexadecimal number read as
// strtoul reads it with base 16 (white space, a sign and "0x" allowed); reading
// stops at the first other character. A field with no digits reads as 0 and leaves
// the position where it was; at the end of the text the position stays there, so
// missing fields read as 0 and nothing is read past the end.
class ReplyFields {
  public:
    explicit ReplyFields(const char* reply) : position_(reply ? reply : "") {}

    // The number at the current position.
    unsigned long Number();
    // Steps over one separator, then reads the number there.
    unsigned long Next() {
        Skip();
        return Number();
    }
    // Steps over one character, unless the text has ended.
    void Skip() {
        if (*position_ != '\0') {
            ++position_;
        }
    }
    const char* Position() const { return position_; }

  private:
    const char* position_;
};

}  // namespace norvik
