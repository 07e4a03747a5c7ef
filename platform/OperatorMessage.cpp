/*
 * Sends operator messages to one process-wide handler, or to standard error, and lets a thread
 * hold back its OK-only messages while HeldMessages objects live. holders counts those objects per
 * thread, and the outermost one releases the queue.
 */
#include "OperatorMessage.h"

#include <iostream>
#include <mutex>
#include <vector>

namespace tarvex {
namespace {

std::mutex handlerMutex;
MessageHandler currentHandler;

thread_local int holders = 0;
thread_local std::vector<OperatorMessage> held;

MessageAnswer WriteToStandardError(const OperatorMessage& message) {
    std::cerr << (message.title.empty() ? std::string("Tarvex") : message.title) << ": "
              << message.text << std::endl;
    // With no handler nobody answers, so a question gets Yes and a notice gets Ok.
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

}  // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(handlerMutex);
    std::swap(currentHandler, handler);
    return handler;
}

MessageAnswer ShowMessage(const OperatorMessage& message) {
    if (holders > 0 && message.buttons == MessageButtons::Ok) {
        held.push_back(message);
        return MessageAnswer::Ok;
    }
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

HeldMessages::HeldMessages() {
    ++holders;
}

HeldMessages::~HeldMessages() {
    ShowHeld();
}

void HeldMessages::ShowHeld() {
    // released_ keeps an explicit ShowHeld followed by the destructor from decrementing holders
    // twice.
    if (released_) {
        return;
    }
    released_ = true;
    if (--holders > 0) {
        return;
    }
    // With holders back at zero, these calls reach the handler at once instead of queueing again.
    auto waiting = std::move(held);
    held.clear();
    for (const auto& message : waiting) {
        ShowMessage(message);
    }
}

}  // namespace tarvex
