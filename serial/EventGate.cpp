#include "serial/EventGate.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/OperatorMessage.h"

namespace tarvex {

void EventGate::Enter(const std::function<void()>& handler) {
    ++depth_;
    try {
        handler();
    } catch (const std::exception& e) {
        // A file or database operation that throws ends one handler, never the
        // screen: the operator is told, and the gate goes on with what waits.
        --depth_;
        ShowMessage(OperatorMessage{std::string("This could not be done: ") + e.what() +
                                        "\nNothing on the screen was lost.",
                                    "", MessageButtons::Ok, MessageIcon::Stop});
        return;
    } catch (...) {
        --depth_;
        throw;
    }
    --depth_;
}

// Once nothing runs: everything in arrival order, a click after the bytes and
// expiries that came before it but before those that came after, then the view.
// A line that never falls quiet (a run that cycles, replies arriving during every
// pause) must never keep Stop waiting.
void EventGate::Settle() {
    if (depth_ > 0 || settling_) {
        return;
    }
    settling_ = true;
    for (;;) {
        if (!deferred_.empty() &&
            (queue_.empty() || queue_.front().serial >= deferred_.front().after)) {
            auto click = std::move(deferred_.front().handler);
            deferred_.pop_front();
            Enter(click);
            continue;
        }
        if (!queue_.empty()) {
            const Event event = queue_.front();
            queue_.pop_front();
            if (event.isTimer) {
                Enter([&] { handlers_.timer(event.value); });
            } else {
                Enter([&] { handlers_.byte(static_cast<unsigned char>(event.value)); });
            }
            continue;
        }
        break;
    }
    settling_ = false;
    if (handlers_.idle) {
        handlers_.idle();
    }
}

void EventGate::Click(std::function<void()> handler) {
    if (depth_ > 0 || settling_ || !queue_.empty()) {
        deferred_.push_back({std::move(handler), nextSerial_});
        Settle();
        return;
    }
    Enter(handler);
    Settle();
}

void EventGate::PushByte(unsigned char byte) {
    queue_.push_back({false, byte, nextSerial_++});
    if (depth_ == 0 && !settling_ && handlers_.requestDrain) {
        handlers_.requestDrain();
    }
}

void EventGate::PushTimer(int id) {
    queue_.push_back({true, id, nextSerial_++});
    Settle();
}

void EventGate::DropTimer(int id) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [id](const Event& e) { return e.isTimer && e.value == id; }),
                 queue_.end());
}

void EventGate::Drain() {
    Settle();
}

void EventGate::RunOpen(const std::function<void()>& work) {
    const int depth = depth_;
    const bool settling = settling_;
    depth_ = 0;
    settling_ = false;
    if (!queue_.empty()) {
        Settle();  // what waited is handled before the dialog shows
    }
    work();
    depth_ = depth;
    settling_ = settling;
}

void EventGate::Clear() {
    queue_.clear();
    deferred_.clear();
}

}  // namespace tarvex
