#pragma once

#include <functional>
#include <string>

namespace tarvex {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Warning, Stop, Question };
enum class MessageAnswer { Ok, Yes, No };

// One modal message to the operator. An empty title stands for the program's name.
struct OperatorMessage {
    std::string text;
    std::string title;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    bool defaultNo = false;  // a question whose Yes cannot be undone: Enter answers No
};

// Where operator messages of the lower layers (serial port, database) go. The
// station program installs one that shows a message box on its user-interface
// thread; tests install one that records. The handler may be called from any
// thread and must return only once the operator has answered.
using MessageHandler = std::function<MessageAnswer(const OperatorMessage&)>;

// Installs `handler` (an empty one restores the default, standard error) and
// returns the one it replaces.
MessageHandler SetMessageHandler(MessageHandler handler);

MessageAnswer ShowMessage(const OperatorMessage& message);
MessageAnswer ShowMessage(const std::string& text);

// While one lives, this thread's OK messages wait instead of opening a box (a
// box open while the station holds the database's write lock would keep every
// other station waiting); they are shown in order when the last one ends or
// `ShowHeld` runs. A question is still asked at once.
class HeldMessages {
  public:
    HeldMessages();
    ~HeldMessages();
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;
    void ShowHeld();  // shows what waits now, once this is the outermost holder

  private:
    bool released_ = false;
};

}  // namespace tarvex
