/*
 * Implements the screen timers on Qt: each timer id has one lazily created single-shot QTimer
 * whose expiries go into the gate, guarded by a generation count.
 */
#include "serial/qt/QtScreenRuntime.h"

#include <QEventLoop>
#include <QMetaObject>

namespace tarvex {

void QtScreenRuntime::SetTimer(int id, int ms) {
    auto& entry = timers_[id];
    if (!entry.timer) {
        entry.timer = std::make_unique<QTimer>();
        entry.timer->setSingleShot(true);
        QObject::connect(entry.timer.get(), &QTimer::timeout, &context_, [this, id] {
            const auto& fired = timers_[id];
            // A timeout already queued when the timer was killed or re-armed finds the generation
            // moved on and is ignored.
            if (fired.armed == fired.generation) {
                gate_.PushTimer(id);
            }
        });
    }
    entry.armed = ++entry.generation;
    gate_.DropTimer(id);
    entry.timer->start(ms);
}

void QtScreenRuntime::KillTimer(int id) {
    auto& entry = timers_[id];
    ++entry.generation;
    if (entry.timer) {
        entry.timer->stop();
    }
    gate_.DropTimer(id);
}

void QtScreenRuntime::Pause(int ms) {
    if (beforePause) {
        beforePause();
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void QtScreenRuntime::Post(std::function<void()> work) {
    // A queued connection runs work on context_'s thread even when called from another thread.
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace tarvex
