#pragma once

#include <optional>
#include <string>

#include "platform/OperatorMessage.h"

namespace tarvex {

// The logic of one screen or dialog. Its controls are plain data; the widgets
// that show it live elsewhere and are found by its kind.
class DialogLogic {
  public:
    virtual ~DialogLogic() = default;
    // Names the dialog for whoever shows it ("Login", "Test Options", ...).
    virtual const char* Kind() const = 0;
};

// How a screen's logic talks to the operator. The program shows real message
// boxes and windows; tests answer from a script and record what was said.
class Ui {
  public:
    virtual ~Ui() = default;

    // A modal message; returns the operator's answer.
    virtual MessageAnswer Message(const OperatorMessage& message) = 0;
    // A line of text, or nothing when the operator cancels.
    virtual std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                               const std::string& initial) = 0;
    // A file to open (or to save to), or nothing when the operator cancels.
    virtual std::optional<std::string> ChooseFile(const std::string& title,
                                                  const std::string& filter, bool save) = 0;
    // Shows a document (the help) with the desktop's viewer; false when no viewer
    // could be started.
    virtual bool OpenDocument(const std::string& path) = 0;
    // Runs another dialog modally on its logic; true when it closed with OK.
    virtual bool RunDialog(DialogLogic& dialog) = 0;

    void Show(const std::string& text) { Message(OperatorMessage{text}); }
    bool AskYesNo(const std::string& text, bool defaultNo = false) {
        return Message(OperatorMessage{text, "", MessageButtons::YesNo, MessageIcon::Question,
                                       defaultNo}) == MessageAnswer::Yes;
    }
};

}  // namespace tarvex
