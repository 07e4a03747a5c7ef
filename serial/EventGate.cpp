#include "serial/EventGate.h"

#include <algorithm>

namespace tarvex {

void EventGate::Enter(const std::function<void()>& handler) {
    ++depth_;
    try {
        handler();
    } catch (...) {
        --depth_;
        throw;
    }
    --depth_;
}

// Once nothing runs: the queue in arrival order, then the clicks that waited, then
// the view. Whatever those handlers let arrive is taken in turn.
void EventGate::Settle() {
    if (depth_ > 0 || settling_) {
        return;
    }
    settling_ = true;
    for (;;) {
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
        if (!deferred_.empty()) {
            auto click = std::move(deferred_.front());
            deferred_.pop_front();
            Enter(click);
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
        deferred_.push_back(std::move(handler));
        Settle();
        return;
    }
    Enter(handler);
    Settle();
}

void EventGate::PushByte(unsigned char byte) {
    queue_.push_back({false, byte});
    if (depth_ == 0 && !settling_ && handlers_.requestDrain) {
        handlers_.requestDrain();
    }
}

void EventGate::PushTimer(int id) {
    queue_.push_back({true, id});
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
