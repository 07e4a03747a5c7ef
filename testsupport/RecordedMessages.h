/*
 * Installs a handler for operator messages on construction and puts back the one it replaced on
 * destruction; in between, the same mutex guards both the handler's appends and every read or
 * clear, so messages from other threads can be recorded while a test inspects them.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/OperatorMessage.h"

namespace tarvex::test {

// Records every operator message shown while it lives, from any thread, and
// answers each with `answer`.
class RecordedMessages {
  public:
    explicit RecordedMessages(MessageAnswer answer = MessageAnswer::Ok) {
        // The handler captures this, which is why copying is deleted.
        previous_ = SetMessageHandler([this, answer](const OperatorMessage& message) {
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
            return answer;
        });
    }
    // Recorders must be destroyed in reverse order of construction, or a destroyed one's handler
    // is left installed.
    ~RecordedMessages() { SetMessageHandler(previous_); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    // Returns a copy made under the lock, so the caller can read it while recording goes on.
    std::vector<OperatorMessage> All() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& m : messages_) {
            texts.push_back(m.text);
        }
        return texts;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<OperatorMessage> messages_;
    MessageHandler previous_;
};

}  // namespace tarvex::test
