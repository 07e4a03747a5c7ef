#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Ui.h"

namespace tarvex::test {

// The operator, scripted: every message is recorded (those of the lower layers
// too, while this object lives), questions are answered from queues, and each
// dialog opened is handled by the next scripted step, which works on the
// dialog's logic as an operator would on its window.
class ScriptedUi : public Ui {
  public:
    using DialogStep = std::function<bool(DialogLogic&)>;

    ScriptedUi() {
        previous_ = SetMessageHandler([this](const OperatorMessage& m) { return Message(m); });
    }
    ~ScriptedUi() override { SetMessageHandler(previous_); }
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    MessageAnswer Message(const OperatorMessage& message) override {
        messages.push_back(message);
        if (whileShown) {
            whileShown(message);  // the world goes on while the box is open
        }
        if (message.buttons == MessageButtons::YesNo) {
            if (answers.empty()) {
                throw std::logic_error("unscripted question: " + message.text);
            }
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return MessageAnswer::Ok;
    }
    std::optional<std::string> AskText(const std::string&, const std::string& prompt,
                                       const std::string&) override {
        if (texts.empty()) {
            throw std::logic_error("unscripted text question: " + prompt);
        }
        auto text = texts.front();
        texts.pop_front();
        return text;
    }
    std::optional<std::string> ChooseFile(const std::string& title, const std::string&,
                                          bool) override {
        if (files.empty()) {
            throw std::logic_error("unscripted file choice: " + title);
        }
        auto file = files.front();
        files.pop_front();
        return file;
    }
    bool OpenDocument(const std::string& path) override {
        documents.push_back(path);
        return viewerStarts;
    }
    bool RunDialog(DialogLogic& dialog) override {
        opened.push_back(dialog.Kind());
        if (dialogs.empty()) {
            throw std::logic_error(std::string("unscripted dialog: ") + dialog.Kind());
        }
        auto step = std::move(dialogs.front());
        dialogs.pop_front();
        return step(dialog);
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> shown;
        for (const auto& m : messages) {
            shown.push_back(m.text);
        }
        return shown;
    }

    std::vector<OperatorMessage> messages;
    std::deque<MessageAnswer> answers;
    std::deque<std::optional<std::string>> texts;
    std::function<void(const OperatorMessage&)> whileShown;
    std::deque<std::optional<std::string>> files;
    std::deque<DialogStep> dialogs;
    std::vector<std::string> opened;
    std::vector<std::string> documents;
    bool viewerStarts = true;  // whether the desktop has a viewer for documents

  private:
    MessageHandler previous_;
};

}  // namespace tarvex::test
