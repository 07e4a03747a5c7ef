#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace tarvex {

// Handles this thread's events until `done` holds (true) or `limit` has passed
// (false). Between events the thread sleeps: a coarse timer wakes it only to look
// at `done` and the limit again, so waiting for a test set costs no CPU.
inline bool HandleEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                              std::chrono::milliseconds wake = std::chrono::milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    QTimer waker;
    waker.start(wake);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace tarvex
