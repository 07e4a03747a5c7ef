#pragma once

#include <optional>
#include <string>

namespace tarvex {

// Received characters into the test set's replies: only "0"-"9", "A"-"F", "," and
// ";" count; ";" ends a reply (without it). Past the longest reply a screen
// handles, the rest is dropped up to its ";".
class ReplyAssembler {
  public:
    static constexpr std::size_t kLongestReply = 255;

    // The reply `c` ends; nothing while one is still arriving or when `c` is not
    // part of the reply alphabet.
    std::optional<std::string> Add(unsigned char c) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ',' || c == ';')) {
            return std::nullopt;
        }
        if (c != ';') {
            if (buffer_.size() < kLongestReply) {
                buffer_ += static_cast<char>(c);
            }
            return std::nullopt;
        }
        std::string reply = std::move(buffer_);
        buffer_.clear();
        return reply;
    }
    // Forgets a reply begun (a new command makes it stale).
    void Clear() { buffer_.clear(); }

  private:
    std::string buffer_;
};

}  // namespace tarvex
