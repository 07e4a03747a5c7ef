#pragma once

#include <deque>
#include <functional>

namespace tarvex {

// The one way into the main screen's logic. Every received byte, timer expiry,
// click, menu command and selection passes here, so that no handler is entered
// while another is halfway through (a message box or a pause runs an event loop
// inside a handler):
// - while a handler is on the stack, bytes and expiries queue in arrival order;
// - when the outermost handler returns, everything that waited is handled in
//   arrival order: a click after the bytes that came before it, before those
//   that came after it, so a line that never falls quiet cannot hold Stop back;
// - a byte arriving while nothing runs is handled from a posted call, never from
//   inside the serial worker's delivery, so the worker is released at once.
class EventGate {
  public:
    struct Handlers {
        std::function<void(unsigned char)> byte;
        std::function<void(int)> timer;
        // After the outermost handler and its queue: the view shows the state.
        std::function<void()> idle;
        // Arranges for Drain() to run soon on this thread (the program posts it).
        std::function<void()> requestDrain;
    };

    explicit EventGate(Handlers handlers) : handlers_(std::move(handlers)) {}

    // A click, menu command or selection: runs now, or after the running handler
    // and the queue when one is on the stack.
    void Click(std::function<void()> handler);
    void PushByte(unsigned char byte);
    void PushTimer(int id);
    // Forgets the queued expiries of timer `id` (it was killed or re-armed).
    void DropTimer(int id);
    // Handles what is queued, unless a handler is running (it drains on return).
    void Drain();
    // Runs `work` (a dialog that lives beside a run) with the gate open: bytes and
    // expiries go on being handled while it is open.
    void RunOpen(const std::function<void()>& work);
    // Forgets every queued event (the screen is closing).
    void Clear();

    bool Busy() const { return depth_ > 0; }
    std::size_t Queued() const { return queue_.size(); }

  private:
    struct Event {
        bool isTimer;
        int value;
        unsigned long serial;  // arrival order
    };
    struct Deferred {
        std::function<void()> handler;
        unsigned long after;  // events that arrived before it have serials below this
    };
    void Enter(const std::function<void()>& handler);
    void Settle();

    Handlers handlers_;
    int depth_ = 0;
    bool settling_ = false;
    std::deque<Event> queue_;
    std::deque<Deferred> deferred_;
    unsigned long nextSerial_ = 0;
};

}  // namespace tarvex
