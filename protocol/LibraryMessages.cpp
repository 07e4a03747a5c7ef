/*
 * Holds one replaceable message handler under a mutex: SetMessageHandler swaps in the new handler
 * and returns the previous one.
 */
#include "protocol/LibraryMessages.h"

#include <iostream>
#include <mutex>

namespace norvik {
namespace {

std::mutex handlerMutex;
MessageHandler currentHandler;

}  // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(handlerMutex);
    std::swap(currentHandler, handler);
    return handler;
}

void ShowLibraryMessage(const std::string& text, MessageStyle style) {
    MessageHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        // A copy is taken under the lock and called after it is released, so a handler may itself
        // replace the handler.
        handler = currentHandler;
    }
    if (handler) {
        handler(text, style);
    } else {
        std::cerr << "NorvikDLL: " << text << std::endl;
    }
}

}  // namespace norvik
