#include "NamedSemaphore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace tarvex {
namespace {

int OpenLockFile(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool Lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool WriteCounts(int fd, int counts) {
    const std::string text = std::to_string(counts);
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

int ReadCounts(int fd) {
    char text[16] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::atoi(text) : 0;
}

}  // namespace

std::filesystem::path NamedSemaphore::Folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::filesystem::path(runtime) / "tarvex";
    }
    return std::filesystem::temp_directory_path() / ("tarvex-" + std::to_string(::getuid()));
}

std::optional<NamedSemaphore> NamedSemaphore::Open(const std::string& name, int counts) {
    const auto folder = Folder();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    const auto base = folder / name;
    const int fd = OpenLockFile(base.string() + ".sem");
    if (fd < 0) {
        return std::nullopt;
    }
    // An exclusive lock is free only while no process has the semaphore open:
    // then this opener creates it and fixes the counts.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const bool written = WriteCounts(fd, counts);
        if (!written || !Lock(fd, LOCK_SH)) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
    } else if (!Lock(fd, LOCK_SH)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
    }
    return NamedSemaphore(base, fd, ReadCounts(fd));
}

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept
    : base_(std::move(other.base_)),
      handle_(std::exchange(other.handle_, -1)),
      counts_(other.counts_),
      held_(std::exchange(other.held_, -1)) {}

NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept {
    if (this != &other) {
        this->~NamedSemaphore();
        base_ = std::move(other.base_);
        handle_ = std::exchange(other.handle_, -1);
        counts_ = other.counts_;
        held_ = std::exchange(other.held_, -1);
    }
    return *this;
}

NamedSemaphore::~NamedSemaphore() {
    Release();
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

bool NamedSemaphore::TryAcquire() {
    if (held_ >= 0) {
        return false;  // one count per handle, as each statement takes one
    }
    for (int slot = 0; slot < counts_; ++slot) {
        const int fd = OpenLockFile(base_.string() + "." + std::to_string(slot));
        if (fd < 0) {
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held_ = fd;
            return true;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return false;
}

bool NamedSemaphore::Release() {
    if (held_ < 0) {
        return false;
    }
    ::close(held_);  // closing drops the lock
    held_ = -1;
    return true;
}

}  // namespace tarvex
