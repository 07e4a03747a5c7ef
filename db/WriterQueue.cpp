#include "WriterQueue.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace tarvex {
namespace {

// The signal that ends a wait for the lock when its time is up. Its handler does
// nothing: the wait returns with EINTR, which is all that is needed.
int WakeSignal() {
    return SIGRTMIN + 4;
}

void IgnoreWake(int) {}

void PrepareWakeSignal() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = IgnoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no restart: the wait must return
        sigaction(WakeSignal(), &action, nullptr);
    });
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
}

timespec ToTimespec(std::chrono::milliseconds ms) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ms);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>((ms - seconds).count()) * 1000000L};
}

// Without a timer to wake it: tries again and again until the time is up.
bool PollForLock(int fd, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

void WriterQueue::Open(const std::string& databasePath) {
    Close();
    const std::string path = databasePath + "-writers";
    // Every station's user must be able to take turns on a shared file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd_ >= 0) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
}

void WriterQueue::Close() {
    if (fd_ >= 0) {
        ::close(fd_);  // gives a turn still held back
        fd_ = -1;
    }
    depth_ = 0;
}

bool WriterQueue::Enter(std::chrono::milliseconds timeout) {
    if (depth_ > 0 || fd_ < 0) {
        ++depth_;
        return true;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        ++depth_;
        return true;
    }
    if (errno != EWOULDBLOCK) {
        ++depth_;  // a file that takes no locks: the engine's busy wait must do
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    PrepareWakeSignal();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        if (!PollForLock(fd_, deadline)) {
            return false;
        }
        ++depth_;
        return true;
    }
    // First at the deadline, then again now and then, in case the first signal came
    // just before the wait began.
    itimerspec period{};
    period.it_value = ToTimespec(timeout.count() > 0 ? timeout : std::chrono::milliseconds(1));
    period.it_interval = ToTimespec(std::chrono::milliseconds(50));
    ::timer_settime(timer, 0, &period, nullptr);
    bool held = false;
    for (;;) {
        if (::flock(fd_, LOCK_EX) == 0) {
            held = true;
            break;
        }
        if (errno != EINTR || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    ::timer_delete(timer);
    if (held) {
        ++depth_;
    }
    return held;
}

void WriterQueue::Leave() {
    if (depth_ == 0) {
        return;
    }
    if (--depth_ == 0 && fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
    }
}

}  // namespace tarvex
