#pragma once

#include <QWidget>
#include <vector>

#include "app/qt/TextFieldLimits.h"
#include "platform/Ui.h"

namespace tarvex {

// The operator's side of the program: real message boxes and windows. Messages
// from other threads (the serial worker) are shown later on the user-interface
// thread, without waiting.
class QtUi : public Ui {
  public:
    QtUi();
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    MessageAnswer Message(const OperatorMessage& message) override;
    std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                       const std::string& initial) override;
    std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter,
                                          bool save) override;
    bool OpenDocument(const std::string& path) override;
    bool RunDialog(DialogLogic& dialog) override;

  private:
    QWidget* Parent() const;
    TextFieldLimits limits_;  // on every text field the program shows
};

}  // namespace tarvex
