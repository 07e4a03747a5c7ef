#include "OperatorMessage.h"

#include <iostream>
#include <mutex>

namespace tarvex {
namespace {

std::mutex handlerMutex;
MessageHandler currentHandler;

MessageAnswer WriteToStandardError(const OperatorMessage& message) {
    std::cerr << (message.title.empty() ? std::string("Tarvex") : message.title) << ": "
              << message.text << std::endl;
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

}  // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(handlerMutex);
    std::swap(currentHandler, handler);
    return handler;
}

MessageAnswer ShowMessage(const OperatorMessage& message) {
    MessageHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = currentHandler;
    }
    // Called outside the lock: a modal box waits for the operator, and other
    // threads may have messages of their own meanwhile.
    return handler ? handler(message) : WriteToStandardError(message);
}

MessageAnswer ShowMessage(const std::string& text) {
    return ShowMessage(OperatorMessage{text});
}

}  // namespace tarvex
